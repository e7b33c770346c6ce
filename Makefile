# make run   installs what is missing, builds the program in build-run, and
#            starts the screen saver full screen.
# make test  installs what is missing, builds, and runs every test, also under
#            AddressSanitizer and UndefinedBehaviorSanitizer.
# make fuzz  installs clang, builds the libFuzzer targets with it and runs
#            each for FUZZ_SECONDS (default 60).
# make bench builds the program and the benchmarks with -O2 in build-bench and
#            prints one table: the program against a bare baseline at
#            1920x1080 under its own Xvfb (BENCH_ARGS, e.g. --runs 7 --frames 300).
# make clean removes every build folder above.

BUILD       := build
ASAN_BUILD  := build-asan
RUN_BUILD   := build-run
FUZZ_BUILD  := build-fuzz
BENCH_BUILD := build-bench
JOBS        := $(shell nproc)
# The checked builds (tests, sanitizers, fuzzing, benchmarks) treat warnings as
# errors. `make run` keeps the warnings but not the errors, so that a newer
# compiler's new warning does not stop a user's build; it has a folder of its
# own, so that neither build undoes the other's flags.
CHECK_ARGS  := -DQUINDRAL_WERROR=ON
TEST_ARGS   := $(CHECK_ARGS) -DBUILD_TESTING=ON
CTEST_ARGS  := --output-on-failure -j $(JOBS)
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := $(basename $(notdir $(wildcard fuzz/*_fuzz.cpp)))

.PHONY: deps build build-asan build-run run test test-plain test-asan fuzz bench format clean

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(TEST_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUINDRAL_SANITIZE=ON $(TEST_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

build-run: deps
	cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINDRAL_WERROR=OFF \
	    -DBUILD_TESTING=OFF
	cmake --build $(RUN_BUILD) -j $(JOBS)

run: build-run
	@if [ -z "$$DISPLAY" ]; then \
	    echo "No X display: DISPLAY is not set."; \
	    echo "Run 'make run' from a desktop session, or start a server yourself:"; \
	    echo "    Xvfb :5 -screen 0 1024x768x24 & DISPLAY=:5 make run"; \
	    exit 1; \
	fi
	./$(RUN_BUILD)/quindral /S

test-plain: build
	ctest --test-dir $(BUILD) $(CTEST_ARGS)

test-asan: build-asan
	ctest --test-dir $(ASAN_BUILD) $(CTEST_ARGS)

test: test-plain test-asan

# Each target starts from its seeds in fuzz/corpus/<name> and keeps what it
# finds in $(FUZZ_BUILD)/corpus/<name>; crash inputs land in $(FUZZ_BUILD).
fuzz:
	@tools/install-deps.sh --fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	    -DCMAKE_CXX_COMPILER=clang++ -DQUINDRAL_FUZZ=ON -DBUILD_TESTING=OFF $(CHECK_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	@set -e; for target in $(FUZZ_TARGETS); do \
	    name=$${target%_fuzz}; \
	    corpus=$(FUZZ_BUILD)/corpus/$$name; \
	    log=$(FUZZ_BUILD)/$$target.log; \
	    seeds=$$(if [ -d fuzz/corpus/$$name ]; then echo fuzz/corpus/$$name; fi); \
	    mkdir -p $$corpus; \
	    echo "Fuzzing $$target for $(FUZZ_SECONDS) s (log: $$log)"; \
	    if ! ./$(FUZZ_BUILD)/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	            -artifact_prefix=$(FUZZ_BUILD)/$$target- $$corpus $$seeds >$$log 2>&1; then \
	        tail -n 40 $$log; \
	        echo "$$target FAILED: see $$log"; \
	        exit 1; \
	    fi; \
	    echo "$$target: $$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' $$log) runs in $(FUZZ_SECONDS) s"; \
	done

BENCH_JOBS  ?= 3
BENCH_ARGS  ?=

bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DQUINDRAL_BENCH=ON -DBUILD_TESTING=OFF $(CHECK_ARGS)
	cmake --build $(BENCH_BUILD) -j $(BENCH_JOBS) --target run_bench
	./$(BENCH_BUILD)/bench/run_bench $(BENCH_ARGS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RUN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
