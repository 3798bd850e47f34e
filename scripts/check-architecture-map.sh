#!/bin/sh
# Fails when docs/architecture.md names a file (a backticked path with a folder) that the tree
# no longer has, so that the map cannot drift from the code unseen.
# Usage: scripts/check-architecture-map.sh [--help]
set -eu
. "$(dirname "$0")/lib.sh"
options "" "$@"
if [ "$#" -ne 0 ]; then
  echo "usage: $0    (see $script --help)" >&2
  exit 2
fi
map="$root/docs/architecture.md"
missing=0
# Paths with a folder are checked from the root; bare file names must exist somewhere in src/,
# platform/, testing/ or scripts/.
for name in $(grep -o '`[A-Za-z0-9_./-]*\.\(cc\|h\|c\|md\|sh\)`' "$map" | tr -d '`' | sort -u); do
  case "$name" in
    */*) [ -e "$root/$name" ] && continue ;;
    *) [ -n "$(find "$root/src" "$root/platform" "$root/testing" "$root/scripts" -name "$name" -print -quit)" ] && continue ;;
  esac
  echo "docs/architecture.md names $name, which the tree does not have" >&2
  missing=1
done
for folder in $(grep -o '`[A-Za-z0-9_./-]*/`' "$map" | tr -d '`' | sort -u); do
  [ -d "$root/$folder" ] && continue
  echo "docs/architecture.md names the folder $folder, which the tree does not have" >&2
  missing=1
done
exit $missing
