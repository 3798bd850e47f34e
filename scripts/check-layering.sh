#!/bin/sh
# Fails when production code includes a header of a layer it must not see.
# Usage: scripts/check-layering.sh [root]    (default: this checkout)
#
# The host's layers, lowest first: orb/io, orb/ipc, values, transport, adapter, site, host. A
# layer includes its own headers and those of the layers below it. The component interface
# (include/component, included as "component/...") includes only itself and is seen from values
# up: values converts the component's variant record. The protocol's numbers and the capture
# file's layout (src/wire, headers only) include nothing of the tree and are seen from transport
# up and by the platform side. The platform side sits beside the host, not above it:
# platform/peer sees values and orb/io, platform/capture sees orb/io, platform/tool sees the peer
# and the capture reader, bench sees the peer, and none of them sees the host's inner layers.
# Test code (*_test.cc, *_fuzzer.cc, testing/ and testdata/ directories, test helpers) may
# include anything and is not checked.
#
# An include is read from every line of the form #include "dir/..." or #include <dir/...>
# whose first directory names a part of this tree; system and library headers are not looked at.
set -eu
. "$(dirname "$0")/lib.sh"
options "" "$@"
root=${1:-$root}
cd "$root"

is_test='(_test\.cc|_fuzzer\.cc|test_support[^/]*|fixture[^/]*|test_client\.h)$|/(testing|testdata)/'

# What each part may include, by the first directory of the include path.
allowed() {
  case "$1" in
    orb/io) echo "orb/io" ;;
    orb/ipc) echo "orb/io orb/ipc" ;;
    values) echo "orb/io orb/ipc values component" ;;
    wire) echo "wire" ;;
    transport) echo "orb/io orb/ipc values component wire transport" ;;
    adapter) echo "orb/io orb/ipc values component wire transport adapter" ;;
    site) echo "orb/io orb/ipc values component wire transport adapter site" ;;
    host) echo "orb/io orb/ipc values component wire transport adapter site host" ;;
    component) echo "component" ;;
    peer) echo "orb/io values wire peer" ;;
    capture) echo "orb/io wire capture" ;;
    tool) echo "orb/io values component wire peer capture tool" ;;
    bench) echo "orb/io values component wire peer bench" ;;
  esac
}

# The part a source file belongs to, from its path.
part_of() {
  case "$1" in
    src/orb/io/*) echo orb/io ;;
    src/orb/ipc/*) echo orb/ipc ;;
    src/wire/*) echo wire ;;
    src/values/*) echo values ;;
    src/transport/*) echo transport ;;
    src/adapter/*) echo adapter ;;
    src/site/*) echo site ;;
    src/host/*) echo host ;;
    include/component/*) echo component ;;
    platform/peer/*) echo peer ;;
    platform/capture/*) echo capture ;;
    platform/tool/*) echo tool ;;
    bench/*) echo bench ;;
  esac
}

# Include roots of this tree; an include whose first directory is none of them is not ours.
ours=" orb values wire transport adapter site host component components peer capture tool bench fuzz "

failures=0
files=$(find src include platform bench -type f \( -name '*.c' -o -name '*.cc' -o -name '*.h' \) |
  grep -Ev "$is_test" | sort)
for file in $files; do
  part=$(part_of "$file")
  [ -n "$part" ] || continue
  permitted=" $(allowed "$part") "
  includes=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\([^">]*\)[">].*/\1/p' "$file")
  for include in $includes; do
    case "$include" in */*) ;; *) continue ;; esac
    first=${include%%/*}
    case "$ours" in *" $first "*) ;; *) continue ;; esac
    target=$first
    if [ "$first" = orb ]; then
      rest=${include#orb/}
      target="orb/${rest%%/*}"
    fi
    case "$permitted" in
      *" $target "*) ;;
      *)
        line=$(grep -n "include[[:space:]]*[\"<]$include[\">]" "$file" | head -1 | cut -d: -f1)
        echo "$file:$line: $part includes $include (layer $target is not below it)"
        failures=$((failures + 1))
        ;;
    esac
  done
done

if [ "$failures" -ne 0 ]; then
  echo "check-layering: $failures include(s) against the layer order" >&2
  exit 1
fi
echo "check-layering: every production include follows the layer order"
