#!/bin/sh
# Usage: bench/link/loss_end.sh [build folder]   (default: build)
# Time from a lost port to the end of an AT write and of an upload, against their time-outs
# (goal < 1 s).
set -e
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
cmake --build "$BUILD" --target link_bench_lossend handsetsim
exec env QT_QPA_PLATFORM=offscreen "$BUILD/bin/link_bench_lossend" "$BUILD/bin/handsetsim"
