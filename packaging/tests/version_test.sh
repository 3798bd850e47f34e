#!/bin/sh
# --version and --help of both programs, and the host's refusal of every other call that cannot
# be a control-channel call.
# Usage: version_test.sh HOST TOOL VERSION
set -u
host=$1 tool=$2 version=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/extrun-version.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# check WANTED_STATUS WANTED_OUTPUT_PREFIX PROGRAM ARGUMENTS...: the status, the start of
# standard output, and on standard error $wanted_err (nothing unless set).
wanted_err=
check() {
  wanted_status=$1 wanted_out=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err" </dev/null
  status=$?
  [ "$status" = "$wanted_status" ] || fail "$*: status $status, not $wanted_status"
  case $(cat "$work/out") in
    "$wanted_out"*) ;;
    *) fail "$*: printed \"$(cat "$work/out")\", not \"$wanted_out...\"" ;;
  esac
  [ "$(cat "$work/err")" = "$wanted_err" ] ||
    fail "$*: wrote on standard error \"$(cat "$work/err")\", not \"$wanted_err\""
}

check 0 "extrun $version" "$host" --version
[ "$(cat "$work/out")" = "extrun $version" ] || fail "extrun --version printed more than its version"
check 0 "Usage: extrun CHANNEL ID" "$host" --help
check 0 "extrun-platform $version" "$tool" --version
[ "$(cat "$work/out")" = "extrun-platform $version" ] ||
  fail "extrun-platform --version printed more than its version"
check 0 "Usage: extrun-platform" "$tool" --help

# One argument that is not a request for information, or none: status 1, nothing on standard
# output and the usage line on standard error.
wanted_err="Usage: extrun CHANNEL ID (extrun --help explains)"
check 1 "" "$host"
check 1 "" "$host" --Version
check 1 "" "$host" -h
check 1 "" "$host" ctl

[ "$failures" = 0 ] || exit 1
echo "version and help: ok"
