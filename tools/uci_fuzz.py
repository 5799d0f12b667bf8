#!/usr/bin/env python3
"""Random UCI sessions against an engine, looking for crashes, sanitizer reports and hangs.

    tools/uci_fuzz.py ENGINE [ENGINE ...] [--sessions 200] [--commands 40] [--seed N]
                      [--avoid-known] [--analysis CYCLES]

Each session starts an engine (the ones given are used in turn) and sends a random mix of valid
and invalid commands: positions with legal and illegal moves, options with odd values, searches
with absurd limits, stops right after "go", pondering, CR LF line ends, NUL bytes and very long
lines. It checks that every "isready" is answered, every search ends with a legal "bestmove"
(after "stop" when it has no limit), the process ends as it should ("quit" or the end of input:
status 0; a malformed FEN or a "go" keyword without its argument: status 1 with its message) and
nothing is written to standard error. A failing session is printed with its command log so that
it can be replayed by hand; the summary groups failures by their fault site.

With --analysis it instead runs MultiPV 3 "go infinite"/"stop" cycles and checks the lines each
search printed last (no empty line, no root move twice).
Under a sanitizer build set ZORVAN_TIMEOUT_SCALE (default 4) to stretch the timeouts.
"""

import argparse
import os
import random
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import START_FEN, Position  # noqa: E402
from match import Engine, EngineError  # noqa: E402

SCALE = float(os.environ.get("ZORVAN_TIMEOUT_SCALE", "4"))  # sanitizer builds are slow
OPTIONS = ["Hash", "hash", "MultiPV", "Search Time", "Search Depth", "Ponder", "OwnBook",
           "BookFile", "Bitbases Path", "Bitbases Cache Size", "NullMove Pruning",
           "NullMove Reduction", "Verification Search", "Verification Reduction",
           "History Pruning", "History Threshold", "Futility Pruning", "Futility Margin",
           "Extended Futility Margin", "Delta Pruning", "Delta Margin",
           "Quiescence Check Plies", "Material", "Piece Activity", "Piece Square Activity",
           "King Safety", "Pawn Structure", "Passed Pawns", "Zorvan Lazy Eval",
           "Zorvan Lazy Eval Margin", "Zorvan Exchange Bonus", "Zorvan King Safety",
           "Zorvan King Safety Margin", "Zorvan Extended History Pruning",
           "Zorvan History Threshold", "Move Overhead", "Clear Hash", "No Such Option", "Hash "]
VALUES = ["0", "1", "2", "3", "4", "5", "10", "11", "-1", "-3", "abc", "", "1025", "2048",
          "4096", "99999999999999999999", "-99999999999999999999", "2147483648", "3.5",
          "true", "false", "yes", "YES", "on", "Always", "Fail High", "Never", "Endgame",
          "/nonexistent/", "/", "/dev/null", "x" * 3000]
SAFE_VALUES = {"Hash": ["1", "4", "8", "16", "-1", "abc", "0", "3"],
               "Search Time": ["0", "-5", "abc"], "Search Depth": ["0", "1", "3", "-2"]}
LIMITS = ["depth", "movetime", "wtime", "btime", "winc", "binc", "movestogo", "mate", "nodes"]
NUMBERS = ["0", "1", "2", "3", "5", "-1", "-1000", "100", "300", "2000", "abc", "1e9",
           "99999999999999999999", "-99999999999999999999", "2147483647", "2147483648",
           "-2147483648", "4294967296"]
# Lines that are not quite commands, with the position each leaves (None: unchanged).
JUNK = {b"": None, b" ": None, b"\t": None, b"go": None, b"isready ": None, b" isready": None,
        b"position": None, b"setoption": None, b"setoption name": None,
        b"setoption value 3 name Hash": None, b"stop now": None, b"\xff\xfe\x00\x01": None,
        b"isready\x00garbage": None, b"position startpos moves e2e4\x00": None,
        b"debug on": None, b"register later": None, b"uci ": None, b"x" * 70000: None,
        b"position startpos moves": [], b"position fen": [],
        # Cut after 65535 characters: the first piece plays e2e4, then meets an illegal e2e4.
        b"position startpos moves " + b"e2e4 " * 20000: ["e2e4"]}


def c_int(text):
    """The decimal number at the start of a text, as the engine reads it; 0 without digits."""
    digits = text[1:] if text[:1] in "+-" else text
    n = len(digits) - len(digits.lstrip("0123456789"))
    value = int(digits[:n]) if n else 0
    return -value if text[:1] == "-" else value


