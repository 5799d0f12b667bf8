"""Slow searches (release build only): engine8 and engine1 must answer a legal move, with a
legal ponder reply, in many positions and over a whole game played on the clock."""

import random
import unittest

from test_search import ENGINES, START_FEN, Position, SearchCase, position_after, search, start

FIXED_POSITIONS = [
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "8/8/1p3k2/p1p5/P1P3K1/1P6/8/8 w - - 0 40",
    "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
]


def random_positions(count, seed=20261221):
    """Positions reached by random legal play from the start, as (moves) lists."""
    rng = random.Random(seed)
    games = []
    while len(games) < count:
        p, moves = Position(START_FEN), []
        for _ in range(rng.randrange(4, 70)):
            legal = p.legal_moves()
            if not legal:
                break
            m = rng.choice(legal)
            moves.append(m)
            p = p.play(m)
        if p.legal_moves():
            games.append(moves)
    return games


class LegalMoves(SearchCase):
    def test_fixed_and_random_positions(self):
        for name in ENGINES:
            with start(name) as engine:
                for fen in FIXED_POSITIONS:
                    with self.subTest(engine=name, fen=fen):
                        lines, best, ponder = search(engine, "go movetime 150", fen)
                        self.assert_well_formed(lines)
                        self.assert_legal_pair(fen, (), best, ponder)
                for moves in random_positions(30):
                    with self.subTest(engine=name, moves=" ".join(moves)):
                        lines, best, ponder = search(engine, "go movetime 150", None, moves)
                        self.assert_well_formed(lines)
                        self.assert_legal_pair(None, moves, best, ponder)

    def test_a_game_on_the_clock(self):
        for name in ENGINES:
            with self.subTest(engine=name), start(name) as engine:
                moves, clock = [], {True: 5000, False: 5000}
                p = Position(START_FEN)
                for _ in range(40):
                    if not p.legal_moves():
                        break
                    go = (f"go wtime {clock[True]} btime {clock[False]} winc 100 binc 100")
                    lines, best, ponder = search(engine, go, None, moves, timeout=30)
                    self.assert_well_formed(lines)
                    self.assert_legal_pair(None, moves, best, ponder)
                    moves.append(best)
                    p = p.play(best)
                self.assertEqual(p.cells, position_after(START_FEN, moves).cells)


if __name__ == "__main__":
    unittest.main()
