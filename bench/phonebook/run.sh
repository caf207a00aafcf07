#!/bin/sh
# Usage: bench/phonebook/run.sh [build folder] [time scale]   (defaults: build, 1.0)
# 250 entries read and written at 19200 baud against the model of that transfer
# (goals: overhead <= 5 %, CPU <= 2 % of one core). At scale 1.0 it runs about four minutes.
set -e
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
cmake --build "$BUILD" --target phonebook_bench handsetsim
exec "$BUILD/bin/phonebook_bench" "$BUILD/bin/handsetsim" "${2:-1.0}"
