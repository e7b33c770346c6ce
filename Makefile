# make run   installs what is missing, builds, and starts the screen saver full screen.
# make test  installs what is missing, builds, and runs every test, also under
#            AddressSanitizer and UndefinedBehaviorSanitizer.
# make fuzz  builds the libFuzzer targets with clang and runs each for
#            FUZZ_SECONDS (default 60).
# make bench builds the program and the benchmarks with -O2 in build-bench and
#            prints one table: the program against a bare baseline at
#            1920x1080 under its own Xvfb (BENCH_ARGS, e.g. --runs 7 --frames 300).

BUILD      := build
ASAN_BUILD := build-asan
JOBS       := $(shell nproc)
CMAKE_ARGS := -DQUINDRAL_WERROR=ON
CTEST_ARGS := --output-on-failure -j $(JOBS)
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := $(basename $(notdir $(wildcard fuzz/*_fuzz.cpp)))

.PHONY: deps build build-asan run test test-plain test-asan fuzz bench format clean

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUINDRAL_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ]; then \
	    echo "No X display: DISPLAY is not set."; \
	    echo "Run 'make run' from a desktop session, or start a server yourself:"; \
	    echo "    Xvfb :5 -screen 0 1024x768x24 & DISPLAY=:5 make run"; \
	    exit 1; \
	fi
	./$(BUILD)/quindral /S

test-plain: build
	ctest --test-dir $(BUILD) $(CTEST_ARGS)

test-asan: build-asan
	ctest --test-dir $(ASAN_BUILD) $(CTEST_ARGS)

test: test-plain test-asan

# Each target starts from its seeds in fuzz/corpus/<name> and keeps what it
# finds in $(FUZZ_BUILD)/corpus/<name>; crash inputs land in $(FUZZ_BUILD).
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	    -DCMAKE_CXX_COMPILER=clang++ -DQUINDRAL_FUZZ=ON -DQUINDRAL_TESTS=OFF $(CMAKE_ARGS)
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

BENCH_BUILD := build-bench
BENCH_JOBS  ?= 3
BENCH_ARGS  ?=

bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DQUINDRAL_BENCH=ON -DQUINDRAL_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j $(BENCH_JOBS) --target run_bench
	./$(BENCH_BUILD)/bench/run_bench $(BENCH_ARGS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
