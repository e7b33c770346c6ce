# make run   installs what is missing, builds, and starts the screen saver full screen.
# make test  installs what is missing, builds, and runs every test, also under
#            AddressSanitizer and UndefinedBehaviorSanitizer.

BUILD      := build
ASAN_BUILD := build-asan
JOBS       := $(shell nproc)
CMAKE_ARGS := -DQUINDRAL_WERROR=ON
CTEST_ARGS := --output-on-failure -j $(JOBS)

.PHONY: deps build build-asan run test test-plain test-asan format clean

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

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
