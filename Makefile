# Hourvane: every command installs what is missing first (scripts/install-deps, as root); as
# another user it names what is missing and asks for `sudo scripts/install-deps` once. A missing
# speed-up (lld: the default linker does the same work, more slowly) is named and the command goes on.
# The build folders and their settings are the presets of CMakePresets.json.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
TIDY_JOBS ?= $(JOBS)

DEBUG_DIR := build/debug
RELEASE_DIR := build/release
FUZZ_DIR := build/fuzz
RUN_DIR := build/run
# How many activities `make demo` gives its big project.
N ?= 100000
# Where `make run` installs the program; an installed program keeps its data in the documents
# folder, never in the build tree.
PREFIX ?= $(HOME)/.local
# The Release build of `make run`, which `make demo` shares: configured alike, it is built once.
RUN_CONFIGURE = cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DHV_TESTS=OFF \
  -DHV_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$(PREFIX)"

.PHONY: all deps test build-debug run demo bench fuzz tidy format clean screenshots

all: test

deps:
	@scripts/install-deps

build-debug: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)

# Builds in Debug with ASan and UBSan and runs every test, the layer and layout checks with them.
test: build-debug
	ctest --preset debug -j $(JOBS)

# Builds in Release, installs into PREFIX and starts Hourvane in the notification area. Needs a
# desktop session: without a display it says so and builds nothing.
run:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a desktop session" >&2; \
	  exit 1; \
	fi
	@scripts/install-deps
	$(RUN_CONFIGURE)
	cmake --build $(RUN_DIR) -j $(JOBS)
	cmake --install $(RUN_DIR)
	setsid -f "$(PREFIX)/bin/hourvane" </dev/null >/dev/null 2>&1
	@echo "Hourvane runs: its icon is in the notification area (the window opens where there is none)."

# Builds the Release build of `make run` (the same folder: after one, the other builds nothing
# again), writes a data file with a project of N activities and every kind of row into a fresh
# temporary folder and starts Hourvane on it with its window open. The user's own data and a
# Hourvane already running stay untouched. Needs a desktop session, like `make run`.
demo:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make demo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a desktop session" >&2; \
	  exit 1; \
	fi
	@scripts/install-deps
	$(RUN_CONFIGURE)
	cmake --build $(RUN_DIR) -j $(JOBS) --target all hv_demo_data
	@scripts/run-demo $(RUN_DIR) $(N)

# Builds in Release and runs every benchmark; JSON results go to build/release/bench-*.json.
# HV_BENCH_CORES=2 runs them pinned to the machine's last two CPUs (taskset), as on a two-core
# laptop; HV_BENCH_CPUS=6,7 names the CPUs instead. Every data-file benchmark reports its
# process's CPU time of all threads (CpuMs) beside the real time.
bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	@set -e; pin=""; cpus="$(HV_BENCH_CPUS)"; \
	if [ -z "$$cpus" ] && [ -n "$(HV_BENCH_CORES)" ]; then \
	  last=$$(($$(getconf _NPROCESSORS_ONLN) - 1)); \
	  cpus=$$((last - $(HV_BENCH_CORES) + 1))-$$last; \
	fi; \
	if [ -n "$$cpus" ]; then pin="taskset -c $$cpus"; echo "benchmarks pinned to CPUs $$cpus"; fi; \
	for b in $(RELEASE_DIR)/bench/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  n=$$(basename $$b); \
	  echo "== $$n"; \
	  QT_QPA_PLATFORM=offscreen $$pin $$b --benchmark_format=console \
	    --benchmark_out=$(RELEASE_DIR)/$$n.json --benchmark_out_format=json $(BENCH_ARGS); \
	done

# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS.
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	@set -e; for f in $(FUZZ_DIR)/fuzz/fuzz_*; do \
	  [ -f "$$f" ] && [ -x "$$f" ] || continue; \
	  n=$$(basename $$f); \
	  mkdir -p $(FUZZ_DIR)/corpus/$$n; \
	  echo "== $$n ($(FUZZ_SECONDS) s)"; \
	  QT_QPA_PLATFORM=offscreen $$f -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$(FUZZ_DIR)/$$n- \
	    $(FUZZ_DIR)/corpus/$$n fuzz/seeds/$${n#fuzz_}; \
	done

# clang-tidy with .clang-tidy over every source of the Debug build (its compile commands, without
# the precompiled header, which is GCC's and which clang cannot read).
tidy: build-debug
	@mkdir -p $(DEBUG_DIR)/tidy
	sed -E 's# -Winvalid-pch -include [^ ]*cmake_pch\.hxx##g' $(DEBUG_DIR)/compile_commands.json \
	  > $(DEBUG_DIR)/tidy/compile_commands.json
	run-clang-tidy -quiet -j $(TIDY_JOBS) -p $(DEBUG_DIR)/tidy \
	  '^(?!.*/build/).*/(platform|core|grid|controls|app|reports|cloud|templates|tests|bench|fuzz)/.*\.cpp$$'

# Renders every screen, control and grid the tests draw, offscreen, at 100 % and 200 %, into
# build/screenshots/1x and build/screenshots/2x for a look; then the main window on the demo
# data and the time dialogs on a real X server (Xvfb) at 100 %, 150 % and 200 %, into
# build/screenshots/desktop-<scale>.
SHOT_TESTS := *Picture*:*Gallery*:*Screenshot*:*Render*:FloatGridPopup.*:RestWaitDialogTest.*:HourvanePrintTemplatesTest.StandardReportPages*:HourvaneListBox.EveryRowStateReads:*RightAlignedText*:IconsUnit.DenseScreens*:InvoiceStandardTest.PagesStayInsideThePrintArea:InvoiceStandardTest.PreviewOffersTheLayoutsFields
screenshots: build-debug
	@set -e; for scale in 1 2; do \
	  out=$(CURDIR)/build/screenshots/$${scale}x; rm -rf $$out; mkdir -p $$out; \
	  for t in $(DEBUG_DIR)/tests/*/test_*; do \
	    [ -f "$$t" ] && [ -x "$$t" ] || continue; \
	    HV_SHOT_DIR=$$out QT_SCALE_FACTOR=$$scale QT_QPA_PLATFORM=offscreen \
	      LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	      $$t --gtest_filter='$(SHOT_TESTS)' --gtest_brief=1 >/dev/null; \
	  done; \
	  echo "$$(ls $$out | wc -l) pictures in $$out"; \
	done
	@scripts/desktop-shots $(DEBUG_DIR)/tests/app/test_app $(CURDIR)/build/screenshots \
	  $(CURDIR)/tests/lsan.supp

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
