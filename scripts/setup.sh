#!/bin/sh
# Installs the Debian packages the build and the tests need; does nothing when all are present.
# Usage: scripts/setup.sh [--arm] [--format] [--package]
#   --arm adds the 64-bit ARM cross toolchain and emulator, --format the formatter of the format
#   check, --package what building and checking the Debian packages needs.
# dpkg-dev is always there: every native build takes Debian's build flags from dpkg-buildflags.
set -eu
. "$(dirname "$0")/lib.sh"
options "--arm --format --package" "$@"

packages="cmake g++ make pkg-config dpkg-dev nlohmann-json3-dev libutfcpp-dev googletest libgtest-dev libgmock-dev clang libclang-rt-14-dev libedit-dev help2man python3 python3-cbor2"
for option in "$@"; do
  case "$option" in
    --arm) packages="$packages g++-aarch64-linux-gnu qemu-user" ;;
    --format) packages="$packages clang-format" ;;
    --package) packages="$packages lintian man-db file fakeroot" ;;
    *)
      echo "usage: $0 [--arm] [--format] [--package]    (see $script --help)" >&2
      exit 2
      ;;
  esac
done

# shellcheck disable=SC2086 # one word per package
install_missing $packages
