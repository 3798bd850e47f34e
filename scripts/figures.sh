#!/bin/sh
# Prints the tree's size and shape figures: lines per layer (production and test), the longest
# functions, where each protocol type number is defined, and, given a built tree, the suite's
# wall time.
# Usage: scripts/figures.sh [build-dir]    (no build dir: the timing is left out)
# FIGURES_JOBS sets the parallel tests of the timed run (default: EXTRUN_JOBS, else the number
# of processors).
#
# Lines are all lines of the C and C++ sources (.c, .cc, .h), blank lines and comments included.
# A file is test code when it is a *_test.cc or *_fuzzer.cc, lies in a testing/ or testdata/
# directory, or is a test helper (*test_support*, *fixture*, test_client.h); the top-level
# testing/ and fuzz/ trees are test code as a whole.
#
# The longest function is found by counting braces: a function body is a brace opened at the end
# of a line that holds a closing parenthesis (a signature or an initializer list) outside any other
# function, and runs to its matching brace. Braces in strings and comments are counted too, which
# the house style keeps rare.
#
# A protocol constant is "defined" where a line binds a name to the number: an enumerator
# (Name = 39), a constexpr/const integer, or a #define. Counted per side: the host (src/) and the
# platform side (platform/ and bench/).
set -eu
. "$(dirname "$0")/lib.sh"
options "" "$@"
cd "$root"

is_test='(_test\.cc|_fuzzer\.cc|test_support[^/]*|fixture[^/]*|test_client\.h)$|/(testing|testdata)/'

sources() {
  find "$@" -type f \( -name '*.c' -o -name '*.cc' -o -name '*.h' \) 2>/dev/null | sort
}

count_lines() {
  # Sum of the lines of the files read from standard input, 0 for none.
  xargs -r cat | wc -l | tr -d ' '
}

echo "== Lines per layer (production / test)"
printf '%-20s %10s %10s\n' layer production test
for layer in src/orb/io src/orb/ipc src/values src/transport src/adapter src/site src/host \
  include/component platform/peer platform/tool bench testing fuzz; do
  case "$layer" in
    testing | fuzz)
      production=0
      test=$(sources "$layer" | count_lines)
      ;;
    *)
      production=$(sources "$layer" | grep -Ev "$is_test" | count_lines)
      test=$(sources "$layer" | grep -E "$is_test" | count_lines)
      ;;
  esac
  printf '%-20s %10s %10s\n' "$layer" "$production" "$test"
done
total_production=$(sources src include platform bench | grep -Ev "$is_test" | count_lines)
total_test=$( (sources src include platform bench | grep -E "$is_test"; sources testing fuzz) |
  count_lines)
printf '%-20s %10s %10s\n' total "$total_production" "$total_test"

