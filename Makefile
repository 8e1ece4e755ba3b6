# The README's commands: `make run` and `make test` (and `make install`, `make bench`). CMake does the
# real work; this file only puts the steps in order.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
MAKEFLAGS += --no-print-directory

# Our own builds treat warnings as errors; a user's `make run` does not.
TEST_OPTIONS := -DBUILD_TESTING=ON -DKORVALA_WERROR=ON
# Debian's own compiler and linker flags, for the Release build the tests check.
DEBIAN_FLAGS = CXXFLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
               LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)"

.PHONY: run program install test bench clean

# The program alone: a first build configures without the test stack.
program:
	@scripts/install-deps run
	@[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build -j $(JOBS) --target korvala

run: program
	@./build/korvala

install: program
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# Every test: the ordinary build, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# a Release build with Debian's flags, and the fuzz targets built with clang for a short run.
test:
	@scripts/install-deps test
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(TEST_OPTIONS) >/dev/null
	@cmake --build build -j $(JOBS)
	ctest --test-dir build --output-on-failure -j $(JOBS)
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKORVALA_SANITIZE=ON $(TEST_OPTIONS) >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)
	@$(DEBIAN_FLAGS) cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release $(TEST_OPTIONS) >/dev/null
	@cmake --build build-release -j $(JOBS)
	ctest --test-dir build-release --output-on-failure -j $(JOBS)
	@cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKORVALA_FUZZ=ON $(TEST_OPTIONS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	ctest --test-dir build-fuzz --output-on-failure -L fuzz -j $(JOBS)

bench:
	@scripts/install-deps test
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
	@cmake --build build -j $(JOBS) --target korvala benchmarks
	@bench/run-all

clean:
	rm -rf build build-sanitize build-release build-fuzz
