"""The command loop: identification, options, exact command matching, exits and bad input."""

import unittest

from uci_driver import Engine

ENGINES = ["engine8", "engine4", "engine2", "engine1"]

OPTION_LINES = [
    "option name Hash type spin default 16 min 4 max 1024",
    "option name Search Time type spin default 0 min 0 max 3600",
    "option name Search Depth type spin default 0 min 0 max 20",
    "option name Ponder type check default false",
    "option name OwnBook type check default true",
    "option name BookFile type string default performance.bin",
    "option name Bitbases Path type string default c:/egbb/",
    "option name Bitbases Cache Size type spin default 16 min 16 max 1024",
    "option name MultiPV type spin default 1 min 1 max 10",
    "option name NullMove Pruning type combo default Always var Always var Fail High var Never",
    "option name NullMove Reduction type spin default 3 min 1 max 4",
    "option name Verification Search type combo default Always var Always var Endgame var Never",
    "option name Verification Reduction type spin default 5 min 1 max 6",
    "option name History Pruning type check default true",
    "option name History Threshold type spin default 70 min 0 max 100",
    "option name Futility Pruning type check default true",
    "option name Futility Margin type spin default 100 min 0 max 500",
    "option name Extended Futility Margin type spin default 200 min 0 max 900",
    "option name Delta Pruning type check default true",
    "option name Delta Margin type spin default 50 min 0 max 500",
    "option name Quiescence Check Plies type spin default 1 min 0 max 2",
    "option name Material type spin default 100 min 0 max 400",
    "option name Piece Activity type spin default 100 min 0 max 400",
    "option name Piece Square Activity type spin default 100 min 0 max 400",
    "option name King Safety type spin default 100 min 0 max 400",
    "option name Pawn Structure type spin default 100 min 0 max 400",
    "option name Passed Pawns type spin default 100 min 0 max 400",
    "option name Zorvan Lazy Eval type check default true",
    "option name Zorvan Lazy Eval Margin type spin default 200 min 0 max 900",
    "option name Zorvan King Safety type check default false",
    "option name Zorvan King Safety Margin type spin default 1700 min 500 max 3000",
    "option name Zorvan Extended History Pruning type check default false",
    "option name Move Overhead type spin default 0 min 0 max 5000",
    "option name Clear Hash type button",
    "option name UCI_Chess960 type check default false",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 2100 min 1000 max 2100",
    "option name Skill Level type spin default 20 min 0 max 20",
]


def uci_listing(engine):
    engine.send("uci")
    return [engine.read_line() for _ in range(len(OPTION_LINES) + 3)]


class StartAndIdentify(unittest.TestCase):
    def test_every_engine_identifies_itself_and_lists_its_options(self):
        for name in ENGINES:
            with self.subTest(engine=name), Engine(name) as engine:
                banner = engine.skip_banner()
                self.assertTrue(all("Zorvan" in line for line in banner), banner)
                expected = ["id name Zorvan", "id author the Zorvan authors"]
                self.assertEqual(uci_listing(engine), expected + OPTION_LINES + ["uciok"])
                engine.send("quit")
                self.assertEqual(engine.wait_exit(), 0)
                # Every line, the banner included, ends in LF alone on every system: a client
                # that splits on LF must not find a carriage return at the end of a move.
                engine.wait_exit()
                engine.read_line()  # the end of output: every byte has been read
                raw = bytes(engine.raw_output)
                self.assertTrue(raw.endswith(b"uciok\n"), raw[-40:])
                self.assertNotIn(b"\r", raw)

    def test_banner_names_the_thread_count(self):
        with Engine("engine1") as engine:
            self.assertIn("1 search thread", engine.skip_banner()[0])


