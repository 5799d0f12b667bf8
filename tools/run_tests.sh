#!/bin/sh
# make test: every test step in turn, each run to its end whatever the steps before it did, then
# one table of what passed, failed or was skipped and how long each took.
#
#     tools/run_tests.sh [FUZZ_SECONDS]     (MAKE names the make to run the steps with)
#
# A step is one make target, so each can still be run alone. The Windows, web and fuzz steps need
# tools that a build machine may lack: they are skipped then, naming the Debian packages that
# bring them. The status is 1 when a step failed; a skipped step fails nothing.
set -u
fuzz_seconds=${1:-20}
make=${MAKE:-make}
cd "$(dirname "$0")/.." || exit 1

# A test run interrupted by hand stops here rather than going on to the next step.
trap 'echo; echo "make test: interrupted"; exit 130' INT TERM

windows_missing() {
    missing= packages=
    if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
        missing="$missing, x86_64-w64-mingw32-g++-posix"
        packages="$packages g++-mingw-w64-x86-64-posix"
    fi
    # Debian has no GoogleTest built for the target: the cross build builds it from these.
    if [ ! -f /usr/src/googletest/googletest/CMakeLists.txt ]; then
        missing="$missing, GoogleTest's sources in /usr/src/googletest"
        packages="$packages googletest"
    fi
    # The wine command comes in a package of its own, beside wine64's 64-bit loader.
    if ! command -v wine >/dev/null 2>&1; then
        missing="$missing, wine"
        packages="$packages wine64 wine"
    fi
    [ -n "$missing" ] && echo "missing ${missing#, } (Debian:$packages)"
}

# The web step: emscripten for the WebAssembly build, node for its entry point and the browser
# test, npm for the page's libraries, and Chromium for the page itself.
web_missing() {
    missing= packages=
    if ! command -v em++ >/dev/null 2>&1; then
        missing="$missing, em++" packages="$packages emscripten"
    fi
    if ! command -v chromium >/dev/null 2>&1; then
        missing="$missing, chromium" packages="$packages chromium"
    fi
    if ! command -v node >/dev/null 2>&1; then
        missing="$missing, node" packages="$packages nodejs"
    fi
    if ! command -v npm >/dev/null 2>&1; then
        missing="$missing, npm" packages="$packages npm"
    fi
    [ -n "$missing" ] && echo "missing ${missing#, } (Debian:$packages)"
}

fuzz_missing() {
    if ! command -v clang++ >/dev/null 2>&1; then
        echo "missing clang++ (Debian: clang libclang-rt-14-dev)"
    # clang alone links no fuzzer: libFuzzer and the sanitizer runtimes are packaged apart.
    elif ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' |
        clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null >/dev/null 2>&1; then
        echo "clang++ links no libFuzzer program (Debian: libclang-rt-14-dev)"
    fi
}

duration() {
    printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}

summary=
passed=0 failed=0 skipped=0
started=$(date +%s)

# The tests that failed in a build's last ctest run, on one line: CI shows the end of the output
# only, and the summary there should name what to look at.
failed_tests() {
    list=$1/Testing/Temporary/LastTestsFailed.log
    [ -f "$list" ] && sed 's/^[0-9]*://' "$list" | tr '\n' ' '
}

# step NAME BUILD_DIRECTORY SKIP_REASON MAKE_ARGUMENTS...
step() {
    name=$1 directory=$2 reason=$3
    shift 3
    if [ -n "$reason" ]; then
        echo "=== $name: skipped, $reason"
        summary="$summary$(printf '  %-8s skipped  %7s  %s' "$name" - "$reason")
"
        skipped=$((skipped + 1))
        return
    fi
    echo "=== $name: $make $*"
    start=$(date +%s)
    rm -f "$directory/Testing/Temporary/LastTestsFailed.log"
    if "$make" --no-print-directory "$@"; then
        result=passed passed=$((passed + 1))
    else
        result=failed failed=$((failed + 1))
    fi
    took=$(duration $(($(date +%s) - start)))
    echo "=== $name: $result in $took"
    tests=
    [ "$result" = failed ] && tests=$(failed_tests "$directory")
    summary="$summary$(printf '  %-8s %-7s  %7s  %s' "$name" "$result" "$took" "$tests")
"
}

step release build/release "" test-release
step asan build/asan "" test-asan
step tsan build/tsan "" test-tsan
step windows build/windows "$(windows_missing)" test-windows
step web build/web "$(web_missing)" test-web
step fuzz build/fuzz "$(fuzz_missing)" fuzz-run FUZZ_SECONDS="$fuzz_seconds"

echo
echo "make test, $(duration $(($(date +%s) - started))) in all:"
printf '%s' "$summary"
echo "steps: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
