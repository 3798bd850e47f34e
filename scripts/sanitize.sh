#!/bin/sh
# Builds the whole project under a sanitizer and runs the whole test suite through CTest.
# Usage: scripts/sanitize.sh asan|tsan [build-dir]    (default: build-asan or build-tsan)
# EXTRUN_JOBS=N builds with N jobs instead of one per processor, and runs 2N tests at once.
#
# asan: AddressSanitizer and UndefinedBehaviorSanitizer with leak detection; tsan:
# ThreadSanitizer. Every process the tests start, the extrun hosts of the end-to-end tests
# included, inherits the options below and writes its reports into <build-dir>/sanitizer-reports
# instead of its standard error (which a host does not use). The run fails when a test fails or
# when any process left an error report there: a report in a host that the platform peer ends,
# or whose exit status no test looks at, still fails the run.
set -eu
. "$(dirname "$0")/lib.sh"
options "" "$@"
kind=${1:-}
case "$kind" in
  asan) option=-DEXTRUN_ASAN=ON ;;
  tsan) option=-DEXTRUN_TSAN=ON ;;
  *)
    echo "usage: $0 asan|tsan [build-dir]    (see $script --help)" >&2
    exit 2
    ;;
esac
build=${2:-"$root/build-$kind"}
started=$(date +%s)

"$root/scripts/setup.sh"
# The benchmark is no test; leaving it out saves its build.
configure_lean "$build" -O1 -DEXTRUN_ASAN=OFF -DEXTRUN_TSAN=OFF -DEXTRUN_BENCH=OFF "$option"
cmake --build "$build" -j "$jobs"
built=$(date +%s)

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
# log_path puts each process's report in <prefix>.<pid>; halt_on_error stops a process at its
# first report.
common="halt_on_error=1:print_stacktrace=1:log_path=$reports/$kind"
export ASAN_OPTIONS="$common:detect_leaks=1:detect_stack_use_after_return=1"
ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="print_suppressions=0"
export UBSAN_OPTIONS="$common"
export TSAN_OPTIONS="$common:second_deadlock_stack=1"

status=0
run_suite "$build" 600 || status=$?
finished=$(date +%s)

# Every sanitizer error report ends with a SUMMARY line; other files hold notes such as the
# warning of a test that has the allocator answer null on purpose.
found=$(grep -l -r "SUMMARY: " "$reports" | sort || true)
notes=$(grep -L -r "SUMMARY: " "$reports" | sort || true)
for note in $notes; do
  echo "sanitize: note from $note: $(head -c 300 "$note")"
done
if [ -n "$found" ]; then
  echo "sanitize: $(echo "$found" | wc -l) sanitizer report(s):"
  for report in $found; do
    echo "==== $report"
    cat "$report"
  done
  [ "$status" -ne 0 ] || status=1
fi
echo "sanitize: $kind build $((built - started)) s, tests $((finished - built)) s"
exit "$status"
