"""Searches over the protocol: every kind of "go", commands during a search, and the exact
formats of every line a search prints. Every "bestmove X ponder Y" pair is checked against the
legal moves of tools/chess_rules.py, in any position, standard or Chess960."""

import os
import re
import sys
import time
import unittest

from uci_driver import Engine

ENGINES = ["engine8", "engine1"]
DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from chess_rules import (FILES, LINE_FORMATS, MOVE, START_FEN, Position,  # noqa: E402,F401
                         chess960_start_fen, line_is_well_formed, position_after, square_name,
                         square_of)

def start(name, *setup):
    engine = Engine(name)
    engine.skip_banner()
    engine.send("setoption name OwnBook value false", *setup)
    engine.sync()
    return engine


def search(engine, go, fen=None, moves=(), timeout=30.0):
    """Runs one search to its bestmove; returns (lines, bestmove, ponder)."""
    position = "position " + (f"fen {fen}" if fen else "startpos")
    if moves:
        position += " moves " + " ".join(moves)
    engine.send(position, go)
    match, lines = engine.expect(rf"bestmove ({MOVE}|0000)(?: ponder ({MOVE}))?", timeout)
    return lines + [match.group(0)], match.group(1), match.group(2)


class SearchCase(unittest.TestCase):
    def assert_well_formed(self, lines):
        for line in lines:
            self.assertTrue(line_is_well_formed(line), line)

    def assert_legal_pair(self, fen, moves, best, ponder):
        p = position_after(fen or START_FEN, moves)
        legal = p.legal_moves()
        self.assertIn(best, legal)
        if ponder is not None:
            self.assertIn(ponder, p.play(best).legal_moves())


