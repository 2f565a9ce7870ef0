# Hourvane: every command installs what is missing first (scripts/install-deps, as root).
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

DEBUG_DIR := build/debug
RELEASE_DIR := build/release
FUZZ_DIR := build/fuzz

.PHONY: all deps test build-debug bench fuzz format clean

all: test

deps:
	@scripts/install-deps

build-debug: deps
	cmake -S . -B $(DEBUG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHV_SANITIZE=ON -DHV_TESTS=ON
	cmake --build $(DEBUG_DIR) -j $(JOBS)

# Builds in Debug with ASan and UBSan and runs every test.
test: build-debug
	cd $(DEBUG_DIR) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# Builds in Release and runs every benchmark; JSON results go to build/release/bench-*.json.
bench: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DHV_TESTS=OFF -DHV_BENCH=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	@set -e; for b in $(RELEASE_DIR)/bench/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  n=$$(basename $$b); \
	  echo "== $$n"; \
	  QT_QPA_PLATFORM=offscreen $$b --benchmark_format=console \
	    --benchmark_out=$(RELEASE_DIR)/$$n.json --benchmark_out_format=json $(BENCH_ARGS); \
	done

# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DHV_TESTS=OFF -DHV_FUZZ=ON -DHV_WERROR=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@set -e; for f in $(FUZZ_DIR)/fuzz/fuzz_*; do \
	  [ -f "$$f" ] && [ -x "$$f" ] || continue; \
	  n=$$(basename $$f); \
	  mkdir -p $(FUZZ_DIR)/corpus/$$n; \
	  echo "== $$n ($(FUZZ_SECONDS) s)"; \
	  QT_QPA_PLATFORM=offscreen $$f -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$(FUZZ_DIR)/$$n- \
	    $(FUZZ_DIR)/corpus/$$n fuzz/seeds/$${n#fuzz_}; \
	done

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
