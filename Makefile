# Two entry points for a fresh machine: `make run` builds and starts engine8, `make test` builds
# and runs every test (the release build, the AddressSanitizer/UBSan and ThreadSanitizer builds,
# the Windows build under wine and a short fuzz run; tools/run_tests.sh).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# ZORVAN_WERROR=ON turns every compiler warning into an error (CI sets it).
ZORVAN_WERROR ?= OFF

.PHONY: all build configure-train build-train train-profile configure-release build-release run install tablebases test test-release test-five test-asan test-tsan windows test-windows \
	web serve-web test-web tsan fuzz fuzz-run format clean

all: build

PROFILE_DIR := $(CURDIR)/build/profile
TRAINERS := build/train/bench build/train/train8 build/train/train4 build/train/train2

# The release build is optimised by a profile: an instrumented build searches the bench
# positions with each thread count (again only when one of its programs changed), then the
# release build reads what it counted. Each stage is a target of its own, so that `make run` can
# show one line a stage.
BUILD_STAGES := configure-train build-train train-profile configure-release build-release

build:
	@for stage in $(BUILD_STAGES); do $(MAKE) --no-print-directory $$stage || exit 1; done

configure-train:
	cmake -S . -B build/train -DCMAKE_BUILD_TYPE=Release -DZORVAN_PROFILE=generate \
		-DZORVAN_PROFILE_DIR=$(PROFILE_DIR) -DZORVAN_WERROR=$(ZORVAN_WERROR)

build-train:
	cmake --build build/train -j $(JOBS) --target bench train8 train4 train2

train-profile:
	@stamp=$(PROFILE_DIR)/trained; \
	if [ ! -f $$stamp ] || [ -n "$$(find $(TRAINERS) -newer $$stamp)" ]; then \
		echo "Training the profile on the bench positions"; \
		rm -rf $(PROFILE_DIR) && \
		for t in $(TRAINERS); do ./$$t 8 >/dev/null || exit 1; done && touch $$stamp; \
	else \
		echo "The profile is up to date"; \
	fi

configure-release:
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DZORVAN_PROFILE=use \
		-DZORVAN_PROFILE_DIR=$(PROFILE_DIR) -DZORVAN_WERROR=$(ZORVAN_WERROR)

build-release:
	cmake --build build/release -j $(JOBS)

# One line a stage, the build's own output kept in build/run.log (printed whole when a stage
# fails): the engine's banner is the first thing the user then sees from it.
RUN_LOG := build/run.log
run:
	@mkdir -p build && : >$(RUN_LOG)
	@tools/stage.sh $(RUN_LOG) "configure the profiling build" $(MAKE) --no-print-directory configure-train
	@tools/stage.sh $(RUN_LOG) "build the profiling build" $(MAKE) --no-print-directory build-train
	@tools/stage.sh $(RUN_LOG) "train the profile on the bench positions" \
		$(MAKE) --no-print-directory train-profile
	@tools/stage.sh $(RUN_LOG) "configure the release build" $(MAKE) --no-print-directory configure-release
	@tools/stage.sh $(RUN_LOG) "build the release programs" $(MAKE) --no-print-directory build-release
	@echo "(the build's output is in $(RUN_LOG); engine8 starts now, quit or Ctrl-D ends it)"
	@./build/release/engine8

# The release programs into PREFIX/bin (cmake --install does the same for any build folder).
PREFIX ?= /usr/local
install: build
	cmake --install build/release --prefix $(PREFIX)

# The endgame tablebases: every ending of up to MEN men solved into TABLEBASES, with the probing
# library beside them; "Bitbases Path" then names that folder, trailing slash included. Endings
# already there and sound are kept. MEN=4, the default, takes half a minute; MEN=5 hours.
TABLEBASES ?= $(CURDIR)/build/tablebases/
MEN ?= 4
tablebases: build
	./build/release/make_tablebases --men $(MEN) --library build/release/egbbso.so $(TABLEBASES)

test-release: build
	cd build/release && ctest --output-on-failure -LE five

# The five-men pawn endings' tests: minutes on many cores and gigabytes, so not in make test.
test-five: build
	cd build/release && ctest --output-on-failure -L five

test-asan:
	cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVAN_SANITIZE=address \
		-DZORVAN_WERROR=$(ZORVAN_WERROR)
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ctest --output-on-failure -L fast

