# Front door for a fresh machine: `make run` and `make test` install what is
# missing, configure, build and then run the program or the whole suite.

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# Leak detection is on; tests/asan/lsan.supp names the leaks of Qt and system
# libraries. Those are matched by function name, which needs full stacks through
# libraries built without frame pointers: hence the slow unwinder.
ASAN_TEST_OPTIONS := detect_leaks=1:fast_unwind_on_malloc=0
LSAN_TEST_OPTIONS := suppressions=$(CURDIR)/tests/asan/lsan.supp:print_suppressions=0

.PHONY: all deps configure build run test test-asan test-tsan bench fuzz screenshots demo package install format clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/lumavane

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Debian package of everything `cmake --install` installs, in $(BUILD).
package: build
	cmake --build $(BUILD) --target package

# Installs into PREFIX (default /usr/local; DESTDIR works as usual).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DLUMAVANE_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=$(ASAN_TEST_OPTIONS) LSAN_OPTIONS=$(LSAN_TEST_OPTIONS) \
		ctest --output-on-failure -j $(JOBS)

test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DLUMAVANE_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L tsan

# BENCHES="encode http" runs only those; BENCH_SKIP="mirror" leaves areas out.
bench: build
	scripts/run-benchmarks $(BUILD) $(BENCHES)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DLUMAVANE_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	scripts/run-fuzzers $(FUZZ_BUILD)

screenshots: build
	scripts/screenshots $(BUILD)

demo: build
	scripts/demo $(BUILD)

format:
	git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
