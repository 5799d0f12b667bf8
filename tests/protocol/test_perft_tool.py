"""The perft tool's root moves and their counts against the protocol tests' own rule set, in
standard chess and in Chess960, whose castles are written as the king taking its own rook."""

import os
import re
import unittest

from test_search import Position
from uci_driver import TIMEOUT_SCALE, binary, run_program

KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"


@unittest.skipUnless(os.path.exists(binary("perft")), "perft tool not built")
class PerftTool(unittest.TestCase):
    def test_divide_agrees_with_the_rule_set(self):
        lone = "4k3/8/8/8/8/8/8/"
        cases = [
            (False, KIWIPETE),
            (True, KIWIPETE),  # X-FEN: the same rooks, castles written e1h1 and e1a1
            (True, "nrbbnkrq/pppppppp/8/8/8/8/PPPPPPPP/NRBBNKRQ w GBgb - 0 1"),
            (True, "nqrkbbrn/pppppppp/8/8/8/8/PPPPPPPP/NQRKBBRN w KQkq - 0 1"),
            (True, lone + "RKR5 w CA - 0 1"),
            (True, lone + "rRK5 w B - 0 1"),
            (True, lone + "4KR2 w F - 0 1"),
            (True, "1r2k3/8/8/8/8/8/8/R3K3 w A - 0 1"),
            (True, "1r2k2r/8/8/8/8/8/8/4K3 b hb - 0 1"),
        ]
        for chess960, fen in cases:
            with self.subTest(fen=fen, chess960=chess960):
                args = ["--chess960"] * chess960 + [fen, "2", "divide"]
                result = run_program("perft", args, text=True, timeout=30 * TIMEOUT_SCALE)
                self.assertEqual(result.returncode, 0, result.stderr)
                counts = {m[1]: int(m[2]) for m in
                          map(re.compile(r"(\S+): (\d+)").fullmatch, result.stdout.splitlines())
                          if m}
                p = Position(fen, chess960)
                self.assertEqual(counts, {m: len(p.play(m).legal_moves())
                                          for m in p.legal_moves()})


if __name__ == "__main__":
    unittest.main()
