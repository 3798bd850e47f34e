#!/bin/sh
# Cross builds everything for 64-bit ARM Linux and runs the whole test suite through CTest under
# qemu-aarch64 (user-mode emulation, no binfmt_misc needed).
# Usage: scripts/test-arm.sh [build-dir]    (default: build-arm)
# EXTRUN_JOBS=N builds (and runs tests) with N jobs instead of one per processor.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-arm"}
jobs=${EXTRUN_JOBS:-$(nproc 2>/dev/null || echo 2)}

"$root/scripts/setup.sh" --arm
# The benchmark needs the target's libbenchmark, which the host's packages do not provide.
cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEXTRUN_WERROR=ON -DEXTRUN_BENCH=OFF
cmake --build "$build" -j "$jobs"
# As in scripts/test.sh, the tests that create the trace marker run alone after the others.
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 -LE marker || status=1
ctest --test-dir "$build" --output-on-failure --timeout 600 -L marker || status=1
exit $status
