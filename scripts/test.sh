#!/bin/sh
# Installs what is missing, builds everything and runs the whole test suite through CTest.
# Usage: scripts/test.sh [build-dir]    (default: build)
# EXTRUN_JOBS=N builds (and runs tests) with N jobs instead of one per processor.
set -eu
. "$(dirname "$0")/lib.sh"
options "" "$@"
build=${1:-"$root/build"}

"$root/scripts/setup.sh"
configure_native "$build"
cmake --build "$build" -j "$jobs"
run_suite "$build" 300
