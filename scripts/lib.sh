# The opening every script shares, sourced right after `set -eu`:
#   . "$(dirname "$0")/lib.sh"
# Sets `root` (the checkout) and `jobs` (EXTRUN_JOBS, else one per processor), and gives the
# helpers below. Not a script of its own.
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${EXTRUN_JOBS:-$(nproc 2>/dev/null || echo 2)}
script=$(basename "$0")

# Prints the script's usage: its leading comment block.
usage() {
  sed -n '2,/^[^#]/{/^#/!q;s/^# \{0,1\}//;p}' "$0"
}

# options KNOWN ARGUMENT...: answers --help (or -h) with the usage and refuses any other
# argument that starts with "-" unless KNOWN (a space-separated list) names it.
options() {
  known=" $1 "
  shift
  for argument in "$@"; do
    case "$argument" in
      -h | --help)
        usage
        exit 0
        ;;
      -*)
        case "$known" in
          *" $argument "*) ;;
          *)
            echo "$script: unknown option $argument (see $script --help)" >&2
            exit 2
            ;;
        esac
        ;;
    esac
  done
}

# absolute PATH: PATH made absolute against the current directory.
absolute() {
  case "$1" in
    /*) echo "$1" ;;
    *) echo "$(pwd)/$1" ;;
  esac
}

# install_missing PACKAGE...: installs with apt-get those of the Debian packages that are not
# installed (through sudo unless root), and says which, prefixed with the script's name; does
# nothing when all are there.
install_missing() {
  missing=""
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing="$missing $p"
    fi
  done
  [ -n "$missing" ] || return 0
  echo "${script%.sh}: installing$missing"
  sudo_cmd=""
  if [ "$(id -u)" != "0" ]; then sudo_cmd="sudo"; fi
  $sudo_cmd apt-get update -qq
  # shellcheck disable=SC2086 # one word per package
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends $missing
}

# configure BUILD [CMAKE-OPTION...]: configures BUILD from this checkout, with debugging
# information and warnings as errors.
configure() {
  configured=$1
  shift
  cmake -S "$root" -B "$configured" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEXTRUN_WERROR=ON "$@"
}

# configure_lean BUILD OPTIMIZATION [CMAKE-OPTION...]: configure with OPTIMIZATION (-O1, -O2)
# and line tables in place of full debugging information: all that a sanitizer's report or a
# backtrace needs, and they build in half the time.
configure_lean() {
  lean_build=$1
  lean_flags="$2 -g1 -DNDEBUG"
  shift 2
  configure "$lean_build" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$lean_flags" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$lean_flags" "$@"
}

# configure_native BUILD [CMAKE-OPTION...]: the native build that the tests, the demo and the
# packages share, so that one build serves them all: Debian's build flags (hardening included)
# and the prefix /usr of the packages.
configure_native() {
  # Without the file-name map of the current directory, which would take the place of the
  # project's own map for the file names in exception texts.
  DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath"
  export DEB_BUILD_MAINT_OPTIONS
  # CMake reads these from the environment when it first configures a build directory.
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
  export CXXFLAGS CFLAGS LDFLAGS
  configure "$@" -DCMAKE_INSTALL_PREFIX=/usr
}

# run_suite BUILD TIMEOUT: the whole suite of BUILD through CTest, each test given TIMEOUT
# seconds. Most tests wait for sockets and other processes more than they compute, so twice as
# many run at once as there are jobs. Tests labelled "marker" switch tracing on for every host
# that starts while they run, so they run alone after the others. Both parts run; fails when a
# test of either failed.
run_suite() {
  suite_status=0
  ctest --test-dir "$1" --output-on-failure -j "$((jobs * 2))" --timeout "$2" -LE marker ||
    suite_status=1
  ctest --test-dir "$1" --output-on-failure --timeout "$2" -L marker || suite_status=1
  return "$suite_status"
}
