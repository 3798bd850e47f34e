#!/bin/sh
# Builds the Debian packages extrun, extrun-component-dev, extrun-platform-dev and extrun-dbgsym
# with CPack, checks them with lintian and checks their layout (every header under
# /usr/include/extrun, stripped programs and libraries with their debugging information in
# extrun-dbgsym, the built sample component, the dependencies of each), installs them with dpkg
# into a scratch root, and tries the installed files: the manual pages render, the completion
# completes, a component built from the installed sample sources against extrun-component-dev
# (find_package) is listed by the installed extrun-platform, and so is the installed sample
# library. Then removes the packages again. Fails when any step fails or lintian reports an
# error.
# Usage: scripts/package.sh [build-dir]    (default: build-package; EXTRUN_JOBS=N builds with N jobs)
# The build is the one scripts/test.sh configures, so a build directory the tests already built
# is packaged as it is.
set -eu
. "$(dirname "$0")/lib.sh"
options "" "$@"
build=$(absolute "${1:-"$root/build-package"}")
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

# CPack writes the debug package's md5sums with the paths of its own staging directory and gives
# the package no documentation directory. Rewrites the sums from the package's files and links
# /usr/share/doc/extrun-dbgsym to extrun's, as Debian's own debug packages do.
mend_debug_package() {
  ddeb=$1
  [ -f "$ddeb" ] || fail "no debug package (extrun-dbgsym)"
  unpacked=$(mktemp -d "${TMPDIR:-/tmp}/extrun-dbgsym.XXXXXX")
  dpkg-deb -R "$ddeb" "$unpacked/root"
  (cd "$unpacked/root" && find usr -type f -exec md5sum {} + | sort -k 2 >DEBIAN/md5sums)
  mkdir -p "$unpacked/root/usr/share/doc"
  ln -s extrun "$unpacked/root/usr/share/doc/extrun-dbgsym"
  fakeroot dpkg-deb --build "$unpacked/root" "$ddeb" >/dev/null
  rm -rf "$unpacked"
}

step "Building the packages"
configure_native "$build"
cmake --build "$build" -j "$jobs"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B "$build/packages")
mend_debug_package "$build"/packages/extrun-dbgsym_*.ddeb
set -- "$build"/packages/extrun_*.deb "$build"/packages/extrun-component-dev_*.deb \
  "$build"/packages/extrun-platform-dev_*.deb "$build"/packages/extrun-dbgsym_*.ddeb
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
  usr/share/doc/extrun/README.md usr/share/doc/extrun/protocol.md \
  usr/share/doc/extrun/capture-format.md usr/share/doc/extrun-component-dev/copyright \
  usr/share/doc/extrun-component-dev/changelog.Debian.gz \
  usr/share/doc/extrun-platform-dev/copyright usr/include/extrun/component/component.h \
  usr/include/extrun/peer/session.h usr/share/extrun/examples/sample_component/CMakeLists.txt \
  usr/share/extrun/examples/platform/sample_platform.py; do
  [ -e "$scratch/$file" ] || fail "/$file was not installed"
done
[ ! -e "$scratch/usr/include/component" ] || fail "headers were installed at /usr/include/component"

step "The layout: stripped files, their debugging information, the dependencies"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
installed_sample=$scratch/usr/lib/$multiarch/extrun/examples/libextrun_sample_component.so
[ -f "$installed_sample" ] || fail "the built sample component was not installed"
for elf in "$scratch/usr/bin/extrun" "$scratch/usr/bin/extrun-platform" "$installed_sample"; do
  file -L "$elf" | grep -q ', stripped' || fail "$elf is not stripped"
  build_id=$(file -L "$elf" | sed -n 's/.*BuildID\[sha1\]=\([0-9a-f]*\).*/\1/p')
  debug=$(echo "$build_id" | sed 's|^\(..\)\(.*\)|usr/lib/debug/.build-id/\1/\2.debug|')
  [ -f "$scratch/$debug" ] || fail "extrun-dbgsym has no debugging information for $elf"
done
archive=$scratch/usr/lib/$multiarch/libextrun_platform.a
[ -f "$archive" ] || fail "the platform library was not installed"
if readelf -S --wide "$archive" | grep -q '\.debug_info'; then
  fail "the platform library keeps its debugging information"
fi
depends_of() { dpkg-deb -f "$1" Depends; }
if depends_of "$build"/packages/extrun-component-dev_*.deb | grep -q nlohmann; then
  fail "extrun-component-dev depends on the JSON library"
fi
depends_of "$build"/packages/extrun-platform-dev_*.deb | grep -q 'nlohmann-json3-dev' ||
  fail "extrun-platform-dev does not depend on nlohmann-json3-dev"
depends_of "$build"/packages/extrun-platform-dev_*.deb | grep -q 'extrun-component-dev' ||
  fail "extrun-platform-dev does not depend on extrun-component-dev"
"$scratch/usr/bin/extrun" --version
"$scratch/usr/bin/extrun-platform" --version

step "The manual pages"
sh "$root/packaging/tests/manual_pages_test.sh" man "$scratch"/usr/share/man/man1/extrun.1.gz \
  "$scratch"/usr/share/man/man1/extrun-platform.1.gz
MANWIDTH=80 man -l "$scratch/usr/share/man/man1/extrun.1.gz" | head -12

step "The sample component, built against extrun-component-dev"
cp -R "$scratch/usr/share/extrun/examples/sample_component" "$work/sample"
cmake -S "$work/sample" -B "$work/sample/build" -DCMAKE_PREFIX_PATH="$scratch/usr" \
  -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >"$work/sample.log" 2>&1 ||
  { cat "$work/sample.log" >&2; fail "configuring the sample against extrun-component-dev"; }
grep -q "$scratch" "$work/sample/build/CMakeCache.txt" ||
  fail "the sample did not find extrun in $scratch"
cmake --build "$work/sample/build" -j "$jobs" >>"$work/sample.log" 2>&1 ||
  { cat "$work/sample.log" >&2; fail "building the sample against extrun-component-dev"; }
sample=$work/sample/build/libsample_component.so

step "The installed extrun-platform with the installed extrun"
# The tool starts the extrun beside it.
classes=$(env -u EXTRUN_HOST "$scratch/usr/bin/extrun-platform" classes "$sample")
echo "$classes"
[ "$(echo "$classes" | head -1)" = 'class list "Greeter|Counter", attach type 2' ] ||
  fail "extrun-platform classes did not list the sample's classes"
installed_classes=$(env -u EXTRUN_HOST "$scratch/usr/bin/extrun-platform" classes "$installed_sample")
[ "$installed_classes" = "$classes" ] ||
  fail "extrun-platform classes did not list the installed sample library's classes"
env -u EXTRUN_HOST bash "$root/packaging/tests/completion_test.sh" \
  "$scratch/usr/share/bash-completion/completions/extrun-platform" \
  "$scratch/usr/bin/extrun-platform" "$sample"

step "Removing the packages"
scratch_dpkg --purge extrun-dbgsym extrun-platform-dev extrun-component-dev extrun
if scratch_dpkg -l 'extrun*' 2>/dev/null | grep -q '^ii'; then fail "packages still installed"; fi
[ ! -e "$scratch/usr/bin/extrun" ] || fail "/usr/bin/extrun is still there"
[ -z "$(find "$scratch/usr" -type f 2>/dev/null)" ] ||
  fail "files left behind: $(find "$scratch/usr" -type f)"
# The packages stay where cpack wrote them; the last line names them for "apt install".
echo "packages built, checked, installed and removed: ok: $*"
