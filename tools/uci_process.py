"""A UCI engine as a child process, read as a match runner reads it.

The engine's standard output is read as raw bytes and split at LF only: a carriage return stays
in the line, where a client that splits at LF would meet it. A reader thread puts each line on a
queue as it arrives (None at the end of the output), so that every read has a deadline and a
silent engine never blocks its caller. Standard error is collected beside it, its lines told
apart from an emulator's own messages (those of wine), which are no fault of the engine's.

    process = UciProcess("build/release/engine1")     # or "wine engine1.exe", one word
    process.send("uci")
    line = process.read(deadline)                       # a str; None once the output ended
"""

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


class UciProcess:
    def __init__(self, command, stderr=True, cwd=None):
        argv = command_argv(command)
        self.emulated = os.path.basename(argv[0]).startswith("wine")
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE if stderr else subprocess.DEVNULL,
                                     bufsize=0, cwd=cwd)
        self.lines = queue.Queue()
        self.err = []
        threading.Thread(target=self._pump, args=(self.proc.stdout, self.lines.put),
                         daemon=True).start()
        if stderr:
            threading.Thread(target=self._pump, args=(self.proc.stderr, self.err.append),
                             daemon=True).start()

    @staticmethod
    def _pump(stream, put):
        for raw in iter(stream.readline, b""):
            put(raw.decode("utf-8", "replace").removesuffix("\n"))
        put(None)

    def send(self, line):
        """Writes one command; raises OSError once the engine has gone."""
        self.proc.stdin.write((line + "\n").encode())

    def read(self, deadline):
        """The next line, None at the end of the output; Silent when the deadline (a
        time.monotonic() value) passes first."""
        try:
            return self.lines.get(timeout=max(deadline - time.monotonic(), 0.0))
        except queue.Empty:
            raise Silent() from None

    def stderr_lines(self):
        """(the engine's own lines on standard error, its notices and the emulator's messages
        left out; those messages)."""
        lines = [e for e in self.err if e and not ENGINE_NOTICE.match(e)]
        if not self.emulated:
            return lines, []
        noise = [e for e in lines if EMULATOR_MESSAGE.match(e.encode())]
        return [e for e in lines if not EMULATOR_MESSAGE.match(e.encode())], noise

    def quit(self, timeout=5):
        """Sends "quit" and waits; returns the exit status, or None when it had to be killed."""
        try:
            self.send("quit")
            return self.proc.wait(timeout=timeout)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            return None
