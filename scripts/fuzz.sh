#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs them all at once, each for the given number of seconds, starting from its committed
# seed corpus in fuzz/corpus/<target>. Fails when any target crashes, leaks, hangs (25 s on one
# input) or runs out of memory, or when the build breaks a lock annotation; the input that did
# it is kept under <build-dir>/fuzz-artifacts.
# Usage: scripts/fuzz.sh [seconds per target] [build-dir]    (default: 20, build-fuzz)
# EXTRUN_JOBS=N builds with N jobs instead of one per processor.
#
# Inputs that reach new code are added to <build-dir>/fuzz-work/<target>, which later runs go
# on from; the committed seeds stay as they are. A longer run: scripts/fuzz.sh 3600.
set -eu
. "$(dirname "$0")/lib.sh"
options "" "$@"
seconds=${1:-20}
build=${2:-"$root/build-fuzz"}
started=$(date +%s)

"$root/scripts/setup.sh"
# The tests stay on for the test components that two of the targets bind; only the fuzz
# targets and the libraries of the host, the platform side and the tool are built. That build
# is also the lock check: clang's thread-safety analysis fails it on a member marked GUARDED_BY
# touched without its lock, or a lock left held, in every library whatever the fuzzers link.
CC=clang CXX=clang++ configure_lean "$build" -O1 -DEXTRUN_FUZZ=ON -DEXTRUN_ASAN=ON \
  -DEXTRUN_TSAN=OFF -DEXTRUN_BENCH=OFF -DEXTRUN_TESTS=ON -DEXTRUN_THREAD_SAFETY=ON
targets=$(cat "$build/fuzz/fuzzers.txt")
if [ -z "$targets" ]; then
  echo "fuzz: no fuzz targets in $build" >&2
  exit 1
fi
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $targets extrun_host extrun_peer extrun_capture \
  extrun_platform_tool
built=$(date +%s)

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
artifacts="$build/fuzz-artifacts"
logs="$build/fuzz-logs"
mkdir -p "$artifacts" "$logs"
for target in $targets; do
  name=${target#extrun_}
  name=${name%_fuzzer}
  mkdir -p "$build/fuzz-work/$name"
  (
    rc=0
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      -dict="$root/fuzz/protocol.dict" \
      -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
      "$build/fuzz-work/$name" "$root/fuzz/corpus/$name" >"$logs/$name.log" 2>&1 || rc=$?
    echo "$rc" >"$logs/$name.rc"
  ) &
done
wait
finished=$(date +%s)

passed=0
failed=0
for target in $targets; do
  name=${target#extrun_}
  name=${name%_fuzzer}
  rc=$(cat "$logs/$name.rc")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log")
  corpus=$(find "$build/fuzz-work/$name" -type f | wc -l)
  if [ "$rc" -eq 0 ]; then
    passed=$((passed + 1))
    echo "fuzz: $name: ${runs:-0} executions in $seconds s, $corpus inputs in its work corpus"
  else
    failed=$((failed + 1))
    echo "fuzz: $name FAILED (status $rc) after ${runs:-?} executions; the end of $logs/$name.log:"
    tail -n 60 "$logs/$name.log"
  fi
done
echo "fuzz: build $((built - started)) s, fuzzing $((finished - built)) s"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
