# The two commands a user needs: `make run` and `make test`. Each installs what is
# missing, configures and builds first.
BUILD_DIR    ?= build
RELEASE_DIR  ?= build/release
JOBS         ?= $(shell nproc)
CMAKE_FLAGS  ?=
ARGS         ?=

.PHONY: all deps test-deps build release run demo test clean

all: build

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --test

build: deps
	@cmake -S . -B $(BUILD_DIR)/debug -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR)/debug -j $(JOBS)

release: deps
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

# A fresh run folder each time, so the sources and the built catalogue stay clean: the
# viewer leaves an empty ZELSETUP.INI behind when there is none.
RUN_DIR ?= $(RELEASE_DIR)/run
run: release
	@rm -rf $(RUN_DIR) && mkdir -p $(RUN_DIR)
	@cp $(RELEASE_DIR)/catalogue/ORLAVE.QPL $(RELEASE_DIR)/catalogue/ORLAVE.CAT $(RUN_DIR)/
	@cd $(RUN_DIR) && ../viewer/orlave $(ARGS)

# The display test card: mode 12 in a window, T for the text mode, Esc ends.
demo: release
	@$(RELEASE_DIR)/display/demo/orlave-demo $(ARGS)

# Installing: PREFIX (default /usr/local) is where the programs will live; DESTDIR, for
# packagers, is put in front of every path while copying. `make uninstall` removes the
# files that the last install from $(RELEASE_DIR) listed in its install_manifest.txt.
.PHONY: install uninstall screenshots
PREFIX  ?= /usr/local
DESTDIR ?=
install: deps
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	    -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	@DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR)

uninstall:
	@test -f $(RELEASE_DIR)/install_manifest.txt || \
	    { echo "uninstall: no $(RELEASE_DIR)/install_manifest.txt: nothing was installed from here" >&2; exit 1; }
	@while IFS= read -r file || [ -n "$$file" ]; do \
	    rm -f "$(DESTDIR)$$file" && echo "-- Removed: $(DESTDIR)$$file"; \
	    case "$$file" in */orlave/*) rmdir "$$(dirname "$(DESTDIR)$$file")" 2>/dev/null || true;; esac; \
	done < $(RELEASE_DIR)/install_manifest.txt
	@rmdir "$(DESTDIR)$(PREFIX)/share/orlave" 2>/dev/null || true

# The README's pictures in docs/images, taken from the demo catalogue run headless.
screenshots: release
	@scripts/screenshots $(RELEASE_DIR) docs/images

test: test-deps
	@cmake -S . -B $(BUILD_DIR)/debug -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR)/debug -j $(JOBS)
	@cd $(BUILD_DIR)/debug && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
