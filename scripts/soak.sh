#!/bin/sh
# Builds the host and the soak program, then runs the soak: one host, many objects of the soak
# component, each with many calls of random valid parameters checked against their replies and
# four component threads posting events; the host's resident memory must stay steady after the
# warm-up, and the host must end with status 0 once the platform closes everything.
# Usage: scripts/soak.sh [objects] [calls] [build-dir]    (default: 200 2000 build)
# EXTRUN_JOBS=N builds with N jobs instead of one per processor.
# Exit status 0 when every request, reply and event was accounted for.
set -eu
. "$(dirname "$0")/lib.sh"
options "" "$@"
objects=${1:-200}
calls=${2:-2000}
build=${3:-"$root/build"}

"$root/scripts/setup.sh"
configure_native "$build"
cmake --build "$build" -j "$jobs" --target extrun_soak

exec "$build/testing/reliability/extrun_soak" --objects "$objects" --calls "$calls" --check-memory
