# Two entry points, each doing its own set-up on a fresh Debian 12 machine:
#   make run    installs what is missing, builds, starts the window program
#   make test   installs what is missing, builds, runs every test
#   make sanitize  every test again, built with ASan, UBSan and LeakSanitizer
#   make fuzz-ci   each fuzz target for FUZZ_TIME seconds on the seed corpus
#   make windows       pbx.exe, the window program and the tests for 64-bit
#                      Windows, cross-built with mingw-w64 into build-win
#   make windows-i686  the same for 32-bit Windows, as a build check only
#   make windows-test  both, then the Windows tests under wine64 with code
#                      pages 932 and 1252
#   make windows-release  the portable zip and the installer in build-win/release
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build deps-run deps-test deps-windows clean sanitize fuzz-ci \
        windows windows-i686 windows-test windows-release

deps-run:
	./scripts/install-deps.sh run

deps-test:
	./scripts/install-deps.sh test

deps-windows:
	./scripts/install-deps.sh windows

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: deps-run
	$(MAKE) build
	./scripts/run-app.sh $(BUILD)

test: deps-test
	$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(WIN_BUILD) $(WIN_I686_BUILD)

# A separate build of everything with -DPBX_SANITIZE=ON (ASan, UBSan and
# LeakSanitizer); any sanitizer report fails its test. Reports from inside
# Debian's own libraries are suppressed in tests/asan-system-libs.supp.
SANITIZE_BUILD ?= build-asan
sanitize: deps-test
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=clang++ -DPBX_SANITIZE=ON -DPBX_BUILD_GUI=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$(CURDIR)/tests/asan-system-libs.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The fuzz targets, each run for FUZZ_TIME seconds on a copy of its
# committed corpus (new inputs go to the copy). A crash, leak or hang fails;
# the input that caused it is left in $(FUZZ_BUILD)/run/<target>/artifacts.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_TARGETS = extraction paths
fuzz-ci: deps-test
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DPBX_FUZZ=ON -DPBX_BUILD_GUI=OFF -DPBX_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) $(addprefix --target fuzz_,$(FUZZ_TARGETS))
	for t in $(FUZZ_TARGETS); do \
	  run=$(FUZZ_BUILD)/run/$$t; \
	  rm -rf $$run && mkdir -p $$run/corpus $$run/artifacts && \
	  cp fuzz/corpus/$$t/* $$run/corpus/ && \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$t $$run/corpus -dict=fuzz/pbx.dict \
	    -max_total_time=$(FUZZ_TIME) -timeout=30 -print_final_stats=1 \
	    -artifact_prefix=$$run/artifacts/ || exit 1; \
	done

WIN_BUILD ?= build-win
WIN_I686_BUILD ?= build-win-i686
windows: deps-windows
	cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(WIN_BUILD) -j $(JOBS)

windows-i686: deps-windows
	cmake -S . -B $(WIN_I686_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
	cmake --build $(WIN_I686_BUILD) -j $(JOBS)

windows-test: windows-release windows-i686
	./scripts/windows-test.sh $(WIN_BUILD)

windows-release: windows
	./scripts/windows-release.sh $(WIN_BUILD)