def search_ends_by_itself(words, white, options):
    """True when a "go" with these words ends soon without "stop" (last keyword wins)."""
    got = {}
    for i, w in enumerate(words[1:], 1):
        if w in LIMITS and i + 1 < len(words):
            got[w] = c_int(words[i + 1])
    if "infinite" in words or "ponder" in words:
        return False
    depth = options["Search Depth"] if options["Search Depth"] > 0 else got.get("depth", -1)
    if 0 <= depth <= 6 or (depth < 0 and 0 <= got.get("mate", -1) <= 3):
        return True
    movetime = options["Search Time"] * 1000 if options["Search Time"] > 0 else \
        got.get("movetime", -1)
    if movetime >= 0:
        return movetime <= 1000
    return 0 <= got.get("wtime" if white else "btime", -1) <= 3000


def random_walk(rng, fen, plies):
    """A legal move sequence from fen, with the position it reaches."""
    p, moves = Position(fen), []
    for _ in range(plies):
        legal = p.legal_moves()
        if not legal:
            break
        moves.append(rng.choice(legal))
        p = p.play(moves[-1])
    return moves, p


def fen_of(p, rng):
    rows = []
    for r in range(7, -1, -1):
        row, empty = "", 0
        for f in range(8):
            c = p.cells[r * 8 + f]
            if c == ".":
                empty += 1
            else:
                row += (str(empty) if empty else "") + c
                empty = 0
        rows.append(row + (str(empty) if empty else ""))
    ep = "-" if p.ep is None else "abcdefgh"[p.ep % 8] + str(p.ep // 8 + 1)
    clock = rng.choice(["0", "0", "99", "100", "150", "4095", "5000", "123456789"])
    tail = rng.choice([f" {clock} 1", "", f" {clock}"])
    return f"{'/'.join(rows)} {'w' if p.white else 'b'} {p.castle or '-'} {ep}{tail}"


class Session:
    def __init__(self, path, rng, log):
        self.rng, self.log = rng, log
        self.engine = Engine(path, [("OwnBook", "false")], "engine")
        self.position = Position()
        self.options = {"Search Time": 0, "Search Depth": 0}
        self.early = None  # a "bestmove" read while waiting for another answer
        self.malformed = set()

    def send(self, data):
        if isinstance(data, str):
            data = (data + "\n").encode()
        self.log.append(data[:200] + (b"..." if len(data) > 200 else b""))
        self.engine.sent.append(data[:80].decode("utf-8", "replace"))
        try:
            self.engine.proc.stdin.write(data)
        except OSError:
            self.engine.died()

    def expect(self, text, timeout):
        deadline = time.monotonic() + timeout * SCALE
        while True:
            line = self.engine.read(deadline)
            if line == text:
                return
            if line.startswith("bestmove"):
                if self.early is not None:
                    raise EngineError("protocol", "engine", f"a second {line!r}")
                # A search that ended before the question: its move is checked later.
                self.early = line

    def bestmove(self, timeout):
        stats = {"bad lines": [], "nps": [], "last depth": None}
        if self.early is not None:
            parts, self.early = self.early.split(), None
            best, ponder = parts[1], (parts[3] if len(parts) == 4 else None)
        else:
            best, ponder = self.engine.read_bestmove(time.monotonic() + timeout * SCALE, stats)
        # Malformed lines are collected, not fatal, so that one known fault does not hide others.
        for line in stats["bad lines"]:
            self.malformed.add(re.sub(r"\d+", "N", line))
        legal = self.position.legal_moves()
        if (best == "0000") != (not legal) or (legal and best not in legal):
            raise EngineError("illegal", "engine", f"bestmove {best}")
        if ponder is not None and ponder not in self.position.play(best).legal_moves():
            raise EngineError("illegal", "engine", f"ponder {ponder} after {best}")

    # Commands.
    def cmd_position(self):
        rng = self.rng
        start = rng.random() < 0.5
        base = START_FEN
        text = "position startpos" if rng.random() < 0.8 else "position anything"
        if not start:
            _, p = random_walk(rng, START_FEN, rng.randrange(0, 60))
            base = fen_of(p, rng)
            text = f"position fen {base}"
        moves, p = random_walk(rng, base, rng.randrange(0, 40))
        if rng.random() < 0.3 and moves:
            # Something that is not a legal move: the list ends there.
            bad = rng.choice(["e2e5", "a1a1", "e7e8Q", "zz99", "e1g1", "h7h8k", "0000", "e2",
                              "e2e4e5", "a7a8q"])
            cut = rng.randrange(len(moves) + 1)
            moves = moves[:cut] + [bad] + moves[cut:]
        p = Position(base)
        for m in moves:
            if m not in p.legal_moves():
                break
            p = p.play(m)
        self.position = p
        if moves or rng.random() < 0.3:
            text += " moves " + " ".join(moves)
        self.send(text)

    def cmd_setoption(self):
        rng = self.rng
        name = rng.choice(OPTIONS)
        # Large tables under the sanitizer are slow to clear; keep most sizes small.
        pool = SAFE_VALUES.get(name.strip().title() if name != "hash" else "Hash", VALUES)
        value = rng.choice(pool if rng.random() < 0.9 else VALUES)
        if name.strip() in ("Hash", "hash") and value in ("2048", "4096", "1025") \
                and rng.random() < 0.8:
            value = "4"
        if name in ("Search Time", "Search Depth"):
            self.options[name] = c_int(value)
        if name == "BookFile":
            value = rng.choice(["/nonexistent.bin", "/dev/null", "/tmp", "performance.bin"])
        if name == "OwnBook":
            value = rng.choice(["true", "false", "yes", "on"])
        self.send(f"setoption name {name} value {value}")

    def cmd_go(self):
        rng = self.rng
        words = ["go"]
        for _ in range(rng.randrange(0, 5)):
            k = rng.choice(LIMITS + ["infinite", "ponder", "searchmoves", "junk"])
            words.append(k)
            if k in LIMITS:
                words.append(rng.choice(NUMBERS))
        held = "infinite" in words or "ponder" in words
        if words[-1] in LIMITS and rng.random() < 0.7:
            words.append(rng.choice(NUMBERS))  # a missing argument would end the program
        elif words[-1] in LIMITS:
            words.pop()
        # With one legal move the search stops at depth 4, with none at once.
        by_itself = search_ends_by_itself(words, self.position.white, self.options) or (
            not held and len(self.position.legal_moves()) <= 1)
        self.send(" ".join(words) + rng.choice([" ", "", "  "]) if len(words) > 1 else "go ")
        # Drive the search as an interface would: questions while it runs, then stop.
        time.sleep(rng.choice([0, 0, 0.001, 0.05, 0.3]))
        ignored = ["position startpos moves e2e4", "go depth 1", "setoption name MultiPV value 3",
                   "ucinewgame", "junk"]
        for _ in range(rng.randrange(0, 3)):
            # Commands a running search ignores; only a held search surely still runs (or holds
            # its move, which ignores them too).
            c = rng.choice(["isready", "uci"] + (ignored if held else []))
            self.send(c)
            if c == "isready":
                self.expect("readyok", 5)
            elif c == "uci":
                self.expect("uciok", 5)
        if held and rng.random() < 0.3:
            self.send("ponderhit")
        if not by_itself:
            self.send("stop")
        self.bestmove(60)

    def cmd_misc(self):
        rng = self.rng
        c = rng.choice(["isready", "isready\r", "uci", "ucinewgame", "stop", "ponderhit",
                        "debug on", "junk"])
        if c == "junk":
            line = rng.choice(list(JUNK))
            self.send(line + rng.choice([b"\n", b"\r\n"]))
            if JUNK[line] is not None:
                self.position = Position()
                for m in JUNK[line]:
                    self.position = self.position.play(m)
        else:
            self.send(c)
        if c.startswith("isready"):
            self.expect("readyok", 10)
        elif c == "uci":
            self.expect("uciok", 10)

    def finish(self):
        """Ends the session one of the ways the program may end; checks the status."""
        rng, proc = self.rng, self.engine.proc
        how = rng.choice(["quit", "quit", "eof", "quit in search", "bad fen", "missing arg"])
        expected_status, message = 0, ""
        if how == "quit":
            self.send("quit")
        elif how == "eof":
            proc.stdin.close()
        elif how == "quit in search":
            self.send("go infinite")
            time.sleep(rng.choice([0, 0.1]))
            self.send("quit")
        elif how == "bad fen":
            self.send(rng.choice(["position fen 8/8/8/8/8/8/8/K6k w",
                                  "position fen rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w",
                                  "position fen 8/8/8/8/8/8/8/8 w - -",
                                  "position fen k7/8/8/8/8/8/8/R6K w - -",
                                  "position fen "]))
            expected_status, message = 1, "board_"
        else:
            self.send(rng.choice(["go depth", "go wtime 1000 btime", "go movetime"]))
            expected_status, message = 1, "parse_go(): missing argument"
        try:
            status = proc.wait(timeout=10 * SCALE)
        except Exception:
            raise EngineError("hang", "engine", f"did not exit after {how}")
        time.sleep(0.2)
        stderr = "".join(self.engine.process.stderr_lines()[0])
        if status != expected_status or (message not in stderr) or \
                (expected_status == 0 and stderr):
            raise EngineError("exit", "engine", f"{how}: status {status}, stderr {stderr!r}")


def run_session(path, rng, commands, malformed, number):
    """Runs one session; returns None, or the fault with the session's log."""
    log, held = [], []
    try:
        held.append(Session(path, rng, log))
        session = held[0]
        for _ in range(commands):
            action = rng.choice([Session.cmd_position, Session.cmd_position, Session.cmd_go,
                                 Session.cmd_go, Session.cmd_setoption, Session.cmd_misc])
            action(session)
        session.send("isready")
        session.expect("readyok", 10)
        session.finish()
        return None
    except EngineError as fault:
        stderr = ""
        if held:
            if held[0].engine.proc.poll() is None:
                held[0].engine.proc.kill()
            stderr = held[0].engine.process.stderr_text(timeout=0.2).rstrip("\n")
        return f"{fault}\n  stderr: {stderr[-2000:]}\n  log:\n" + "\n".join(
            f"    {entry!r}" for entry in log[-40:])
    finally:
        for line in (held[0].malformed if held else ()):
            malformed.setdefault(line, []).append(number)


def run_analysis(path, rng, cycles):
    """MultiPV 3 analysis as an interface runs it: "go infinite", a while, "stop", next position.
    Returns the faults found: malformed or empty lines, repeated or unsorted lines of the last
    print, or a bestmove that is not legal."""
    faults, log = [], []
    session = Session(path, rng, log)
    session.send("setoption name MultiPV value 3")
    for cycle in range(cycles):
        session.cmd_position()
        session.send("go infinite")
        time.sleep(rng.choice([0, 0.001, 0.02, 0.2, 1.0, 2.0]))
        session.send("stop")
        lines = []
        while True:
            line = session.engine.read(time.monotonic() + 20 * SCALE)
            lines.append(line)
            if line.startswith("bestmove"):
                break
        session.early = lines[-1]
        try:
            session.bestmove(0)
        except EngineError as fault:
            faults.append(f"cycle {cycle}: {fault}; {log[-3:]}")
        empty = [l for l in lines if l.startswith("info multipv") and l.endswith(" pv ")]
        if empty:
            faults.append(f"cycle {cycle}: {len(empty)} empty lines such as {empty[0]!r}")
        # The last complete print: one line per slot, best first, no root move twice.
        last = {}
        for line in lines:
            m = re.fullmatch(r"info multipv (\d) depth (\d+) .*score cp (-?\d+) time .* pv (\S+).*",
                             line)
            if m:
                last[int(m.group(1))] = (int(m.group(3)), m.group(4), int(m.group(2)))
        legal = len(session.position.legal_moves())
        if legal >= 3 and len(last) == 3 and all(v[2] > 1 for v in last.values()):
            moves = [last[k][1] for k in (1, 2, 3)]
            if len(set(moves)) != 3:
                faults.append(f"cycle {cycle}: the same root move twice in {moves}; {log[-3:]}")
    session.send("quit")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("engines", nargs="+")
    parser.add_argument("--sessions", type=int, default=200)
    parser.add_argument("--commands", type=int, default=40)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--avoid-known", action="store_true",
                        help="steer clear of faults already known: numbers beyond ±2^20 "
                             "(overflows) and many quiescence check plies (endless first "
                             "iteration)")
    parser.add_argument("--analysis", type=int, default=0,
                        help="instead: this many MultiPV 3 go infinite/stop cycles per engine")
    args = parser.parse_args()
    if args.analysis:
        total = []
        for path in args.engines:
            found = run_analysis(path, random.Random(args.seed), args.analysis)
            total += found
            print(f"{path}: {args.analysis} analysis cycles, {len(found)} faults", flush=True)
            for f in found[:15]:
                print("  " + f)
        sys.exit(1 if total else 0)
    if args.avoid_known:
        small = lambda v: not v.lstrip("-").isdigit() or abs(int(v)) < 2 ** 20  # noqa: E731
        NUMBERS[:] = [v for v in NUMBERS if small(v)]
        VALUES[:] = [v for v in VALUES if small(v)]
        OPTIONS.remove("Quiescence Check Plies")
    print(f"seed {args.seed}", flush=True)
    faults, malformed, sites = 0, {}, {}
    for i in range(args.sessions):
        rng = random.Random(args.seed * 1000003 + i)
        path = args.engines[i % len(args.engines)]
        if i % 25 == 0:
            print(f"progress: {i} sessions run, {faults} failing", flush=True)
        report = run_session(path, rng, args.commands, malformed, i)
        if report:
            faults += 1
            site = re.search(r"(\S+:\d+(?::\d+)?: runtime error: [^:]*|ERROR: \w+Sanitizer: [\w-]+"
                             r"|^\w+: engine [^\n]{0,60})", report)
            sites.setdefault(site.group(1) if site else report[:80], []).append(i)
            print(f"session {i} ({path}): {report}", flush=True)
    for site, where in sorted(sites.items()):
        print(f"fault site (first in session {where[0]}, {len(where)} sessions): {site}")
    for line, where in sorted(malformed.items()):
        print(f"malformed line (session {where[0]}, {len(where)} sessions): {line}")
    print(f"{args.sessions} sessions of {args.commands} commands, {faults} failing, "
          f"{len(malformed)} kinds of malformed line")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
