# The two commands of the README: `make run` and `make test`. CMake does the real work.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: run test build bench deps clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	@./build/korvala

# Every test: the ordinary build, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets built with clang for a short run.
test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKORVALA_SANITIZE=ON >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)
	@cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKORVALA_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	ctest --test-dir build-fuzz --output-on-failure -L fuzz -j $(JOBS)

bench: build
	@cmake --build build -j $(JOBS) --target benchmarks
	@bench/run-all

clean:
	rm -rf build build-sanitize build-fuzz
