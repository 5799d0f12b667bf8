"""The "position" command: set-up, move lists, and move texts that are not moves."""

import re
import unittest

from uci_driver import Engine1Case

BESTMOVE = r"bestmove ([a-h][1-8][a-h][1-8][nbrq]?)( ponder ([a-h][1-8][a-h][1-8][nbrq]?))?"


class Position(Engine1Case):
    def best_move(self, position, depth=1):
        self.engine.send(position, f"go depth {depth}")
        return self.engine.expect(BESTMOVE, timeout=30)[0].group(1)

    def assert_side_to_move(self, position, side):
        move = self.best_move(position)
        ranks = "12345678"
        # From the start position after a legal list, White's men stand on ranks 1-4 and
        # Black's on ranks 5-8 in these short games.
        rank = move[1]
        self.assertIn(rank, ranks[:4] if side == "w" else ranks[4:], move)

    def test_any_word_before_moves_gives_the_start_position(self):
        for word in ("startpos", "banana", ""):
            with self.subTest(word=word):
                self.assert_side_to_move(f"position {word} moves e2e4", "b")
                self.assert_side_to_move(f"position {word} moves e2e4 e7e5", "w")

    def test_a_move_the_position_does_not_allow_ends_the_list(self):
        cases = [
            "position startpos moves e2e4 e2e4 e7e5",   # from-square now empty
            "position startpos moves e2e4 e7e5x d7d5",  # bad text
            "position startpos moves e2e4 e1e8",        # no such king move
            "position startpos moves e2e4 i9i9 d7d5",   # not a square
        ]
        for position in cases:
            with self.subTest(position=position):
                self.assert_side_to_move(position, "b")

    def test_promotion_letters(self):
        fen = "position fen 7k/4P3/8/8/8/8/8/K7 w - - 0 1 moves "
        # Lower case promotes and Black (only a king on h8) is to move; upper case is not a
        # move text, so White is still to move with its pawn on e7.
        self.assertTrue(self.best_move(fen + "e7e8q").startswith("h8"))
        self.assertRegex(self.best_move(fen + "e7e8Q"), r"^(e7|a1)")

    def test_a_very_long_game_keeps_the_engine_sound(self):
        shuffle = " ".join(["g1f3 g8f6 f3g1 f6g8"] * 2000)
        move = self.best_move("position startpos moves " + shuffle + " e2e4")
        self.assertRegex(move, r"^[a-h][5-8]")
        move = self.best_move("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 9999 1")
        self.assertRegex(move, r"^[a-h][1-8]")


if __name__ == "__main__":
    unittest.main()
