"""The evaluate tool: static scores and their terms, read back through the tool itself.

The figures are the ones the evaluation unit tests pin (tests/unit/eval_figures_test.cpp).
"""

import os
import unittest

from uci_driver import TIMEOUT_SCALE, binary, run_program

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
# Every term active: material, pawns, piece-square, tempo, a trapped bishop, pieces, both kings
# exposed to queen attacks, passed pawns for both sides.
ALL_TERMS = "8/B2KP3/1p6/8/8/7Q/q7/k6r w - - 0 1"


def run(args, stdin=""):
    return run_program("evaluate", args, input=stdin, text=True, timeout=30 * TIMEOUT_SCALE)


def parse(output):
    """One dict per position: "eval" and "fen" from the first line, then the term lines."""
    positions = []
    for line in output.splitlines():
        if " eval " in line:
            fen, value = line.rsplit(" eval ", 1)
            positions.append({"fen": fen, "eval": int(value)})
        else:
            name, value = line.split(" ")
            positions[-1][name] = int(value)
    return positions


@unittest.skipUnless(os.path.exists(binary("evaluate")), "evaluate tool not built")
class EvaluateTool(unittest.TestCase):
    def terms(self, fen, *extra):
        result = run(["--terms", *extra, fen])
        self.assertEqual(result.returncode, 0, result.stderr)
        (position,) = parse(result.stdout)
        self.assertEqual(position["fen"], fen)
        return position

    def test_start_position(self):
        t = self.terms(START)
        self.assertEqual(t["eval"], 20)
        self.assertEqual((t["material_kind"], t["material_phase"]), (0, 0))
        self.assertEqual((t["material_scale_white"], t["material_scale_black"]), (16, 16))
        self.assertEqual((t["material_side_flags_white"], t["material_side_flags_black"]), (8, 8))
        self.assertEqual((t["pst_opening"], t["pst_endgame"]), (0, 0))
        self.assertEqual((t["tempo_opening"], t["tempo_endgame"]), (20, 10))
        self.assertEqual((t["king_safety_white"], t["king_safety_black"]), (-11, -11))
        self.assertEqual((t["pieces_opening"], t["pieces_endgame"]), (0, 0))

    def test_recogniser_kinds(self):
        # (FEN, kind, scale factors after draw scaling, eval)
        rows = [
            ("8/8/8/8/8/8/8/K6k w - - 0 1", 1, (2, 2), 1),
            ("r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", 11, (0, 0), 0),
            ("7k/8/8/7P/8/8/8/1B2K3 w - - 0 1", 17, (0, 2), 0),
            ("2k5/4r3/2P5/3K4/8/8/8/7R w - - 0 1", 24, (1, 1), None),
            ("2K5/2P5/8/8/8/8/8/q6k b - - 0 1", 10, (1, 1), None),
            ("8/8/8/1PK5/8/8/7k/7r w - - 0 1", 13, (1, 1), None),
            # The kind rule says 1/1; White's lone bishop keeps its material scale 0.
            ("7k/8/8/8/1p6/8/8/3B3K w - - 0 1", 15, (0, 1), None),
            ("k7/P7/8/8/8/8/8/1N2K3 w - - 0 1", 22, (1, 1), None),
        ]
        for fen, kind, scales, score in rows:
            t = self.terms(fen)
            self.assertEqual(t["material_kind"], kind, fen)
            self.assertEqual((t["scale_white"], t["scale_black"]), scales, fen)
            if score is not None:
                self.assertEqual(t["eval"], score, fen)

    def test_every_term(self):
        t = self.terms(ALL_TERMS)
        self.assertEqual((t["patterns_opening"], t["patterns_endgame"]), (-100, -100))
        self.assertEqual((t["passed_white_opening"], t["passed_white_endgame"]), (70, 335))
        self.assertEqual((t["passed_black_opening"], t["passed_black_endgame"]), (10, 20))
        for name in ("material_opening", "pst_endgame", "pieces_opening", "king_safety_white",
                     "king_safety_black"):
            self.assertNotEqual(t[name], 0, name)
        # The sums are the terms added up, all weights at 100 %.
        opening = (t["material_opening"] + t["pst_opening"] + t["pawn_opening"] +
                   t["tempo_opening"] + t["patterns_opening"] + t["pieces_opening"] +
                   t["king_safety_white"] - t["king_safety_black"] +
                   t["passed_white_opening"] - t["passed_black_opening"])
        self.assertEqual(t["opening"], opening)
        phase = t["material_phase"]
        blended = int((t["opening"] * (256 - phase) + t["endgame"] * phase) / 256)
        self.assertEqual(t["blended"], blended)
        scale = t["scale_white"] if blended > 0 else t["scale_black"]
        self.assertEqual(t["final"], int(blended * scale / 16))
        self.assertEqual(t["eval"], t["final"])

    def test_lazy_window_and_options(self):
        many = "rnb1k3/8/8/8/8/8/QQQQQQQQ/QRBNKNBR b - - 0 1"
        self.assertEqual(self.terms(many)["eval"], -10260)
        lazy = self.terms(many, "--lazy", "-100", "100", "--option", "Material=400")
        self.assertEqual(lazy["lazy_return"], 1)
        self.assertLess(lazy["eval"], -29744)
        self.assertEqual(self.terms(many, "--option", "Material=400")["eval"], -29744)
        lone_e4 = "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1"
        self.assertEqual(self.terms(lone_e4)["pawn_opening"], -20)
        pawns = self.terms(lone_e4, "--option", "Pawn Structure=200")
        self.assertEqual((pawns["pawn_opening"], pawns["pawn_endgame"]), (-40, -40))

    def test_standard_input_and_bad_fen(self):
        result = run([], START + "\n8/8/8/8/8/8/8/K6k w - - 0 1\n")
        self.assertEqual(result.returncode, 0)
        self.assertEqual([p["eval"] for p in parse(result.stdout)], [20, 1])
        result = run(["rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "board_from_fen(): bad FEN (pos=18)\n")

    def test_chess960_castling_fields(self):
        # Start position 867 with its rooks named by file and by X-FEN scores as one position;
        # the standard start position keeps its score under the Chess960 rules.
        rank = "bqrkrnnb"
        start867 = f"{rank}/pppppppp/8/8/8/8/PPPPPPPP/{rank.upper()} w "
        fens = [start867 + "ECec - 0 1", start867 + "KQkq - 0 1", START]
        result = run(["--chess960"], "\n".join(fens) + "\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        evals = [p["eval"] for p in parse(result.stdout)]
        self.assertEqual(len(evals), 3)
        self.assertEqual((evals[1], evals[2]), (evals[0], 20))


if __name__ == "__main__":
    unittest.main()
