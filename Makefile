# The two commands a newcomer needs: `make run` and `make test`. See README.md.
JOBS ?= $(shell nproc)
CMAKE_GEN = -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang

.PHONY: all deps build run test test-asan test-tsan bench clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVO_TESTS=OFF >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	@bash scripts/run.sh

# One sanitized build of everything (ASan + UBSan, with the fuzz targets),
# then a small ThreadSanitizer build of the threading tests.
test: deps test-asan test-tsan

test-asan:
	@cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKALVO_SANITIZE=ON -DKALVO_FUZZ=ON >/dev/null
	@cmake --build build/asan -j $(JOBS)
	@cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

test-tsan:
	@cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKALVO_TSAN=ON >/dev/null
	@cmake --build build/tsan -j $(JOBS) --target kalvo_threading_tests
	@cd build/tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
		ctest --output-on-failure -j $(JOBS) -L threading

bench: build
	@bash bench/run.sh

clean:
	rm -rf build
