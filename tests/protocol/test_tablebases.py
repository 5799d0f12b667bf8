"""The engine with Zorvan's own endgame tablebases, loaded through "Bitbases Path", and the
generator run again into a folder it filled before.

The tables are the ones the "tablebases" test fixture solved into tablebases-test/ of the build,
with the probing library beside them. The distances the engine is held to are read from the same
files by the generator's own probe (make_tablebases --probe), not through the engine.
"""

import os
import re
import shutil
import struct
import tempfile
import unittest

from uci_driver import (BIN_DIR, BITBASE_MESSAGE, TIMEOUT_SCALE, WINDOWS, Engine1Case,
                        final_line, run_program)

TABLES = os.path.join(BIN_DIR, "tablebases-test", "")
LIBRARY = os.path.join(BIN_DIR, "egbbdll.dll" if WINDOWS else "egbbso.so")


def square(text):
    return (int(text[1]) - 1) * 8 + "abcdefgh".index(text[0])


class Board:
    """Just enough chess for endings without castling or en passant: men by square."""

    def __init__(self, fen):
        fields = fen.split()
        self.men = {}
        for rank, row in enumerate(fields[0].split("/")):
            file = 0
            for c in row:
                if c.isdigit():
                    file += int(c)
                else:
                    self.men[(7 - rank) * 8 + file] = c
                    file += 1
        self.side = 0 if fields[1] == "w" else 1

    def play(self, move):
        man = self.men.pop(square(move[:2]))
        if len(move) == 5:
            man = move[4].upper() if man.isupper() else move[4]
        self.men[square(move[2:4])] = man
        self.side = 1 - self.side

    def fen(self):
        rows = []
        for rank in range(7, -1, -1):
            row, empty = "", 0
            for file in range(8):
                man = self.men.get(rank * 8 + file)
                if man is None:
                    empty += 1
                    continue
                row += (str(empty) if empty else "") + man
                empty = 0
            rows.append(row + (str(empty) if empty else ""))
        return "/".join(rows) + (" w" if self.side == 0 else " b") + " - - 0 1"


def probe(*boards):
    """The files' answers for the positions, read by one run of the generator's probe."""
    out = run_program("make_tablebases", ["--probe", TABLES] + [board.fen() for board in boards],
                      text=True, timeout=60 * TIMEOUT_SCALE)
    assert out.returncode == 0, out.stderr
    answers = [int(word) for word in out.stdout.split()]
    return answers if len(boards) > 1 else answers[0]


def distance(score):
    """Plies to mate of a probe answer (odd: the side to move mates)."""
    return 30000 - abs(score)


def last_score_and_move(engine):
    line, move = final_line(engine)
    found = re.search(r"score (mate|cp) (-?\d+)", line or "")
    return (found.group(1), int(found.group(2))) if found else None, move


def play_against_itself(engine, fen, depth, plies):
    """The engine's game from fen, each move searched to depth, until the side to move has no
    move or after plies moves: the boards along it, the first included, and its moves."""
    board, boards, moves = Board(fen), [Board(fen)], []
    while len(moves) <= plies:
        engine.send(f"position fen {fen} moves {' '.join(moves)}".rstrip(), f"go depth {depth}")
        _, move = last_score_and_move(engine)
        if move == "0000":
            break
        board.play(move)
        moves.append(move)
        boards.append(Board(board.fen()))
    return boards, moves


