"""A small driver that talks UCI to the real Zorvan binaries, with timeouts everywhere.

Binaries are taken from $ZORVAN_BIN_DIR (set by CTest) or build/release. Every engine runs in
its own empty temporary directory, so no stray book or bitbase file is found by accident.
Under the sanitizer builds everything is slower: $ZORVAN_TIMEOUT_SCALE stretches the timeouts.
Windows programs are run through $ZORVAN_LAUNCHER (the emulator, and perhaps a launcher program
after it) with $ZORVAN_EXE_SUFFIX appended to each program's name.

Output is read as a client reads it: raw bytes, split at LF and nothing else stripped. Every
line of every program ends in LF alone, on every system, so a carriage return anywhere in its
standard output or standard error fails the test that saw it. The emulator writes messages of
its own into the program's standard error; they are told apart by their prefixes, reported on
the test's standard error and never compared as the program's output.

The engine process itself (its reader threads, the reads with a deadline, standard error and
the emulator's messages in it) is tools/uci_process.py's, the same the match tools use; what
is here is what a test adds: its timeouts, its failures and its checks.
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile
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
sys.path.insert(0, os.path.join(ROOT, "tools"))
import uci_process  # noqa: E402

BANNER_LINES = 2
BITBASE_MESSAGE = "EgbbProbe not Loaded!"


def binary(name):
    return os.path.join(BIN_DIR, name + EXE_SUFFIX)


def command(name):
    """The command line that runs one of the built programs."""
    return LAUNCHER + [binary(name)]


# How many of the emulator's own messages have been seen so far, in any program's output.
emulator_messages = 0


def report_emulator(name, noise):
    """The emulator's own lines (bytes) from a program's standard error: reported, not
    compared, and counted, so that a test that fails beside them can be run again."""
    global emulator_messages
    for line in noise:
        print(f"{name}: emulator: {line.decode('utf-8', 'replace').rstrip()}", file=sys.stderr)
    emulator_messages += len(noise)


def emulator_split(name, data):
    """Takes the emulator's own lines out of a program's standard error (bytes): returns the
    program's part, and whether there were any."""
    if not LAUNCHER:
        return data, False
    kept, noise = uci_process.emulator_split(data)
    report_emulator(name, noise)
    return kept, bool(noise)


class _HeldResult:
    """A test result that passes everything on but holds back failures and errors, so that a
    run the emulator broke can be run again before they count."""

    def __init__(self, real):
        self._real, self.held = real, []

    def __getattr__(self, name):
        return getattr(self._real, name)

    def addFailure(self, test, err):
        self.held.append(("addFailure", (test, err)))

    def addError(self, test, err):
        self.held.append(("addError", (test, err)))

    def addSubTest(self, test, subtest, err):
        if err is None:
            self._real.addSubTest(test, subtest, err)
        else:
            self.held.append(("addSubTest", (test, subtest, err)))


if LAUNCHER:
    # Under the emulator a program now and then ends by the emulator's hand (its client loses the
    # server: "wine client error:..." and the process is killed), which is no fault of ours. A
    # test that fails while the emulator spoke is run once more, and says so; a test that fails
    # again, or fails without a word from the emulator, fails.
    _run_once = unittest.TestCase.run

    def _run_again_if_the_emulator_broke_it(self, result=None):
        if result is None:
            return _run_once(self, result)
        before = emulator_messages
        held = _HeldResult(result)
        _run_once(self, held)
        if held.held and emulator_messages > before:
            print(f"{self.id()}: failed while the emulator reported faults of its own, "
                  "running again", file=sys.stderr)
            return _run_once(self, result)
        for method, arguments in held.held:
            getattr(result, method)(*arguments)
        return result

    unittest.TestCase.run = _run_again_if_the_emulator_broke_it


def assert_plain_lines(name, stream, data):
    """Fails on a carriage return anywhere in what a program wrote (bytes)."""
    if b"\r" in data:
        at = data.index(b"\r")
        raise AssertionError(f"{name}: carriage return in its {stream}: "
                             f"{data[max(0, at - 60):at + 2]!r}")


def run_program(name, args, text=False, errors="strict", **options):
    """Runs one of the built programs to its end, its output captured (subprocess.run's options).

    The output is taken as raw bytes and checked for carriage returns before it is decoded
    (with text), so no newline translation can hide one. Under the emulator a start that fails
    ends with status 1 and no output at all, which none of our programs does, and a run the
    emulator breaks leaves its own messages and a failure status: either is tried once more,
    and says so.
    """
    if text and isinstance(options.get("input"), str):
        options["input"] = options["input"].encode()

    def run():
        result = subprocess.run(command(name) + args, capture_output=True, **options)
        result.stderr, noisy = emulator_split(name, result.stderr)
        return result, noisy

    result, noisy = run()
    if LAUNCHER and result.returncode != 0 and (noisy or (
            result.returncode == 1 and not result.stdout and not result.stderr)):
        print(f"{name}: {'emulator fault' if noisy else 'no start'} under {LAUNCHER}, "
              "running again", file=sys.stderr)
        result, _ = run()
    assert_plain_lines(name, "standard output", result.stdout)
    assert_plain_lines(name, "standard error", result.stderr)
    if text:
        result.stdout = result.stdout.decode("utf-8", errors)
        result.stderr = result.stderr.decode("utf-8", errors)
    return result


class Engine:
    """One engine process (tools/uci_process.py), read with the tests' timeouts and checks."""

    def __init__(self, name="engine8", cwd=None):
        self._dir = None
        if cwd is None:
            self._dir = tempfile.TemporaryDirectory()
            cwd = self._dir.name
        self.cwd = cwd
        self.name = name
        self._start()

    def _start(self):
        # The emulator is known from the launcher setting, whatever its program is called.
        self.process = uci_process.UciProcess(
            command(self.name), cwd=self.cwd, keep_output=True, emulated=bool(LAUNCHER),
            on_emulator=lambda line: report_emulator(self.name, [line]))
        self.proc = self.process.proc
        self.lines = self.process.lines
        self.raw_output = self.process.output  # standard output exactly as it came
        self.seen = []
        self._sent = False

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=10)
        if LAUNCHER:
            # The emulator's messages count only once its standard error has been read to its end.
            self.process.stderr_text(timeout=5)
        assert_plain_lines(self.name, "standard output", self.raw_output)
        if SANITIZED:
            # A sanitizer report does not always end the process: any report fails the test.
            errors = self.process.stderr_text(timeout=10)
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
        self.process.write(data)

    def close_input(self):
        self.proc.stdin.close()

    # Reading.
    def read_line(self, timeout=5.0):
        """The next line, or None at the end of output. Fails on a timeout."""
        try:
            line = self.process.read(time.monotonic() + timeout * TIMEOUT_SCALE)
        except uci_process.Silent:
            raise AssertionError(f"no output within {timeout}s; seen so far: {self.seen[-10:]}")
        if line is not None:
            self.seen.append(line)
            if "\r" in line:
                raise AssertionError(f"carriage return in the line {line!r}")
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
            line = self.process.read(time.monotonic() + wait)
        except uci_process.Silent:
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
        errors = self.process.stderr_text(timeout)
        assert_plain_lines(self.name, "standard error", errors.encode())
        return errors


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
