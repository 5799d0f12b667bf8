"""A UCI engine as a child process, read as a match runner reads it.

The engine's standard output is read as raw bytes and split at LF only: a carriage return stays
in the line, where a client that splits at LF would meet it. A reader thread puts each line on a
queue as it arrives (None at the end of the output), so that every read has a deadline and a
silent engine never blocks its caller. Standard error is collected beside it, its lines told
apart from an emulator's own messages (those of wine), which are no fault of the engine's.

    process = UciProcess("build/release/engine1")     # or "wine engine1.exe", one word
    process.send("uci")
    line = process.read(deadline)                       # a str; None once the output ended

The match tools and the protocol tests' driver (tests/protocol/uci_driver.py) all start their
engines here; the driver keeps the output's bytes (keep_output) to check them whole.
"""

import io
import os
import queue
import re
import shlex
import subprocess
import threading
import time

# The emulator's own messages: "wine: ...", "wine client error:...", "wineserver: ...", and its
# debug channels, with or without the thread number ("0024:err:module:...", "fixme:...").
EMULATOR_MESSAGE = re.compile(rb"(wine: |wine client error:|wineserver: |"
                              rb"(?:[0-9a-f]{4}:)?(?:err|fixme|warn|trace):)")


# What the engine itself says on standard error besides fatal errors: why a bitbase folder gave
# no tables. A notice, not a fault.
ENGINE_NOTICE = re.compile(r"bitbases: ")


class Silent(Exception):
    """No line came before the deadline."""


def command_argv(command):
    """A program's path (which may hold blanks), or a command line with arguments."""
    return [command] if os.path.exists(command) else shlex.split(command)


def emulator_split(data):
    """(data (bytes) without the emulator's own lines; those lines). Split at LF only, as the
    engine's own output is, so that a carriage return stays in the line that holds it."""
    kept, noise = [], []
    for line in io.BytesIO(data).readlines():
        (noise if EMULATOR_MESSAGE.match(line) else kept).append(line)
    return b"".join(kept), noise


class UciProcess:
    """command is a command line (see command_argv) or an argument list. emulated says whether
    the emulator's messages are to be told apart on standard error; by default, when the
    command starts with wine. on_emulator, when given, is called with each such message (bytes)
    as it comes, from the reader thread."""

    def __init__(self, command, stderr=True, cwd=None, keep_output=False, emulated=None,
                 on_emulator=None):
        argv = command_argv(command) if isinstance(command, str) else list(command)
        self.emulated = (os.path.basename(argv[0]).startswith("wine") if emulated is None
                         else emulated)
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE if stderr else subprocess.DEVNULL,
                                     bufsize=0, cwd=cwd)
        self.lines = queue.Queue()
        # Standard output exactly as it came, for a caller that checks what the lines hide.
        self.output = bytearray() if keep_output else None
        # Standard error's lines (bytes, LF kept) without the emulator's, and the emulator's.
        self.err, self.emulator = [], []
        self._on_emulator = on_emulator
        self._err_ended = threading.Event()
        threading.Thread(target=self._read_output, daemon=True).start()
        if stderr:
            threading.Thread(target=self._read_errors, daemon=True).start()
        else:
            self._err_ended.set()

    def _read_output(self):
        for raw in iter(self.proc.stdout.readline, b""):
            if self.output is not None:
                self.output += raw
            self.lines.put(raw.decode("utf-8", "replace").removesuffix("\n"))
        self.lines.put(None)

    def _read_errors(self):
        for raw in iter(self.proc.stderr.readline, b""):
            if self.emulated and EMULATOR_MESSAGE.match(raw):
                self.emulator.append(raw)
                if self._on_emulator:
                    self._on_emulator(raw)
            else:
                self.err.append(raw)
        self._err_ended.set()

    def write(self, data):
        """Writes bytes as they are; raises OSError once the engine has gone."""
        self.proc.stdin.write(data)

    def send(self, line):
        """Writes one command; raises OSError once the engine has gone."""
        self.write((line + "\n").encode())

    def read(self, deadline):
        """The next line, None at the end of the output; Silent when the deadline (a
        time.monotonic() value) passes first."""
        try:
            return self.lines.get(timeout=max(deadline - time.monotonic(), 0.0))
        except queue.Empty:
            raise Silent() from None

    def stderr_text(self, timeout=0.0):
        """Standard error as text, the emulator's messages left out: all of it once it has
        ended, waiting up to timeout seconds for that; what came so far after that."""
        self._err_ended.wait(timeout)
        return b"".join(self.err).decode("utf-8", "replace")

    def stderr_lines(self):
        """(the engine's own lines on standard error, its notices and the emulator's messages
        left out; those messages)."""
        lines = [e.decode("utf-8", "replace").removesuffix("\n") for e in self.err]
        noise = [e.decode("utf-8", "replace").removesuffix("\n") for e in self.emulator]
        return [e for e in lines if e and not ENGINE_NOTICE.match(e)], noise

    def quit(self, timeout=5):
        """Sends "quit" and waits; returns the exit status, or None when it had to be killed."""
        try:
            self.send("quit")
            return self.proc.wait(timeout=timeout)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            return None
