"""A small, slow, independent chess rule set: positions from FEN, their legal moves, standard
and Chess960, the Chess960 start positions by number, and the exact forms of the lines a UCI
engine prints. The protocol tests and the match tools judge every move an engine plays by it.

The board is 64 characters, a1 = 0. In Chess960 mode the castling rights are kept as the files
of their rooks ("HAha", White's in capitals) and a castle is written as the king taking its own
rook ("b1a1"); in standard mode they are the FEN's "KQkq" and a castle is the king's two-square
move ("e1g1").
"""

import re

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KNIGHT = [(1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2)]
KING = [(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1)]
DIAGONAL = [(1, 1), (1, -1), (-1, 1), (-1, -1)]
STRAIGHT = [(1, 0), (-1, 0), (0, 1), (0, -1)]


def square_name(sq):
    return "abcdefgh"[sq % 8] + str(sq // 8 + 1)


def square_of(name):
    return "abcdefgh".index(name[0]) + 8 * (int(name[1]) - 1)


def chess960_start_fen(number):
    """The FEN of Chess960 start position 0..959 in the usual numbering (518 is the standard
    one), castling field in X-FEN's "KQkq", which names each side's only rook unambiguously.
    The number's digits, least significant first: the light-squared bishop (base 4: files b,
    d, f, h), the dark-squared one (base 4: a, c, e, g), the queen on the nth empty square
    (base 6), then the knights' pair among the five squares left (0..9 in lexical order); the
    rooks and the king take the last three squares, king in the middle."""
    rank = [None] * 8
    number, light = divmod(number, 4)
    number, dark = divmod(number, 4)
    knights, queen = divmod(number, 6)
    rank[2 * light + 1], rank[2 * dark] = "b", "b"
    empty = [f for f in range(8) if rank[f] is None]
    rank[empty[queen]] = "q"
    empty = [f for f in range(8) if rank[f] is None]
    pairs = [(a, b) for a in range(5) for b in range(a + 1, 5)]
    for i in pairs[knights]:
        rank[empty[i]] = "n"
    for f, man in zip((f for f in range(8) if rank[f] is None), "rkr"):
        rank[f] = man
    black = "".join(rank)
    return f"{black}/pppppppp/8/8/8/8/PPPPPPPP/{black.upper()} w KQkq - 0 1"


FILES = "abcdefgh"


class Position:
    def __init__(self, fen=START_FEN, chess960=False):
        fields = fen.split()
        self.cells = ["."] * 64
        for r, row in enumerate(fields[0].split("/")):
            f = 0
            for c in row:
                if c.isdigit():
                    f += int(c)
                else:
                    self.cells[(7 - r) * 8 + f] = c
                    f += 1
        self.white = fields[1] == "w"
        self.chess960 = chess960
        self.castle = "" if fields[2] == "-" else fields[2]
        if chess960:
            self.castle = self._rook_files(self.castle)
        self.ep = None if fields[3] == "-" else square_of(fields[3])

    def _rook_files(self, field):
        """A castling field as rook files: X-FEN's K and Q name the outermost rook on their side
        of the king, a file letter the rook on that file. A right whose king or rook is not on
        the back rank is dropped, so that no rook arriving there later could castle."""
        rights = set()
        for x in field:
            white = x.isupper()
            rank, king, rook = (0, "K", "R") if white else (56, "k", "r")
            row = self.cells[rank:rank + 8]
            if king not in row:
                continue
            k = row.index(king)
            if x in "KQkq":
                files = [f for f in range(8) if row[f] == rook and (f > k) == (x in "Kk")]
                if not files:
                    continue
                f = max(files) if x in "Kk" else min(files)
            else:
                f = FILES.index(x.lower())
                if row[f] != rook:
                    continue
            rights.add(FILES[f].upper() if white else FILES[f])
        # One spelling per set of rights, so that equal positions have equal repetition keys.
        return "".join(sorted(rights, key=lambda x: (x.islower(), -ord(x.lower()))))

    def copy(self):
        p = Position.__new__(Position)
        p.cells, p.white, p.castle, p.ep = list(self.cells), self.white, self.castle, self.ep
        p.chess960 = self.chess960
        return p

    def own(self, c, white):
        return c != "." and c.isupper() == white

    def attacked(self, sq, by_white):
        f, r = sq % 8, sq // 8

        def at(df, dr):
            ff, rr = f + df, r + dr
            return self.cells[rr * 8 + ff] if 0 <= ff < 8 and 0 <= rr < 8 else None

        pawn_dir = -1 if by_white else 1
        for df in (-1, 1):
            if at(df, pawn_dir) == ("P" if by_white else "p"):
                return True
        for steps, kinds, slide in ((KNIGHT, "N", False), (KING, "K", False),
                                    (DIAGONAL, "BQ", True), (STRAIGHT, "RQ", True)):
            for df, dr in steps:
                k = 1
                while True:
                    c = at(df * k, dr * k)
                    if c is None:
                        break
                    if c != ".":
                        if self.own(c, by_white) and c.upper() in kinds:
                            return True
                        break
                    if not slide:
                        break
                    k += 1
        return False

    def king_square(self, white):
        return self.cells.index("K" if white else "k")

    def pseudo_moves(self):
        moves, w = [], self.white
        for sq, c in enumerate(self.cells):
            if not self.own(c, w):
                continue
            f, r, kind = sq % 8, sq // 8, c.upper()
            if kind == "P":
                d, start, last = (1, 1, 7) if w else (-1, 6, 0)
                to = sq + 8 * d
                if self.cells[to] == ".":
                    moves += self._pawn_to(sq, to, last)
                    if r == start and self.cells[to + 8 * d] == ".":
                        moves.append(square_name(sq) + square_name(to + 8 * d))
                for df in (-1, 1):
                    if 0 <= f + df < 8:
                        to = sq + 8 * d + df
                        if self.own(self.cells[to], not w) or to == self.ep:
                            moves += self._pawn_to(sq, to, last)
                continue
            steps = {"N": KNIGHT, "K": KING, "B": DIAGONAL, "R": STRAIGHT,
                     "Q": DIAGONAL + STRAIGHT}[kind]
            slide = kind in "BRQ"
            for df, dr in steps:
                k = 1
                while 0 <= f + df * k < 8 and 0 <= r + dr * k < 8:
                    to = (r + dr * k) * 8 + f + df * k
                    if self.own(self.cells[to], w):
                        break
                    moves.append(square_name(sq) + square_name(to))
                    if self.cells[to] != "." or not slide:
                        break
                    k += 1
        moves += self._castles()
        return moves

    def _pawn_to(self, sq, to, last):
        base = square_name(sq) + square_name(to)
        return [base + p for p in "qrbn"] if to // 8 == last else [base]

    def _castling_pairs(self):
        """(king square, rook square) of each castling right of the side to move whose king and
        rook stand there, the king's side first."""
        w = self.white
        rank, king, rook = (0, "K", "R") if w else (56, "k", "r")
        if self.chess960:
            row = self.cells[rank:rank + 8]
            if king not in row:
                return []
            k = rank + row.index(king)
            rooks = sorted((rank + FILES.index(x.lower()) for x in self.castle
                            if x.isupper() == w), reverse=True)
        else:
            k = rank + 4
            rooks = [rank + sq for right, sq in zip("KQ" if w else "kq", (7, 0))
                     if right in self.castle]
        return [(k, r) for r in rooks if self.cells[k] == king and self.cells[r] == rook]

    @staticmethod
    def castle_squares(king, rook):
        """Where the king and the rook of a castle land: the g- and f-files with a rook on the
        king's h-side, else the c- and d-files, wherever the two started."""
        rank = king - king % 8
        return (rank + 6, rank + 5) if rook > king else (rank + 2, rank + 3)

    def _castles(self):
        # The Chess960 rules, of which the standard castles are the case of a king on the e-file
        # and rooks in the corners: every square the king or the rook crosses or lands on is
        # empty but for the two of them, and the king is not in check and crosses or lands on
        # no attacked square, tested with the rook lifted off the board, where it may have
        # stood between an enemy and the king's path.
        out = []
        for king, rook in self._castling_pairs():
            king_to, rook_to = self.castle_squares(king, rook)
            king_path = range(min(king, king_to), max(king, king_to) + 1)
            rook_path = range(min(rook, rook_to), max(rook, rook_to) + 1)
            if any(self.cells[s] != "." for s in {*king_path, *rook_path} - {king, rook}):
                continue
            lifted = self.copy()
            lifted.cells[rook] = "."
            if any(lifted.attacked(s, not self.white) for s in king_path):
                continue
            out.append(square_name(king) + square_name(rook if self.chess960 else king_to))
        return out

    def play(self, move):
        p = self.copy()
        fr, to = square_of(move[:2]), square_of(move[2:4])
        c = p.cells[fr]
        rook = None  # the castling rook's square
        if c.upper() == "K" and self.chess960:
            rook = to if self.cells[to] == ("R" if self.white else "r") else None
        elif c.upper() == "K" and abs(to - fr) == 2:
            rook = fr + 3 if to > fr else fr - 4
        if rook is not None:
            # Both lifted first: either may stand on the other's landing square.
            king_to, rook_to = self.castle_squares(fr, rook)
            p.cells[fr], p.cells[rook] = ".", "."
            p.cells[king_to], p.cells[rook_to] = c, self.cells[rook]
        else:
            if c.upper() == "P" and to == self.ep:
                p.cells[to + (-8 if self.white else 8)] = "."
            p.cells[to], p.cells[fr] = c, "."
            if len(move) == 5:
                p.cells[to] = move[4].upper() if self.white else move[4]
        p.ep = (fr + to) // 2 if c.upper() == "P" and abs(to - fr) == 16 else None
        if self.chess960:
            # A right goes with any king move of its side and any move from or onto its rook.
            def kept(x):
                rook_sq = (0 if x.isupper() else 56) + FILES.index(x.lower())
                king_moved = c.upper() == "K" and x.isupper() == self.white
                return not king_moved and rook_sq not in (fr, to)
            p.castle = "".join(x for x in p.castle if kept(x))
        else:
            for sq, lost in ((0, "Q"), (7, "K"), (4, "KQ"), (56, "q"), (63, "k"), (60, "kq")):
                if fr == sq or to == sq:
                    p.castle = "".join(x for x in p.castle if x not in lost)
        p.white = not self.white
        return p

    def legal_moves(self):
        out = []
        for m in self.pseudo_moves():
            after = self.play(m)
            if not after.attacked(after.king_square(self.white), not self.white):
                out.append(m)
        return out


def position_after(fen, moves, chess960=False):
    p = Position(fen, chess960)
    for m in moves:
        p = p.play(m)
    return p


# --- Output formats. --------------------------------------------------------------------------

MOVE = r"[a-h][1-8][a-h][1-8][nbrq]?"
LINE_FORMATS = [
    r"info depth \d+",
    r"info depth \d+ seldepth \d+ time \d+ nodes \d+ nps \d+",
    rf"info currmove {MOVE} currmovenumber \d+",
    rf"info multipv \d+ depth \d+ seldepth \d+ score (?:cp|mate) -?\d+(?: lowerbound| upperbound)?"
    rf" time \d+ nodes \d+ pv {MOVE}(?: {MOVE})*",
    r"info time \d+ nodes \d+ nps \d+ cpuload \d+",
    r"info hashfull \d+",
    rf"bestmove (?:{MOVE}(?: ponder {MOVE})?|0000)",
    r"readyok",
]


def line_is_well_formed(line):
    return any(re.fullmatch(f, line) for f in LINE_FORMATS)
