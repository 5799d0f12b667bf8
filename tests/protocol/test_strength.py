"""The playing levels through the protocol: "UCI_LimitStrength" with "UCI_Elo", and "Skill Level".

A weakened engine must still play sound moves where a club player would (a mate in one, a piece
attacked and not defended), vary its play, report the move it plays as its last line, take no
longer than full strength, and play alike whatever its thread count.
"""

import re
import unittest

from test_search import Position, SearchCase, search, start

ELO = "setoption name UCI_LimitStrength value true"

# Mates in one, with the only mating moves.
MATES = [
    ("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8"}),
    ("6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1", {"g5f7"}),
    ("r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", {"a8a1"}),
    ("k7/8/1K6/8/8/8/8/6Q1 w - - 0 1", {"g1g8"}),
]
# A man attacked once and defended never, with a move that saves it: (position, its square).
HANGING = [
    ("r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4", "b5"),
    ("rnb1kbnr/pppp1ppp/8/4p1q1/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 3", "g5"),
    ("4k3/8/8/8/8/1n6/8/R3K3 w Q - 0 1", "a1"),
    ("rn1qkbnr/ppp1pppp/8/3p4/6b1/7P/PPPPPPP1/RNBQKBNR b KQkq - 0 3", "g4"),
]


def square(name):
    return "abcdefgh".index(name[0]) + 8 * (int(name[1]) - 1)


def last_pv_move(lines):
    pv = [line for line in lines if line.startswith("info multipv ")]
    return pv[-1].split(" pv ")[1].split()[0] if pv else None


def final_figures(lines):
    """(time, nodes) of the final "info time" line."""
    line = [line for line in lines if line.startswith("info time ")][-1]
    m = re.fullmatch(r"info time (\d+) nodes (\d+) nps \d+ cpuload \d+", line)
    return int(m.group(1)), int(m.group(2))


VALUES = {"p": 1, "n": 3, "b": 3, "r": 5, "q": 9}


def piece_saved(fen, where, move):
    """After move, the man that stood on where is not lost for less than it is worth: no reply
    takes it, or the move itself took a man worth as much."""
    p = Position(fen)
    kind = p.cells[square(where)]
    taken = p.cells[square(move[2:4])]
    if move[:2] == where and taken != "." and VALUES[taken.lower()] >= VALUES[kind.lower()]:
        return True
    now = move[2:4] if move[:2] == where else where
    return not any(reply[2:4] == now for reply in p.play(move).legal_moves())


class CarefulLevels(SearchCase):
    """From "UCI_Elo" 1500 up, every search plays the mate and saves the piece."""

    def test_mates_are_played_and_pieces_saved_over_repeated_searches(self):
        for elo in (1500, 1800, 2050):
            with self.subTest(elo=elo), start("engine1", ELO,
                                              f"setoption name UCI_Elo value {elo}") as engine:
                for _ in range(3):
                    for fen, mates in MATES:
                        lines, best, _ = search(engine, "go movetime 300", fen)
                        self.assert_well_formed(lines)
                        self.assertIn(best, mates, fen)
                        self.assertTrue(any(" score mate 1 " in l for l in lines), lines[-4:])
                    for fen, where in HANGING:
                        lines, best, _ = search(engine, "go movetime 300", fen)
                        self.assertIn(best, Position(fen).legal_moves())
                        self.assertTrue(piece_saved(fen, where, best), f"{fen}: {best}")


class WeakLevels(SearchCase):
    def test_a_low_level_varies_its_moves_and_plays_its_last_line(self):
        quiet = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"
        legal = Position(quiet).legal_moves()
        for setup in (("setoption name Skill Level value 0",),
                      (ELO, "setoption name UCI_Elo value 1000")):
            with self.subTest(setup=setup), start("engine8", *setup) as engine:
                played = set()
                for _ in range(12):
                    lines, best, ponder = search(engine, "go wtime 30000 btime 30000", quiet)
                    self.assert_well_formed(lines)
                    self.assertIn(best, legal)
                    # One "info multipv" line, for the move played.
                    self.assertEqual(last_pv_move(lines), best, lines[-5:])
                    self.assertEqual(len([l for l in lines if l.startswith("info multipv")]), 1)
                    if ponder is not None:
                        self.assertIn(ponder, Position(quiet).play(best).legal_moves())
                    played.add(best)
                self.assertGreater(len(played), 1)

    def test_a_fixed_time_search_at_a_lower_level_ends_no_later(self):
        fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"
        with start("engine1") as engine:
            lines, _, _ = search(engine, "go movetime 700", fen)
            full, _ = final_figures(lines)
            for skill in (0, 10, 19):
                engine.send(f"setoption name Skill Level value {skill}")
                lines, best, _ = search(engine, "go movetime 700", fen)
                self.assertEqual(last_pv_move(lines), best)
                used, _ = final_figures(lines)
                # The engine's own clock figures: the same move time bounds both searches, and
                # each notices it at its next look at the clock, a few milliseconds apart at most
                # on a machine that has the cores (more when another process takes them).
                self.assertLessEqual(used, full + 60, f"level {skill}: {used} ms, full {full}")

    def test_every_thread_count_searches_a_level_alike(self):
        positions = [None, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"]
        counts = {}
        for name in ("engine1", "engine2", "engine8"):
            with start(name, "setoption name Skill Level value 12") as engine:
                counts[name] = [final_figures(search(engine, "go wtime 60000 btime 60000",
                                                     fen)[0])[1] for fen in positions]
        self.assertEqual(counts["engine8"], counts["engine1"], counts)
        self.assertEqual(counts["engine2"], counts["engine1"], counts)

    def test_the_defaults_search_as_without_the_options(self):
        counts = []
        for setup in ((), ("setoption name UCI_LimitStrength value false",
                           "setoption name UCI_Elo value 1400",
                           "setoption name Skill Level value 20")):
            with start("engine1", *setup) as engine:
                lines, _, _ = search(engine, "go depth 7")
                counts.append([l for l in lines if l.startswith("info depth 7 seldepth")][0]
                              .split(" nodes ")[1].split()[0])
        self.assertEqual(counts[0], counts[1])


if __name__ == "__main__":
    unittest.main()
