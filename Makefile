# The two commands: `make test` and `make run` (program arguments in ARGS: make run ARGS=/DBG).
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run clean

all: build

deps:
	scripts/install-deps

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	scripts/run-korvo "$(BUILD)" $(ARGS)

clean:
	rm -rf $(BUILD)
