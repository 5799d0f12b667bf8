"""The opening book and the bitbase library, seen through UCI.

Books are written here; the bitbase libraries are the test stand-ins built with the unit tests
under $ZORVAN_BIN_DIR (fake_egbb/, fake_egbb_alt/, fake_egbb_half/; see
tests/fixtures/fake_egbb.cpp for the positions they know).
"""

import os
import re
import struct
import tempfile
import unittest

from uci_driver import BIN_DIR, BITBASE_MESSAGE, WINDOWS, Engine, Engine1Case, final_line

START_KEY = 0x463B96181691FC9C  # hash_key of the start position
AFTER_E4_KEY = 0x823C9B50FD114196  # and after 1. e4


def move_field(text):
    def index(square):
        return (int(square[1]) - 1) * 8 + "abcdefgh".index(square[0])
    return index(text[:2]) * 64 + index(text[2:4])


def write_book(path, records):
    with open(path, "wb") as book:
        for key, move, weight in sorted(records, key=lambda r: r[0]):
            book.write(struct.pack(">QHHHH", key, move_field(move), weight, 0, 0))


class Book(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        # The default "BookFile" names a file in the engine's working directory.
        write_book(os.path.join(self.dir.name, "performance.bin"),
                   [(START_KEY, "e2e4", 1), (AFTER_E4_KEY, "c7c5", 1)])
        self.engine = Engine("engine1", cwd=self.dir.name)
        self.engine.skip_banner()

    def tearDown(self):
        self.engine.kill()
        self.dir.cleanup()

    def test_book_move_is_a_depth_one_line_played_without_a_search(self):
        # A weakened level plays from the book too, and shows the book's move as its line.
        for level, position, move in (("20", "position startpos", "e2e4"),
                                      ("20", "position startpos moves e2e4", "c7c5"),
                                      ("3", "position startpos", "e2e4")):
            with self.subTest(level=level, position=position):
                self.engine.send(f"setoption name Skill Level value {level}", position,
                                 "go depth 6")
                line, best = final_line(self.engine)
                self.assertEqual(best, move)
                self.assertRegex(line, rf"^info multipv 1 depth 1 seldepth \d+ score cp 1 "
                                 rf"time \d+ nodes \d+ pv {move}$")

    def test_restricted_root_moves_are_searched_not_taken_from_the_book(self):
        self.engine.send("position startpos", "go searchmoves d2d4 g1f3 depth 3")
        line, best = final_line(self.engine)
        self.assertIn(best, ("d2d4", "g1f3"))
        self.assertRegex(line, r"^info multipv 1 depth 3 ")
        # Texts none of which is a legal move restrict nothing: the book answers again.
        self.engine.send("position startpos", "go searchmoves e2e5 depth 3")
        self.assertEqual(final_line(self.engine)[1], "e2e4")

    def test_own_book_off_searches_and_on_again_uses_the_book(self):
        self.engine.send("setoption name OwnBook value false", "position startpos",
                         "go depth 3")
        line, _ = final_line(self.engine)
        self.assertRegex(line, r"^info multipv 1 depth 3 ")
        self.engine.send("setoption name OwnBook value true", "position startpos",
                         "go depth 3")
        self.assertEqual(final_line(self.engine)[1], "e2e4")

    def test_book_file_option_switches_books(self):
        other = os.path.join(self.dir.name, "other.bin")
        write_book(other, [(START_KEY, "d2d4", 1)])
        self.engine.send(f"setoption name BookFile value {other}", "position startpos",
                         "go depth 3")
        self.assertEqual(final_line(self.engine)[1], "d2d4")
        self.engine.send("setoption name BookFile value missing.bin", "position startpos",
                         "go depth 2")
        line, _ = final_line(self.engine)
        self.assertRegex(line, r"^info multipv 1 depth 2 ")

    def test_a_book_file_that_cannot_be_read_as_a_file_is_no_book(self):
        # Readable, it would answer the start position with e2e4 like the default book.
        unreadable = os.path.join(self.dir.name, "unreadable.bin")
        write_book(unreadable, [(START_KEY, "e2e4", 1)])
        os.chmod(unreadable, 0)
        names = [self.dir.name, unreadable]
        if not WINDOWS:
            names += ["/dev/null", "/dev/zero"]  # /dev/zero, read as a book, never ends
        for name in names:
            with self.subTest(name=name):
                if name == unreadable and (WINDOWS or os.geteuid() == 0):
                    self.skipTest("permission bits do not stop reads by root or under wine")
                self.engine.send(f"setoption name BookFile value {name}", "position startpos",
                                 "go depth 2")
                line, _ = final_line(self.engine)
                self.assertRegex(line, r"^info multipv 1 depth 2 ")

    def test_infinite_and_ponder_searches_do_not_ask_the_book(self):
        for go in ("go infinite", "go ponder wtime 60000 btime 60000"):
            with self.subTest(go=go):
                self.engine.send("position startpos", go)
                self.engine.expect(r"info .*depth 3 .*", timeout=30)
                self.engine.send("stop")
                self.engine.expect(r"bestmove .*", timeout=10)


FAKE = os.path.join(BIN_DIR, "fake_egbb") + "/"
FAKE_ALT = os.path.join(BIN_DIR, "fake_egbb_alt") + "/"
FAKE_HALF = os.path.join(BIN_DIR, "fake_egbb_half") + "/"


@unittest.skipUnless(os.path.isdir(FAKE), "the test bitbase libraries are built with unit_tests")
class Bitbases(Engine1Case):
    # Every move from these positions leaves the same material, so every child of the root is
    # probed at height 1 of a depth-2 search; the scores are the stand-in's answer for Black
    # converted at height 1 and negated: -5000 + 40 gives 4960, -200 is kept and gives 200.
    KQK = "position fen k7/8/8/8/8/8/8/3QK3 w - - 0 1"
    KRK = "position fen k7/8/8/8/8/8/8/3RK3 w - - 0 1"

    def set_path(self, path, name="Bitbases Path"):
        self.engine.send(f"setoption name {name} value {path}")
        return BITBASE_MESSAGE in self.engine.sync()

    def score(self, position, depth=2):
        self.engine.send(position, f"go depth {depth}")
        line, _ = final_line(self.engine)
        return int(re.search(r"score cp (-?\d+)", line).group(1))

    def test_loaded_library_scores_the_search(self):
        paths = [FAKE]
        if WINDOWS:
            # The emulator's drive Z: is the Linux root: the path as a Windows user writes it,
            # with forward or backward slashes.
            paths += ["Z:" + FAKE, "Z:" + FAKE.replace("/", "\\")]
        for path in paths:
            with self.subTest(path=path):
                self.assertFalse(self.set_path(FAKE_ALT))
                self.assertFalse(self.set_path(path))
                self.assertEqual(self.score(self.KQK), 4960)
                self.assertEqual(self.score(self.KRK), 200)

    def test_every_setoption_of_either_option_reloads(self):
        self.assertFalse(self.set_path(FAKE))
        self.assertFalse(self.set_path(FAKE_ALT, "bitbases path"))
        self.assertEqual(self.score(self.KQK), 5960)
        self.assertFalse(self.set_path(FAKE))
        self.assertEqual(self.score(self.KQK), 4960)
        self.engine.send("setoption name Bitbases Cache Size value 32")
        self.assertNotIn(BITBASE_MESSAGE, self.engine.sync())
        self.assertEqual(self.score(self.KQK), 4960)

    def test_standard_error_says_why_a_folder_gave_no_tables(self):
        library = "egbbdll.dll" if WINDOWS else "egbbso.so"
        missing = os.path.join(BIN_DIR, "no_such_dir") + "/"
        cases = [
            (FAKE.rstrip("/"), f"bitbases: cannot load {FAKE.rstrip('/')}{library} (\"Bitbases "
                               "Path\" lacks its trailing slash, so the name ran on from the "
                               "folder's)"),
            (missing, f"bitbases: cannot load {missing}{library} (there is no such folder)"),
            # The stand-in's folder holds the library alone.
            (FAKE, f"bitbases: {FAKE} holds the library but no tables"),
        ]
        for path, _ in cases:
            # The protocol's own line, on standard output, as before: only for the failures.
            self.assertEqual(self.set_path(path), path != FAKE, path)
        self.engine.send("quit")
        # One line for each, and none for the built-in folder tried at start-up.
        self.assertEqual(self.engine.stderr().splitlines(), [why for _, why in cases])

    def test_a_path_that_does_not_load_falls_back_with_its_message(self):
        # The directory without its trailing slash names no file ("fake_egbbegbbso.so").
        for path in (os.path.join(BIN_DIR, "no_such_dir") + "/", FAKE_HALF, "x" * 400 + "/",
                     "y" * 299 + "/", FAKE.rstrip("/")):
            with self.subTest(path=path[:60]):
                self.assertFalse(self.set_path(FAKE))
                self.assertTrue(self.set_path(path))
                self.assertNotIn(self.score(self.KQK), (4960, 5960))


if __name__ == "__main__":
    unittest.main()
