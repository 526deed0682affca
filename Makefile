# Two entry points, each doing its own set-up on a fresh Debian 12 machine:
#   make run    installs what is missing, builds, starts the window program
#   make test   installs what is missing, builds, runs every test
#   make sanitize  every test again, built with ASan, UBSan and LeakSanitizer,
#                  and the engine's tests with ThreadSanitizer
#   make fuzz-ci   each fuzz target for FUZZ_TIME seconds on the seed corpus
#   make windows       pbx.exe, the window program and the tests for 64-bit
#                      Windows, cross-built with mingw-w64 into build-win
#   make windows-i686  the same for 32-bit Windows, as a build check only
#   make windows-test  both, then the Windows tests under wine64 with code
#                      pages 932 and 1252
#   make windows-release  the portable zip and the installer in build-win/release
#   make deb      the Debian package, from a Release build in build-deb
#   make wasm-cli-test  pbx built with emscripten, run by node, against the
#                       native pbx on the same archives
#   make web      the web page into build-web/site, the engine in WebAssembly
#   make web-engine-test  the page's engine under node against the native
#                         pbx: extraction, patches, names, hostile archives
#   make web-run  builds the page and serves it on http://127.0.0.1:8080
#   make web-test web-engine-test, then the page in headless Chromium
# Each build is one of the presets in CMakePresets.json; the *BUILD
# variables put it into another folder.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build deps-run deps-test deps-windows deps-deb deps-wasm clean \
        sanitize fuzz-ci windows windows-i686 windows-test windows-release deb \
        wasm-cli-test web web-engine-test deps-web web-run web-test

deps-run:
	./scripts/install-deps.sh run

deps-test:
	./scripts/install-deps.sh test

deps-windows:
	./scripts/install-deps.sh windows

deps-deb:
	./scripts/install-deps.sh deb

deps-wasm:
	./scripts/install-deps.sh wasm

deps-web:
	./scripts/install-deps.sh web

$(BUILD)/build.ninja:
	cmake --preset dev -B $(BUILD)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: deps-run
	$(MAKE) build
	./scripts/run-app.sh $(BUILD)

test: deps-test
	$(MAKE) build
	ctest --preset dev --test-dir $(BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD) $(WIN_BUILD) $(WIN_I686_BUILD) $(DEB_BUILD) $(WASM_CLI_BUILD) $(WEB_BUILD)

# A separate build of everything with -DPBX_SANITIZE=ON (ASan, UBSan and
# LeakSanitizer); any sanitizer report fails its test. Reports from inside
# Debian's own libraries are suppressed in tests/asan-system-libs.supp.
# Then the engine's tests, whose runs write on several threads, built with
# ThreadSanitizer (-DPBX_TSAN=ON); a report of a race ends them.
SANITIZE_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
sanitize: deps-test
	cmake --preset asan -B $(SANITIZE_BUILD)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --preset asan --test-dir $(SANITIZE_BUILD) -j $(JOBS)
	cmake --preset tsan -B $(TSAN_BUILD)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target archive_tests
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/archive/archive_tests

# The fuzz targets, each run for FUZZ_TIME seconds on a copy of its
# committed corpus (new inputs go to the copy). A crash, leak or hang fails;
# the input that caused it is left in $(FUZZ_BUILD)/run/<target>/artifacts.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_TARGETS = extraction paths
fuzz-ci: deps-test
	cmake --preset fuzz -B $(FUZZ_BUILD)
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
	cmake --preset windows -B $(WIN_BUILD)
	cmake --build $(WIN_BUILD) -j $(JOBS)

windows-i686: deps-windows
	cmake --preset windows-i686 -B $(WIN_I686_BUILD)
	cmake --build $(WIN_I686_BUILD) -j $(JOBS)

windows-test: windows-release windows-i686
	./scripts/windows-test.sh $(WIN_BUILD)

windows-release: windows
	./scripts/windows-release.sh $(WIN_BUILD)

# The Debian package from the Release build (the release preset): CPack
# writes $(DEB_BUILD)/pbx-unpacker_VERSION_ARCH.deb, then lintian judges it
# (an error or a warning fails). The dates in its manual pages, changelog
# and AppStream release are the last commit's, not the build's.
DEB_BUILD ?= build-deb
deb: deps-deb
	SOURCE_DATE_EPOCH=$$(git log -1 --format=%ct 2>/dev/null || date +%s) \
	  cmake --preset release -B $(DEB_BUILD)
	cmake --build $(DEB_BUILD) -j $(JOBS)
	rm -f $(DEB_BUILD)/pbx-unpacker_*.deb
	cd $(DEB_BUILD) && cpack -G DEB
	cd $(DEB_BUILD) && lintian --fail-on error,warning pbx-unpacker_*.deb

# pbx for a POSIX that is not Linux: archive/ and cli/ built with Debian's
# emscripten (the wasm-cli preset; no window program, no tests) and run by
# node on the real files, against the native pbx, which makes the archives.
# emcc finds Debian's JavaScript modules through NODE_PATH.
WASM_CLI_BUILD ?= build-wasm-cli
wasm-cli-test: deps-test deps-wasm $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target pbx
	NODE_PATH=/usr/share/nodejs cmake --preset wasm-cli -B $(WASM_CLI_BUILD)
	NODE_PATH=/usr/share/nodejs cmake --build $(WASM_CLI_BUILD) -j $(JOBS) --target pbx
	./scripts/wasm-cli-test.sh $(BUILD) $(WASM_CLI_BUILD)

# The web page: the engine built with Debian's emscripten (the web preset)
# into $(WEB_BUILD)/site with the page's own files.
WEB_BUILD ?= build-web
web: deps-web
	NODE_PATH=/usr/share/nodejs cmake --preset web -B $(WEB_BUILD)
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS) --target site

# The page's engine under node, no browser: what it extracts and patches
# against the native pbx on the same archives, and, built both ways, its
# names in every code page and its answers for the fuzzing corpus and
# every prefix of an archive.
web-engine-test: web deps-test $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target pbx web_names_dump web_engine_report
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS) \
	  --target web_names_dump web_engine_report
	./scripts/web-engine-test.sh $(BUILD) $(WEB_BUILD)

# The page served on http://127.0.0.1:8080 (WEB_PORT) for a browser here.
WEB_PORT ?= 8080
web-run: web
	python3 scripts/web-serve.py $(WEB_BUILD)/site --port $(WEB_PORT)

# The engine's tests under node, then the page in headless Chromium
# (tests/web/page, driven by playwright-core from web/node_modules), each file
# it writes compared with pbx's; screenshots stay in $(WEB_BUILD).
web-test: web-engine-test
	PBX=$(BUILD)/cli/pbx PBX_WEB_BUILD=$(WEB_BUILD) \
	  node --test tests/web/page/page_test.mjs tests/web/page/runs_test.mjs
