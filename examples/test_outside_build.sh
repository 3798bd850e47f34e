#!/bin/sh
# Installs a built extrun into a temporary prefix, then builds the installed copy of the sample
# component as a project of its own, outside both trees, the way a component author does, and
# checks that the library exports what the host looks up.
#
# Usage: test_outside_build.sh BUILD_DIR SOURCE_DIR CMAKE CXX_COMPILER NM [TOOLCHAIN_FILE]
# The outside project uses the build's compiler and, for a cross build, its toolchain file.
set -eu
build=$1
source=$2
cmake=$3
cxx=$4
nm=$5
toolchain=${6:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/extrun-outside.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
prefix=$work/prefix
project=$work/project

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install"; }

for file in bin/extrun include/component/component.h; do
  [ -e "$prefix/$file" ] || fail "$file was not installed"
done
[ -n "$(find "$prefix" -name extrunConfig.cmake)" ] || fail "extrunConfig.cmake was not installed"
[ -n "$(find "$prefix" -name extrunConfigVersion.cmake)" ] ||
  fail "extrunConfigVersion.cmake was not installed"

# The author's copy: the installed sources, in a directory of its own.
cp -R "$prefix/share/extrun/examples/sample_component" "$project"
set -- -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
[ -z "$toolchain" ] || set -- "$@" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
"$cmake" -S "$project" -B "$project/build" "$@" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "configuring the outside project"; }
"$cmake" --build "$project/build" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "building the outside project"; }

# The headers must have come from the prefix, not from the source tree.
commands=$project/build/compile_commands.json
grep -q -e "-I$prefix/include" -e "-isystem $prefix/include" "$commands" ||
  fail "the outside build does not use $prefix/include"
if grep -q -- "$source/include" "$commands"; then
  fail "the outside build uses the source tree's headers"
fi

module=$project/build/libsample_component.so
[ -f "$module" ] || fail "no $module"
# Exactly the five exports, as functions.
symbols=$("$nm" -D --defined-only "$module" | awk '{ print $2, $3 }' | sort)
expected=$(printf 'T %s\n' DestroyObject GetAttachType GetClassNames GetClassObject \
  SetPlatformCapabilities | sort)
[ "$symbols" = "$expected" ] || fail "$module exports
$symbols
instead of
$expected"
echo "outside build of the sample component: ok"
