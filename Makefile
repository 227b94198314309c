# The two commands a newcomer needs: `make run` and `make test`. See README.md.
JOBS ?= $(shell nproc)
# One test more than there are cores: the tests that take turns on a JACK server mostly wait
# for its cycles, and their turn is the suite's longest lane.
TEST_JOBS ?= $(shell expr $(JOBS) + 1)
CMAKE_GEN = -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang

.PHONY: all deps build run test test-gcc test-asan asan-build asan-suite test-tsan tsan-build tsan-suite bench fuzz soak screenshots deb clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVO_TESTS=OFF >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	@bash scripts/run.sh

# ccache, where installed, keeps the second compiler's build cheap.
CCACHE := $(if $(shell command -v ccache),\
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# The builds of make test compile unity files (half the compile time on two cores); `make build`
# compiles file by file, which is where a missing include in the shipped code shows.
GCC_BUILD = -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DCMAKE_UNITY_BUILD=ON $(CCACHE)
# The sanitized builds keep line tables as their only debug information: enough for the
# sanitizers' reports (functions, files, lines, inlined frames), and a tenth less build time.
SAN_DEBUG = -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only
ASAN_BUILD = $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKALVO_SANITIZE=ON -DKALVO_FUZZ=ON -DCMAKE_UNITY_BUILD=ON $(SAN_DEBUG)
TSAN_BUILD = $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKALVO_TSAN=ON -DCMAKE_UNITY_BUILD=ON $(SAN_DEBUG)

# The shipped programs built with GCC (Debian's default compiler must take them warning-free
# too; nothing is run there), then one sanitized build of everything (ASan + UBSan, with the
# fuzz targets) and its suite, then a small ThreadSanitizer build of the threading tests and
# their run. One after the other: on 2 cores, JACK tests run beside a build missed their cycles.
test: deps test-gcc test-asan test-tsan

test-gcc:
	@cmake -S . -B build/gcc $(GCC_BUILD) >/dev/null
	@cmake --build build/gcc -j $(JOBS) --target kalvo kalvoctl

asan-build:
	@cmake -S . -B build/asan $(ASAN_BUILD) >/dev/null
	@cmake --build build/asan -j $(JOBS)

asan-suite:
	@cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(TEST_JOBS)

test-asan: asan-build
	@$(MAKE) --no-print-directory asan-suite

tsan-build:
	@cmake -S . -B build/tsan $(TSAN_BUILD) >/dev/null
	@cmake --build build/tsan -j $(JOBS) --target kalvo_threading_tests

tsan-suite:
	@cd build/tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
		ctest --output-on-failure -j $(JOBS) -L threading

test-tsan: tsan-build
	@$(MAKE) --no-print-directory tsan-suite

bench: build
	@bash bench/run.sh

# Every fuzz target for FUZZ_SECONDS each, FUZZ_JOBS at a time, in the sanitized build; what
# reaches new code joins fuzz/corpus. See scripts/fuzz.sh.
FUZZ_SECONDS ?= 120
FUZZ_JOBS ?= $(JOBS)
fuzz: deps
	@cmake -S . -B build/asan $(ASAN_BUILD) >/dev/null
	@cmake --build build/asan -j $(JOBS) --target kalvo_fuzz_targets
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) FUZZ_TARGETS="$(FUZZ_TARGETS)" \
		bash scripts/fuzz.sh build/asan

# The sanitized program for SOAK_SECONDS under random (SOAK_SEED) user actions, a MIDI flood
# and JACK restarts, then its checks. Not part of `make test`. See scripts/soak.sh.
SOAK_SECONDS ?= 600
SOAK_SEED ?=
SOAK_RESTARTS ?= 1
soak: deps
	@cmake -S . -B build/asan $(ASAN_BUILD) >/dev/null
	@cmake --build build/asan -j $(JOBS) --target kalvo_probed kalvoctl kalvo-midi-flood kalvo-midi-check
	@SOAK_SECONDS=$(SOAK_SECONDS) SOAK_SEED=$(SOAK_SEED) SOAK_RESTARTS=$(SOAK_RESTARTS) \
		bash scripts/soak.sh build/asan

# The pictures of the help page and the README (resources/help/), taken anew from the real
# program under a private X server by its screenshot test, in the GCC build of `make test`.
screenshots: deps
	@cmake -S . -B build/gcc $(GCC_BUILD) >/dev/null
	@cmake --build build/gcc -j $(JOBS) --target test_e2e_screenshots
	@cd build/gcc && KALVO_SCREENSHOT_DIR=$(CURDIR)/resources/help \
		ctest -R '^test_e2e_screenshots$$' --output-on-failure

# A Debian package, build/deb/vintaro-kalivox_<version>_<arch>.deb, built with Debian's
# compiler and build flags (hardening included) for /usr, and checked with lintian.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

deb: deps
	@cmake -S . -B build/deb -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc $(CCACHE) \
		-DCMAKE_BUILD_TYPE=None -DKALVO_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
		-DCMAKE_C_FLAGS="$$($(DEB_FLAGS) CFLAGS) $$($(DEB_FLAGS) CPPFLAGS)" \
		-DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CXXFLAGS) $$($(DEB_FLAGS) CPPFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" >/dev/null
	@cmake --build build/deb -j $(JOBS)
	@rm -f build/deb/*.deb
	@cd build/deb && cpack -G DEB
	@lintian --fail-on error --display-info build/deb/*.deb

clean:
	rm -rf build
