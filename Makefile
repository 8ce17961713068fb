# Cantidex: the usual commands. CMake does the building; this file only
# names the builds and where the program runs.

PREFIX ?= /usr/local
HYMNALS ?= hymnals
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

RELEASE_DIR := build/release
DEBUG_DIR := build/debug
BENCH_DIR := build/bench
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 600
FUZZ_TARGETS := hymnal_files csv key_decoder command_line hymnal_text journal

# The Debian packages each kind of build needs; scripts/need-packages
# installs the missing ones as root and names the command otherwise.
BUILD_PACKAGES := g++ cmake make pkg-config libncurses-dev
TEST_PACKAGES := $(BUILD_PACKAGES) libgtest-dev libgmock-dev libvterm-dev tmux man-db groff-base chromium poppler-utils
BENCH_PACKAGES := $(BUILD_PACKAGES) libbenchmark-dev libsqlite3-dev sqlite3
# clang, and its runtime with libFuzzer and the sanitizers (of the default clang).
FUZZ_PACKAGES := $(BUILD_PACKAGES) clang libclang-rt-dev
NEED_PACKAGES := sh scripts/need-packages

.PHONY: all build run test soak install uninstall bench fuzz clean

all: build

# Warnings are not errors here: a newer compiler's new warning must not stop
# a user's build. The test build keeps them errors.
build:
	$(NEED_PACKAGES) $(BUILD_PACKAGES)
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DCANTIDEX_TESTS=OFF -DCANTIDEX_WERROR=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# Starts the program in the folder of hymnal files (./hymnals by default).
run: build
	mkdir -p "$(HYMNALS)"
	cd "$(HYMNALS)" && "$(CURDIR)/$(RELEASE_DIR)/src/cantidex"

# A debug build with AddressSanitizer and UndefinedBehaviorSanitizer; every
# finding aborts its test, so ctest fails on it.
test:
	$(NEED_PACKAGES) $(TEST_PACKAGES)
	cmake -S . -B $(DEBUG_DIR) -DCMAKE_BUILD_TYPE=Debug -DCANTIDEX_SANITIZE=ON -DCANTIDEX_WERROR=ON
	cmake --build $(DEBUG_DIR) -j $(JOBS)
	cd $(DEBUG_DIR) && ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)

# The long runs of the crash and power-cut tests: over a thousand kills and
# over two thousand cut states, of the service log, and of the readings beside a writer, on the
# build that `make test` makes. The normal suite runs short versions of the
# same tests.
soak:
	$(NEED_PACKAGES) $(TEST_PACKAGES)
	cmake -S . -B $(DEBUG_DIR) -DCMAKE_BUILD_TYPE=Debug -DCANTIDEX_SANITIZE=ON -DCANTIDEX_WERROR=ON
	cmake --build $(DEBUG_DIR) -j $(JOBS)
	cd $(DEBUG_DIR) && CANTIDEX_SOAK=1 ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS) -R '^(PowerCutTest|CrashTest|ServiceCrashTest)[.]|ReadersBesideTest[.]'

# Benchmarks: a Release build with Google Benchmark; speed is measured here,
# never in the tests.
bench:
	$(NEED_PACKAGES) $(BENCH_PACKAGES)
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DCANTIDEX_TESTS=OFF -DCANTIDEX_BENCH=ON -DCANTIDEX_WERROR=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS)
	$(BENCH_DIR)/bench/key_build_bench
	$(BENCH_DIR)/bench/record_bench
	$(BENCH_DIR)/bench/title_browse_bench
	$(BENCH_DIR)/bench/versus_sqlite
	$(BENCH_DIR)/bench/planning_bench

# Fuzzing with libFuzzer: a clang build of the fuzz targets, each run for
# FUZZ_SECONDS on its seed corpus (fuzz/corpus/TARGET), all at once. New
# inputs collect in build/fuzz/corpus/TARGET; a finding is written to
# build/fuzz/findings/TARGET/ and belongs, once fixed, in
# fuzz/regressions/TARGET/, which make test replays.
fuzz:
	$(NEED_PACKAGES) $(FUZZ_PACKAGES)
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCANTIDEX_TESTS=OFF -DCANTIDEX_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@status=0; pids=; \
	for target in $(FUZZ_TARGETS); do \
		mkdir -p "$(FUZZ_DIR)/corpus/$$target" "$(CURDIR)/$(FUZZ_DIR)/findings/$$target"; \
		"$(FUZZ_DIR)/fuzz/$${target}_fuzzer" -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
			-max_len=65536 -print_final_stats=1 -artifact_prefix="$(CURDIR)/$(FUZZ_DIR)/findings/$$target/" \
			"$(FUZZ_DIR)/corpus/$$target" "fuzz/corpus/$$target" fuzz/regressions/$$target \
			> "$(FUZZ_DIR)/$$target.log" 2>&1 & \
		pids="$$pids $$!"; \
	done; \
	for pid in $$pids; do wait $$pid || status=1; done; \
	for target in $(FUZZ_TARGETS); do \
		echo "$$target: $$(grep -h 'stat::number_of_executed_units' $(FUZZ_DIR)/$$target.log | tail -1)"; \
	done; \
	exit $$status

# Installs what `make build` built; it builds only when nothing is built
# yet, so that `make build && sudo make install` compiles nothing as root.
# DESTDIR (a staging folder for a package) is put in front of PREFIX. The
# files installed are listed (without DESTDIR) in
# build/release/install_manifest.txt, which `make uninstall` (given the same
# DESTDIR) removes again.
install:
	@if [ ! -x $(RELEASE_DIR)/src/cantidex ] || [ ! -x $(RELEASE_DIR)/tools/cantidex-tool ]; then $(MAKE) build; fi
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)"

uninstall:
	@if [ ! -f $(RELEASE_DIR)/install_manifest.txt ]; then \
		echo "cantidex: nothing to uninstall: $(RELEASE_DIR)/install_manifest.txt is missing (make install writes it)" >&2; \
		exit 1; \
	fi
	@while IFS= read -r file || [ -n "$$file" ]; do \
		file="$(DESTDIR)$$file"; \
		if [ -e "$$file" ] || [ -L "$$file" ]; then rm -f -- "$$file" && echo "removed $$file"; fi; \
	done < $(RELEASE_DIR)/install_manifest.txt
	@rmdir -- "$(DESTDIR)$(PREFIX)/share/doc/cantidex" 2>/dev/null || true

clean:
	rm -rf build