# The Windows programs, cross-compiled with MinGW-w64 (statically linked .exe files in
# build/windows), and their fast tests under wine in a wine prefix of their own.
WINEPREFIX := $(CURDIR)/build/wine
export WINEDEBUG := -all

windows:
	cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
		-DCMAKE_BUILD_TYPE=Release -DZORVAN_WERROR=$(ZORVAN_WERROR) \
		-DZORVAN_NATIVE_ENGINE=$(CURDIR)/build/release/engine1
	cmake --build build/windows -j $(JOBS)

# The game tests play the Windows engine1 against the release build's native one.
test-windows: build windows
	@# Without the 32-bit wine, which the 64-bit programs don't need, wineboot says it failed to
	@# open syswow64's rundll32.exe: its messages go to a log, shown only when it fails.
	@[ -f $(WINEPREFIX)/system.reg ] || { \
		echo "Creating the wine prefix $(WINEPREFIX) (messages in $(WINEPREFIX).log)"; \
		mkdir -p $(dir $(WINEPREFIX)); \
		{ WINEPREFIX=$(WINEPREFIX) wineboot --init && WINEPREFIX=$(WINEPREFIX) wineserver -w; } \
			>$(WINEPREFIX).log 2>&1 || { cat $(WINEPREFIX).log; exit 1; }; }
	@# One wine server for the whole run: one that exits between two short-lived programs can
	@# refuse the next one's connection. Its services start with the first program and keep
	@# that program's output open, so a first program of our own starts them with none.
	WINEPREFIX=$(WINEPREFIX) wineserver -p </dev/null >/dev/null 2>&1
	WINEPREFIX=$(WINEPREFIX) wine cmd /c exit </dev/null >/dev/null 2>&1
	cd build/windows && WINEPREFIX=$(WINEPREFIX) ctest --output-on-failure -L fast; \
		status=$$?; WINEPREFIX=$(WINEPREFIX) wineserver -k; exit $$status

# The engine as WebAssembly (emscripten), one-thread and threaded, with the page around it, in
# build/web: any static file server serves it; serve-web serves it on 127.0.0.1 with the headers
# that the threaded build needs (WEB_PORT, default 8034).
web:
	tools/build_web.sh

WEB_PORT ?= 8034
serve-web: web
	python3 tools/serve_web.py --port $(WEB_PORT)

# The WebAssembly engine through its Node entry point: the protocol tests that matter to a
# client, a few games against the native engine1, then the page in headless Chromium.
test-web: build web
	python3 -m unittest discover -s tests/web -p 'test_*.py'
	python3 tools/match.py --games 2 --tc 2+0.05 --openings tests/data/openings.epd \
		--random-openings 3 "node --no-experimental-fetch $(CURDIR)/build/web/zorvan.js" \
		build/release/engine1
	node web/test/browser_test.mjs

# Every step, each run whatever the ones before it did (release, ASan/UBSan, TSan, Windows, web,
# fuzz),
# then a summary of each one's result and time; a step whose tools are missing is skipped and
# names the Debian packages. Fails when a step failed.
test:
	@MAKE="$(MAKE)" tools/run_tests.sh $(TEST_FUZZ_SECONDS)

# The ThreadSanitizer build runs the fast protocol tests: the engines with their threads, the
# command loop and the input read during a search. Any report fails the test that saw it.
tsan:
	cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVAN_SANITIZE=thread \
		-DZORVAN_WERROR=$(ZORVAN_WERROR)
	cmake --build build/tsan -j $(JOBS)

test-tsan: tsan
	cd build/tsan && ctest --output-on-failure -R protocol_fast

# The libFuzzer targets (tests/fuzz), built with clang; fuzz-run runs each for FUZZ_SECONDS from
# its seed corpus and fails on a crash (the input is kept under build/fuzz/artifacts/).
FUZZ_SECONDS ?= 60

fuzz:
	cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DZORVAN_FUZZ=ON \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVAN_WERROR=$(ZORVAN_WERROR)
	cmake --build build/fuzz -j $(JOBS)

# make test gives each target a short run; longer campaigns: make fuzz-run FUZZ_SECONDS=3600.
TEST_FUZZ_SECONDS ?= 20
fuzz-run: fuzz
	tools/fuzz_run.sh $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
