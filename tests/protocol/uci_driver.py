"""A small driver that talks UCI to the real Zorvan binaries, with timeouts everywhere.

Binaries are taken from $ZORVAN_BIN_DIR (set by CTest) or build/release. Every engine runs in
its own empty temporary directory, so no stray book or bitbase file is found by accident.
Under the sanitizer builds everything is slower: $ZORVAN_TIMEOUT_SCALE stretches the timeouts.
Windows programs are run through $ZORVAN_LAUNCHER (the emulator, and perhaps a launcher program
after it) with $ZORVAN_EXE_SUFFIX appended to each program's name; their lines end in CR LF.
"""

import os
import queue
import re
import shlex
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN_DIR = os.environ.get("ZORVAN_BIN_DIR", os.path.join(ROOT, "build", "release"))
SPEED = os.environ.get("ZORVAN_TEST_SPEED", "fast")
SANITIZED = os.path.basename(os.path.normpath(BIN_DIR)) in ("asan", "tsan")
LAUNCHER = shlex.split(os.environ.get("ZORVAN_LAUNCHER", ""))
EXE_SUFFIX = os.environ.get("ZORVAN_EXE_SUFFIX", "")
WINDOWS = EXE_SUFFIX == ".exe"
# The emulator starts each program in a fraction of a second, but under load it can take more.
TIMEOUT_SCALE = float(os.environ.get("ZORVAN_TIMEOUT_SCALE",
                                     "4" if SANITIZED else "2" if LAUNCHER else "1"))
LINE_END = "\r\n" if WINDOWS else "\n"

BANNER_LINES = 2
BITBASE_MESSAGE = "EgbbProbe not Loaded!"


def binary(name):
    return os.path.join(BIN_DIR, name + EXE_SUFFIX)


def command(name):
    """The command line that runs one of the built programs."""
    return LAUNCHER + [binary(name)]


def run_program(name, args, **options):
    """Runs one of the built programs to its end, its output captured (subprocess.run's options).

    Under the emulator, whose own messages are silenced, a start that fails ends with status 1
    and no output at all, which none of our programs does: such a run is tried once more, and
    says so.
    """
    result = subprocess.run(command(name) + args, capture_output=True, **options)
    if LAUNCHER and result.returncode == 1 and not result.stdout and not result.stderr:
        print(f"{name}: no start under {LAUNCHER}, running again", file=sys.stderr)
        result = subprocess.run(command(name) + args, capture_output=True, **options)
    return result