echo
echo "== Longest functions in production code (lines, file:first line, signature)"
sources src include platform bench | grep -Ev "$is_test" | grep -E '\.(c|cc)$' |
  while read -r file; do
    awk -v file="$file" '
      function count(text, ch,   copy) { copy = text; return gsub(ch, "", copy) }
      {
        line = $0
        sub(/\/\/.*$/, "", line)
        opens = count(line, "{"); closes = count(line, "}")
        if (!inside && line ~ /\)[^;]*\{[[:space:]]*$/ && line !~ /^[[:space:]]*(if|for|while|switch|do|else|namespace|class|struct|enum|union)[[:space:](]/) {
          inside = 1; start = NR; depth = 0; name = prev_signature ? prev_signature " " $0 : $0
        }
        if (inside) {
          depth += opens - closes
          if (depth <= 0) {
            gsub(/^[[:space:]]+|[[:space:]]*\{[[:space:]]*$/, "", name)
            printf "%d %s:%d %s\n", NR - start + 1, file, start, substr(name, 1, 90)
            inside = 0; prev_signature = ""
          }
        } else {
          # A signature spread over lines: keep the line that names the function.
          if (line ~ /\(/ && line !~ /;[[:space:]]*$/) prev_signature = line
          else if (line ~ /;[[:space:]]*$/ || line ~ /^[[:space:]]*$/) prev_signature = ""
        }
      }' "$file"
  done | sort -rn | head -5

echo
echo "== Places each protocol type number is defined (host src/ | platform side platform/ bench/)"
# A definition binds a constant name to a bare number: "constexpr ... kName = 39;", an
# enumerator "kName = 39,", or "#define NAME 39". It counts as a protocol type when the name ends
# in "Type" (add-in and attach types aside), or, for the numbers from 11 up (error, event, chunk,
# call-backs), when the name is not plainly a count, a size, an offset or a component's method
# number. Counted per number, so a number with two meanings on different channels (4, 10, 12)
# counts once for each.
# Files whose numbers belong to a format of their own, not to the messages: the crash capture's
# record tags.
not_protocol='/capture_format[^/]*$'
definitions() {
  sources "$@" | grep -Ev "$is_test" | grep -Ev "$not_protocol" | xargs -r grep -EHo \
    "((constexpr|const)[^=;(]*[[:space:]]|^[[:space:]]*)k[A-Z][A-Za-z0-9_]*[[:space:]]*=[[:space:]]*[0-9]+[[:space:]]*[,;]|#define[[:space:]]+[A-Z_0-9]+[[:space:]]+[0-9]+$" \
    2>/dev/null |
    awk '{ file = $0; sub(/:.*/, "", file); text = substr($0, length(file) + 2)
           if (match(text, /#define[[:space:]]+[A-Z_0-9]+[[:space:]]+/)) {
             split(substr(text, RSTART + 8), parts, /[[:space:]]+/); name = parts[1]; number = parts[2]
           } else {
             split(text, sides, "="); name = sides[1]; number = sides[2]
             sub(/[[:space:]]+$/, "", name); sub(/.*[^A-Za-z0-9_]/, "", name); gsub(/[^0-9]/, "", number)
           }
           print file, name, number + 0 }' |
    awk '$2 ~ /Type$/ && $2 !~ /(Attach|AddIn)Type$/ { print; next }
         $3 >= 11 && $3 <= 80 && $2 !~ /(Thread|Object|Descriptor|Method|Kind|Offset|Backlog|Poll|Interval|Timeout|Size|Count|Limit|Bytes|Width|Exit|LEAK)/ { print }'
}
definitions src | awk '{ print "host", $3, $1, $2 }' >"${TMPDIR:-/tmp}/figures.$$"
definitions platform bench | awk '{ print "platform", $3, $1, $2 }' >>"${TMPDIR:-/tmp}/figures.$$"
printf '%6s %6s %8s\n' type host platform
awk '{ seen[$2] = 1; n[$1 " " $2]++ }
     END { for (t = 0; t <= 80; t++) if (t in seen) printf "%6d %6d %8d\n", t, n["host " t], n["platform " t] }' \
  "${TMPDIR:-/tmp}/figures.$$"
if [ "${FIGURES_VERBOSE:-}" = 1 ]; then
  sort -k2,2n -k1,1 "${TMPDIR:-/tmp}/figures.$$" | sed 's/^/  /'
else
  echo "(the definitions behind these counts: FIGURES_VERBOSE=1 $0)"
fi
rm -f "${TMPDIR:-/tmp}/figures.$$"

build=${1:-}
if [ -n "$build" ]; then
  echo
  echo "== Suite wall time ($build)"
  jobs=${FIGURES_JOBS:-$jobs}
  for pass in "-LE marker -j $jobs" "-L marker"; do
    start=$(date +%s.%N)
    # shellcheck disable=SC2086
    summary=$(ctest --test-dir "$build" $pass --timeout 300 2>&1 | grep -E 'tests passed|tests failed' || true)
    end=$(date +%s.%N)
    printf 'ctest %-16s %8.2f s   %s\n' "$pass" "$(echo "$end - $start" | bc)" "$summary"
  done
fi
