#!/bin/sh
# Usage: bench/import/run.sh [build folder]   (default: build)
# Preview rebuilds of 30,000 file rows against 500 entries, both previews, against the
# straightforward reference in the same run (goal: each rebuild under 1 s); then the peak
# memory of reading and showing a file at the 16 MiB cap, against its size.
set -e
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
cmake --build "$BUILD" --target import_bench
QT_QPA_PLATFORM=offscreen exec "$BUILD/bin/import_bench"
