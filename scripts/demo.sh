#!/bin/sh
# The main job: installs what is missing, builds the host, the platform tool and the sample
# component, then drives the sample through the tool: its classes, its description, a few
# calls, a script on one object, events from a worker thread, and the conformance check.
# Usage: scripts/demo.sh [build-dir]    (default: build)
# EXTRUN_JOBS=N builds with N jobs instead of one per processor.
set -eu
. "$(dirname "$0")/lib.sh"
options "" "$@"
build=$(absolute "${1:-"$root/build"}")

"$root/scripts/setup.sh"
configure_native "$build"
cmake --build "$build" -j "$jobs" --target extrun extrun-platform extrun_sample_component

# Paths as the commands below show them: relative to the checkout when the build is inside it.
cd "$root"
case "$build" in
  "$root"/*) build=${build#"$root"/} ;;
esac
tool="$build/platform/tool/extrun-platform"
sample="$build/examples/libextrun_sample_component.so"
if [ ! -f "$sample" ]; then
  echo "demo: the sample component is not at $sample" >&2
  exit 1
fi

heading() {
  printf '\n== %s ==\n' "$1"
}

# Shows the command line, quoted as it would be typed, then runs it.
run() {
  printf '$ extrun-platform'
  for word in "$@"; do
    case "$word" in
      *[!A-Za-z0-9@:._/=+-]*) printf " '%s'" "$word" ;;
      *) printf ' %s' "$word" ;;
    esac
  done
  printf '\n'
  "$tool" "$@"
}

heading "The classes of the sample component"
run classes "$sample"

heading "What a Greeter offers"
run describe "$sample" Greeter

heading "What a Counter offers"
run describe "$sample" Counter

heading "Calls: a text with a default parameter, a date, binary data"
run call "$sample" Greeter Greet '"World"'
run call "$sample" Greeter AddDays @date:2024-01-31T10:30:05 30
run call "$sample" Greeter ReverseBytes @hex:DEADBEEF

heading "Several steps on one Counter: a property, a call, a parameter by reference"
run run "$sample" Counter - <<'SCRIPT'
{"type": 6, "propNumber": "Value", "value": 40}
{"type": 2, "metNumber": "Add", "params": [2]}
{"type": 2, "metNumber": "Exchange", "params": [7]}
{"type": 8, "propNumber": "Value"}
SCRIPT

heading "Events raised from the Counter's worker thread"
run --wait-events 1.5 call "$sample" Counter StartTicker 3 200

heading "The conformance check"
run check "$sample"
