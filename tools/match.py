#!/usr/bin/env python3
"""Plays games between two UCI engines the way a match runner does, and checks every answer.

    tools/match.py ENGINE_A ENGINE_B [--games 40] [--tc 5+0.05] [--openings FILE]
                   [--random-openings SEED] [--hash-every N] [--option NAME=VALUE ...]
                   [--ponder] [--chess960] [--concurrency 2]

An engine is a program's path, or a command line with its arguments ("wine engine1.exe").
Output is read as a match runner reads it: raw bytes split at LF, nothing else stripped, so a
line with a carriage return in it is a protocol fault. An emulator's own messages on standard
error (those of wine) are counted apart and are no fault of the engine's.
Each side keeps one process for the whole match (restarted after a crash). Every "bestmove" is
checked against the legal moves of the position; games end by mate, stalemate, the 50-move
rule, threefold repetition, insufficient material, a time loss, an illegal move, a crash or a
hang (no answer long after the clock has run out). A move may overrun the clock by LATENCY (pipe
and scheduler); the clock is then sent as 0, never negative. With --ponder both sides get
"Ponder" true and think on the predicted reply with "go ponder", which ends with "ponderhit" when
the prediction comes true and with "stop" and a new "go" when it does not. Openings are taken in
file order, each played twice with the colours exchanged, or at random with --random-openings.
With --hash-every N each engine gets a new "Hash" size before every Nth game, as a user changing
settings between games does. With --chess960 both sides get "UCI_Chess960" true, the games are
played and judged by the Chess960 rules (castles written as the king taking its own rook), and
the openings, unless --openings names a file of them, are the 960 start positions, drawn at
random by the --random-openings seed (0 when none is given) and sent with X-FEN's "KQkq"
castling field. The summary prints the results, the faults by kind, the closest any move came
to the flag (or its worst overrun) and the average depth and speed that the engines reported.
The legality of the moves is judged by the small rule set of tools/chess_rules.py.
"""

import argparse
import os
import random
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import (START_FEN, Position, chess960_start_fen,  # noqa: E402
                         line_is_well_formed)
from uci_process import Silent, UciProcess  # noqa: E402

LATENCY = 0.05  # seconds a move may exceed the clock by: the pipe and the scheduler
HANG_MARGIN = 5.0  # seconds after the clock ran out before a silent engine counts as hung
MAX_PLIES = 400  # longer games are adjudicated drawn
# Lines the engine prints outside the protocol: a bitbase directory without the library, and
# the set-up warning for ten or more white bishops.
NOTICES = ("EgbbProbe not Loaded!", "illegal position!")


class EngineError(Exception):
    """The engine crashed, hung or broke the protocol; the game is lost by it."""

    def __init__(self, kind, label, detail):
        super().__init__(f"{kind}: {label} {detail}")
        self.kind, self.label = kind, label


class Engine:
    def __init__(self, path, options, label):
        self.path, self.options, self.label = path, options, label
        self.emulator_lines = []
        self.start()

    def start(self):
        self.process = UciProcess(self.path)
        self.proc = self.process.proc
        self.sent, self.got = [], []
        self.send("uci")
        self.expect("uciok", 10)
        for name, value in self.options:
            self.send(f"setoption name {name} value {value}")
        self.sync()

    def stderr_text(self):
        """What the engine wrote on standard error, the emulator's own lines left out."""
        lines, noise = self.process.stderr_lines()
        self.emulator_lines += [e for e in noise if e not in self.emulator_lines]
        return lines

    def send(self, line):
        self.sent.append(line)
        try:
            self.process.send(line)
        except OSError:
            self.died()

    def died(self):
        status = self.proc.wait(timeout=5)
        time.sleep(0.1)
        stderr = " | ".join(self.stderr_text())[-500:]
        raise EngineError("crash", self.label, f"exited with status {status}: {stderr}")

    def read(self, deadline):
        try:
            line = self.process.read(deadline)
        except Silent:
            raise EngineError("hang", self.label, f"silent for too long after {self.sent[-4:]}; "
                                                  f"last lines {self.got[-3:]}") from None
        if line is None:
            self.died()
        self.got = self.got[-20:] + [line]
        if "\r" in line:
            raise EngineError("protocol", self.label, f"carriage return in the line {line!r}")
        return line

    def expect(self, text, timeout):
        deadline = time.monotonic() + timeout
        while self.read(deadline) != text:
            pass

    def sync(self):
        self.send("isready")
        self.expect("readyok", 10)

    def read_bestmove(self, deadline, stats):
        """Reads up to the "bestmove" line; returns (move, ponder move or None)."""
        while True:
            line = self.read(deadline)
            if line.startswith("bestmove"):
                parts = line.split()
                if not line_is_well_formed(line):
                    raise EngineError("protocol", self.label, repr(line))
                return parts[1], (parts[3] if len(parts) == 4 else None)
            if not line_is_well_formed(line) and line not in NOTICES:
                stats["bad lines"].append(f"{self.label}: {line[:120]!r}")
            m = re.fullmatch(r"info depth (\d+) seldepth \d+ time \d+ nodes \d+ nps (\d+)", line)
            if m:
                stats["last depth"] = int(m.group(1))
            m = re.fullmatch(r"info time (\d+) nodes \d+ nps (\d+) cpuload \d+", line)
            if m and int(m.group(1)) >= 1000:
                stats["nps"].append((self.label, int(m.group(2))))

    def quit(self):
        """Ends the process; returns what is wrong with its ending (None when nothing is)."""
        try:
            self.send("quit")
            status = self.proc.wait(timeout=5)
        except (subprocess.TimeoutExpired, EngineError):
            self.proc.kill()
            return f"{self.label} did not end on quit"
        time.sleep(0.1)
        stderr = "\n".join(self.stderr_text())
        if status != 0 or stderr:
            return f"{self.label} ended with status {status}, stderr {stderr[-300:]!r}"
        return None


