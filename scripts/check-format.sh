#!/bin/sh
# Fails when a C or C++ line changed since the format base is not as clang-format (with the
# tree's .clang-format) would write it, and prints the change that would fix it.
# Usage: scripts/check-format.sh [base-commit]
#
# The base is the commit named in .ci/format-base unless one is given. A fixed base recorded in
# the tree, rather than the previous commit, because landings on main are fast-forwards of
# branches that merged main: HEAD^ of a fresh clone is one commit of the last branch, not the
# main that branch started from, so it would show only part of what landed. Every change is
# formatted when it is made, so every line changed since the base must be formatted, and the
# base never needs to move (move it forward only to make the check faster). Only changed lines
# are looked at: files that were not formatted before keep their old lines as they are. Lines
# changed in the working tree count too (of files git already tracks), so the check also runs
# before a commit.
# To fix what it reports: git clang-format "$(cat .ci/format-base)".
set -eu
. "$(dirname "$0")/lib.sh"
options "" "$@"
cd "$root"

"$root/scripts/setup.sh" --format
base=${1:-$(cat "$root/.ci/format-base")}
if ! git rev-parse --verify -q "$base^{commit}" >/dev/null; then
  echo "check-format: the base commit $base is not in this clone (a shallow clone?)" >&2
  exit 2
fi

diff=$(git clang-format --diff --extensions c,cc,h "$base" 2>&1) || {
  echo "$diff" >&2
  exit 2
}
case "$diff" in
  "" | "no modified files to format" | "clang-format did not modify any files")
    echo "check-format: every C/C++ line changed since $(git rev-parse --short "$base") is formatted"
    ;;
  *)
    echo "$diff"
    echo "check-format: lines changed since $(git rev-parse --short "$base") are not formatted" \
      "(fix: git clang-format $base)" >&2
    exit 1
    ;;
esac
