#!/bin/sh
# Builds everything, the tests included, with clang and its thread-safety analysis: a member
# marked GUARDED_BY touched without its lock, or a lock left held, fails the build.
# Usage: scripts/thread-safety.sh [build-dir]    (default: build-thread-safety)
# EXTRUN_JOBS=N builds (and runs tests) with N jobs instead of one per processor.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-thread-safety"}
jobs=${EXTRUN_JOBS:-$(nproc 2>/dev/null || echo 2)}

"$root/scripts/setup.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DEXTRUN_WERROR=ON -DEXTRUN_THREAD_SAFETY=ON
cmake --build "$build" -j "$jobs"
