# Two entry points for a fresh machine: `make run` builds and starts engine8, `make test` builds
# and runs every test (release build, then the AddressSanitizer/UBSan build on the fast tests).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-release test-asan tsan format clean

all: build

PROFILE_DIR := $(CURDIR)/build/profile
TRAINERS := build/train/bench build/train/train8 build/train/train4 build/train/train2

# The release build is optimised by a profile: an instrumented build searches the bench
# positions with each thread count (again only when one of its programs changed), then the
# release build reads what it counted.
build:
	cmake -S . -B build/train -DCMAKE_BUILD_TYPE=Release -DZORVAN_PROFILE=generate \
		-DZORVAN_PROFILE_DIR=$(PROFILE_DIR)
	cmake --build build/train -j $(JOBS) --target bench train8 train4 train2
	@stamp=$(PROFILE_DIR)/trained; \
	if [ ! -f $$stamp ] || [ -n "$$(find $(TRAINERS) -newer $$stamp)" ]; then \
		echo "Training the profile on the bench positions"; \
		rm -rf $(PROFILE_DIR) && \
		for t in $(TRAINERS); do ./$$t 8 >/dev/null || exit 1; done && touch $$stamp; \
	fi
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DZORVAN_PROFILE=use \
		-DZORVAN_PROFILE_DIR=$(PROFILE_DIR)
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
