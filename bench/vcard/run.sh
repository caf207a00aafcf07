#!/bin/sh
# Usage: bench/vcard/run.sh [build folder]   (default: build)
# 500 cards read, 100 entries written over the throttled pseudo-terminal against the line
# model plus the pauses (goal: ratio <= 1.05).
set -e
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
cmake --build "$BUILD" --target mainwindow_bench_vcard handsetsim
exec env QT_QPA_PLATFORM=offscreen "$BUILD/bin/mainwindow_bench_vcard" "$BUILD/bin/handsetsim"
