"""The book maker: PGN games in, a book out, read back byte by byte and played by the engine.

Every test writes its games into a temporary directory and runs make_book there with relative
file names, so the same tests run the Windows programs under the emulator.
"""

import os
import random
import re
import struct
import tempfile
import unittest

from uci_driver import TIMEOUT_SCALE, Engine, binary, run_program

START_KEY = 0x463B96181691FC9C  # hash_key of the start position
AFTER_E4_KEY = 0x823C9B50FD114196  # and after 1. e4
SUMMARY = r"(\d+) games read, (\d+) skipped, (\d+) positions, (\d+) records written"


def move_text(field):
    def square(index):
        return "abcdefgh"[index % 8] + str(index // 8 + 1)
    return square(field >> 6 & 63) + square(field & 63)


@unittest.skipUnless(os.path.exists(binary("make_book")), "make_book not built")
class MakeBook(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def run_tool(self, args, games=None):
        if games is not None:
            with open(self.path("games.pgn"), "wb") as f:
                f.write(games.encode() if isinstance(games, str) else games)
        return run_program("make_book", args, cwd=self.dir.name, text=True, errors="replace",
                           timeout=60 * TIMEOUT_SCALE)

    def make(self, games, *options):
        """Runs make_book on the games; returns its summary figures and the book's records."""
        result = self.run_tool([*options, "games.pgn", "book.bin"], games)
        self.assertEqual(result.returncode, 0, result.stderr)
        summary = re.search(SUMMARY, result.stdout)
        self.assertIsNotNone(summary, result.stdout)
        with open(self.path("book.bin"), "rb") as f:
            data = f.read()
        self.assertEqual(len(data) % 16, 0)
        records = [struct.unpack(">QHHHH", data[i:i + 16]) for i in range(0, len(data), 16)]
        for record in records:
            self.assertEqual(record[3:], (0, 0))
        self.last_stderr = result.stderr
        return tuple(map(int, summary.groups())), [r[:3] for r in records]

    def book_moves(self, games, positions):
        """The engine's answer in each position: its book move, or None when it searched."""
        self.make(games)
        answers = []
        with Engine("engine1", cwd=self.dir.name) as engine:
            engine.skip_banner()
            engine.send("setoption name BookFile value book.bin")
            for moves in positions:
                engine.send(f"position startpos moves {moves}".strip(), "go depth 3")
                depth, best = None, None
                while best is None:
                    line = engine.read_line(60)
                    self.assertIsNotNone(line, engine.seen[-10:])
                    found = re.match(r"info multipv 1 depth (\d+) ", line)
                    depth = found.group(1) if found else depth
                    if line.startswith("bestmove"):
                        best = line.split()[1]
                # A book move is reported as a one-move line of depth 1, with no search after.
                answers.append(best if depth == "1" else None)
        return answers

    def test_records_are_sorted_by_key_and_weighted_by_the_movers_results(self):
        games = ("[Result \"1-0\"]\n1. e4 e5 2. Nf3 1-0\n\n1. e4 c5 0-1\n\n"
                 "1. d4 d5 1/2-1/2\n\n1. e4 e5 2. Nc3 *\n")
        # 2 per win, 1 per draw or unknown result, 0 per loss, for the side that moved.
        figures, records = self.make(games, "--plies", "1")
        self.assertEqual(figures, (4, 0, 1, 2))
        self.assertEqual([(k, move_text(m), w) for k, m, w in records],
                         [(START_KEY, "e2e4", 3), (START_KEY, "d2d4", 1)])
        (read, skipped, positions, count), records = self.make(games)
        self.assertEqual((read, skipped, count), (4, 0, len(records)))
        keys = [r[0] for r in records]
        self.assertEqual(keys, sorted(keys))
        self.assertEqual(positions, len(set(keys)))
        for key in set(keys):
            weights = [r[2] for r in records if r[0] == key]
            self.assertEqual(weights, sorted(weights, reverse=True))
        self.assertEqual([(move_text(m), w) for k, m, w in records if k == AFTER_E4_KEY],
                         [("c7c5", 2), ("e7e5", 1)])

    def test_weights_beyond_the_field_are_scaled_together(self):
        games = "1. e4 1-0\n" * 40000 + "1. d4 1-0\n" * 10000
        _, records = self.make(games)
        self.assertEqual([(k, move_text(m), w) for k, m, w in records],
                         [(START_KEY, "e2e4", 65535), (START_KEY, "d2d4", 16383)])

    def test_options_choose_plies_games_and_side(self):
        games = "1. e4 e5 2. Nf3 Nc6 1-0\n" * 2 + "1. d4 d5 1/2-1/2\n"
        rows = [
            # Black's moves in the lost games weigh 0 and are left out.
            ((), [("d2d4", 1), ("d7d5", 1), ("e2e4", 4), ("g1f3", 4)]),
            (("--plies", "1"), [("d2d4", 1), ("e2e4", 4)]),
            (("--plies", "2"), [("d2d4", 1), ("d7d5", 1), ("e2e4", 4)]),
            (("--min-games", "2"), [("e2e4", 4), ("g1f3", 4)]),
            (("--only", "black"), [("d7d5", 1)]),
            (("--only", "white"), [("d2d4", 1), ("e2e4", 4), ("g1f3", 4)]),
            (("--only", "white", "--min-games", "2", "--plies", "1"), [("e2e4", 4)]),
        ]
        for options, expected in rows:
            with self.subTest(options=options):
                _, records = self.make(games, *options)
                self.assertEqual(sorted((move_text(m), w) for _, m, w in records), expected)

    def test_engine_plays_castling_en_passant_promotions_and_disambiguated_moves(self):
        games = """
[Event "castling both ways, en passant"]
1. e4 Nf6 2. e5 d5 3. exd6 Qxd6 4. Nf3 Bg4 5. Be2 Nc6 6. O-O 0-0-0 *

[Event "promotion, file disambiguation"]
1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nbd7 5. bxa8=Q *

[Event "under-promotion"]
1. e4 d5 2. exd5 c6 3. dxc6 Nf6 4. cxb7 Nc6 5. bxa8N Bf5 6. Nf3 *

[Event "rank disambiguation"]
1. Nc3 h6 2. Nf3 h5 3. Nd4 g6 4. Nb3 g5 5. Nc5 h4 6. N3e4 *
"""
        castles = "e2e4 g8f6 e4e5 d7d5 e5d6 d8d6 g1f3 c8g4 f1e2 b8c6"
        promotes = "e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7"
        cases = [
            ("e2e4 g8f6 e4e5 d7d5", {"e5d6"}),
            (castles, {"e1g1"}),
            (castles + " e1g1", {"e8c8"}),
            (promotes, {"b8d7", "b8c6"}),
            (promotes + " b8d7", {"b7a8q"}),
            # The record's squares would be played as the queen promotion: no record, but the
            # game goes on being used.
            (promotes + " b8c6", {None}),
            (promotes + " b8c6 b7a8n c8f5", {"g1f3"}),
            ("b1c3 h7h6 g1f3 h6h5 f3d4 g7g6 d4b3 g6g5 b3c5 h5h4", {"c3e4"}),
        ]
        answers = self.book_moves(games, [moves for moves, _ in cases])
        for (moves, expected), answer in zip(cases, answers):
            self.assertIn(answer, expected, moves)

    def test_comments_variations_and_annotations_are_read_past(self):
        games = """[Event "annotated"]
[White "A \\"quoted\\" name"]
[Result "1/2-1/2"]

% an escaped line: 1. a4
{Before the moves: 1. h4} 1.e4! {best by test} e5?! 2. Nf3 $1 (2. Nc3 Nf6 (2... Nc6
3. f4 {deep}) 3. f4 $2) (2. d4) 2... Nc6 ; to the end of the line: ( 3. h4
3. Bb5!? a6 $6 4. Bxc6 dxc6 5. Nxe5 Qd4 6. Nf3 Qxe4+ 7. Qe2 Qxe2+ 8. Kxe2 1/2-1/2
"""
        cases = [
            ("", "e2e4"),
            ("e2e4 e7e5", "g1f3"),
            ("e2e4 e7e5 b1c3", None),
            ("e2e4 e7e5 g1f3 b8c6", "f1b5"),
            ("e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5c6 d7c6 f3e5 d8d4 e5f3 d4e4", "d1e2"),
            ("e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5c6 d7c6 f3e5 d8d4 e5f3 d4e4 d1e2 e4e2", "e1e2"),
        ]
        answers = self.book_moves(games, [moves for moves, _ in cases])
        self.assertEqual(answers, [expected for _, expected in cases])

    def test_faulty_games_are_named_and_skipped_and_the_others_used(self):
        # Each faulty game opens with a move of its own, so none of its moves may reach the book.
        games = [
            ('[Event "1"]', "1. e4 e5 *", None),
            ('[Event "2"]', "1. d4 d5 2. Ke3 *", "2.Ke3"),
            ('[Event "3"]', "1. Nc3 h6 2. Nf3 h5 3. Nd4 g6 4. Nb3 g5 5. Nc5 h4 6. Ne4 *", "6.Ne4"),
            ('[Event "4"]', "1. c4 Qh9 *", "1...Qh9"),
            ('[Event "5', "1. g3 e5 *", "tag"),
            ('[FEN "4k3/8/8/8/8/8/8/4K3 w - - 0 1"]', "1. Kd2 *", "start position"),
            ('[Event "7"]', "1. b3 (1. a3 e5 2. h3 *", "variation"),
            ('[Event "8"]', "1. e4 c5 1-0", None),
            ('[Event "9"]', "1. f4 {never closed 1. e4 e5 *", "comment"),
        ]
        (read, skipped, _, _), records = self.make(
            "\n\n".join(f"{tag}\n{moves}" for tag, moves, _ in games) + "\n")
        self.assertEqual((read, skipped), (9, 7))
        self.assertEqual([(k, move_text(m), w) for k, m, w in records if k == START_KEY],
                         [(START_KEY, "e2e4", 3)])
        named = {int(n): line for n, line in re.findall(r"game (\d+)(.*)", self.last_stderr)}
        faulty = {n + 1: what for n, (_, _, what) in enumerate(games) if what}
        self.assertEqual(set(named), set(faulty), self.last_stderr)
        for number, what in faulty.items():
            self.assertIn(what, named[number])

    def test_empty_and_arbitrary_input_give_a_book_and_no_crash(self):
        rng = random.Random(5)
        pieces = ["[", "]", '"', "\\", "{", "}", "(", ")", ";", "%", "$", "$3", "\n", " ", "1.",
                  "12...", "e4", "exd5", "Nbd7", "O-O", "0-0-0", "e8=Q", "1-0", "*", "1/2-1/2",
                  '[Event "x"]', "\x00", "\xff"]
        rows = [
            ("empty", b"", 0),
            ("comments only", b"; nothing\n{ nothing }\n% nothing\n", 0),
            ("random bytes", bytes(rng.getrandbits(8) for _ in range(20000)), None),
            ("random tokens", "".join(rng.choice(pieces) for _ in range(20000)).encode(
                "latin-1"), None),
        ]
        for name, games, read in rows:
            with self.subTest(name):
                figures, _ = self.make(games)
                if read is not None:
                    self.assertEqual(figures, (read, 0, 0, 0))

    def test_usage(self):
        result = self.run_tool(["--help"])
        self.assertEqual(result.returncode, 0)
        for option in ("--plies", "--min-games", "--only", "--help"):
            self.assertIn(option, result.stdout)
        self.assertIn("per win", result.stdout)
        with open(self.path("games.pgn"), "w") as f:
            f.write("1. e4 *\n")
        for args in ([], ["games.pgn"], ["games.pgn", "book.bin", "more.bin"],
                     ["--plies", "games.pgn", "book.bin"],
                     ["--plies", "0", "games.pgn", "book.bin"],
                     ["--min-games", "-1", "games.pgn", "book.bin"],
                     ["--only", "red", "games.pgn", "book.bin"],
                     ["--depth", "3", "games.pgn", "book.bin"]):
            with self.subTest(args=args):
                result = self.run_tool(args)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("usage", result.stderr)
                self.assertFalse(os.path.exists(self.path("book.bin")))
        result = self.run_tool(["missing.pgn", "book.bin"])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("missing.pgn", result.stderr)
        self.assertFalse(os.path.exists(self.path("book.bin")))


if __name__ == "__main__":
    unittest.main()
