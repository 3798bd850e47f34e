#!/bin/sh
# Installs what is missing, builds everything and runs the whole test suite through CTest.
# Usage: scripts/test.sh [build-dir]    (default: build)
# EXTRUN_JOBS=N builds (and runs tests) with N jobs instead of one per processor.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
jobs=${EXTRUN_JOBS:-$(nproc 2>/dev/null || echo 2)}

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEXTRUN_WERROR=ON
cmake --build "$build" -j "$jobs"

# Tests labelled "marker" switch tracing on for every host that starts while they run, so they
# run alone after the others.
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 -LE marker || status=1
ctest --test-dir "$build" --output-on-failure --timeout 300 -L marker || status=1
exit $status
