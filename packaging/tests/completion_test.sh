#!/bin/bash
# Sources the completion of extrun-platform and asks it, as bash does on TAB, for the
# completions of partial command lines: commands, options, option values and files, with no
# library loaded; then, with EXTRUN_COMPLETE_MEMBERS=1, the class and member names of the sample
# component, which the tool lists through the host. MARK_LIBRARY, when given, is a library whose
# constructor appends "loaded" to the file EXTRUN_PROBE_MARK names: no TAB may load it unless the
# names are asked for.
# Usage: completion_test.sh COMPLETION TOOL SAMPLE_LIBRARY [MARK_LIBRARY]
set -u
completion=$1 tool=$2 sample=$3 marked=${4-}
unset EXTRUN_COMPLETE_MEMBERS
# shellcheck source=/dev/null
source "$completion"

failures=0

# Sets COMP_WORDS and COMP_CWORD for the words given (the last one is the word under the
# cursor) and runs the function that "complete -p" names; prints COMPREPLY one a line.
completions() {
  local spec function
  spec=$(complete -p extrun-platform) || return 1
  function=${spec#*-F }
  function=${function%% *}
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" extrun-platform "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}"
}

# expect "WANTED LINES" WORDS...
expect() {
  local wanted=$1 got
  shift
  got=$(completions "$@" | sort)
  wanted=$(printf '%s\n' $wanted | sort)
  if [[ $got != "$wanted" ]]; then
    printf 'completing "%s":\n  wanted: %s\n  got:    %s\n' "$*" "$(echo $wanted)" "$(echo $got)"
    failures=$((failures + 1))
  fi
}

expect "describe" "$tool" de
expect "call capture check classes" "$tool" c
expect "show stats" "$tool" capture ""
expect "stats" "$tool" capture st
expect "replay" "$tool" rep
expect "--timeout" "$tool" --ti
expect "--verbose --version" "$tool" --ver
expect "yes no" "$tool" --confirm ""
expect "no" "$tool" --alert-result = n
expect "$sample" "$tool" classes "${sample%.so}"
expect "$sample" "$tool" replay "${sample%.so}"
expect "$sample" "$tool" capture show "${sample%.so}"
expect "$sample" "$tool" capture stats "${sample%.so}"
expect "$sample" "$tool" run "$sample" Greeter "${sample%.so}"
expect "$sample" "$tool" --library "${sample%.so}"

# Class and member names only on request: without it, no name and no library loaded.
for line in "describe LIB" "call LIB" "get LIB" "set LIB" "run LIB" "shell LIB" "check LIB" \
  "check LIB Greeter" "call LIB Greeter" "get LIB Greeter" "set LIB Greeter"; do
  # shellcheck disable=SC2086
  expect "" "$tool" ${line/LIB/$sample} ""
done
if [[ -n $marked ]]; then
  # In a directory of its own: a name in a shared /tmp could be another user's link.
  mark_directory=$(mktemp -d "${TMPDIR:-/tmp}/extrun-completion-mark.XXXXXX")
  EXTRUN_PROBE_MARK=$mark_directory/mark
  export EXTRUN_PROBE_MARK
  trap 'rm -rf "$mark_directory"' EXIT
  for line in "describe LIB" "call LIB" "get LIB" "set LIB" "run LIB" "shell LIB" "check LIB" \
    "call LIB Marked" "get LIB Marked" "set LIB Marked" "--timeout 5 describe LIB"; do
    # shellcheck disable=SC2086
    completions "$tool" ${line/LIB/$marked} "" >/dev/null
    if [[ -e $EXTRUN_PROBE_MARK ]]; then
      printf 'completing "%s" loaded the library\n' "$line"
      failures=$((failures + 1))
      rm -f "$EXTRUN_PROBE_MARK"
    fi
  done
fi

export EXTRUN_COMPLETE_MEMBERS=1
expect "Greeter" "$tool" describe "$sample" G
expect "Counter" "$tool" shell "$sample" C
expect "shell set" "$tool" --call s
expect "Greeter Counter" "$tool" --seed 7 --no-call check "$sample" ""
expect "Greeter Counter" "$tool" --timeout 20 call "$sample" ""
expect "Greet Grüßen" "$tool" call "$sample" Greeter Gr
expect "Greeting Gruß" "$tool" --confirm=no get "$sample" Greeter Gr
expect "Greeter Counter" "$tool" check "$sample" Greeter ""
expect "" "$tool" classes "$sample" ""
expect "" "$tool" describe "$sample" Greeter ""
if [[ -n $marked ]]; then
  expect "Marked" "$tool" describe "$marked" ""
  grep -qx loaded "$EXTRUN_PROBE_MARK" 2>/dev/null || {
    echo "with EXTRUN_COMPLETE_MEMBERS=1 the names came without loading the library"
    failures=$((failures + 1))
  }
fi
unset EXTRUN_COMPLETE_MEMBERS

# The completion knows every command, capture command and option that --help lists, and no
# other.
help=$("$tool" --help)
listed_commands=$(printf '%s\n' "$help" | sed -n '/^Commands:/,/^$/p' |
  sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' | sort -u)
listed_options=$(printf '%s\n' "$help" | sed -n '/^Options:/,/^$/p' |
  grep -o -- '--[a-z][a-z-]*' | sort -u)
known_commands=$(printf '%s\n' $_extrun_platform_commands | sort -u)
known_options=$(printf '%s\n' $_extrun_platform_valued $_extrun_platform_flags | sort -u)
if [[ $listed_commands != "$known_commands" ]]; then
  printf 'commands: --help lists %s, the completion knows %s\n' "$(echo $listed_commands)" \
    "$(echo $known_commands)"
  failures=$((failures + 1))
fi
listed_capture=$(printf '%s\n' "$help" | sed -n '/^Commands:/,/^$/p' |
  sed -n 's/^  capture \([a-z][a-z-]*\) .*/\1/p' | sort -u)
known_capture=$(printf '%s\n' $_extrun_platform_capture_commands | sort -u)
if [[ $listed_capture != "$known_capture" ]]; then
  printf 'capture commands: --help lists %s, the completion knows %s\n' \
    "$(echo $listed_capture)" "$(echo $known_capture)"
  failures=$((failures + 1))
fi
if [[ $listed_options != "$known_options" ]]; then
  printf 'options: --help lists %s, the completion knows %s\n' "$(echo $listed_options)" \
    "$(echo $known_options)"
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "$failures completion(s) wrong"
  exit 1
fi
echo "all completions as expected"
