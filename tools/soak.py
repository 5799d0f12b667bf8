#!/usr/bin/env python3
"""Long runs: many short games between two UCI engines, every move and clock checked.

    tools/soak.py ENGINE_A ENGINE_B [--games 1000] [--tc 2+0.02] [--seed 1] [--concurrency 1]
                  [--chess960] [match.py options ...]

The match tool with the settings a soak wants: random openings from tests/data/openings.epd
(with --chess960, random Chess960 start positions, the games played by those rules), short
clocks with increments, pondering on, "ucinewgame" and "isready" before every game and a new
"Hash" size every 4 games. It exits with status 1 when any game had a fault: a crash, a
hang, a protocol fault, an illegal move, a move past the clock's tolerance, or an engine that
did not end with status 0 on "quit".
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import match  # noqa: E402

OPENINGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data",
                        "openings.epd")


def main():
    args = sys.argv[1:]
    seed = "1"
    if "--seed" in args:
        i = args.index("--seed")
        seed = args[i + 1]
        del args[i:i + 2]
    # With --chess960, the match tool's own openings: the 960 start positions, drawn by the seed.
    openings = [] if "--chess960" in args else ["--openings", OPENINGS]
    defaults = ["--games", "1000", "--tc", "2+0.02", *openings, "--random-openings", seed,
                "--hash-every", "4", "--ponder"]
    # Later arguments win, so the user's own settings override the defaults.
    sys.argv = [sys.argv[0]] + args[:2] + defaults + args[2:]
    match.main()


if __name__ == "__main__":
    main()
