#!/bin/sh
# Usage: bench/link/idle_cpu.sh [build folder]   (default: build)
# CPU share of one core during a 5 s wait on a silent handset (goal < 2 %).
set -e
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
cmake --build "$BUILD" --target link_bench_idle handsetsim
exec "$BUILD/bin/link_bench_idle" "$BUILD/bin/handsetsim"
