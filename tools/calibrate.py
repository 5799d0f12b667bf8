#!/usr/bin/env python3
"""Measures Zorvan's playing levels on the Elo scale of a rated ladder engine.

    tools/calibrate.py ZORVAN LADDER --setting "Skill Level=8" [--setting ...]
                       [--games 100] [--tc 10+0.1] [--concurrency 4] [--guess 1600]
                       [--seed 1] [--json FILE]
    tools/calibrate.py --fit FILE [FILE ...]

ZORVAN and LADDER are command lines. The ladder is an engine whose "UCI_LimitStrength" and
"UCI_Elo" set a rated strength; for each game it is given the rung nearest to the current
estimate of the setting being measured (within the rungs it announces), so that the games are
played where they tell the most. Each --setting is one Zorvan configuration, options separated by
commas ("UCI_LimitStrength=true,UCI_Elo=1700", "Skill Level=5", or "full" for none); each is
measured on its own. Openings come at random from tests/data/openings.epd, each played twice
with the colours exchanged.

The rating is the one under which the results against all the rungs played are most likely
(the logistic Elo model, draws as half a point), with a 95 % interval from the games' own
spread. Every game is judged by the match tool's rules (tools/match.py): a fault of either side
is reported and stops the run with status 1. With --json the figures are written to FILE as
well, one record per setting, so that a table can be built from several runs; a record of a
"UCI_Elo" setting may be given the internal level it maps to ("level": 6.7) by hand, and then
counts in the fit like the others.

With --fit, the records of such files are turned into the engine's table of levels: a
parabola up to level 12 and a line of its own slope above, fitted through the measured Elo of
the settings below 20 (weighted by the inverse square of their error bars), and the measured figure of
"full" for level 20,
printed as the C++ table that src/search/strength.cpp maps "UCI_Elo" through, beside a
Markdown table of the measurements.
"""

import argparse
import json
import math
import os
import random
import re
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import match  # noqa: E402

OPENINGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data",
                        "openings.epd")
RUNG_STEP = 50  # the ladder's rungs are chosen in steps of this many Elo


def expected(rating, rung):
    return 1.0 / (1.0 + 10.0 ** ((rung - rating) / 400.0))


def fit_rating(games):
    """games: [(rung, score)]. The maximum-likelihood rating and its 95 % half-width."""
    scores = [s for _, s in games]
    total = sum(scores)
    # All won or all lost: no finite estimate; say so by the interval instead.
    if total == 0 or total == len(games):
        edge = min(r for r, _ in games) - 400 if total == 0 else max(r for r, _ in games) + 400
        return float(edge), float("inf")
    low, high = -2000.0, 6000.0
    for _ in range(100):  # the score sum falls with the rating: bisect for the root
        mid = (low + high) / 2
        if sum(expected(mid, r) for r, _ in games) > total:
            high = mid
        else:
            low = mid
    rating = (low + high) / 2
    # The variance of the score sum from the games themselves (draws make it smaller than the
    # model's), turned into rating units through the slope of the expected score.
    mean = total / len(games)
    spread = sum((s - mean) ** 2 for s in scores) / max(len(games) - 1, 1)
    slope = sum(expected(rating, r) * (1 - expected(rating, r)) for r, _ in games) * \
        math.log(10) / 400.0
    return rating, 1.96 * math.sqrt(spread * len(games)) / slope


def rungs_of(ladder):
    """The ladder's "UCI_Elo" range, read from its option listing."""
    engine = match.Engine(ladder, [], "ladder")
    low, high = None, None
    engine.send("uci")
    deadline = time.monotonic() + 10
    while True:
        line = engine.read(deadline)
        m = re.fullmatch(r"option name UCI_Elo type spin default \d+ min (\d+) max (\d+)", line)
        if m:
            low, high = int(m.group(1)), int(m.group(2))
        if line == "uciok":
            break
    engine.quit()
    if low is None:
        sys.exit(f"{ladder} has no UCI_Elo option")
    return low, high


def parse_setting(text):
    if text == "full":
        return []
    return [tuple(part.strip().split("=", 1)) for part in text.split(",")]


