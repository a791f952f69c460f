# The two commands a user needs: `make run` and `make test`. Each installs what is
# missing, configures and builds first. The builds are CMakePresets.json's configure presets
# (dev, release, sanitize), each into its own folder; CMAKE_FLAGS adds to a preset.
BUILD_DIR    ?= build
DEV_DIR      ?= $(BUILD_DIR)/dev
RELEASE_DIR  ?= $(BUILD_DIR)/release
JOBS         ?= $(shell nproc)
CMAKE_FLAGS  ?=
ARGS         ?=

.PHONY: all deps web-deps test-deps build release run web test-card check test clean fuzz fuzz-build \
        fuzz-seeds fuzz-check test-sanitize bench lint

all: build

# What a desktop build needs; web-deps adds emscripten and Node.js (about 1 GB) for the web
# player; test-deps everything the tests use, the web player's included.
deps:
	@scripts/install-deps --desktop

web-deps:
	@scripts/install-deps --web

test-deps:
	@scripts/install-deps --test

# The web player is built when emscripten is there (ORLAVE_WEB is AUTO; configuring says
# so when it is not); `make web` and `make test` ask for it (ORLAVE_WEB=ON), which fails
# clearly without emscripten. Configuring prints only its warnings and errors.
DEV_CONFIGURE     = cmake --preset dev -B $(DEV_DIR)
RELEASE_CONFIGURE = cmake --preset release -B $(RELEASE_DIR)

# Editors find the dev build's compile_commands.json at the root, as a link.
build: deps
	@$(DEV_CONFIGURE) $(CMAKE_FLAGS) >/dev/null
	@ln -sfn $(DEV_DIR)/compile_commands.json compile_commands.json
	@cmake --build $(DEV_DIR) -j $(JOBS)

release: deps
	@$(RELEASE_CONFIGURE) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

# A fresh run folder each time, so the sources and the built catalogue stay clean: the
# viewer leaves an empty ZELSETUP.INI behind when there is none.
RUN_DIR ?= $(RELEASE_DIR)/run
run: release
	@rm -rf $(RUN_DIR) && mkdir -p $(RUN_DIR)
	@cp $(RELEASE_DIR)/catalogue/ORLAVE.QPL $(RELEASE_DIR)/catalogue/ORLAVE.CAT $(RUN_DIR)/
	@cd $(RUN_DIR) && ../viewer/orlave $(ARGS)

# The catalogue in a web browser: the demo catalogue exported with its web player (the same
# program, built with emscripten) into build/web. Open build/web/play.html, or serve the
# folder with any static web server.
WEB_DIR ?= $(BUILD_DIR)/web
web: web-deps
	@$(RELEASE_CONFIGURE) -DORLAVE_WEB=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	@rm -rf $(WEB_DIR) && cp -r $(RELEASE_DIR)/web $(WEB_DIR)
	@echo "make web: the catalogue's page is $(WEB_DIR)/play.html"

# The display test card: mode 12 in a window, T for the text mode, Esc ends.
test-card: release
	@$(RELEASE_DIR)/programs/orlave-test-card $(ARGS)

# Installing: PREFIX (default /usr/local) is where the programs will live; DESTDIR, for
# packagers, is put in front of every path while copying. `make uninstall` removes the
# files that the last install from $(RELEASE_DIR) listed in its install_manifest.txt under
# the PREFIX it is given (with DESTDIR in front), and nothing when that install went
# elsewhere (scripts/uninstall).
.PHONY: install uninstall screenshots
PREFIX  ?= /usr/local
DESTDIR ?=
install: deps
	@$(RELEASE_CONFIGURE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	@DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR)

uninstall:
	@scripts/uninstall $(RELEASE_DIR)/install_manifest.txt "$(PREFIX)" "$(DESTDIR)"

# Debian packages of the programs, libqpx and the gdk-pixbuf loader, linked against the
# system's shared libraries, built by scripts/make-deb from a release build of their own
# (DEB_BUILD_DIR) into DEB_DIR.
.PHONY: deb
DEB_DIR       ?= $(BUILD_DIR)/deb
DEB_BUILD_DIR ?= $(BUILD_DIR)/deb-build
deb: deps
	@CMAKE_FLAGS="$(CMAKE_FLAGS)" scripts/make-deb $(DEB_DIR) $(DEB_BUILD_DIR)

# The README's pictures in docs/images, taken from the demo catalogue run headless.
screenshots: release
	@scripts/screenshots $(RELEASE_DIR) docs/images

# Formatting (clang-format) and the shell scripts (shellcheck), before anything is built.
lint: test-deps
	@scripts/lint

# The quick inner loop: the dev build and its tests, but none that needs a browser, an X
# server (Xvfb) or a built package, and no fuzzing and no sanitizer build: `make test` runs
# those too. CHECK_SKIP is the ctest -E pattern of what it leaves out.
CHECK_SKIP ?= ^(web|packaging|python|gdk_pixbuf|libqpx)\.|Window
check: deps
	@$(DEV_CONFIGURE) $(CMAKE_FLAGS) >/dev/null
	@ln -sfn $(DEV_DIR)/compile_commands.json compile_commands.json
	@cmake --build $(DEV_DIR) -j $(JOBS)
	@cd $(DEV_DIR) && ctest --output-on-failure -j $(JOBS) -E '$(CHECK_SKIP)'

