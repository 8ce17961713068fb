# Cantidex: the usual commands. CMake does the building; this file only
# names the builds and where the program runs.

PREFIX ?= /usr/local
HYMNALS ?= hymnals
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

RELEASE_DIR := build/release
DEBUG_DIR := build/debug
BENCH_DIR := build/bench

.PHONY: all build run test soak install bench clean

all: build

build:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DCANTIDEX_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# Starts the program in the folder of hymnal files (./hymnals by default).
run: build
	mkdir -p "$(HYMNALS)"
	cd "$(HYMNALS)" && "$(CURDIR)/$(RELEASE_DIR)/src/cantidex"

# A debug build with AddressSanitizer and UndefinedBehaviorSanitizer; every
# finding aborts its test, so ctest fails on it.
test:
	cmake -S . -B $(DEBUG_DIR) -DCMAKE_BUILD_TYPE=Debug -DCANTIDEX_SANITIZE=ON
	cmake --build $(DEBUG_DIR) -j $(JOBS)
	cd $(DEBUG_DIR) && ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)

# The long runs of the crash and power-cut tests: over a thousand kills and
# over two thousand cut states, on the build that `make test` makes. The
# normal suite runs short versions of the same tests.
soak:
	cmake -S . -B $(DEBUG_DIR) -DCMAKE_BUILD_TYPE=Debug -DCANTIDEX_SANITIZE=ON
	cmake --build $(DEBUG_DIR) -j $(JOBS)
	cd $(DEBUG_DIR) && CANTIDEX_SOAK=1 ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS) -R '^(PowerCutTest|CrashTest)[.]'

# Benchmarks: a Release build with Google Benchmark; speed is measured here,
# never in the tests.
bench:
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DCANTIDEX_TESTS=OFF -DCANTIDEX_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	$(BENCH_DIR)/bench/key_build_bench
	$(BENCH_DIR)/bench/record_bench
	$(BENCH_DIR)/bench/title_browse_bench

install: build
	cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)"

clean:
	rm -rf build
