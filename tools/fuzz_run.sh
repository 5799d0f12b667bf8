#!/bin/sh
# Runs each fuzz target of build/fuzz (make fuzz) for a bounded time from its seed corpus.
#
#     tools/fuzz_run.sh [SECONDS] [TARGET ...]     (default 60 seconds, every target)
#
# The seeds are written afresh to build/fuzz/corpus/<name>, where the run also keeps the
# inputs it found; a crash is saved under build/fuzz/artifacts/ and fails the script. Replay
# one with: build/fuzz/fuzz_<name> build/fuzz/artifacts/<file>
set -eu
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-"uci fen book block"}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz

python3 "$root/tests/fuzz/make_corpus.py" "$build/corpus"
mkdir -p "$build/artifacts"
status=0
for name in $targets; do
    echo "fuzz_$name: $seconds s"
    # A case runs in milliseconds: one that takes seconds is a hang.
    "$build/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/${name}_" \
        "$build/corpus/$name" || status=1
done
exit $status