class Tablebases(Engine1Case):
    def load(self, path):
        self.engine.send(f"setoption name Bitbases Path value {path}")
        self.assertNotIn(BITBASE_MESSAGE, self.engine.sync())

    def test_reports_the_tables_mate(self):
        self.load(TABLES)
        for fen in ["8/8/8/4k3/8/8/8/3QK3 w - - 0 1",        # KQK
                    "8/8/3k4/8/8/8/8/R3K3 w - - 0 1",         # KRK
                    "8/8/8/3k4/8/8/8/2BNK3 w - - 0 1",        # KBNK
                    "8/8/8/4k3/8/8/1r6/3QK3 w - - 0 1",       # KQKR
                    "3k4/8/8/8/8/8/1q6/R3K3 b - - 0 1"]:      # KQKR, Black the stronger side
            with self.subTest(fen=fen):
                d = distance(probe(Board(fen)))
                self.assertEqual(d % 2, 1)
                self.engine.send(f"position fen {fen}", "go depth 4")
                score, _ = last_score_and_move(self.engine)
                self.assertEqual(score, ("mate", (d + 1) // 2))

    def test_plays_the_mate_out_against_itself(self):
        self.load(TABLES)
        for fen in ["8/8/8/3k4/8/8/8/2BNK3 w - - 0 1", "8/8/8/4k3/8/8/1r6/3QK3 w - - 0 1"]:
            with self.subTest(fen=fen):
                # Until the side to move has no move, within the fifty-move rule.
                boards, moves = play_against_itself(self.engine, fen, 5, 100)
                distances = [distance(score) for score in probe(*boards)]
                for before, after, move in zip(distances, distances[1:], moves):
                    self.assertLess(after, before, f"{move} in {moves}")
                # Mated: a distance of 0 with the side to move lost.
                self.assertEqual(probe(boards[-1]), -30000, moves)

    def test_a_damaged_ending_is_not_probed_and_the_engine_plays_on(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in os.listdir(TABLES):
                shutil.copy(os.path.join(TABLES, name), folder)
            # A byte changed in every block: whichever block the search reads first is damaged.
            spoilt = os.path.join(folder, "kqkr.ztb")
            with open(spoilt, "r+b") as f:
                data = bytearray(f.read())
                blocks = struct.unpack_from("<I", data, 44)[0]
                offsets = list(struct.unpack_from(f"<{blocks}Q", data, 64)) + [len(data)]
                for start, end in zip(offsets, offsets[1:]):
                    data[(start + end) // 2] ^= 1
                f.seek(0)
                f.write(data)
            self.load(folder + "/")
            self.engine.send("position fen 8/8/8/4k3/8/8/1r6/3QK3 w - - 0 1", "go depth 6")
            _, move = last_score_and_move(self.engine)
            self.assertRegex(move, r"^[a-h][1-8][a-h][1-8]$")
            # Another ending of the same folder still answers.
            self.engine.send("position fen 8/8/8/4k3/8/8/8/3QK3 w - - 0 1", "go depth 4")
            score, _ = last_score_and_move(self.engine)
            self.assertEqual(score[0], "mate")
            self.engine.send("quit")
            self.engine.wait_exit()
            self.assertEqual(self.engine.stderr().count("kqkr.ztb is damaged"), 1)


# A folder with the five-men endings and their library (make tablebases MEN=5), for the tests
# below; they are skipped without one, since a test run cannot solve the set.
FIVE = os.environ.get("ZORVAN_TABLEBASES_FIVE", "")
FIVE_FOLDER = os.path.join(FIVE, "") if FIVE else ""


def probe_five(*boards):
    """The five-men folder's answers, by one run of the generator's probe."""
    out = run_program("make_tablebases", ["--probe", FIVE_FOLDER] + [b.fen() for b in boards],
                      text=True, timeout=600 * TIMEOUT_SCALE)
    assert out.returncode == 0, out.stderr
    return [int(word) for word in out.stdout.split()]


@unittest.skipUnless(FIVE and os.path.isfile(os.path.join(FIVE, "krpkr.ztb")),
                     "ZORVAN_TABLEBASES_FIVE names no folder with the five-men endings")
class FiveMen(Engine1Case):
    WON = "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1"     # KRPKR, the bridge-building win
    DRAWN = "3k4/8/r7/3PK3/8/8/8/4R3 b - - 0 1"    # KRPKR, the third-rank defence
    QUEENS = "8/8/8/8/4k3/3q4/1P6/KQ6 w - - 0 1"    # KQPKQ, won

    def setUp(self):
        super().setUp()
        self.engine.send(f"setoption name Bitbases Path value {FIVE_FOLDER}")
        self.assertNotIn(BITBASE_MESSAGE, self.engine.sync())

    def test_scores_a_won_ending_as_won_and_a_drawn_one_as_a_draw(self):
        won, drawn = probe_five(Board(self.WON), Board(self.DRAWN))
        self.assertGreater(won, 0)
        self.assertEqual(drawn, 0)
        self.engine.send(f"position fen {self.WON}", "go depth 8")
        score, _ = last_score_and_move(self.engine)
        self.assertTrue(score[0] == "mate" and score[1] > 0, score)
        self.engine.send(f"position fen {self.DRAWN}", "go depth 8")
        score, _ = last_score_and_move(self.engine)
        self.assertEqual(score, ("cp", 0))

    def test_plays_a_won_ending_to_mate_against_itself(self):
        for fen in [self.WON, self.QUEENS]:
            with self.subTest(fen=fen):
                boards, moves = play_against_itself(self.engine, fen, 6, 200)
                # Every move brings the mate nearer, down to the side to move mated; a pawn
                # move or a capture resets no count here, since the tables know no fifty-move
                # rule.
                distances = [distance(score) for score in probe_five(*boards)]
                for before, after, move in zip(distances, distances[1:], moves):
                    self.assertLess(after, before, f"{move} in {moves}")
                self.assertEqual(probe_five(boards[-1]), [-30000], moves)


def contents(path):
    with open(path, "rb") as f:
        return f.read()


class Generator(unittest.TestCase):
    """make_tablebases into a folder of its own, KQK alone, with the probing library."""

    def generate(self, folder, cwd=None):
        return run_program("make_tablebases",
                           ["--threads", "1", "--library", LIBRARY, folder, "KQK"], cwd=cwd,
                           text=True, timeout=60 * TIMEOUT_SCALE)

    def assert_solved(self, out):
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertRegex(out.stdout, r"(?m)^KQK +\d+ positions .*\ndone in ")

    def assert_sound(self, folder):
        """Only the table and the library, no partial file, each the same as the fixture's."""
        library = os.path.basename(LIBRARY)
        self.assertEqual(sorted(os.listdir(folder)), sorted([library, "kqk.ztb"]))
        self.assertEqual(contents(os.path.join(folder, library)), contents(LIBRARY))
        self.assertEqual(contents(os.path.join(folder, "kqk.ztb")),
                         contents(os.path.join(TABLES, "kqk.ztb")))

    def test_a_second_run_into_the_same_folder_keeps_the_table_and_replaces_the_library(self):
        with tempfile.TemporaryDirectory() as parent:
            def under(name):
                return os.path.join(parent, name)
            # (folder under parent, the folder as the command line names it, working directory)
            spellings = [("absolute", under("absolute") + "/", None),
                         ("relative", "relative", parent)]
            if WINDOWS:
                # The emulator's drive Z: is the Linux root: the folder as a Windows user names it.
                spellings += [("drive", "Z:" + under("drive"), None),
                              ("backslashes", "Z:" + under("backslashes").replace("/", "\\") + "\\",
                               None)]
            for name, argument, cwd in spellings:
                with self.subTest(folder=argument):
                    folder = os.path.join(parent, name)
                    self.assert_solved(self.generate(argument, cwd))
                    again = self.generate(argument, cwd)
                    self.assertEqual(again.returncode, 0, again.stderr)
                    self.assertRegex(again.stdout, r"(?m)^KQK .* plies  kept  \(1 of 1, .*\ndone in ")
                    self.assert_sound(folder)

    def test_a_damaged_table_is_solved_again_in_its_place(self):
        with tempfile.TemporaryDirectory() as folder:
            self.assert_solved(self.generate(folder))
            table = os.path.join(folder, "kqk.ztb")
            with open(table, "r+b") as f:
                f.truncate(os.path.getsize(table) // 2)
            self.assert_solved(self.generate(folder))
            self.assert_sound(folder)

    def test_a_memory_limit_changes_no_file_and_one_too_small_stops_at_once(self):
        """KRKP leads into four four-men endings: under the least memory it needs they do not
        fit beside it at once, so its first pass takes them in groups."""
        with tempfile.TemporaryDirectory() as parent:
            folder = os.path.join(parent, "tables")
            out = run_program("make_tablebases", ["--memory", "1", folder, "KRKP"], text=True,
                              timeout=60 * TIMEOUT_SCALE)
            self.assertEqual(out.returncode, 1, out.stdout)
            found = re.fullmatch(r"make_tablebases: KRKP needs at least (\d+) MB of memory, "
                                 r"more than --memory 1 MB\n", out.stderr)
            self.assertIsNotNone(found, out.stderr)
            self.assertEqual(out.stdout, "")
            self.assertFalse(os.path.exists(folder))
            out = run_program("make_tablebases", ["--threads", "2", "--memory", found.group(1),
                                                  folder, "KRKP"], text=True,
                              timeout=120 * TIMEOUT_SCALE)
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assertRegex(out.stdout, r"(?m)^KRKP .*, first pass in \d+ groups\)$")
            names = sorted(os.listdir(folder))
            self.assertIn("krkp.ztb", names)
            for name in names:
                with self.subTest(table=name):
                    self.assertEqual(contents(os.path.join(folder, name)),
                                     contents(os.path.join(TABLES, name)))

    def test_help_is_asked_for_and_a_wrong_command_line_is_refused(self):
        for args, status in ((["--help"], 0), (["-h"], 0), ([], 2), (["--men", "9", "x/"], 2)):
            with self.subTest(args=args):
                out = run_program("make_tablebases", args, text=True, timeout=30 * TIMEOUT_SCALE)
                self.assertEqual(out.returncode, status)
                # The usage on standard output when asked for, on standard error when refused.
                shown, other = (out.stdout, out.stderr) if status == 0 else (out.stderr, out.stdout)
                self.assertTrue(shown.startswith("usage: make_tablebases "), shown)
                self.assertEqual(other, "")
        self.assertIn("--probe prints", run_program("make_tablebases", ["--help"],
                                                    text=True).stdout)

    def test_a_library_that_cannot_be_put_in_place_fails_the_run(self):
        with tempfile.TemporaryDirectory() as folder:
            # A folder of that name, not empty: neither a rename nor a removal takes it away.
            in_the_way = os.path.join(folder, os.path.basename(LIBRARY))
            os.mkdir(in_the_way)
            open(os.path.join(in_the_way, "kept"), "wb").close()
            out = self.generate(folder)
            self.assertEqual(out.returncode, 1, out.stdout)
            self.assertRegex(out.stderr, "^make_tablebases: cannot copy " + re.escape(LIBRARY) +
                             ": .+\n$")
            self.assertNotIn("done in", out.stdout)
            self.assertEqual(sorted(os.listdir(folder)),
                             sorted([os.path.basename(LIBRARY), "kqk.ztb"]))
            self.assertEqual(os.listdir(in_the_way), ["kept"])


if __name__ == "__main__":
    unittest.main()