# Everything, as CI runs it (.ci/run): lint, the dev build with the web player (configuring
# fails when emscripten is missing) and every test, the fuzz targets, the sanitizer build.
test: test-deps
	@$(MAKE) --no-print-directory lint
	@$(DEV_CONFIGURE) -DORLAVE_WEB=ON $(CMAKE_FLAGS) >/dev/null
	@ln -sfn $(DEV_DIR)/compile_commands.json compile_commands.json
	@cmake --build $(DEV_DIR) -j $(JOBS)
	@cd $(DEV_DIR) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz-check test-sanitize

# The libFuzzer targets, built with clang into their own folder. `make fuzz` runs them all
# side by side for FUZZ_SECONDS each (0, the default: until interrupted); `make test` runs them for
# FUZZ_TEST_SECONDS each. Their seeds come from the test build (fuzz.make_seeds).
FUZZ_DIR          ?= $(BUILD_DIR)/fuzz
FUZZ_SECONDS      ?= 0
FUZZ_TEST_SECONDS ?= 30
FUZZ_SEEDS        ?= $(DEV_DIR)/fuzz-seeds
fuzz-build: test-deps
	@cmake -S fuzz -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz-seeds: build
	@cd $(DEV_DIR) && ctest -R '^fuzz.make_seeds$$' >/dev/null

fuzz: fuzz-build fuzz-seeds
	@fuzz/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SEEDS) $(FUZZ_SECONDS)

fuzz-check: fuzz-build fuzz-seeds
	@fuzz/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SEEDS) $(FUZZ_TEST_SECONDS)

# The whole suite again in an AddressSanitizer and UndefinedBehaviorSanitizer build. The
# tests that open a real X window (named ...Window...) run without the leak checker: the
# system's display libraries (D-Bus, the GL driver) leave memory behind when a window ends.
SANITIZE_DIR      ?= $(BUILD_DIR)/sanitize
SANITIZE_NO_LEAKS ?= Window
SANITIZE_ENV       = UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
test-sanitize: test-deps
	@cmake --preset sanitize -B $(SANITIZE_DIR) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && $(SANITIZE_ENV) ASAN_OPTIONS=detect_stack_use_after_return=1 \
	    ctest --output-on-failure -j $(JOBS) -E '$(SANITIZE_NO_LEAKS)'
	@cd $(SANITIZE_DIR) && $(SANITIZE_ENV) ASAN_OPTIONS=detect_stack_use_after_return=1:detect_leaks=0 \
	    ctest --output-on-failure -j $(JOBS) -R '$(SANITIZE_NO_LEAKS)'

# The benchmarks, built with optimisation into their own folder: Google Benchmark's JSON
# goes to build/bench.json; then, whole processes timed interleaved by the harness
# bench/interleave (rounds that run every command once in a rotating order; medians of the
# per-round ratios, with the load average beside them), qpx render against convert, gm,
# netpbm and its own --rgb, the headless start against qpx --version, qpx convert of 50
# pictures against convert, of 5,000 on every core against its own -j 1 and against convert
# as many at a time, and of 100,000 small pictures against 10,000, the headless run of
# 10,000 keys with --shots against 1,000 keys (time, and bytes written against the shots'),
# the peak memory of qpx convert over 10,000 and over 1,000,000 inputs (GNU time),
# the CPU time of a window waiting for a key and the window's first frame and memory with
# each renderer (Xvfb), and the web player in Chromium (its JSON goes to
# build/web-player.json), then the PNGs' sizes and times at --compression fast and best.
# A missed goal is reported, not fatal.
# The machine may be shared: each Google Benchmark runs three times and the median is
# shown, and the whole-process figures are ratios measured within each round.
BENCH_DIR  ?= $(BUILD_DIR)/bench
BENCH_ARGS ?= --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
bench: test-deps
	@cmake -S bench -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@$(BENCH_DIR)/orlave_bench --benchmark_out=$(BUILD_DIR)/bench.json --benchmark_out_format=json \
	    $(BENCH_ARGS)
	-@bench/compare-render.sh $(BENCH_DIR) $(BUILD_DIR)/render-compare.json
	-@bench/compare-start.sh $(BENCH_DIR) $(BENCH_DIR)/catalogue $(BUILD_DIR)/start-compare.json
	-@bench/compare-batch.sh $(BENCH_DIR) $(BUILD_DIR)/batch-compare.json
	-@bench/headless-shots.sh $(BENCH_DIR) $(BENCH_DIR)/catalogue $(BUILD_DIR)/headless-shots.json
	-@bench/convert-memory.sh $(BENCH_DIR) $(BUILD_DIR)/convert-memory.json
	-@bench/convert-scaling.sh $(BENCH_DIR) $(BUILD_DIR)/convert-scaling.json
	-@bench/window-wait-cpu.sh $(BENCH_DIR)/orlave/viewer/orlave $(BENCH_DIR)/catalogue 10
	-@bench/window-start.sh $(BENCH_DIR)/orlave/viewer/orlave $(BENCH_DIR)/catalogue
	-@bench/web-player.sh $(BENCH_DIR)/orlave/web $(BENCH_DIR)/web-node 10 $(BUILD_DIR)/web-player.json
	-@bench/pixbuf-open.sh $(BENCH_DIR) $(BUILD_DIR)/pixbuf-open.json
	-@bench/compression.sh $(BENCH_DIR) $(BUILD_DIR)/compression.json

clean:
	rm -rf $(BUILD_DIR)
