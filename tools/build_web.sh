#!/bin/sh
# make web: the engine compiled to WebAssembly with emscripten, twice (one search thread, and
# four threads sharing the engine's memory), the bench tool for Node, and the page, all into
# build/web. Objects are rebuilt only when their source or a header is newer, one compile at a
# time.
#
#     tools/build_web.sh
set -eu
cd "$(dirname "$0")/.."
# Debian's emscripten runs its JavaScript parts under the system's node, which looks for their
# modules in Debian's folder only when told.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
out=build/web
objects=build/web-objects
mkdir -p "$out"

# An exception ends a search (search_abort_t). The one-thread build uses WebAssembly's own
# exceptions; with threads, this emscripten's WebAssembly exceptions are never caught (in any
# thread), so the threaded build takes its JavaScript ones, which cost a call out of the module
# only where a function has something to do on the way out: the search's functions have not.
common="-std=c++20 -O3 -Isrc -DZORVAN_VERSION=\"1.0\" -Wall -Wextra -Wshadow
    -Wno-missing-field-initializers ${ZORVAN_WEB_CFLAGS:-}"
# CI builds with warnings as errors, here as in the native builds.
[ "${ZORVAN_WERROR:-OFF}" = ON ] && common="$common -Werror"
sources=$(ls src/base/*.cpp src/shell/*.cpp src/board/*.cpp src/search/*.cpp src/eval/*.cpp \
    src/book/*.cpp src/bitbases/*.cpp src/platform/web.cpp src/platform/pthreads.cpp | grep -v src/shell/main.cpp)
newest_header=$(ls -t src/*/*.h | head -n 1)

# compile VARIANT FLAGS...: every engine source into build/web-objects/VARIANT
compile() {
    variant=$1
    shift
    mkdir -p "$objects/$variant"
    for source in $sources src/shell/main.cpp tools/bench.cpp; do
        object="$objects/$variant/$(echo "$source" | tr / _).o"
        if [ ! -f "$object" ] || [ "$source" -nt "$object" ] || [ "$newest_header" -nt "$object" ]; then
            echo "em++ $variant $source"
            # shellcheck disable=SC2086
            em++ $common "$@" -c "$source" -o "$object"
        fi
    done
}

compile 1 -DNUM_THREADS=1 -fwasm-exceptions
compile 4 -DNUM_THREADS=4 -pthread -fexceptions

library_objects() {
    for source in $sources; do echo "$objects/$1/$(echo "$source" | tr / _).o"; done
}

# The search needs an 8 MB stack on every search thread (the one-thread build runs the command
# loop on the main stack); the 16 MB transposition table and its growth come from the heap.
link="-O3 -sMODULARIZE=1 -sENVIRONMENT=web,worker,node -sEXIT_RUNTIME=1
    -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB -sINITIAL_MEMORY=64MB
    -sEXPORTED_FUNCTIONS=_main,_zorvan_input_ring -sEXPORTED_RUNTIME_METHODS=HEAPU8
    -sINCOMING_MODULE_JS_API=print,printErr,zorvanInput,onRuntimeInitialized,locateFile,mainScriptUrlOrBlob,noInitialRun"
# stale OUTPUT OBJECT_DIRECTORY: true when an object there is newer than the output
stale() {
    [ ! -f "$1" ] || [ -n "$(find "$objects/$2" -name '*.o' -newer "$1")" ] || [ "$0" -nt "$1" ]
}

# shellcheck disable=SC2046,SC2086
if stale "$out/engine-1.js" 1; then
    echo "em++ link $out/engine-1.js"
    em++ $link -fwasm-exceptions -sTOTAL_STACK=16MB -sEXPORT_NAME=ZorvanEngine1 \
        $(library_objects 1) "$objects/1/src_shell_main.cpp.o" -o "$out/engine-1.js"
fi
# shellcheck disable=SC2046,SC2086
if stale "$out/engine-4.js" 4; then
    echo "em++ link $out/engine-4.js"
    em++ $link -fexceptions -pthread -sPROXY_TO_PTHREAD=1 -sPTHREAD_POOL_SIZE=6 -sTOTAL_STACK=1MB \
        -Wno-pthreads-mem-growth -sEXPORT_NAME=ZorvanEngine4 \
        $(library_objects 4) "$objects/4/src_shell_main.cpp.o" -o "$out/engine-4.js"
fi
# shellcheck disable=SC2046,SC2086
if stale "$out/bench-1.js" 1; then
    echo "em++ link $out/bench-1.js"
    em++ -O3 -fwasm-exceptions -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 \
        -sTOTAL_STACK=16MB -sINITIAL_MEMORY=64MB -sNODERAWFS=1 \
        $(library_objects 1) "$objects/1/tools_bench.cpp.o" -o "$out/bench-1.js"
fi

# The page: its own files, and the two libraries it uses copied from the pinned npm packages
# with their licences, so that it needs no network.
if [ ! -f web/node_modules/chess.js/package.json ] || [ ! -f web/node_modules/chessground/package.json ]; then
    echo "npm ci in web/ (the page's libraries, as web/package-lock.json pins them)"
    (cd web && npm ci --no-audit --no-fund)
fi
cp web/index.html web/style.css web/icon.svg web/app.js web/engine.js web/engine-worker.js \
    web/isolate.js web/isolate-sw.js \
    web/zorvan.js "$out/"
rm -rf "$out/lib"
mkdir -p "$out/lib/chessground/assets"
cp web/node_modules/chess.js/dist/esm/chess.js "$out/lib/chess.js"
cp web/node_modules/chess.js/LICENSE "$out/lib/chess.js.LICENSE"
cp web/node_modules/chessground/dist/*.js "$out/lib/chessground/"
cp web/node_modules/chessground/assets/*.css "$out/lib/chessground/assets/"
cp web/node_modules/chessground/LICENSE "$out/lib/chessground/LICENSE"
echo "The page is in $out (make serve-web serves it)"
