#!/bin/sh
# Usage: bench/link/search_overhead.sh [build folder]   (default: build)
# Port open to identified handset against the pauses on that way (goal: overhead < 5 %).
set -e
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
cmake --build "$BUILD" --target link_bench_search handsetsim
exec "$BUILD/bin/link_bench_search" "$BUILD/bin/handsetsim"
