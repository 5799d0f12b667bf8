#!/usr/bin/env python3
"""Node rates of UCI engines side by side, on fixed positions, in one interleaved run.

    tools/nps.py ENGINE [ENGINE ...] [--movetime 1000 | --depth 14] [--rounds 3]
                 [--positions middlegame|all|FILE] [--option NAME=VALUE ...] [--together]

Each engine is started once and searches every position in turn: for each round and each
position the engines take their turn one after another, in an order that rotates, so that the
machine's noise falls on all of them alike. Options given with --option are sent to every
engine that lists them in its "uci" answer (for example Threads=1 Hash=16 OwnBook=false);
"ucinewgame" and "isready" come before every search. With --movetime each search runs that many
milliseconds and its rate is the nodes and time of the last "info" line that has both; with
--depth the figure is the time to complete that depth, measured from "go" to "bestmove".
The summary prints per engine the median over positions of the best of its rounds, and the
ratio to the first engine; ENGINE may carry arguments, quoted as one word ("wine x.exe").

With --together the engines search each position at the same moment instead of in turn, so that
a shared machine's slow and fast spells fall on all of them at once. Each then needs cores of
its own, given in its command: "taskset -c 1-8 engine8" "taskset -c 12 engine1". They also
share the memory bus and the last-level cache while they run, as processes on one machine do.
"""

import argparse
import os
import re
import statistics
import sys
import threading
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
BENCH_POSITIONS = os.path.join(ROOT, "src", "search", "bench_positions.h")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_process import Silent, UciProcess  # noqa: E402


def read_positions(which):
    """The bench positions by section ("middlegame" or "all"), or one FEN a line of a file."""
    if which not in ("middlegame", "all"):
        with open(which) as f:
            return [" ".join(l.split()[:6]) for l in f if l.strip() and not l.startswith("#")]
    fens, section = [], None
    with open(BENCH_POSITIONS) as f:
        for line in f:
            m = re.match(r"\s*// (\w+)", line)
            if m:
                section = m.group(1).lower()
            m = re.match(r'\s*"([^"]+)",', line)
            if m and (which == "all" or section.startswith("middlegame")):
                fens.append(m.group(1))
    return fens


class Engine:
    def __init__(self, command, options):
        self.command = command
        self.process = UciProcess(command, stderr=False)
        self.send("uci")
        known = set()
        for line in self.until("uciok", 30):
            m = re.match(r"option name (.+?) type ", line)
            if m:
                known.add(m.group(1).lower())
        for name, value in options:
            if name.lower() in known:
                self.send(f"setoption name {name} value {value}")
        self.ready()

    def send(self, line):
        self.process.send(line)

    def until(self, prefix, timeout):
        """The lines up to and including the first that starts with prefix."""
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            try:
                line = self.process.read(deadline)
            except Silent:
                sys.exit(f"{self.command}: no {prefix!r} within {timeout} s")
            if line is None:
                sys.exit(f"{self.command}: ended unexpectedly")
            seen.append(line)
            if line.startswith(prefix):
                return seen

    def ready(self):
        self.send("isready")
        self.until("readyok", 30)

    def search(self, fen, args):
        """Nodes per second (movetime) or seconds to the depth (depth)."""
        self.send("ucinewgame")
        self.ready()
        self.send(f"position fen {fen}")
        began = time.monotonic()
        if args.depth:
            self.send(f"go depth {args.depth}")
            self.until("bestmove", 3600)
            return time.monotonic() - began
        self.send(f"go movetime {args.movetime}")
        nodes = elapsed = None
        for line in self.until("bestmove", args.movetime / 1000 + 60):
            n = re.search(r"\bnodes (\d+)", line)
            t = re.search(r"\btime (\d+)", line)
            if line.startswith("info") and n and t and int(t.group(1)) > 0:
                nodes, elapsed = int(n.group(1)), int(t.group(1)) / 1000
        return nodes / elapsed if nodes else 0.0

    def quit(self):
        self.process.quit(timeout=10)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("engines", nargs="+")
    parser.add_argument("--movetime", type=int, default=1000, help="milliseconds per search")
    parser.add_argument("--depth", type=int, help="time to this depth instead of a rate")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--positions", default="middlegame")
    parser.add_argument("--option", action="append", default=[], help="NAME=VALUE")
    parser.add_argument("--together", action="store_true",
                        help="all engines search each position at once, on cores of their own")
    args = parser.parse_args()
    options = [tuple(o.split("=", 1)) for o in args.option]
    fens = read_positions(args.positions)
    engines = [Engine(c, options) for c in args.engines]

    # results[e][p]: the figures of engine e on position p, one per round.
    results = [[[] for _ in fens] for _ in engines]
    turn = 0
    for r in range(args.rounds):
        for p, fen in enumerate(fens):
            order = list(range(len(engines)))
            order = order[turn % len(order):] + order[:turn % len(order)]
            turn += 1
            if args.together:
                figures = [None] * len(engines)
                failures = []

                def run(e):
                    try:
                        figures[e] = engines[e].search(fen, args)
                    except SystemExit as failure:
                        failures.append(failure)

                workers = [threading.Thread(target=run, args=(e,)) for e in order]
                for w in workers:
                    w.start()
                for w in workers:
                    w.join()
                if failures:
                    raise failures[0]
                for e in order:
                    results[e][p].append(figures[e])
            else:
                for e in order:
                    results[e][p].append(engines[e].search(fen, args))
        print(f"round {r + 1} of {args.rounds} done", file=sys.stderr, flush=True)
    for e in engines:
        e.quit()

    # Best of the rounds: the noise of a shared machine only ever slows a run down.
    best = min if args.depth else max
    per_engine = [[best(runs) for runs in positions] for positions in results]
    what = f"seconds to depth {args.depth}" if args.depth else f"nodes/s at {args.movetime} ms"
    print(f"{len(fens)} positions, {args.rounds} rounds, {what}; median over positions of the "
          f"best round")
    first = statistics.median(per_engine[0])
    for command, figures in zip(args.engines, per_engine):
        median = statistics.median(figures)
        ratio = median / first if first else 0.0
        figure = f"{median:.3f} s" if args.depth else f"{median / 1e6:.3f} M"
        print(f"  {figure:>12}  {ratio:6.3f} x first  {command}")


if __name__ == "__main__":
    main()
