#!/bin/sh
# Installs what is missing, builds everything and runs the whole test suite through CTest.
# Usage: scripts/test.sh [build-dir]    (default: build)
# EXTRUN_JOBS=N builds with N jobs instead of one per processor, and runs 2N tests at once.
set -eu
. "$(dirname "$0")/lib.sh"
options "" "$@"
build=${1:-"$root/build"}

"$root/scripts/setup.sh"
configure_native "$build"
cmake --build "$build" -j "$jobs"
run_suite "$build" 300
