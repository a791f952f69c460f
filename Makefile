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

test: test-deps
	@cmake -S . -B $(BUILD_DIR)/debug -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR)/debug -j $(JOBS)
	@cd $(BUILD_DIR)/debug && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
