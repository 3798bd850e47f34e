#!/bin/sh
# Installs a built extrun into a temporary prefix, then builds the installed copy of the sample
# component as a project of its own, outside both trees, the way a component author does, and
# checks that the library exports what the host looks up. Then builds the installed C++
# platform example against extrun::platform the way a platform developer does, and runs it and
# the installed Python platform example against the installed host and that sample component.
#
# Usage: test_outside_build.sh BUILD_DIR SOURCE_DIR CMAKE CXX_COMPILER NM [TOOLCHAIN_FILE]
# The outside projects use the build's compiler and, for a cross build, its toolchain file.
# From the environment: EXTRUN_OUTSIDE_FLAGS, compile and link flags of the platform example
# (the build's sanitizer flags, which its installed library was built with);
# EXTRUN_OUTSIDE_EMULATOR, the command that runs a program of a cross build.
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

for file in bin/extrun include/extrun/component/component.h include/extrun/peer/session.h \
  include/extrun/values/message.h include/extrun/orb/io/unique_fd.h \
  share/extrun/examples/platform/sample_platform.py; do
  [ -e "$prefix/$file" ] || fail "$file was not installed"
done
# The library directory is lib, or lib/<multiarch triplet> under the prefix /usr.
[ -n "$(find "$prefix" -name libextrun_platform.a)" ] ||
  fail "libextrun_platform.a was not installed"
[ -n "$(find "$prefix" -name extrunConfig.cmake)" ] || fail "extrunConfig.cmake was not installed"
[ -n "$(find "$prefix" -name extrunConfigVersion.cmake)" ] ||
  fail "extrunConfigVersion.cmake was not installed"

# Configures and builds the project in DIR (into DIR/build) against the prefix, with the
# build's compiler and toolchain and any further cmake arguments; WHAT names it in failures.
build_outside() {
  dir=$1
  what=$2
  shift 2
  set -- -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@"
  [ -z "$toolchain" ] || set -- "$@" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  "$cmake" -S "$dir" -B "$dir/build" "$@" >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log" >&2; fail "configuring $what"; }
  "$cmake" --build "$dir/build" >"$dir.build.log" 2>&1 ||
    { cat "$dir.build.log" >&2; fail "building $what"; }
}

# The author's copy: the installed sources, in a directory of its own.
cp -R "$prefix/share/extrun/examples/sample_component" "$project"
build_outside "$project" "the outside project"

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

# The platform developer's copy of the platform examples.
platform=$work/platform
cp -R "$prefix/share/extrun/examples/platform" "$platform"
flags=${EXTRUN_OUTSIDE_FLAGS:-}
if [ -n "$flags" ]; then
  build_outside "$platform" "the platform example" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags"
else
  build_outside "$platform" "the platform example"
fi
commands=$platform/build/compile_commands.json
grep -q -e "-I$prefix/include/extrun" -e "-isystem $prefix/include/extrun" "$commands" ||
  fail "the platform example does not use $prefix/include/extrun"
if grep -q -e "$source/src" -e "$source/platform" "$commands"; then
  fail "the platform example uses the source tree's headers"
fi

# A cross build's programs run under the emulator, the host started by the example included.
host=$prefix/bin/extrun
emulator=${EXTRUN_OUTSIDE_EMULATOR:-}
if [ -n "$emulator" ]; then
  host=$work/extrun_emulated
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$emulator" "$prefix/bin/extrun" >"$host"
  chmod +x "$host"
fi
# shellcheck disable=SC2086 # the emulator command is words
EXTRUN_HOST=$host $emulator "$platform/build/sample_platform" "$module" >"$work/cxx.log" 2>&1 ||
  { cat "$work/cxx.log" >&2; fail "the C++ platform example"; }
echo "C++ platform example against the installed package: ok"
/usr/bin/python3 "$platform/sample_platform.py" "$host" "$module" >"$work/python.log" 2>&1 ||
  { cat "$work/python.log" >&2; fail "the Python platform example"; }
echo "Python platform example against the installed package: ok"