class CommandMatching(unittest.TestCase):
    def setUp(self):
        self.engine = Engine("engine1")
        self.engine.skip_banner()

    def tearDown(self):
        self.engine.kill()

    def test_isready_needs_the_exact_text(self):
        self.engine.send(" isready", "isready ", "ISREADY", "isready\r")
        self.engine.expect("readyok")  # the CR LF line counts; the three others do not
        self.engine.no_output()

    def test_unknown_and_noise_lines_are_silent(self):
        e = self.engine
        e.send("", "hello", "go", "position", "setoption", "debug on", "stop", "ponderhit",
               "ucinewgame", "uci2", "quit now")
        e.send_raw(b"\x00\x01\xff\xfe binary\n" + b"isready\x00junk\n" + bytes(range(1, 256)) + b"\n")
        self.assertEqual(e.sync(), [])

    def test_long_lines_are_read_in_pieces(self):
        # 65535 characters make one line; what follows is the next line, here an exact command.
        self.engine.send("x" * 65535 + "isready")
        self.engine.expect("readyok")
        self.engine.send("y" * 300000)
        self.assertEqual(self.engine.sync(), [])

    def test_setoption_rules(self):
        e = self.engine
        e.send("setoption name hash value 64",           # names ignore case
               "setoption name Ponder value maybe",      # values are stored unchecked
               "setoption name NoSuchOption value 1",    # unknown: silent
               "setoption value 5 name MultiPV",         # value before name: nothing
               "setoption name MultiPV  value 7",        # two blanks: name keeps one, no match
               "setoption name Search Depth value",      # no "value ": nothing
               "setoption name MultiPV",                 # no value at all: nothing
               "setoption name BookFile value my book.bin",
               "setoption name move overhead value 250",
               "setoption name UCI_Chess960 value true",
               "setoption name Clear Hash value 5",      # a button keeps no value
               "setoption name Clear Hash")
        listing = uci_listing(e)
        self.assertIn("option name Move Overhead type spin default 250 min 0 max 5000", listing)
        self.assertIn("option name UCI_Chess960 type check default true", listing)
        self.assertIn("option name Clear Hash type button", listing)
        self.assertIn("option name Hash type spin default 64 min 4 max 1024", listing)
        self.assertIn("option name Ponder type check default maybe", listing)
        self.assertIn("option name MultiPV type spin default 1 min 1 max 10", listing)
        self.assertIn("option name Search Depth type spin default 0 min 0 max 20", listing)
        self.assertIn("option name BookFile type string default my book.bin", listing)
        self.assertEqual(listing[-1], "uciok")

    def test_undeclared_options_are_settable_but_never_listed(self):
        self.engine.send("setoption name Zorvan Exchange Bonus value 30")
        listing = uci_listing(self.engine)
        self.assertFalse(any("Exchange Bonus" in line or "Zorvan History Threshold" in line
                             for line in listing))

    def test_bitbase_options_reload_and_report_failure(self):
        self.engine.send("setoption name Bitbases Path value /nonexistent/")
        self.engine.expect("EgbbProbe not Loaded!")
        self.engine.send("setoption name bitbases cache size value 32")
        self.engine.expect("EgbbProbe not Loaded!")


class Exits(unittest.TestCase):
    def test_quit_exits_with_status_0_without_output(self):
        with Engine("engine8") as engine:
            engine.skip_banner()
            engine.sync()
            engine.send("quit")
            self.assertEqual(engine.wait_exit(), 0)
            self.assertIsNone(engine.read_line())

    def test_end_of_input_exits_with_status_0(self):
        for name in ("engine8", "engine1"):
            with self.subTest(engine=name), Engine(name) as engine:
                engine.skip_banner()
                engine.send("isready", "uci")  # last line without its newline
                engine.send_raw(b"isready")
                engine.close_input()
                self.assertEqual(engine.wait_exit(), 0)
                while engine.read_line() is not None:
                    pass
                self.assertEqual(engine.seen.count("readyok"), 2)

    def test_bad_fen_is_fatal_with_its_message(self):
        with Engine("engine8") as engine:
            engine.skip_banner()
            engine.send("position fen 8/8/8/8/8/8/8/K6k w")
            self.assertEqual(engine.wait_exit(), 1)
            self.assertEqual(engine.stderr(), "board_from_fen(): bad FEN (pos=19)\n")

    def test_go_keyword_without_argument_is_fatal(self):
        with Engine("engine1") as engine:
            engine.skip_banner()
            engine.send("go depth")
            self.assertEqual(engine.wait_exit(), 1)
            self.assertEqual(engine.stderr(), "parse_go(): missing argument\n")


if __name__ == "__main__":
    unittest.main()
