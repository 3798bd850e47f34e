#!/bin/sh
# Cross builds everything for 64-bit ARM Linux and runs the whole test suite through CTest under
# qemu-aarch64 (user-mode emulation, no binfmt_misc needed).
# Usage: scripts/test-arm.sh [build-dir]    (default: build-arm)
# EXTRUN_JOBS=N builds with N jobs instead of one per processor, and runs 2N tests at once.
set -eu
. "$(dirname "$0")/lib.sh"
options "" "$@"
build=${1:-"$root/build-arm"}

"$root/scripts/setup.sh" --arm
# The benchmark's figures mean nothing under emulation; the native suite runs its quick
# form.
configure_lean "$build" -O2 \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/aarch64-linux-gnu.cmake" -DEXTRUN_BENCH=OFF
cmake --build "$build" -j "$jobs"
run_suite "$build" 600
