# make run   - install what is missing, build, start the launcher
# make test  - install what is missing, build and run every test: a normal
#              build, an ASan+UBSan build, the child-process tests under
#              ThreadSanitizer, and each fuzz target for FUZZ_SECONDS.

JOBS          ?= $(shell nproc)
FUZZ_SECONDS  ?= 60
CMAKE_COMMON  := -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

BUILD      := build
BUILD_ASAN := build-asan
BUILD_TSAN := build-tsan
BUILD_FUZZ := build-fuzz

.PHONY: all deps configure build run test test-normal test-asan test-tsan test-fuzz bench clean

all: build

deps:
	./scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/HBTLauncher $(ARGS)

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
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(BUILD_TSAN) --output-on-failure -j $(JOBS) -L threads

test-fuzz: deps
	cmake -S . -B $(BUILD_FUZZ) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DHBT_FUZZ=ON
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	./scripts/run-fuzzers $(BUILD_FUZZ) $(FUZZ_SECONDS)

test: deps
	$(MAKE) test-normal
	$(MAKE) test-asan
	$(MAKE) test-tsan
	$(MAKE) test-fuzz

bench: build
	./scripts/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ)
