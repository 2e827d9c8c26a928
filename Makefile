# make run   - install what is missing, build, and run the demo: the stand-in
#              port in build/demo with its disc, in the launcher's window
#              where a display is available, else checked, built and played
#              headless (scripts/run-demo; ARGS="..." runs the demo's
#              launcher with those arguments instead)
# make test  - install what is missing, check the formatting of every C++
#              file (format-check), then build and run every test: a normal
#              build, an ASan+UBSan build, the child-process tests under
#              ThreadSanitizer, and each fuzz target for FUZZ_SECONDS.
# make format - clang-format every tracked C++ file in place.

JOBS          ?= $(shell nproc)
FUZZ_SECONDS  ?= 60
# SHA-1 of the synthetic boot executable on the demo disc (and in the ISO
# writer of fixtures/): every build made here accepts the demo disc as the
# supported one.
# A build for the real disc is configured with its digest instead (README).
DEMO_BOOT_SHA1 := f1e43a4be78662b4f0f464cd73d385ee35a02c9d
CMAKE_COMMON  := -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DHBT_BOOT_SHA1=$(DEMO_BOOT_SHA1)

BUILD      := build
BUILD_ASAN := build-asan
BUILD_TSAN := build-tsan
BUILD_FUZZ := build-fuzz

.PHONY: all deps configure build run format format-check test test-normal test-asan test-tsan \
        test-fuzz bench clean

all: build

deps:
	./scripts/install-deps

# Configured every time: a build folder made before keeps its cached digest
# otherwise.
configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The demo: the window where a display is available, else the headless road.
run: build
	./scripts/run-demo $(BUILD) $(ARGS)

test-normal: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(BUILD_ASAN) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug \
	  -DHBT_SANITIZE=address,undefined -DHBT_BUILD_BENCH=OFF
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS)

# Thread-sanitised run of the tests that exercise threads (label "threads").
test-tsan: deps
	cmake -S . -B $(BUILD_TSAN) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug \
	  -DHBT_SANITIZE=thread -DHBT_BUILD_BENCH=OFF
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  ctest --test-dir $(BUILD_TSAN) --output-on-failure -j $(JOBS) -L threads

test-fuzz: deps
	cmake -S . -B $(BUILD_FUZZ) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DHBT_FUZZ=ON
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	./scripts/run-fuzzers $(BUILD_FUZZ) $(FUZZ_SECONDS)

# Every tracked C++ file as .clang-format at the root wants it (clang-format
# 14, Debian 12's). Run before the builds: it fails in seconds.
SOURCES_CMD := git ls-files -z '*.cpp' '*.h'

format-check: deps
	$(SOURCES_CMD) | xargs -0 clang-format --dry-run --Werror

format: deps
	$(SOURCES_CMD) | xargs -0 clang-format -i

test: deps
	$(MAKE) format-check
	$(MAKE) test-normal
	$(MAKE) test-asan
	$(MAKE) test-tsan
	$(MAKE) test-fuzz

bench: build
	./scripts/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ)
