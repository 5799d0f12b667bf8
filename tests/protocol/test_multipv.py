"""Several best lines at once, searched by several threads."""

import re
import unittest

from uci_driver import Engine

LINE = re.compile(r"info multipv (\d+) depth (\d+) seldepth \d+ score (?:cp|mate) -?\d+"
                  r"(?: lowerbound| upperbound)? time \d+ nodes \d+ pv (.*)")


class MultiPV(unittest.TestCase):
    def test_every_line_has_a_variation_and_the_last_lines_differ(self):
        for name in ("engine8", "engine2", "engine1"):
            with self.subTest(engine=name), Engine(name) as engine:
                engine.skip_banner()
                engine.send("setoption name OwnBook value false",
                            "setoption name MultiPV value 3",
                            "position startpos moves e2e4 e7e5 g1f3 b8c6", "go depth 7")
                _, lines = engine.expect(r"bestmove \S+( ponder \S+)?", timeout=60)
                last = {}
                for line in lines:
                    match = LINE.fullmatch(line)
                    if not match:
                        continue
                    slot, depth, pv = int(match.group(1)), int(match.group(2)), match.group(3)
                    self.assertRegex(pv, r"^[a-h][1-8][a-h][1-8]", line)
                    last[slot] = (depth, pv.split()[0])
                self.assertEqual(sorted(last), [1, 2, 3])
                self.assertEqual(len({move for _, move in last.values()}), 3, last)


if __name__ == "__main__":
    unittest.main()
