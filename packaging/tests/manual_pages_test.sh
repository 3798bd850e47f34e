#!/bin/sh
# Each manual page renders with man -l without a warning, has the sections a reader looks for,
# and sets the text of every option below the option.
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
  # An option whose text starts on its own line, not run into it ("--help print this help").
  if grep -E '^ {7}--?[a-z][a-z-]* +[a-z]' "$work/text" >"$work/joined"; then
    echo "FAIL: $page has options run into their texts: $(cat "$work/joined")"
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
