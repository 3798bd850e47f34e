#!/bin/sh
# Each manual page renders with man -l without a warning and has the sections a reader looks
# for.
# Usage: manual_pages_test.sh MAN PAGE...
set -u
man=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/extrun-man.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0
for page in "$@"; do
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 "$man" --warnings -E UTF-8 -l "$page" >"$work/text" 2>"$work/err"; then
    echo "FAIL: man -l $page: $(cat "$work/err")"
    failures=$((failures + 1))
    continue
  fi
  if [ -s "$work/err" ]; then
    echo "FAIL: man -l $page warned: $(cat "$work/err")"
    failures=$((failures + 1))
  fi
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "SEE ALSO" "Exit status:"; do
    grep -q "^ *$section" "$work/text" || {
      echo "FAIL: $page has no $section"
      failures=$((failures + 1))
    }
  done
done
[ "$failures" = 0 ] || exit 1
echo "manual pages: ok"