class Engine:
    """One engine process. Lines read from standard output are queued by a reader thread."""

    def __init__(self, name="engine8", cwd=None):
        self._dir = None
        if cwd is None:
            self._dir = tempfile.TemporaryDirectory()
            cwd = self._dir.name
        self.cwd = cwd
        self.name = name
        self._start()

    def _start(self):
        self.proc = subprocess.Popen(
            command(self.name), cwd=self.cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, bufsize=0)
        self.lines = queue.Queue()
        self.seen = []
        self.line_ends = set()  # every line end met so far: "\n" or "\r\n"
        self._stderr = []
        self._sent = False
        threading.Thread(target=self._read_stdout, args=(self.proc, self.lines, self.line_ends),
                         daemon=True).start()
        self._stderr_reader = threading.Thread(target=self._read_stderr,
                                               args=(self.proc, self._stderr), daemon=True)
        self._stderr_reader.start()

    @staticmethod
    def _read_stdout(proc, lines, line_ends):
        for raw in iter(proc.stdout.readline, b""):
            text = raw.decode("utf-8", "replace")
            if text.endswith("\n"):
                line_ends.add("\r\n" if text.endswith("\r\n") else "\n")
            lines.put(text.rstrip("\r\n"))
        lines.put(None)

    @staticmethod
    def _read_stderr(proc, errors):
        errors.append(proc.stderr.read().decode("utf-8", "replace"))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=10)
        if SANITIZED:
            # A sanitizer report does not always end the process: any report fails the test.
            self._stderr_reader.join(timeout=10)
            errors = "".join(self._stderr)
            for marker in ("WARNING: ThreadSanitizer", "ERROR: AddressSanitizer",
                           "runtime error:", "ERROR: LeakSanitizer"):
                if marker in errors:
                    raise AssertionError(f"sanitizer report: {errors[:3000]}")
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                stream.close()
            except OSError:
                pass
        if self._dir is not None:
            self._dir.cleanup()
            self._dir = None

    # Writing.
    def send(self, *lines):
        self.send_raw("".join(line + "\n" for line in lines).encode())

    def send_raw(self, data):
        self._sent = True
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def close_input(self):
        self.proc.stdin.close()

    # Reading.
    def read_line(self, timeout=5.0):
        """The next line, or None at the end of output. Fails on a timeout."""
        try:
            line = self.lines.get(timeout=timeout * TIMEOUT_SCALE)
        except queue.Empty:
            raise AssertionError(f"no output within {timeout}s; seen so far: {self.seen[-10:]}")
        if line is not None:
            self.seen.append(line)
        return line

    def expect(self, pattern, timeout=10.0):
        """Reads lines until one matches the regex (full match); returns (match, skipped)."""
        deadline = time.monotonic() + timeout * TIMEOUT_SCALE
        skipped = []
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no line matching {pattern!r}; skipped: {skipped[-10:]}")
            line = self.read_line(left / TIMEOUT_SCALE)
            if line is None:
                raise AssertionError(f"output ended before {pattern!r}; skipped: {skipped[-10:]}")
            match = re.fullmatch(pattern, line)
            if match:
                return match, skipped
            skipped.append(line)

    def no_output(self, wait=0.5):
        """Asserts that nothing is printed for a while."""
        try:
            line = self.lines.get(timeout=wait)
        except queue.Empty:
            return
        raise AssertionError(f"unexpected output: {line!r}")

    def skip_banner(self):
        # Starting a process is where an emulator or a loaded machine loses the most time. Under
        # the emulator a start now and then never gets going at all, before the program runs a
        # line of its own: such a start is tried once more, and says so.
        try:
            lines = [self.read_line(timeout=20.0) for _ in range(BANNER_LINES + 1)]
        except AssertionError:
            if not LAUNCHER or self._sent or self.seen:
                raise
            print(f"{self.name}: no start under {LAUNCHER}, starting again", file=sys.stderr)
            self.proc.kill()
            self.proc.wait(timeout=10)
            self._start()
            lines = [self.read_line(timeout=20.0) for _ in range(BANNER_LINES + 1)]
        assert lines[BANNER_LINES] == BITBASE_MESSAGE, lines
        return lines[:BANNER_LINES]

    def sync(self, timeout=10.0):
        """Round trip through "isready": every line before "readyok" is returned."""
        self.send("isready")
        return self.expect("readyok", timeout)[1]

    def wait_exit(self, timeout=10.0):
        return self.proc.wait(timeout=timeout * TIMEOUT_SCALE)

    def stderr(self, timeout=5.0):
        self.wait_exit(timeout)
        deadline = time.monotonic() + timeout
        while not self._stderr and time.monotonic() < deadline:
            time.sleep(0.01)
        return "".join(self._stderr).replace("\r\n", "\n")


def final_line(engine, timeout=60):
    """Reads up to "bestmove"; returns the last exact principal-variation line and the move."""
    last = None
    while True:
        line = engine.read_line(timeout)
        if line is None:
            raise AssertionError(f"output ended; seen {engine.seen[-10:]}")
        if line.startswith("bestmove"):
            return last, line.split()[1]
        if re.match(r"info multipv 1 depth \d+ seldepth \d+ score (cp|mate) -?\d+ time", line):
            last = line


class Engine1Case(unittest.TestCase):
    """A test case with an engine1 of its own for each test: banner read, book off."""

    def setUp(self):
        self.engine = Engine("engine1")
        self.engine.skip_banner()
        self.engine.send("setoption name OwnBook value false")

    def tearDown(self):
        self.engine.kill()
