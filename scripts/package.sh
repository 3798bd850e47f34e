#!/bin/sh
# Builds the Debian packages extrun and extrun-dev with CPack, checks them with lintian, installs
# them with dpkg into a scratch root, and tries the installed files: the manual pages render, the
# completion completes, a component built from the installed sample sources against extrun-dev
# (find_package) is listed by the installed extrun-platform. Then removes the packages again.
# Fails when any step fails or lintian reports an error.
# Usage: scripts/package.sh [build-dir]    (default: build-package; EXTRUN_JOBS=N builds with N jobs)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-package"}
case "$build" in
  /*) ;;
  *) build=$(pwd)/$build ;;
esac
jobs=${EXTRUN_JOBS:-$(nproc 2>/dev/null || echo 2)}
# dpkg runs ldconfig and the like from the system directories.
PATH=$PATH:/usr/sbin:/sbin
export PATH

"$root/scripts/setup.sh" --package

step() {
  printf '\n== %s ==\n' "$1"
}

fail() {
  echo "package: $*" >&2
  exit 1
}

step "Building the packages"
# Debian's own build flags (hardening included); CMake takes them from the environment.
DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_BUILD_MAINT_OPTIONS
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS CFLAGS LDFLAGS
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DEXTRUN_TESTS=OFF -DEXTRUN_BENCH=OFF
cmake --build "$build" -j "$jobs"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B "$build/packages")
set -- "$build"/packages/extrun_*.deb "$build"/packages/extrun-dev_*.deb
for deb in "$@"; do
  [ -f "$deb" ] || fail "no package $deb"
  dpkg-deb --info "$deb"
  dpkg-deb --contents "$deb"
done

step "lintian"
lintian --fail-on error --no-tag-display-limit --display-info "$@" ||
  fail "lintian reports an error"

work=$(mktemp -d "${TMPDIR:-/tmp}/extrun-package.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
scratch=$work/root
mkdir -p "$scratch/var/lib/dpkg/info" "$scratch/var/lib/dpkg/updates"
: >"$scratch/var/lib/dpkg/status"
# A root of its own, with none of the system's packages: dependencies are not looked for there.
# Without root, fakeroot lets dpkg give the files their owners.
as_root=""
if [ "$(id -u)" != 0 ]; then as_root=fakeroot; fi
scratch_dpkg() {
  $as_root dpkg --root="$scratch" --force-depends --force-not-root --log=/dev/null "$@"
}

step "Installing into $scratch"
scratch_dpkg -i "$@"
scratch_dpkg -l 'extrun*' | grep '^ii'
for file in usr/bin/extrun usr/bin/extrun-platform usr/share/man/man1/extrun.1.gz \
  usr/share/man/man1/extrun-platform.1.gz usr/share/bash-completion/completions/extrun-platform \
  usr/share/doc/extrun/copyright usr/share/doc/extrun/changelog.Debian.gz \
  usr/share/doc/extrun/README.md usr/share/doc/extrun/protocol.md usr/share/doc/extrun-dev/copyright \
  usr/share/doc/extrun-dev/changelog.Debian.gz usr/include/component/component.h \
  usr/share/extrun/examples/sample_component/CMakeLists.txt; do
  [ -e "$scratch/$file" ] || fail "/$file was not installed"
done
"$scratch/usr/bin/extrun" --version
"$scratch/usr/bin/extrun-platform" --version

step "The manual pages"
sh "$root/packaging/tests/manual_pages_test.sh" man "$scratch"/usr/share/man/man1/extrun.1.gz \
  "$scratch"/usr/share/man/man1/extrun-platform.1.gz
MANWIDTH=80 man -l "$scratch/usr/share/man/man1/extrun.1.gz" | head -12

step "The sample component, built against extrun-dev"
cp -R "$scratch/usr/share/extrun/examples/sample_component" "$work/sample"
cmake -S "$work/sample" -B "$work/sample/build" -DCMAKE_PREFIX_PATH="$scratch/usr" \
  -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >"$work/sample.log" 2>&1 ||
  { cat "$work/sample.log" >&2; fail "configuring the sample against extrun-dev"; }
grep -q "$scratch" "$work/sample/build/CMakeCache.txt" ||
  fail "the sample did not find extrun in $scratch"
cmake --build "$work/sample/build" -j "$jobs" >>"$work/sample.log" 2>&1 ||
  { cat "$work/sample.log" >&2; fail "building the sample against extrun-dev"; }
sample=$work/sample/build/libsample_component.so

step "The installed extrun-platform with the installed extrun"
# The tool starts the extrun beside it.
classes=$(env -u EXTRUN_HOST "$scratch/usr/bin/extrun-platform" classes "$sample")
echo "$classes"
[ "$(echo "$classes" | head -1)" = 'class list "Greeter|Counter", attach type 2' ] ||
  fail "extrun-platform classes did not list the sample's classes"
env -u EXTRUN_HOST bash "$root/packaging/tests/completion_test.sh" \
  "$scratch/usr/share/bash-completion/completions/extrun-platform" \
  "$scratch/usr/bin/extrun-platform" "$sample"

step "Removing the packages"
scratch_dpkg --purge extrun-dev extrun
if scratch_dpkg -l 'extrun*' 2>/dev/null | grep -q '^ii'; then fail "packages still installed"; fi
[ ! -e "$scratch/usr/bin/extrun" ] || fail "/usr/bin/extrun is still there"
[ -z "$(find "$scratch/usr" -type f 2>/dev/null)" ] ||
  fail "files left behind: $(find "$scratch/usr" -type f)"
echo "packages built, checked, installed and removed: ok"
