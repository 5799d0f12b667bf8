"""The protocol tests that matter to a client, run against the WebAssembly engine under Node.

The same test cases as the native engines' (tests/protocol), started through the Node entry
point of build/web: the one-thread build stands for engine1, the threaded build (four search
threads) for the engines of more threads. The driver reads the raw output as a client does, so
every line must end in LF alone here too.

    python3 -m unittest discover -s tests/web -p 'test_*.py'
"""

import os
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "protocol"))

import uci_driver  # noqa: E402
import test_search  # noqa: E402
import test_shell  # noqa: E402

WEB_DIR = os.environ.get("ZORVAN_WEB_DIR", os.path.join(ROOT, "build", "web"))
NODE = os.environ.get("ZORVAN_NODE", "node")


def wasm_command(name):
    # This emscripten's output tries fetch() for its .wasm file under Node 18 and later.
    entry = [NODE, "--no-experimental-fetch", os.path.join(WEB_DIR, "zorvan.js")]
    return entry if name == "engine1" else entry + ["--threads"]


uci_driver.command = wasm_command
test_shell.ENGINES = ["engine4", "engine1"]
test_search.ENGINES = ["engine4", "engine1"]

# Start-up and the listing, the exits, every kind of "go", and the commands during a search.
CASES = [
    test_shell.StartAndIdentify,
    test_shell.CommandMatching,
    test_shell.Exits,
    test_search.GoDepth,
    test_search.GoClock,
    test_search.GoNodes,
    test_search.GoSearchmoves,
    test_search.DuringSearch,
]


def load_tests(loader, tests, pattern):
    suite = unittest.TestSuite()
    for case in CASES:
        suite.addTests(loader.loadTestsFromTestCase(case))
    return suite


if __name__ == "__main__":
    unittest.main()
