#!/usr/bin/env bash
# Upload benchmark (see bench_upload.cpp): bench/upload/run.sh [BUILD]
set -euo pipefail
build="${1:-build}"
cmake --build "$build" --target bench_upload handsetsim quaver g722enc >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/bench_upload" "$build/bin/handsetsim"
