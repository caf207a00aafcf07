#!/bin/sh
# Usage: bench/link/unplug_cpu.sh [build folder]   (default: build)
# CPU share of one core in the 5 s after the handset's port went away (goal < 2 %), next to
# an idle event loop measured in the same run.
set -e
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
cmake --build "$BUILD" --target link_bench_unplug handsetsim
exec "$BUILD/bin/link_bench_unplug" "$BUILD/bin/handsetsim"