class GoDepth(SearchCase):
    def test_depth_search_prints_each_iteration_then_the_move(self):
        for name in ENGINES:
            with self.subTest(engine=name), start(name) as engine:
                lines, best, ponder = search(engine, "go depth 5")
                self.assert_well_formed(lines)
                depths = [int(l.split()[2]) for l in lines if re.fullmatch(r"info depth \d+", l)]
                self.assertEqual(depths, [1, 2, 3, 4, 5])
                self.assertTrue(any(l.startswith("info multipv 1 depth 5 ") for l in lines))
                self.assertTrue(lines[-3].startswith("info time "), lines[-3:])
                self.assertTrue(lines[-2].startswith("info hashfull "), lines[-3:])
                self.assert_legal_pair(None, (), best, ponder)
                engine.send("quit")
                self.assertEqual(engine.wait_exit(), 0)

    def test_mate_in_one_is_found_and_shown_as_mate(self):
        fen = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"
        for name in ENGINES:
            with self.subTest(engine=name), start(name) as engine:
                lines, best, ponder = search(engine, "go depth 3", fen)
                self.assert_well_formed(lines)
                self.assertEqual(best, "a1a8")
                self.assertIsNone(ponder)
                self.assertTrue(any(" score mate 1 " in l for l in lines), lines)

    def test_one_legal_move_stops_at_depth_4(self):
        fen = "k7/8/1K6/8/8/8/8/2R5 b - - 0 1"  # Kb8 is the only move
        self.assertEqual(Position(fen).legal_moves(), ["a8b8"])
        for name in ENGINES:
            with self.subTest(engine=name), start(name) as engine:
                lines, best, _ = search(engine, "go wtime 600000 btime 600000", fen)
                self.assert_well_formed(lines)
                self.assertEqual(best, "a8b8")
                depths = [l for l in lines if re.fullmatch(r"info depth \d+", l)]
                self.assertEqual(depths[-1], "info depth 4")

    def test_no_legal_move_answers_0000(self):
        for fen in ("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "R6k/6pp/8/8/8/8/8/K7 b - - 0 1"):
            with self.subTest(fen=fen), start("engine8") as engine:
                self.assertEqual(Position(fen).legal_moves(), [])
                lines, best, ponder = search(engine, "go depth 5", fen)
                self.assert_well_formed(lines)
                self.assertEqual((best, ponder), ("0000", None))

    def test_multipv_lines_are_sorted_and_clamped(self):
        with start("engine1", "setoption name MultiPV value 3") as engine:
            lines, best, ponder = search(engine, "go depth 4")
            self.assert_well_formed(lines)
            final = [l for l in lines if l.startswith("info multipv ")][-3:]
            self.assertEqual([int(l.split()[2]) for l in final], [1, 2, 3])
            scores = [int(re.search(r"score cp (-?\d+)", l).group(1)) for l in final]
            self.assertEqual(scores, sorted(scores, reverse=True))
            self.assertEqual(len({l.split(" pv ")[1].split()[0] for l in final}), 3)
        for value, slots in (("0", 1), ("25", 10)):
            with self.subTest(multipv=value), start("engine1",
                                                     f"setoption name MultiPV value {value}") as e:
                lines, _, _ = search(e, "go depth 2")
                numbers = {int(l.split()[2]) for l in lines if l.startswith("info multipv ")}
                self.assertEqual(numbers, set(range(1, slots + 1)))

    def test_repeated_fixed_depth_searches_give_the_same_nodes(self):
        counts = []
        for _ in range(2):
            with start("engine1") as engine:
                lines, _, _ = search(engine, "go depth 6")
                counts.append([l for l in lines if l.startswith("info depth 6 seldepth")][0]
                              .split(" nodes ")[1].split()[0])
        self.assertEqual(counts[0], counts[1])


class GoClock(SearchCase):
    def test_movetime_ends_on_time(self):
        for name in ENGINES:
            with self.subTest(engine=name), start(name) as engine:
                began = time.monotonic()
                lines, best, ponder = search(engine, "go movetime 1500", timeout=10)
                elapsed = time.monotonic() - began
                self.assert_well_formed(lines)
                printed = int(re.fullmatch(r"info time (\d+) .*", lines[-3]).group(1))
                self.assertGreaterEqual(printed, 1000)
                self.assertLessEqual(printed, elapsed * 1000 + 50)
                self.assert_legal_pair(None, (), best, ponder)

    def test_no_time_left_gives_one_iteration(self):
        for go in ("go wtime 500 btime 500", "go movetime 0", "go depth 0"):
            for name in ENGINES:
                with self.subTest(engine=name, go=go), start(name) as engine:
                    lines, best, ponder = search(engine, go, timeout=10)
                    self.assert_well_formed(lines)
                    iterations = [l for l in lines if re.fullmatch(r"info depth \d+", l)]
                    self.assertEqual(iterations, ["info depth 1"])
                    self.assert_legal_pair(None, (), best, ponder)

    def test_clock_search_after_moves(self):
        moves = ["e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"]
        for name in ENGINES:
            with self.subTest(engine=name), start(name) as engine:
                lines, best, ponder = search(engine, "go wtime 3000 btime 3000 winc 0 binc 0",
                                             moves=moves, timeout=10)
                self.assert_well_formed(lines)
                self.assert_legal_pair(None, moves, best, ponder)

    def test_move_overhead_comes_off_the_clock(self):
        # Six seconds less the largest overhead leave less than the second the time rules keep
        # back: a single iteration. Without the overhead the budget is about a sixth of a
        # second, and the search goes past its first iteration and takes longer.
        runs = {}
        for overhead in (0, 5000):
            with self.subTest(overhead=overhead), \
                    start("engine1", f"setoption name Move Overhead value {overhead}") as engine:
                lines, best, ponder = search(engine, "go wtime 6000 btime 6000", timeout=10)
                self.assert_well_formed(lines)
                self.assert_legal_pair(None, (), best, ponder)
                iterations = [l for l in lines if re.fullmatch(r"info depth \d+", l)]
                printed = int(re.fullmatch(r"info time (\d+) .*", lines[-3]).group(1))
                runs[overhead] = (len(iterations), printed)
        self.assertEqual(runs[5000][0], 1, runs)
        self.assertGreater(runs[0][0], 1, runs)
        self.assertLessEqual(runs[5000][1], runs[0][1], runs)


def total_nodes(lines):
    """The node count of the final "info time" line of a search."""
    return int(re.fullmatch(r"info time \d+ nodes (\d+) .*", lines[-3]).group(1))


MIDDLEGAME = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"


class GoNodes(SearchCase):
    def test_node_limit_ends_the_search_near_the_limit(self):
        # engine1 checks exactly when its count reaches the limit; with several threads the
        # workers run on while thread 0 checks, so the total lands a few percent over.
        for name, limit, slack in (("engine1", 3000, 2), ("engine1", 200000, 2),
                                   ("engine8", 300000, 0.1 * 300000)):
            with self.subTest(engine=name, nodes=limit), start(name) as engine:
                lines, best, ponder = search(engine, f"go nodes {limit}", MIDDLEGAME)
                self.assert_well_formed(lines)
                self.assertGreaterEqual(total_nodes(lines), limit)
                self.assertLessEqual(total_nodes(lines), limit + slack)
                self.assert_legal_pair(MIDDLEGAME, (), best, ponder)

    def test_first_iteration_always_completes(self):
        for name in ENGINES:
            with self.subTest(engine=name), start(name) as engine:
                lines, _, _ = search(engine, "go nodes 1")
                self.assertEqual([l for l in lines if re.fullmatch(r"info depth \d+", l)],
                                 ["info depth 1"])
                self.assertTrue(any(l.startswith("info multipv 1 depth 1 ") for l in lines))

    def test_whichever_limit_comes_first_ends_the_search(self):
        for name in ENGINES:
            with self.subTest(engine=name), start(name) as engine:
                for go in ("go nodes 40000 movetime 60000",
                           "go nodes 40000 wtime 600000 btime 600000", "go nodes 40000 depth 60"):
                    lines, _, _ = search(engine, go, MIDDLEGAME)
                    self.assertGreaterEqual(total_nodes(lines), 40000, go)
                    self.assertLess(total_nodes(lines), 60000, go)
                began = time.monotonic()
                lines, _, _ = search(engine, "go nodes 2000000000 movetime 300", MIDDLEGAME)
                self.assertLess(time.monotonic() - began, 5)
                lines, _, _ = search(engine, "go nodes 2000000000 depth 3", MIDDLEGAME)
                self.assertEqual([l for l in lines if re.fullmatch(r"info depth \d+", l)][-1],
                                 "info depth 3")

    def test_engine1_node_limited_search_repeats(self):
        results = []
        for _ in range(2):
            with start("engine1") as engine:
                lines, best, _ = search(engine, "go nodes 25000", MIDDLEGAME)
                pv = re.sub(r" time \d+ ", " ", lines[-4])
                results.append((best, total_nodes(lines), pv))
        self.assertEqual(results[0], results[1])

    def test_pondering_counts_nodes_from_ponderhit(self):
        for name in ENGINES:
            with self.subTest(engine=name), start(name) as engine:
                engine.send(f"position fen {MIDDLEGAME}",
                            "go ponder wtime 600000 btime 600000 nodes 20000")
                # Far past the limit while pondering, and still searching.
                match, _ = engine.expect(r"info .*nodes (\d+) .*", timeout=10)
                while int(match.group(1)) < 100000:
                    match, _ = engine.expect(r"info .*nodes (\d+) .*", timeout=10)
                seen = int(match.group(1))
                engine.send("ponderhit")
                match, lines = engine.expect(r"bestmove .*", timeout=10)
                self.assertGreaterEqual(total_nodes(lines + [match.group(0)]), seen + 20000)
                # A node-limited ponder search still ends on "stop".
                engine.send("position startpos", "go ponder nodes 1000")
                engine.expect(r"info depth 3")
                engine.send("stop")
                engine.expect(r"bestmove .*", timeout=10)


class GoSearchmoves(SearchCase):
    def final_moves(self, lines, slots):
        final = [l for l in lines if l.startswith("info multipv ")][-slots:]
        return [l.split(" pv ")[1].split()[0] for l in final]

    def test_root_moves_are_restricted_to_the_legal_ones_named(self):
        legal = Position().legal_moves()
        cases = [("a2a3", {"a2a3"}), ("a2a3 b2b3", {"a2a3", "b2b3"}),
                 ("a2a3 e2e5 zz b2b3", {"a2a3", "b2b3"}), ("e2e5 zz", set(legal))]
        for name in ENGINES:
            for moves, allowed in cases:
                with self.subTest(engine=name, moves=moves), start(name) as engine:
                    lines, best, ponder = search(engine, f"go searchmoves {moves} depth 5")
                    self.assertIn(best, allowed)
                    self.assert_legal_pair(None, (), best, ponder)

    def test_multipv_counts_within_the_restricted_list(self):
        with start("engine1", "setoption name MultiPV value 3") as engine:
            lines, _, _ = search(engine, "go searchmoves a2a3 b2b3 depth 4")
            numbers = {int(l.split()[2]) for l in lines if l.startswith("info multipv ")}
            self.assertEqual(numbers, {1, 2})
            self.assertEqual(set(self.final_moves(lines, 2)), {"a2a3", "b2b3"})
            lines, _, _ = search(engine, "go depth 4 searchmoves a2a3 b2b3 g1f3 h2h4")
            self.assertEqual(len(set(self.final_moves(lines, 3))), 3)
            self.assertTrue(set(self.final_moves(lines, 3)) <= {"a2a3", "b2b3", "g1f3", "h2h4"})

    def test_a_single_chosen_move_is_searched_deeply(self):
        with start("engine1") as engine:
            lines, best, _ = search(engine, "go searchmoves h2h4 depth 7")
            self.assertEqual(best, "h2h4")
            self.assertTrue(any(l.startswith("info multipv 1 depth 7 ") for l in lines))


class Chess960(SearchCase):
    """Games with "UCI_Chess960" on: castles are the king taking its own rook everywhere."""

    # A start position with the kings on g1 and g8: the knights' first moves clear f1 and f8.
    FEN = "nrbbqnkr/pppppppp/8/8/8/8/PPPPPPPP/NRBBQNKR w KQkq - 0 1"
    OPENING = ("f1e3", "f8e6")

    def assert_lines_legal(self, lines, fen, moves):
        """Every pv of every info line is a legal line by the Chess960 rules."""
        for line in lines:
            if " pv " not in line:
                continue
            p = position_after(fen, moves, chess960=True)
            for move in line.split(" pv ")[1].split():
                self.assertIn(move, p.legal_moves(), line)
                p = p.play(move)

    def test_castles_are_read_and_written_as_the_king_taking_its_rook(self):
        for name in ENGINES:
            with self.subTest(engine=name), start(name, "setoption name UCI_Chess960 value true") \
                    as engine:
                # The king on g1 already: only the rook moves, h1 to f1.
                moves = self.OPENING + ("g1h1",)
                lines, best, ponder = search(engine, "go depth 6", self.FEN, moves)
                self.assert_well_formed(lines)
                self.assert_lines_legal(lines, self.FEN, moves)
                p = position_after(self.FEN, moves, chess960=True)
                self.assertIn("g8h8", p.legal_moves())
                self.assertIn(best, p.legal_moves())
                # A search confined to the castle names it, in the pv as in bestmove.
                lines, best, _ = search(engine, "go searchmoves g8h8 depth 4", self.FEN, moves)
                self.assertEqual(best, "g8h8")
                self.assertTrue(any(l.split(" pv ")[1].startswith("g8h8") for l in lines
                                    if " pv " in l))
                # The standard position castles as e1h1; e1g1 is no move there.
                moves = ("e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6")
                lines, best, _ = search(engine, "go searchmoves e1h1 e1g1 depth 4", None, moves)
                self.assertEqual(best, "e1h1")
                self.assert_lines_legal(lines, START_FEN, moves)

    def test_a_game_from_a_start_position_stays_legal(self):
        with start("engine1", "setoption name UCI_Chess960 value true") as engine:
            fen, moves = chess960_start_fen(314), []
            for _ in range(24):
                lines, best, ponder = search(engine, "go depth 4", fen, moves)
                self.assert_well_formed(lines)
                self.assert_lines_legal(lines, fen, moves)
                if best == "0000":
                    break
                moves.append(best)


class HashClear(SearchCase):
    @staticmethod
    def nodes_after(*clear):
        """engine1's nodes for a depth 7 search after a depth 8 one and the lines given."""
        with start("engine1") as engine:
            search(engine, "go depth 8", MIDDLEGAME)
            engine.send(*clear)
            lines, _, _ = search(engine, "go depth 7", MIDDLEGAME)
            return total_nodes(lines)

    def test_clear_hash_empties_the_table_as_ucinewgame_does(self):
        cleared = self.nodes_after("ucinewgame")
        for press in ("setoption name Clear Hash", "setoption name clear hash value now"):
            with self.subTest(press=press):
                self.assertEqual(self.nodes_after(press), cleared)
        # The comparison means something: the table left full shortens the same search.
        self.assertLess(self.nodes_after(), cleared)

    def test_clear_hash_during_a_search_is_ignored(self):
        with start("engine1") as engine:
            engine.send(f"position fen {MIDDLEGAME}", "go infinite")
            engine.expect(r"info depth 8")
            engine.send("setoption name Clear Hash", "setoption name Clear Hash value 1",
                        "isready")
            engine.expect(r"readyok", timeout=2)
            engine.send("stop")
            engine.expect(r"bestmove .*", timeout=5)
            # The table the long search filled is still there: the same search is shorter
            # than after "ucinewgame".
            kept, _, _ = search(engine, "go depth 7", MIDDLEGAME)
            engine.send("ucinewgame")
            cleared, _, _ = search(engine, "go depth 7", MIDDLEGAME)
            self.assertLess(total_nodes(kept), total_nodes(cleared))
            self.assertEqual(engine.sync(), [])


class DuringSearch(SearchCase):
    def test_infinite_then_stop(self):
        for name in ENGINES:
            with self.subTest(engine=name), start(name) as engine:
                engine.send("position startpos", "go infinite")
                engine.expect(r"info depth 3")
                time.sleep(1.2)
                engine.send("stop")
                match, lines = engine.expect(rf"bestmove .*", timeout=5)
                self.assert_well_formed(lines + [match.group(0)])
                best, _, ponder = (match.group(0).split() + [None, None])[1:4]
                self.assert_legal_pair(None, (), best, ponder)
                self.assertEqual(engine.sync(), [])

    def test_infinite_search_that_ends_by_itself_waits_for_stop(self):
        fen = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"  # no legal move: the search ends at once
        with start("engine8") as engine:
            engine.send(f"position fen {fen}", "go infinite")
            engine.no_output(0.5)
            engine.send("stop")
            engine.expect(r"bestmove 0000")

    def test_ponder_then_ponderhit_then_stop(self):
        for name in ENGINES:
            with self.subTest(engine=name), start(name, "setoption name Ponder value true") as e:
                e.send("position startpos moves e2e4", "go ponder wtime 600000 btime 600000")
                e.expect(r"info depth 2")
                time.sleep(0.5)
                e.send("ponderhit")
                e.send("isready")
                e.expect(r"readyok", timeout=5)
                time.sleep(0.5)
                e.send("stop")
                match, lines = e.expect(r"bestmove .*", timeout=5)
                parts = match.group(0).split()
                self.assert_legal_pair(None, ["e2e4"], parts[1],
                                       parts[3] if len(parts) > 3 else None)
                self.assert_well_formed(lines)

    def test_ponderhit_lets_the_clock_end_the_search(self):
        with start("engine8") as e:
            e.send("position startpos", "go ponder movetime 500")
            time.sleep(1.0)
            # Still pondering: the move time does not apply yet.
            self.assertFalse(any(l.startswith("bestmove") for l in e.seen))
            e.send("ponderhit")
            # The movetime is measured from the start of the search: the move comes at once.
            e.expect(r"bestmove .*", timeout=3)

    def test_isready_uci_and_ignored_commands_during_a_search(self):
        for name in ENGINES:
            with self.subTest(engine=name), start(name) as engine:
                engine.send("position startpos", "go infinite")
                engine.expect(r"info depth 2")
                engine.send("isready")
                engine.expect(r"readyok", timeout=2)
                engine.send("uci")
                engine.expect(r"uciok", timeout=2)
                engine.send("position fen 7k/8/8/8/8/8/8/K7 w - - 0 1", "go depth 1",
                            "setoption name MultiPV value 3", "ucinewgame")
                time.sleep(0.3)
                engine.send("stop")
                match, lines = engine.expect(r"bestmove .*", timeout=5)
                self.assertEqual(sum(l.startswith("bestmove") for l in engine.seen), 1)
                best = match.group(0).split()[1]
                # The moves still come from the start position and MultiPV is still 1.
                self.assertIn(best, Position().legal_moves())
                self.assertFalse(any(l.startswith("info multipv 2") for l in engine.seen))
                self.assertEqual(engine.sync(), [])

    def test_burst_of_commands_is_executed_in_order(self):
        for name in ENGINES:
            with self.subTest(engine=name), start(name) as engine:
                engine.send("position startpos", "go infinite")
                engine.expect(r"info depth 2")
                engine.send_raw(b"isready\nstop\nisready\nposition startpos moves d2d4\n"
                                b"go depth 3\n")
                engine.expect(r"readyok", timeout=3)
                engine.expect(r"bestmove .*", timeout=5)
                engine.expect(r"readyok", timeout=5)
                match, lines = engine.expect(r"bestmove .*", timeout=10)
                self.assert_well_formed(lines + [match.group(0)])
                self.assertIn(match.group(0).split()[1], position_after(START_FEN, ["d2d4"])
                              .legal_moves())

    def test_quit_during_a_search_ends_at_once(self):
        for name in ENGINES:
            with self.subTest(engine=name), start(name) as engine:
                engine.send("position startpos", "go infinite")
                engine.expect(r"info depth 3")
                began = time.monotonic()
                engine.send("quit")
                self.assertEqual(engine.wait_exit(5), 0)
                self.assertLess(time.monotonic() - began, 5)
                self.assertFalse(any(l.startswith("bestmove") for l in engine.seen))

    def test_end_of_input_during_a_search_ends_with_status_0(self):
        for name in ENGINES:
            with self.subTest(engine=name), start(name) as engine:
                engine.send("position startpos", "go infinite")
                engine.expect(r"info depth 3")
                engine.close_input()
                self.assertEqual(engine.wait_exit(5), 0)
                self.assertFalse(any(l.startswith("bestmove") for l in engine.seen))

    def test_stop_right_after_go_still_gives_a_move(self):
        for name in ENGINES:
            with self.subTest(engine=name), start(name) as engine:
                engine.send("position startpos", "go infinite", "stop")
                match, lines = engine.expect(r"bestmove .*", timeout=5)
                self.assert_well_formed(lines + [match.group(0)])
                self.assertIn(match.group(0).split()[1], Position().legal_moves())


class RuleSet(unittest.TestCase):
    """The test's own move generator against well-known perft counts."""

    def perft(self, p, depth):
        if depth == 0:
            return 1
        return sum(self.perft(p.play(m), depth - 1) for m in p.legal_moves())

    def test_perft(self):
        cases = [
            (START_FEN, 3, 8902),
            ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2039),
            ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3, 2812),
            ("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 2, 264),
            ("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, 1486),
        ]
        for fen, depth, nodes in cases:
            with self.subTest(fen=fen):
                self.assertEqual(self.perft(Position(fen), depth), nodes)


def back_rank(p, white=True):
    """A side's back rank as a FEN row."""
    row = "".join(p.cells[0:8] if white else p.cells[56:64])
    return re.sub(r"\.+", lambda m: str(len(m.group())), row)


def perft960_lines():
    """tests/data/perft960.epd as (FEN, depth, leaf count, label) per line."""
    with open(os.path.join(DATA_DIR, "perft960.epd")) as f:
        return [(m[1], int(m[2]), int(m[3]), m[4]) for m in
                (re.fullmatch(r"(.*?) ;D(\d+) (\d+) ;id (\S+)\s*", l) for l in f)]


class Chess960RuleSet(unittest.TestCase):
    """The rule set's Chess960 castling, its reading of castling fields and the start positions
    the match tool plays."""

    def test_castles(self):
        lone = "4k3/8/8/8/8/8/8/"  # then White's back rank, White to move
        cases = [
            # (position, castle, back rank after it or None when it is illegal)
            (lone + "5KR1 w G - 0 1", "f1g1", "5RK1"),  # king and rook side by side
            (lone + "2RK4 w C - 0 1", "d1c1", "2KR4"),  # the king lands on the rook's square
            (lone + "1K4R1 w G - 0 1", "b1g1", "5RK1"),  # and crosses five squares to it
            (lone + "6KR w H - 0 1", "g1h1", "5RK1"),  # the king already on its square
            (lone + "1RK5 w B - 0 1", "c1b1", "2KR4"),
            (lone + "4KR2 w F - 0 1", "e1f1", "5RK1"),  # the rook already on its square
            (lone + "3RK3 w D - 0 1", "e1d1", "2KR4"),
            (lone + "RKR5 w CA - 0 1", "b1a1", None),  # the other rook on the king's square
            (lone + "RKR5 w CA - 0 1", "b1c1", "R4RK1"),
            (lone + "RR1K4 w A - 0 1", "d1a1", None),  # the other rook on this one's way
            (lone + "R2K4 w A - 0 1", "d1a1", "2KR4"),
            # An enemy rook behind the castling rook attacks the king's squares once it leaves.
            (lone + "rRK5 w B - 0 1", "c1b1", None),
            (lone + "r1RK4 w C - 0 1", "d1c1", None),
            ("4k3/4r3/8/8/8/8/8/4K2R w H - 0 1", "e1h1", None),  # in check
            ("4k3/5r2/8/8/8/8/8/4K2R w H - 0 1", "e1h1", None),  # crossing an attacked square
            ("4k3/6r1/8/8/8/8/8/4K2R w H - 0 1", "e1h1", None),  # landing on one
            ("1r2k3/8/8/8/8/8/8/R3K3 w A - 0 1", "e1a1", "2KR4"),  # only the rook crosses it
            ("4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1h1", None),  # no right
            ("1r2k2r/8/8/8/8/8/8/4K3 b hb - 0 1", "e8h8", "1r3rk1"),
            ("1r2k2r/8/8/8/8/8/8/4K3 b hb - 0 1", "e8b8", "2kr3r"),
        ]
        for fen, castle, after in cases:
            with self.subTest(fen=fen, castle=castle):
                p = Position(fen, chess960=True)
                self.assertEqual(castle in p.legal_moves(), after is not None)
                if after is not None:
                    self.assertEqual(back_rank(p.play(castle), p.white), after)

    def test_castles_are_written_by_the_mode(self):
        fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"
        for chess960, castles in ((False, {"e1g1", "e1c1"}), (True, {"e1h1", "e1a1"})):
            legal = set(Position(fen, chess960).legal_moves())
            self.assertEqual(legal & {"e1g1", "e1c1", "e1h1", "e1a1"}, castles)

    def test_castling_fields_and_the_rights_moves_take(self):
        cases = [
            # (position, moves, castling rights then)
            (chess960_start_fen(943), [], "CAca"),  # X-FEN's KQkq: each side's rook
            ("4k3/8/8/8/8/8/8/R3KR1R w KQ - 0 1", [], "HA"),  # K: the outermost rook
            ("4k3/8/8/8/8/8/8/R3KR1R w FQ - 0 1", [], "FA"),  # a file: that rook
            ("4k3/8/8/8/8/8/8/R3K3 w KQhH - 0 1", [], "A"),  # rights without their rook
            ("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", ["e1e2"], "ha"),
            ("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", ["h1h2"], "Aha"),
            ("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", ["e1h1"], "ha"),
            ("r3k2r/8/8/8/8/8/8/R3K2R b HAha - 0 1", ["a8a1"], "Hh"),  # a rook taken
            ("4k3/8/8/8/8/8/8/R3KR1R w F - 0 1", ["h1h2", "e8d8", "a1a2"], "F"),
        ]
        for fen, moves, rights in cases:
            with self.subTest(fen=fen, moves=moves):
                self.assertEqual(position_after(fen, moves, chess960=True).castle, rights)

    def perft(self, p, depth):
        moves = p.legal_moves()
        return len(moves) if depth == 1 else sum(self.perft(p.play(m), depth - 1) for m in moves)

    def test_perft(self):
        # Two start positions whose first move may be a castle, their king beside a rook.
        lines = [l for l in perft960_lines() if l[3] in ("start181", "start314")]
        self.assertEqual(len(lines), 2)
        for fen, depth, nodes, _ in lines:
            with self.subTest(fen=fen):
                self.assertEqual(self.perft(Position(fen, True), depth), nodes)

    def test_start_positions(self):
        self.assertEqual(chess960_start_fen(518), START_FEN)
        for number, rank in ((0, "bbqnnrkr"), (959, "rkrnnqbb")):
            self.assertTrue(chess960_start_fen(number).startswith(rank + "/"))
        # The numbers of the start positions in perft960.epd, and X-FEN's "KQkq" read as the
        # rooks the file names by letter.
        starts = [(fen, int(label[5:])) for fen, _, _, label in perft960_lines()
                  if label.startswith("start")]
        self.assertEqual(len(starts), 15)
        for fen, number in starts:
            with self.subTest(number=number):
                ours = chess960_start_fen(number)
                self.assertEqual(ours.split()[0], fen.split()[0])
                self.assertEqual(Position(ours, True).castle, Position(fen, True).castle)
        # All 960 differ, and each has its bishops on squares of both colours and its king
        # between its rooks: every such rank once.
        ranks = {chess960_start_fen(n).split("/")[0] for n in range(960)}
        self.assertEqual(len(ranks), 960)
        for rank in ranks:
            self.assertEqual(sorted(rank), sorted("rnbqkbnr"))
            self.assertNotEqual(rank.index("b") % 2, rank.rindex("b") % 2)
            self.assertTrue(rank.index("r") < rank.index("k") < rank.rindex("r"))


if __name__ == "__main__":
    unittest.main()
