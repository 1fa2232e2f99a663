#!/usr/bin/env bash
# usage: scripts/check-summary.sh PROGRAM LOG [--help]
#
# Checks that LOG, the output of one whole run of the GoogleTest program PROGRAM, accounts for
# every test the program lists: the run's summary must be there, its tests passed, failed and
# skipped must add up to the tests it ran, and those with the tests it left disabled must add up
# to the tests `PROGRAM --gtest_list_tests` lists. A program that ends early with status 0 (a
# test that calls exit(0), or a thread that ends the process) prints a summary of fewer tests,
# or none, and fails here, named. Exits 0 when the log accounts for every test, 1 (naming the
# program and what is missing) when it does not, 2 on a usage error.
#
#   -h, --help   shows this text
set -euo pipefail

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }
refuse() { echo "check-summary.sh: $*" >&2; exit 2; }

arguments=()
for arg in "$@"; do
  case "$arg" in
    -h|--help) usage; exit 0 ;;
    -*) refuse "unknown option: $arg (see scripts/check-summary.sh --help)" ;;
    *) arguments+=("$arg") ;;
  esac
done
[ ${#arguments[@]} -eq 2 ] || refuse "takes a test program and the log of its run (see scripts/check-summary.sh --help)"
program=${arguments[0]}
log=${arguments[1]}
[ -x "$program" ] || refuse "$program is not a program that can be run"
[ -r "$log" ] || refuse "cannot read the log $log"

# The tests the program lists: each is a line that starts with two spaces under its suite's line.
if ! list=$("$program" --gtest_list_tests 2>/dev/null); then
  echo "check-summary: $program: --gtest_list_tests failed" >&2
  exit 1
fi
listed=$(grep -c '^  [^ ]' <<<"$list" || true)

# The summary is what follows the run's last "[==========] N tests from M test suites ran." line;
# a test's own output may hold such lines earlier (a test that runs a program of tests), and a
# test started after them shows that the run went on past what they summed up.
summary=$(awk '/^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran\./ { text = "" } { text = text $0 "\n" } END { printf "%s", text }' "$log")
first=$(head -n 1 <<<"$summary")
if ! [[ "$first" =~ ^\[==========\]\ ([0-9]+)\ tests?\ from ]] || grep -q '^\[ RUN      \]' <<<"$summary"; then
  echo "check-summary: $program ended without the summary of its run (it lists $listed tests): it stopped before its tests had all run" >&2
  exit 1
fi
ran=${BASH_REMATCH[1]}
count() {
  local line
  line=$(grep -E "$1" <<<"$summary" | head -n 1 || true)
  [[ "$line" =~ ([0-9]+) ]] && echo "${BASH_REMATCH[1]}" || echo 0
}
passed=$(count '^\[  PASSED  \] [0-9]+ tests?\.')
skipped=$(count '^\[  SKIPPED \] [0-9]+ tests?, listed below:')
failed=$(count '^\[  FAILED  \] [0-9]+ tests?, listed below:')
disabled=$(count '^ *YOU HAVE [0-9]+ DISABLED TESTS?')

if [ $((passed + failed + skipped)) -ne "$ran" ] || [ $((ran + disabled)) -ne "$listed" ]; then
  echo "check-summary: $program lists $listed tests, but its run accounts for $((passed + failed + skipped + disabled)) ($passed passed, $failed failed, $skipped skipped, $disabled disabled, of $ran it says it ran): it stopped before its tests had all run" >&2
  exit 1
fi
