#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into DIR/uci, DIR/fen, DIR/book and DIR/block.

    tests/fuzz/make_corpus.py DIR

The FENs come from tests/data/*.epd; the UCI sessions are written here; the books are made
from the published position keys of tests/data/key_vectors.txt, each key with the move that
the next line of the file plays from it.
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")


def epd_fens():
    fens = []
    for name in ("perft.epd", "openings.epd"):
        with open(os.path.join(DATA, name)) as epd:
            for line in epd:
                fen = line.split(";")[0].strip()
                if fen:
                    fens.append(fen)
    return fens


def key_lines():
    """(moves, key) of every key vector: the moves from the start position and their key."""
    lines = []
    with open(os.path.join(DATA, "key_vectors.txt")) as vectors:
        for line in vectors:
            if line.startswith("#") or ";" not in line:
                continue
            moves, key = line.split(";")
            lines.append((moves.split(), int(key, 16)))
    return lines


def move_field(text):
    def index(square):
        return (int(square[1]) - 1) * 8 + "abcdefgh".index(square[0])
    return index(text[:2]) * 64 + index(text[2:4])


def book_bytes(records, trailing=b""):
    out = b""
    for key, move, weight in sorted(records, key=lambda r: r[0]):
        out += struct.pack(">QHHHH", key, move, weight, 0, 0)
    return out + trailing


SESSIONS = [
    "uci\nisready\nucinewgame\nposition startpos\ngo wtime 1000 btime 1000\nquit\n",
    "uci\nsetoption name OwnBook value false\nisready\nposition startpos moves e2e4 e7e5 g1f3\n"
    "go depth 3\nposition startpos moves e2e4 e7e5 g1f3 b8c6\ngo nodes 500\nquit\n",
    "position startpos\ngo infinite\nisready\nuci\nstop\nquit\n",
    "position startpos moves e2e4\ngo ponder wtime 500 btime 500\nponderhit\nstop\n",
    "setoption name MultiPV value 3\nposition fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\n"
    "go depth 2\nstop\n",
    "position fen 8/8/8/8/8/8/8/K6k w - - 0 1\ngo searchmoves a1a2 a1b1 depth 2\n",
    "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo depth 2\n",
    "position fen k7/8/8/8/8/8/8/3QK3 w - - 0 1\ngo movetime 10\n",
    "setoption name Search Depth value 2\nsetoption name Hash value 8\nposition startpos\n"
    "go\nsetoption name Hash value 4\n",
    "setoption name NullMove Pruning value Never\nsetoption name Futility Margin value 500\n"
    "setoption name Material value 400\nposition startpos moves d2d4 d7d5 c2c4\ngo depth 2\n",
    "setoption name BookFile value /dev/zero\nsetoption name Bitbases Path value /tmp\n"
    "position startpos\ngo depth 1\n",
    "position startpos moves e2e4 e7e5 e1e2 e8e7 e2e1 e7e8 e1e2 e8e7 e2e1 e7e8\ngo depth 3\n",
    "isready\r\nposition startpos moves e2e4\r\ngo depth 2\r\n",
    "go infinite\nstop\nstop\nponderhit\ngo depth 1\n",
    "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4 e7e5\n"
    "go depth\n",
    "position fen rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n",
    "debug on\nposition startpos moves e2e5\ngo btime -5 wtime -5 movestogo 0\n",
]

BAD_FENS = [
    "8/8/8/8/8/8/8/K6k w",
    "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w qkQK - 0 1",
    "4k3/8/8/8/8/8/8/4K2Q w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w - - 4096 1",
    "4k3/8/8/8/8/8/8/4K3 b - e3 0 1",
]


def write(path, data):
    with open(path, "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode())


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    for target in ("uci", "fen", "book", "block"):
        os.makedirs(os.path.join(root, target), exist_ok=True)

    fens = epd_fens()
    for i, fen in enumerate(fens[::4] + BAD_FENS):
        write(os.path.join(root, "fen", f"seed_{i:03}"), fen)
    write(os.path.join(root, "fen", "seed_moves"),
          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4 d7d5 e4d5 g8f6")

    for i, session in enumerate(SESSIONS):
        write(os.path.join(root, "uci", f"seed_{i:02}"), session)
    write(os.path.join(root, "uci", "seed_fens"),
          "".join(f"position fen {fen}\ngo depth 1\n" for fen in fens[:6]))

    # Each key with the move the next vector plays from it: a line of play the book knows.
    lines = key_lines()
    chain = []
    for (moves, key), (next_moves, _) in zip(lines, lines[1:]):
        if next_moves[:len(moves)] == moves and len(next_moves) == len(moves) + 1:
            chain.append((key, move_field(next_moves[-1]), 1))
    start = lines[0][1]
    books = {
        "line": book_bytes(chain),
        "weights": book_bytes(chain + [(start, move_field("d2d4"), 0),
                                       (start, move_field("g1f3"), 65535),
                                       (start, move_field("e1g1"), 3)]),
        "trailing": book_bytes(chain[:2], b"\x01\x02\x03"),
        "one": book_bytes(chain[:1]),
        "unsorted": book_bytes(chain)[16:] + book_bytes(chain)[:16],
    }
    for name, data in books.items():
        write(os.path.join(root, "book", f"seed_{name}"), data)

    # Entries (an odd first byte) as a tablebase block sees them: long runs of one value, a few
    # distances, every value of a range. The fuzzer's coded blocks come from these.
    def entries(values):
        return b"\x01" + b"".join(struct.pack("<H", v) for v in values)
    blocks = {
        "runs": entries([0] * 900 + [7] * 300 + [0] * 500 + [12] * 20),
        "distances": entries([(i * 37) % 41 for i in range(2000)]),
        "range": entries(list(range(300))),
        "one": entries([5]),
        "raw": b"\x00\x10\x00\x00" + bytes(range(34)),
    }
    for name, data in blocks.items():
        write(os.path.join(root, "block", f"seed_{name}"), data)


if __name__ == "__main__":
    main()
