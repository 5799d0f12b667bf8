# Two entry points for a fresh machine: `make run` builds and starts engine8, `make test` builds
# and runs every test (release build, then the AddressSanitizer/UBSan build on the fast tests).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-release test-asan tsan format clean

all: build

build:
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS)

run: build
	./build/release/engine8

test-release: build
	cd build/release && ctest --output-on-failure

test-asan:
	cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVAN_SANITIZE=address
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ctest --output-on-failure -L fast

test: test-release test-asan

tsan:
	cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVAN_SANITIZE=thread
	cmake --build build/tsan -j $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