def square(name):
    return "abcdefgh".index(name[0]) + 8 * (int(name[1]) - 1)


def key(p):
    """Repetition key: men, side, castling, and the en-passant square only when it matters."""
    ep = None
    if p.ep is not None and any(square(m[2:4]) == p.ep and p.cells[square(m[:2])] in "Pp"
                                for m in p.legal_moves()):
        ep = p.ep
    return ("".join(p.cells), p.white, p.castle, ep)


def insufficient(p):
    men = [(c, i) for i, c in enumerate(p.cells) if c not in ".Kk"]
    if not men:
        return True
    if len(men) == 1 and men[0][0] in "NBnb":
        return True
    # Bishops only, all on squares of one colour.
    return all(c in "Bb" for c, _ in men) and len({(i % 8 + i // 8) % 2 for _, i in men}) == 1


def times(clock, inc):
    # A clock overrun within the tolerance is sent as 0, as a match runner does, never negative.
    w, b = (max(0, int(c * 1000)) for c in clock)
    return f"wtime {w} btime {b} winc {int(inc * 1000)} binc {int(inc * 1000)}"


def play_game(engines, fen, tc, ponder, stats, chess960=False):
    """engines[0] plays White. Returns (result for White: 1, 0.5, 0; reason)."""
    base, inc = tc
    clock = [base, base]
    p = Position(fen, chess960)
    fields = fen.split()
    halfmove = int(fields[4]) if len(fields) > 4 else 0
    seen = {key(p): 1}
    moves = []
    pondering = [None, None]  # the move each engine is pondering on, if it is
    for e in engines:
        e.send("ucinewgame")
        e.sync()
    position = f"position fen {fen}" if fen != START_FEN else "position startpos"

    def end(result):
        # An engine pondering at the end of a game holds its move until it is stopped.
        for s in (0, 1):
            if pondering[s] is not None:
                engines[s].send("stop")
                engines[s].read_bestmove(time.monotonic() + 5, stats)
        return result

    while True:
        side = 0 if p.white else 1
        e = engines[side]
        legal = p.legal_moves()
        if not legal:
            in_check = p.attacked(p.king_square(p.white), not p.white)
            return end((0.5, "stalemate") if not in_check else (side, "mate"))
        go = f"go {times(clock, inc)}"
        line = position + (" moves " + " ".join(moves) if moves else "")
        # The clock runs from the opponent's move, so a slow answer to "stop" costs time too.
        began = time.monotonic()
        if pondering[side] is not None and pondering[side] == moves[-1]:
            e.send("ponderhit")
            stats["ponderhits"] += 1
        else:
            if pondering[side] is not None:
                e.send("stop")
                e.read_bestmove(began + clock[side] + HANG_MARGIN, stats)
            e.send(line)
            e.send(go)
        pondering[side] = None
        deadline = began + clock[side] + HANG_MARGIN
        stats["last depth"] = None
        best, guess = e.read_bestmove(deadline, stats)
        used = time.monotonic() - began
        overrun = used - clock[side]
        if stats["worst overrun"] is None or overrun > stats["worst overrun"][0]:
            stats["worst overrun"] = (overrun, f"{e.label} used {used:.3f}s of {clock[side]:.3f}s")
        if stats["last depth"] is not None:
            stats["depths"].append((e.label, stats["last depth"]))
        stats["moves"] += 1
        if used > clock[side] + LATENCY:
            stats["time losses"].append(f"{e.label} used {used:.3f}s of {clock[side]:.3f}s")
            return end((side, "time"))
        clock[side] += inc - used
        if best not in legal:
            stats["illegal"].append(f"{e.label}: {best} after {line}")
            return end((side, "illegal move"))
        moves.append(best)
        mover_is_pawn = p.cells[square(best[:2])].upper() == "P"
        # A Chess960 castle lands on the mover's own rook: no capture.
        capture = p.own(p.cells[square(best[2:4])], not p.white)
        p = p.play(best)
        halfmove = 0 if mover_is_pawn or capture else halfmove + 1
        if guess is not None and guess not in p.legal_moves():
            stats["illegal"].append(f"{e.label}: ponder {guess} after {best}")
        if ponder and guess is not None and guess in p.legal_moves():
            # As an interface does: think on the predicted reply on the engine's own time.
            e.send(position + " moves " + " ".join(moves + [guess]))
            e.send(f"go ponder {times(clock, inc)}")
            pondering[side] = guess
        k = key(p)
        seen[k] = seen.get(k, 0) + 1
        if seen[k] >= 3:
            result = (0.5, "threefold repetition")
        elif halfmove >= 100 and p.legal_moves():
            result = (0.5, "50-move rule")
        elif insufficient(p):
            result = (0.5, "insufficient material")
        elif len(moves) >= MAX_PLIES:
            result = (0.5, "move limit")
        else:
            continue
        return end(result)


HASH_SIZES = (32, 8, 64, 4, 16)  # "Hash" values in turn for --hash-every


def worker(args, openings, counter, lock, totals):
    stats = {"moves": 0, "depths": [], "nps": [], "bad lines": [], "time losses": [],
             "illegal": [], "ponderhits": 0, "last depth": None, "worst overrun": None}
    pair = None
    while True:
        with lock:
            game = counter[0]
            counter[0] += 1
        if game >= args.games:
            break
        # Each opening is played twice, with the colours exchanged.
        if args.random_openings is not None:
            fen = random.Random(args.random_openings * 1000003 + game // 2).choice(openings)
        else:
            fen = openings[(game // 2) % len(openings)]
        a_white = game % 2 == 0
        try:
            if pair is None:
                pair = []
                pair = [Engine(path, args.option, label) for path, label in
                        ((args.engine_a, "A"), (args.engine_b, "B"))]
            if args.hash_every and game > 0 and game % args.hash_every == 0:
                size = HASH_SIZES[(game // args.hash_every) % len(HASH_SIZES)]
                for e in pair:
                    e.send(f"setoption name Hash value {size}")
                    e.sync()
            score, reason = play_game(pair if a_white else pair[::-1], fen, args.tc,
                                      args.ponder, stats, args.chess960)
            a_score = score if a_white else 1 - score
        except EngineError as fault:
            reason, a_score = fault.kind, 0 if fault.label == "A" else 1
            with lock:
                totals["faults"].append(f"game {game + 1}: {fault}")
                totals["fault kinds"][fault.kind] = totals["fault kinds"].get(fault.kind, 0) + 1
                print(f"game {game + 1}: {fault}", flush=True)
            for e in pair:
                e.proc.kill()
            pair = None
        with lock:
            totals["games"] += 1
            totals["A points"] += a_score
            totals["results"][reason] = totals["results"].get(reason, 0) + 1
            print(f"game {game + 1}: A {'white' if a_white else 'black'}, "
                  f"A scores {a_score} ({reason}), {fen}", flush=True)
    for e in pair or ():
        wrong = e.quit()
        with lock:
            totals["emulator"] += [f"{e.label}: {line}" for line in e.emulator_lines]
            if wrong:
                totals["faults"].append(wrong)
                totals["fault kinds"]["exit"] = totals["fault kinds"].get("exit", 0) + 1
    with lock:
        for k in ("moves", "ponderhits"):
            totals[k] += stats[k]
        if stats["worst overrun"] is not None and (totals["worst overrun"] is None or
                                                   stats["worst overrun"] > totals["worst overrun"]):
            totals["worst overrun"] = stats["worst overrun"]
        for k in ("depths", "nps", "bad lines", "time losses", "illegal"):
            totals[k] += stats[k]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("engine_a")
    parser.add_argument("engine_b")
    parser.add_argument("--games", type=int, default=40)
    parser.add_argument("--tc", default="5+0.05", help="seconds+increment per move")
    parser.add_argument("--openings", help="a FEN per line; default: the start position")
    parser.add_argument("--random-openings", type=int, metavar="SEED",
                        help="choose each game pair's opening at random with this seed")
    parser.add_argument("--hash-every", type=int, default=0, metavar="N",
                        help="a new Hash size before every Nth game")
    parser.add_argument("--option", action="append", default=[], help="NAME=VALUE, both sides")
    parser.add_argument("--ponder", action="store_true", help="Ponder on, go ponder/ponderhit")
    parser.add_argument("--chess960", action="store_true",
                        help="UCI_Chess960 on, Chess960 rules and start positions")
    parser.add_argument("--concurrency", type=int, default=1)
    args = parser.parse_args()
    base, _, inc = args.tc.partition("+")
    args.tc = (float(base), float(inc or 0))
    args.option = [tuple(o.split("=", 1)) for o in args.option]
    if args.ponder:
        args.option.append(("Ponder", "true"))
    openings = [START_FEN]
    if args.chess960:
        args.option.append(("UCI_Chess960", "true"))
        if not args.openings:
            openings = [chess960_start_fen(n) for n in range(960)]
            if args.random_openings is None:
                args.random_openings = 0
    if args.openings:
        with open(args.openings) as f:
            openings = [" ".join(l.split()[:6]) for l in f if l.strip()]

    totals = {"games": 0, "A points": 0.0, "results": {}, "faults": [], "moves": 0,
              "ponderhits": 0, "depths": [], "nps": [], "bad lines": [], "time losses": [],
              "illegal": [], "fault kinds": {}, "worst overrun": None, "emulator": []}
    lock, counter = threading.Lock(), [0]
    threads = [threading.Thread(target=worker, args=(args, openings, counter, lock, totals))
               for _ in range(args.concurrency)]
    began = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    t = totals
    print(f"\nA = {args.engine_a}\nB = {args.engine_b}\ntime control {args.tc[0]}+{args.tc[1]}"
          f"{', pondering' if args.ponder else ''}; {time.monotonic() - began:.0f}s wall")
    print(f"games {t['games']}, A scores {t['A points']}/{t['games']}, moves {t['moves']}, "
          f"ponderhits {t['ponderhits']}")
    print("results: " + ", ".join(f"{k} {v}" for k, v in sorted(t["results"].items())))
    print(f"time losses {len(t['time losses'])}, illegal moves {len(t['illegal'])}, "
          f"crashes/hangs/protocol faults {len(t['faults'])}, malformed lines "
          f"{len(t['bad lines'])}")
    kinds = dict(t["fault kinds"], **{"time loss": len(t["time losses"]),
                                      "illegal move": len(t["illegal"]),
                                      "malformed line": len(t["bad lines"])})
    print("faults by kind: " + ", ".join(f"{k} {v}" for k, v in sorted(kinds.items())))
    if t["worst overrun"] is not None:
        overrun, what = t["worst overrun"]
        verdict = "overran the clock by" if overrun > 0 else "closest to the flag, left"
        print(f"{verdict} {abs(overrun) * 1000:.0f} ms ({what}); tolerance "
              f"{LATENCY * 1000:.0f} ms")
    for label in "AB":
        depths = [d for who, d in t["depths"] if who == label]
        speeds = [n for who, n in t["nps"] if who == label]
        if depths:
            print(f"{label}: average depth {sum(depths) / len(depths):.1f} over {len(depths)} "
                  f"moves" + (f", average nps {sum(speeds) / len(speeds):.0f} over {len(speeds)}"
                              f" searches of a second or more" if speeds else ""))
    for k in ("time losses", "illegal", "faults", "bad lines"):
        for item in t[k][:10]:
            print(f"  {k}: {item}")
    for item in t["emulator"][:10]:
        print(f"  the emulator's own message, no fault: {item}")
    bad = t["time losses"] or t["illegal"] or t["faults"] or t["bad lines"]
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
