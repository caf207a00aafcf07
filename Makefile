# The two commands: `make test` and `make run` (program arguments in ARGS: make run ARGS=/DBG).
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=
CMAKE_FLAGS ?=
# What `make run` starts (scripts/run-korvo) and what Korvo runs: nothing else is built for it.
RUN_TARGETS := Korvo handsetsim quaver g722enc

.PHONY: all deps configure build build-run test run clean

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

build-run: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)

run: build-run
	scripts/run-korvo "$(BUILD)" $(ARGS)

clean:
	rm -rf $(BUILD)
