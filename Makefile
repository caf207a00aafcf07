# The two commands: `make test` and `make run` (program arguments in ARGS: make run ARGS=/DBG).
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=
CMAKE_FLAGS ?=
# What `make run` starts (scripts/run-korvo) and what Korvo runs: nothing else is built for it.
RUN_TARGETS := Korvo handsetsim quaver g722enc

.PHONY: all deps configure build build-run test test-busy run clean

all: build

# Everything the build, the tests, the checkers and the benchmarks need; for `make run` only
# what building and running RUN_TARGETS needs (the prerequisites inherit DEPS_FOR).
DEPS_FOR :=
build-run run: DEPS_FOR := --run
deps:
	scripts/install-deps $(DEPS_FOR)

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The tests run under the users' locale; those whose results depend on it run again under
# en_US.UTF-8 and C.UTF-8 (korvo_add_qtest LOCALES).
test: build
	cd $(BUILD) && LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 ctest --output-on-failure -j $(JOBS)

# The suite on a busy machine: pinned to two cores beside four busy loops, then the tests with
# the simulator (label simulator) on one core beside six (scripts/busy-suite).
test-busy: build
	scripts/busy-suite "$(BUILD)"

build-run: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)

run: build-run
	scripts/run-korvo "$(BUILD)" $(ARGS)

clean:
	rm -rf $(BUILD)
