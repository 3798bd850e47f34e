#!/bin/sh
# The peer benchmark: installs the RPC systems it compares the host with (Debian's Cap'n Proto,
# gRPC, protobuf and sd-bus development packages; this script alone installs them, never set-up
# or CI), configures a build with EXTRUN_PEER_BENCH on, builds extrun_peer_bench and runs it.
# Usage: scripts/bench-peers.sh [--quick] [--markdown] [build-dir]    (default: build-peers)
#   --quick runs a few seconds, the figures rough; --markdown adds the tables as Markdown.
# PEER_BENCH_CPUS=LIST runs the benchmark (not the build) on those CPUs only (taskset -c LIST),
# for example PEER_BENCH_CPUS=3-5. EXTRUN_JOBS=N builds with N jobs.
set -eu
. "$(dirname "$0")/lib.sh"
options "--quick --markdown" "$@"

build="$root/build-peers"
run_options=""
for argument in "$@"; do
  case "$argument" in
    --quick | --markdown) run_options="$run_options $argument" ;;
    *) build=$(absolute "$argument") ;;
  esac
done

"$root/scripts/setup.sh"
packages="capnproto libcapnp-dev libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc libsystemd-dev pkg-config"
# shellcheck disable=SC2086 # one word per package
install_missing $packages

configure "$build" -DEXTRUN_PEER_BENCH=ON -DEXTRUN_TESTS=OFF
cmake --build "$build" -j "$jobs" --target extrun_peer_bench

pinned=""
if [ -n "${PEER_BENCH_CPUS:-}" ]; then pinned="taskset -c $PEER_BENCH_CPUS"; fi
# shellcheck disable=SC2086 # the options and the taskset prefix are words
$pinned "$build/bench/peers/extrun_peer_bench" $run_options
