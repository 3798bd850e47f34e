#!/bin/sh
# What the manual pages say against what is built: every "extrun-platform COMMAND" and
# "extrun-platform capture SUBCOMMAND" a page names is one the tool takes, every EXTRUN_ variable
# the programs or the completion read has an entry in a page, and every document installed in
# /usr/share/doc/extrun (the README and docs/*.md) is named in one.
# Usage: manual_pages_content_test.sh MAN TOOL SOURCE_DIR PAGE...
set -u
man=$1 tool=$2 source=$3
shift 3
work=$(mktemp -d "${TMPDIR:-/tmp}/extrun-man-content.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The pages as text, on lines long enough that no word is hyphenated.
for page in "$@"; do
  LC_ALL=C.UTF-8 MANWIDTH=2000 "$man" -E UTF-8 -l "$page" 2>/dev/null
done >"$work/pages"
[ -s "$work/pages" ] || fail "the pages rendered as nothing: $*"

# refused WORDS...: whether the tool refuses the command line as naming no command of its own.
# Nothing is started: no command runs without the operands it needs.
refused() {
  timeout 20 "$tool" "$@" </dev/null >/dev/null 2>"$work/err"
  grep -q "unknown .*command" "$work/err"
}

grep -o 'extrun-platform [a-z][a-z-]*\( [a-z][a-z-]*\)\?' "$work/pages" | sort -u >"$work/named"
[ -s "$work/named" ] || fail "no page names an extrun-platform command"
while read -r _ command sub; do
  if refused "$command"; then
    fail "a page names \"extrun-platform $command\": $(cat "$work/err")"
  elif [ "$command" = capture ] && [ -n "$sub" ] && refused capture "$sub" "$work/none"; then
    fail "a page names \"extrun-platform capture $sub\": $(cat "$work/err")"
  fi
done <"$work/named"

# The variables read by the code that is installed: the programs' sources (not their tests) and
# the completion.
{
  find "$source/src" "$source/platform" -type f \( -name '*.cc' -o -name '*.h' -o -name '*.c' \) |
    grep -Ev '(_test\.cc|_fuzzer\.cc|test_support[^/]*|fixture[^/]*|test_client\.h)$|/(testing|testdata)/' |
    xargs grep -ho '"EXTRUN_[A-Z0-9_]*"' | tr -d '"'
  grep -o 'EXTRUN_[A-Z0-9_]*' "$source/packaging/completion/extrun-platform"
} | sort -u >"$work/variables"
[ -s "$work/variables" ] || fail "no EXTRUN_ variable found in $source"
while read -r variable; do
  grep -q "^ *$variable\\b" "$work/pages" ||
    fail "$variable is read but no page describes it (an ENVIRONMENT entry of its own)"
done <"$work/variables"

for document in "$source"/README.md "$source"/docs/*.md; do
  name=$(basename "$document")
  grep -q "/usr/share/doc/extrun/$name" "$work/pages" || fail "no page names $name"
done

[ "$failures" = 0 ] || exit 1
echo "manual pages name what exists: ok"
