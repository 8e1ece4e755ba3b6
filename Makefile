# The README's commands: `make run` and `make test` (and `make install`, `make bench`, `make dist`,
# `make deb`). CMake does the real work; this file only puts the steps in order.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
MAKEFLAGS += --no-print-directory

# Our own builds treat warnings as errors; a user's `make run` does not.
TEST_OPTIONS := -DBUILD_TESTING=ON -DKORVALA_WERROR=ON
# Debian's own compiler and linker flags with every hardening feature, for the Release builds the tests and
# the package check.
DEBIAN_FLAGS = CXXFLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS) \
                         $$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)" \
               LDFLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)"

# build_quietly(FOLDER, WHAT, TARGET OPTIONS): one line, and the compiler's whole output only when it fails.
define build_quietly
	@echo "Building $(2) in $(1)/"
	@cmake --build $(1) -j $(JOBS) $(3) >$(1)/build.log 2>&1 || { cat $(1)/build.log; exit 1; }
endef
# run_tests(FOLDER, CTEST OPTIONS): ctest without its line per test: what is left is a line per test program
# (its label), the summary, the full output of every failing test, and each skipped test with its reason.
define run_tests
	@scripts/run-tests $(1) -j $(JOBS) $(2)
endef

.PHONY: run program install test bench dist deb clean

# The program alone: a first build configures without the test stack.
program:
	@scripts/install-deps run
	@[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build -j $(JOBS) --target korvala

run: program
	@./build/korvala

# A Release build of its own, installed stripped.
install:
	@scripts/install-deps run
	@[ -f build-install/CMakeCache.txt ] || cmake -S . -B build-install -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-install -j $(JOBS) --target korvala
	@DESTDIR="$(DESTDIR)" cmake --install build-install --prefix "$(PREFIX)" --strip

# Every test: the ordinary build, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# a Release build with Debian's flags (which also checks the release tarball and the .deb), and the fuzz
# targets built with clang for a short run.
test:
	@scripts/install-deps test
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(TEST_OPTIONS) >/dev/null
	$(call build_quietly,build,the ordinary build)
	$(call run_tests,build)
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKORVALA_SANITIZE=ON $(TEST_OPTIONS) >/dev/null
	$(call build_quietly,build-sanitize,the sanitizer build)
	$(call run_tests,build-sanitize)
	@$(DEBIAN_FLAGS) cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKORVALA_PACKAGE_TESTS=ON $(TEST_OPTIONS) >/dev/null
	$(call build_quietly,build-release,the Release build with Debian's flags)
	$(call run_tests,build-release)
	@cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKORVALA_FUZZ=ON $(TEST_OPTIONS) >/dev/null
	$(call build_quietly,build-fuzz,the fuzz targets,--target fuzz_targets)
	$(call run_tests,build-fuzz,-L fuzz)

bench:
	@scripts/install-deps test
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DKORVALA_BENCHMARKS=ON >/dev/null
	@cmake --build build -j $(JOBS) --target korvala benchmarks
	@bench/run-all

# The release tarball and the Debian package, written here; both from a Release build with Debian's flags.
PACKAGE_BUILD = @[ -f build-package/CMakeCache.txt ] || $(DEBIAN_FLAGS) cmake -S . -B build-package \
                  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKORVALA_PACKAGE_DIR="$(CURDIR)" >/dev/null

dist:
	@scripts/install-deps package
	$(PACKAGE_BUILD)
	@cmake --build build-package --target dist

deb:
	@scripts/install-deps package
	$(PACKAGE_BUILD)
	@cmake --build build-package -j $(JOBS) --target deb

clean:
	rm -rf build build-sanitize build-release build-fuzz build-install build-package
	rm -f korvala-*.tar.gz korvala_*.deb