def measure(args, setting, rungs, openings):
    """Plays args.games games of one setting; returns its record."""
    options = parse_setting(setting)
    low, high = rungs
    lock, counter = threading.Lock(), [0]
    games, faults = [], []
    estimate = [float(args.guess)]
    stats_all = {"moves": 0}

    def rung_now():
        r = int(round(estimate[0] / RUNG_STEP) * RUNG_STEP)
        return min(max(r, low), high)

    def worker():
        stats = {"moves": 0, "depths": [], "nps": [], "bad lines": [], "time losses": [],
                 "illegal": [], "ponderhits": 0, "last depth": None, "worst overrun": None}
        pair, pair_rung = None, None
        while True:
            with lock:
                game = counter[0]
                counter[0] += 1
                rung = rung_now()
            if game >= args.games or faults:
                break
            fen = random.Random(args.seed * 1000003 + game // 2).choice(openings)
            zorvan_white = game % 2 == 0
            try:
                if pair is None or pair_rung != rung:
                    for e in pair or ():
                        e.quit()
                    pair = [match.Engine(args.zorvan, options, "Zorvan"),
                            match.Engine(args.ladder, [("UCI_LimitStrength", "true"),
                                                       ("UCI_Elo", str(rung))], "ladder")]
                    pair_rung = rung
                score, reason = match.play_game(pair if zorvan_white else pair[::-1], fen,
                                                args.tc, False, stats)
                z = score if zorvan_white else 1 - score
            except match.EngineError as fault:
                with lock:
                    faults.append(f"game {game + 1}: {fault}")
                for e in pair or ():
                    e.proc.kill()
                pair = None
                break
            # The ladder's own "info" lines are its business: only Zorvan's are held to the
            # protocol's exact forms.
            bad = stats["time losses"] + stats["illegal"] + \
                [b for b in stats["bad lines"] if b.startswith("Zorvan:")]
            with lock:
                if bad:
                    faults.extend(bad)
                games.append((rung, z))
                if len(games) >= 4:
                    rating, _ = fit_rating(games)
                    if math.isfinite(rating):
                        estimate[0] = rating
                print(f"{setting}: game {len(games)}/{args.games} against {rung}: Zorvan "
                      f"{'white' if zorvan_white else 'black'} scores {z} ({reason})", flush=True)
            stats["time losses"], stats["illegal"], stats["bad lines"] = [], [], []
        for e in pair or ():
            wrong = e.quit()
            if wrong:
                with lock:
                    faults.append(wrong)
        with lock:
            stats_all["moves"] += stats["moves"]

    began = time.monotonic()
    threads = [threading.Thread(target=worker) for _ in range(args.concurrency)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    rating, error = fit_rating(games) if games else (float("nan"), float("inf"))
    record = {
        "setting": setting, "games": len(games), "tc": f"{args.tc[0]:g}+{args.tc[1]:g}",
        "elo": round(rating), "error": round(error) if math.isfinite(error) else None,
        "points": sum(s for _, s in games),
        "wins": sum(1 for _, s in games if s == 1), "draws": sum(1 for _, s in games if s == 0.5),
        "losses": sum(1 for _, s in games if s == 0),
        "rungs": sorted({r for r, _ in games}), "seconds": round(time.monotonic() - began),
        "faults": faults,
    }
    shown = f"± {record['error']}" if record["error"] is not None else "(one-sided)"
    print(f"{setting}: Elo {record['elo']} {shown} over {record['games']} games at "
          f"{record['tc']} ({record['wins']} won, {record['draws']} drawn, {record['losses']} "
          f"lost; rungs {record['rungs']}; {record['seconds']} s)", flush=True)
    return record


LEVELS = 20  # the top level, full strength
KNEE = 12  # the level above which the node budgets grow more slowly


def level_of(setting):
    if setting == "full":
        return LEVELS
    m = re.fullmatch(r"Skill Level=(\d+)", setting)
    return int(m.group(1)) if m else None


def fit_levels(records):
    """The table of each level's Elo from measured records, rising with the level."""
    points = {}
    for r in records:
        # A "UCI_Elo" setting measures the level it maps to, which its record names.
        level = r.get("level", level_of(r["setting"]))
        if level is None or r["error"] is None:
            continue
        # Several runs of one level pool their games: weights 1 / error^2.
        w = 1.0 / max(r["error"], 1) ** 2
        total_w, total = points.get(level, (0.0, 0.0))
        points[level] = (total_w + w, total + w * r["elo"])
    weakened = {level: p for level, p in points.items() if level < LEVELS}
    # The weakened levels lie on a smooth curve: a weighted least-squares fit lets every level
    # draw on the games of its neighbours, so that no level's own error bars decide its row. The
    # curve is a parabola up to the knee, where the node budgets start to grow more slowly
    # (src/search/strength.cpp), and a straight line of its own slope above it. Full strength is a program of another kind, and keeps
    # its own measured figure.
    def basis(level):
        below = min(level, KNEE)
        return [1.0, level, below * below, max(0.0, level - KNEE)]

    n = len(basis(0))
    if len(weakened) < n:
        sys.exit(f"--fit needs the records of at least {n} levels below 20")
    rows = [[0.0] * (n + 1) for _ in range(n)]
    for level, (w, total) in weakened.items():
        x = basis(level)
        for i in range(n):
            for j in range(n):
                rows[i][j] += w * x[i] * x[j]
            rows[i][n] += x[i] * total  # w * elo, elo = total / w
    for i in range(n):  # Gauss-Jordan on the normal equations
        pivot = max(range(i, n), key=lambda k: abs(rows[k][i]))
        rows[i], rows[pivot] = rows[pivot], rows[i]
        rows[i] = [v / rows[i][i] for v in rows[i]]
        for k in range(n):
            if k != i:
                factor = rows[k][i]
                rows[k] = [a - factor * b for a, b in zip(rows[k], rows[i])]
    coefficients = [rows[i][n] for i in range(n)]
    table = [sum(c * x for c, x in zip(coefficients, basis(level))) for level in range(LEVELS)]
    full = points.get(LEVELS)
    table.append(full[1] / full[0] if full else table[-1] + (table[-1] - table[-2]))
    # Every level a little above the one beneath, so that each Elo names one level.
    for level in range(1, LEVELS + 1):
        table[level] = max(table[level], table[level - 1] + 1)
    return [round(e) for e in table], points


def print_fit(files):
    records = []
    for name in files:
        with open(name) as f:
            records += json.load(f)
    table, points = fit_levels(records)
    print("| Level | Elo measured | games | Elo in the table |")
    print("|---|---|---|---|")
    for level in range(LEVELS + 1):
        rs = [r for r in records if r.get("level", level_of(r["setting"])) == level]
        games = sum(r["games"] for r in rs)
        measured = ", ".join(f"{r['elo']} ± {r['error']}" for r in rs) or "-"
        print(f"| {level} | {measured} | {games or '-'} | {table[level]} |")
    print("\nconstexpr int ELO_OF_LEVEL[STRENGTH_LEVEL_MAX + 1] = {")
    print("    " + ", ".join(f"{e:4d}" for e in table[:11]) + ",")
    print("    " + ", ".join(f"{e:4d}" for e in table[11:]) + ",")
    print("};")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--fit":
        print_fit(sys.argv[2:])
        return
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("zorvan")
    parser.add_argument("ladder")
    parser.add_argument("--setting", action="append", required=True,
                        help='Zorvan options "NAME=VALUE,NAME=VALUE", or "full"')
    parser.add_argument("--games", type=int, default=100)
    parser.add_argument("--tc", default="10+0.1", help="seconds+increment")
    parser.add_argument("--concurrency", type=int, default=4)
    parser.add_argument("--guess", type=int, default=1600, help="first estimate, in Elo")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--json", help="append the records to this file (a JSON list)")
    args = parser.parse_args()
    base, _, inc = args.tc.partition("+")
    args.tc = (float(base), float(inc or 0))
    with open(OPENINGS) as f:
        openings = [" ".join(line.split()[:6]) for line in f if line.strip()]
    rungs = rungs_of(args.ladder)
    records = []
    for setting in args.setting:
        records.append(measure(args, setting, rungs, openings))
        if args.json:
            old = []
            if os.path.exists(args.json):
                with open(args.json) as f:
                    old = json.load(f)
            with open(args.json, "w") as f:
                json.dump(old + [records[-1]], f, indent=1)
    bad = [f for r in records for f in r["faults"]]
    for fault in bad[:20]:
        print(f"  fault: {fault}")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
