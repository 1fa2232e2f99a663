#!/usr/bin/env bash
# Tests of the scripts that build nothing: each script runs from a copy of scripts/ in a
# temporary tree, with stand-ins for the package check and the build tools on PATH, which note
# each call in calls.log.
#   1. demo.sh refuses every option it cannot run with, with status 2 and a message naming the
#      option and the reason, before it installs or builds anything.
#   2. demo.sh reports a simulator that ends before printing its port as ended (not as a port
#      wait that ran out), with its exit status and its log. Nothing here measures time.
#   3. fuzz.sh --help describes it, and installs and builds nothing.
#   4. demo.sh and test.sh configure build/ with the same command line, warnings as errors
#      included, so whichever runs second compiles nothing the first already compiled.
#   5. Every script answers --help and -h with its usage, and installs, builds and changes
#      nothing; an unknown option is refused with status 2 and a pointer to --help.
#   6. While the build folder is locked, test.sh and demo.sh say they wait and run neither CMake
#      nor the build until the lock is let go; then they go on.
#   7. test.sh --jobs N builds with N jobs and runs N tests at a time, and refuses a count it
#      cannot use before it installs or builds anything; it hands ctest a factor for the tests'
#      time limits, its own (worked out from the load) or VX_TEST_TIME_SCALE's.
#   8. Given a configured build folder (as ctest runs it: scripts/tests/script-tests.sh BUILD),
#      every test CTest lists there has a time limit, and VX_TEST_TIME_SCALE=3 in CTest's
#      environment makes each limit three times as long.
#   9. fuzz.sh builds the bundle's generators under the sanitizers only when VX_RESOURCES names
#      no assembled bundle (CI's replay reads the main build's); fuzz.sh --build builds the
#      targets alone and runs nothing (CI builds them beside the main build, bundle not yet made).
#  10. demo.sh --out, scale.sh --build and scale.sh --log read a relative path from the folder
#      they are run from, not the repository's; scale.sh --log on a path it cannot write, and
#      scale.sh --build on a file or on no folder at all, say so in their own one line.
#  12. fuzz.sh refuses, before it installs or builds anything, a limit of seconds it cannot keep
#      (0 would fuzz for ever), a target that is not one of fuzz/, and a FUZZ_JOBS that is no
#      count; scale.sh names its whole range of seconds when it refuses one.
#  11. Given a configured build folder, every program whose tests CTest runs with VX_RESOURCES
#      naming the folder's bundle builds the bundle when it is built alone, so that its tests
#      do not read a bundle that is missing or out of date.
#  12. install-deps.sh asks apt for the packages that are not installed (unknown to the package
#      database, or removed with their configuration kept) and for no other.
#  13. check-alone.sh names each source of a batch and each header that does not compile on its
#      own, with --cache as without, and leaves the first source of a batch to the build; the
#      standard headers it precompiles hide no missing include.
#  14. A test marked to start first (FIRST in cmake/Volantrix.cmake) is given a cost of its own
#      only while the build folder's record of earlier runs does not name it: CTest orders the
#      tests it names by the times recorded, which a cost of the test's own would override.
#  15. check-summary.sh passes the log of a run that accounts for every test its program lists
#      (passed, failed, skipped and disabled) and fails, naming the program, a log that ends
#      before its summary or whose summary counts fewer tests, whatever a test printed before.
#  16. .ci/run empties only a folder it made: it refuses, with status 2 and a message, a folder
#      that holds files and has no mark of its own (or a file), leaving everything in it; it
#      takes a new or empty folder and marks it, and empties a folder it marked before its copy.
set -uo pipefail
source_tree="$(cd "$(dirname "$0")/../.." && pwd)"
build_tree="${1:-}"
real_ctest=$(command -v ctest)
real_cmake=$(command -v cmake)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/bin"
cp "$source_tree/scripts/"*.sh "$tree/scripts/"
# The checks of the sources have their own tests; here they only note that they ran.
for check in check-deps format; do
  printf '#!/bin/sh\necho %s "$@" >> "%s/calls.log"\n' "$check.sh" "$tree" > "$tree/scripts/$check.sh"
done
for tool in cmake ctest dpkg-query apt-get sudo; do
  printf '#!/bin/sh\necho %s "$@" >> "%s/calls.log"\n' "$tool" "$tree" > "$tree/bin/$tool"
done
# ctest also notes the factor for the time limits it was handed.
printf '#!/bin/sh\necho ctest "$@" "scale=${VX_TEST_TIME_SCALE:-}" >> "%s/calls.log"\n' "$tree" > "$tree/bin/ctest"
# The package check finds every package it is asked about installed, but for those named in
# STUB_UNKNOWN (which it does not know: it fails, as dpkg-query does, listing the others) and in
# STUB_REMOVED (removed, their configuration kept).
cat >>"$tree/bin/dpkg-query" <<'EOF'
status=0
for p in "$@"; do
  case "$p" in -*) continue ;; esac
  case " ${STUB_UNKNOWN:-} " in
    *" $p "*) echo "dpkg-query: no packages found matching $p" >&2; status=1; continue ;;
  esac
  case " ${STUB_REMOVED:-} " in
    *" $p "*) echo "$p deinstall ok config-files"; continue ;;
  esac
  echo "$p install ok installed"
done
exit $status
EOF
chmod +x "$tree/bin/"*
export PATH="$tree/bin:$PATH"

# Each script runs under a timeout that only catches a hang: no check here depends on how fast
# the machine is.
hang_guard=600
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# expect_refused SCRIPT, with lines of "arguments (one string, split on spaces) | the message
# expected on stderr" on stdin: the script refuses each with status 2 and the message before it
# runs anything.
expect_refused() {
  local script=$1 arguments expected output status
  while IFS='|' read -r arguments expected; do
    rm -f "$tree/calls.log"
    # shellcheck disable=SC2086
    output=$(timeout "$hang_guard" bash "$tree/scripts/$script" $arguments 2>&1 </dev/null)
    status=$?
    [ "$status" -eq 2 ] || fail "$script $arguments: status $status, not 2: $output"
    case "$output" in
      *"$expected"*) ;;
      *) fail "$script $arguments: said \"$output\", not \"$expected\"" ;;
    esac
    if [ -s "$tree/calls.log" ]; then
      fail "$script $arguments: ran $(cut -d' ' -f1 "$tree/calls.log" | sort -u | tr '\n' ' ')before refusing"
    fi
  done
}

expect_refused demo.sh <<'CASES'
--aircraft|--aircraft needs a value
--seconds|--seconds needs a value
--out|--out needs a value
--aircraft 0|--aircraft takes a whole number from 1 to 100000, not "0"
--aircraft abc|--aircraft takes a whole number from 1 to 100000, not "abc"
--aircraft -5|--aircraft takes a whole number from 1 to 100000, not "-5"
--aircraft 100001|--aircraft takes a whole number from 1 to 100000, not "100001"
--seconds abc|--seconds takes a number of seconds above 0, such as 12 or 0.5, not "abc"
--seconds 0|--seconds takes a number of seconds above 0, such as 12 or 0.5, not "0"
--seconds 1e400|--seconds takes a number of seconds above 0, such as 12 or 0.5, not "1e400"
--seconds 31536001|--seconds takes at most 31536000 seconds (a year), not "31536001"
--seconds 100000000000000000000|--seconds takes at most 31536000 seconds (a year), not "100000000000000000000"
--out /dev/null/screens|--out: cannot make the folder /dev/null/screens
--colour red|unknown option: --colour
CASES

# A simulator that ends at once: the script reports it without waiting out the port's time.
rm -f "$tree/calls.log"
mkdir -p "$tree/build/tools/servicesim"
touch "$tree/build/build.ninja"
printf '#!/bin/sh\necho "servicesim: the reference data cannot be read" >&2\nexit 1\n' \
  > "$tree/build/tools/servicesim/servicesim"
chmod +x "$tree/build/tools/servicesim/servicesim"
# The message tells a noticed end from a port wait run out ("did not print its port within"), so
# nothing here measures time: a slow machine passes, and the timeout only guards against a hang.
output=$(timeout "$hang_guard" bash "$tree/scripts/demo.sh" --out "$tree/out" 2>&1 </dev/null)
status=$?
[ "$status" -eq 1 ] || fail "a simulator that ended: status $status, not 1: $output"
for expected in "servicesim ended with status 1 before it printed its port" \
  "servicesim: the reference data cannot be read"; do
  case "$output" in
    *"$expected"*) ;;
    *) fail "a simulator that ended: said \"$output\", not \"$expected\"" ;;
  esac
done
case "$output" in
  *"did not print its port within"*) fail "a simulator that ended: the script waited out the port's time: $output" ;;
esac

for help in --help -h; do
  rm -f "$tree/calls.log"
  output=$(timeout "$hang_guard" bash "$tree/scripts/fuzz.sh" "$help" 2>&1 </dev/null)
  status=$?
  [ "$status" -eq 0 ] || fail "fuzz.sh $help: status $status, not 0: $output"
  for expected in "scripts/fuzz.sh [SECONDS] [TARGET...]" "scripts/fuzz.sh --replay [TARGET...]" FUZZ_JOBS \
    FUZZ_BUILD_DIR; do
    case "$output" in
      *"$expected"*) ;;
      *) fail "fuzz.sh $help: said \"$output\", without \"$expected\"" ;;
    esac
  done
  [ ! -s "$tree/calls.log" ] || fail "fuzz.sh $help: ran $(cut -d' ' -f1 "$tree/calls.log" | sort -u | tr '\n' ' ')"
done

# Every script's --help: its usage, and nothing run. The source checks are the real ones here.
cp "$source_tree/scripts/check-deps.sh" "$source_tree/scripts/format.sh" "$tree/scripts/"
for script in check-alone.sh check-deps.sh check-summary.sh configure.sh demo.sh format.sh install-deps.sh scale.sh test.sh; do
  for help in --help -h; do
    rm -f "$tree/calls.log"
    output=$(timeout "$hang_guard" bash "$tree/scripts/$script" "$help" 2>&1 </dev/null)
    status=$?
    [ "$status" -eq 0 ] || fail "$script $help: status $status, not 0: $output"
    case "$output" in
      *"scripts/$script"*) ;;
      *) fail "$script $help: said \"$output\", without its usage line \"scripts/$script\"" ;;
    esac
    [ ! -s "$tree/calls.log" ] || fail "$script $help: ran $(cut -d' ' -f1 "$tree/calls.log" | sort -u | tr '\n' ' ')"
  done
  output=$(timeout "$hang_guard" bash "$tree/scripts/$script" --colour 2>&1 </dev/null)
  status=$?
  [ "$status" -eq 2 ] || fail "$script --colour: status $status, not 2: $output"
  case "$output" in
    *"--colour"*"scripts/$script --help"*) ;;
    *) fail "$script --colour: said \"$output\", not the option and a pointer to --help" ;;
  esac
done
for check in check-deps format; do
  printf '#!/bin/sh\necho %s "$@" >> "%s/calls.log"\n' "$check.sh" "$tree" > "$tree/scripts/$check.sh"
done

# install-deps.sh asks apt for the packages that are not installed, and for no other.
rm -f "$tree/calls.log"
output=$(STUB_UNKNOWN="ninja-build" STUB_REMOVED="libicu-dev lld" timeout "$hang_guard" \
  bash "$tree/scripts/install-deps.sh" 2>&1 </dev/null)
status=$?
[ "$status" -eq 0 ] || fail "install-deps.sh with packages missing: status $status: $output"
installing=$(grep -E '^(sudo )?apt-get install' "$tree/calls.log" 2>/dev/null)
[ "${installing#sudo }" = "apt-get install -y -q --no-install-recommends ninja-build lld libicu-dev" ] \
  || fail "install-deps.sh with ninja-build, lld and libicu-dev missing ran \"$installing\" ($(cat "$tree/calls.log" 2>/dev/null))"
rm -f "$tree/calls.log"
timeout "$hang_guard" bash "$tree/scripts/install-deps.sh" >/dev/null 2>&1 </dev/null
! grep -qE '^(sudo|apt-get) ' "$tree/calls.log" 2>/dev/null \
  || fail "install-deps.sh with every package installed ran $(grep -E '^(sudo|apt-get) ' "$tree/calls.log")"

# Both commands configure build/ alike: the configure lines they run are the same.
configure_line() {
  rm -f "$tree/calls.log" "$tree/build/build.ninja"
  timeout "$hang_guard" bash "$tree/scripts/$1" "${@:2}" >/dev/null 2>&1 </dev/null
  grep -- '^cmake -S' "$tree/calls.log" 2>/dev/null
}
demo_line=$(configure_line demo.sh --out "$tree/out")
test_line=$(configure_line test.sh)
[ -n "$test_line" ] || fail "test.sh configured nothing"
[ "$demo_line" = "$test_line" ] || fail "demo.sh configures with \"$demo_line\", test.sh with \"$test_line\""
case "$test_line" in
  *"-B build "*"-DVX_WERROR=ON"*) ;;
  *) fail "the configure line \"$test_line\" is not build/'s with warnings as errors" ;;
esac

# A lock held on build/ (as a script building there holds it): the script waits, says so, and
# configures and builds only once the lock is let go. The lock's holder is this shell, on fd 9,
# which the waiting script must not inherit.
for script in test.sh demo.sh; do
  rm -f "$tree/calls.log"
  mkdir -p "$tree/build"
  exec 9>"$tree/build/.scripts.lock"
  flock 9
  arguments=()
  [ "$script" = demo.sh ] && arguments=(--out "$tree/out")
  timeout "$hang_guard" bash "$tree/scripts/$script" "${arguments[@]}" >"$tree/locked.log" 2>&1 </dev/null 9>&- &
  waiter=$!
  # Polled until the line shows or the script ends; the hang guard bounds it.
  for _ in $(seq 1 $((hang_guard * 10))); do
    grep -q "waiting until it has finished" "$tree/locked.log" && break
    kill -0 "$waiter" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q "$script: another script is building in $tree/build; waiting until it has finished" "$tree/locked.log"; then
    # The script ended, or was still silent: its status says which (and how, when it ended).
    ended="still running"
    kill -0 "$waiter" 2>/dev/null || { wait "$waiter"; ended="ended with status $?"; }
    fail "$script with build/ locked: said \"$(cat "$tree/locked.log")\", not that it waits ($ended)"
  fi
  if grep -q '^cmake' "$tree/calls.log" 2>/dev/null; then
    fail "$script with build/ locked: ran $(grep '^cmake' "$tree/calls.log" | head -n 1) while the lock was held"
  fi
  exec 9>&-
  wait "$waiter"
  grep -q -- '^cmake --build' "$tree/calls.log" 2>/dev/null \
    || fail "$script: did not build once the lock was let go: $(cat "$tree/locked.log")"
done

# test.sh --jobs: the counts it refuses.
expect_refused test.sh <<'CASES'
--jobs|--jobs needs a value
--jobs 0|--jobs takes a whole number of jobs from 1 to 9999, not "0"
--jobs -2|--jobs takes a whole number of jobs from 1 to 9999, not "-2"
--jobs two|--jobs takes a whole number of jobs from 1 to 9999, not "two"
--jobs=2.5|--jobs takes a whole number of jobs from 1 to 9999, not "2.5"
CASES
output=$(VX_TEST_TIME_SCALE=0 timeout "$hang_guard" bash "$tree/scripts/test.sh" 2>&1 </dev/null)
[ $? -eq 2 ] || fail "test.sh with VX_TEST_TIME_SCALE=0 went on: $output"
case "$(bash "$tree/scripts/test.sh" --help)" in
  *"--jobs N"*) ;;
  *) fail "test.sh --help does not describe --jobs N" ;;
esac
# The count given is the build's and ctest's; the factor is a whole number, the one given when
# VX_TEST_TIME_SCALE says.
for run in "--jobs 2|-j 2|" "--jobs=3|-j 3|" "|-j $(nproc)|" "--jobs 2|-j 2|7"; do
  IFS='|' read -r arguments expected scale <<<"$run"
  rm -f "$tree/calls.log" "$tree/build/build.ninja"
  # shellcheck disable=SC2086
  output=$(VX_TEST_TIME_SCALE="$scale" timeout "$hang_guard" bash "$tree/scripts/test.sh" $arguments 2>&1 </dev/null)
  built=$(grep -- '^cmake --build' "$tree/calls.log" 2>/dev/null)
  tested=$(grep -- '^ctest' "$tree/calls.log" 2>/dev/null)
  case "$built" in
    *" $expected") ;;
    *) fail "test.sh $arguments: built with \"$built\", not $expected: $output" ;;
  esac
  # The factor worked out from the load is any whole number.
  pattern="* $expected scale=${scale:-[1-9]}*"
  # shellcheck disable=SC2254
  case "$tested" in
    $pattern) ;;
    *) fail "test.sh $arguments (VX_TEST_TIME_SCALE=$scale): ran \"$tested\", not $expected with a factor${scale:+ of $scale}: $output" ;;
  esac
done

# A build folder with no record of earlier test times is given the committed one, so that CTest
# starts the long tests first; a folder with a record of its own keeps it.
cp "$source_tree/scripts/test-costs.txt" "$tree/scripts/"
costs="$tree/build/Testing/Temporary/CTestCostData.txt"
rm -rf "$tree/build/Testing"
timeout "$hang_guard" bash "$tree/scripts/test.sh" --jobs 2 >/dev/null 2>&1 </dev/null
cmp -s "$costs" "$tree/scripts/test-costs.txt" \
  || fail "test.sh: a build folder with no record of test times was not given scripts/test-costs.txt"
echo "OwnRecord.Kept 1 1.5" >"$costs"
timeout "$hang_guard" bash "$tree/scripts/test.sh" --jobs 2 >/dev/null 2>&1 </dev/null
[ "$(cat "$costs")" = "OwnRecord.Kept 1 1.5" ] || fail "test.sh: replaced the build folder's own record of test times"

# fuzz.sh: with a bundle given, the fuzz build leaves the bundle out; without, it builds it. The
# replay itself fails here (nothing is built), which is not what is checked.
mkdir -p "$tree/bundle" "$tree/fuzz"
touch "$tree/bundle/Info.plist" "$tree/fuzz/JSONFuzzer.cpp"
for bundle in "$tree/bundle" "" "$tree/fuzz"; do
  rm -f "$tree/calls.log"
  VX_RESOURCES="$bundle" timeout "$hang_guard" bash "$tree/scripts/fuzz.sh" --replay JSON >/dev/null 2>&1 </dev/null
  built=$(grep -- '^cmake --build' "$tree/calls.log" 2>/dev/null)
  targets=$(printf '%s\n' "${built#*--target }" | tr ' ' '\n' | sort | tr '\n' ' ')
  if [ "$bundle" = "$tree/bundle" ]; then
    [ "$targets" = "fuzz_JSON " ] || fail "fuzz.sh with the bundle $bundle given: built \"$built\", not fuzz_JSON alone"
  else
    [ "$targets" = "fuzz_JSON vxbundle " ] \
      || fail "fuzz.sh with VX_RESOURCES=\"$bundle\" (no bundle): built \"$built\", not fuzz_JSON and vxbundle"
  fi
done
# What fuzz.sh cannot run with is refused before anything is installed or built: no limit of
# seconds (libFuzzer would read 0 as none), a target with no fuzz/<Target>Fuzzer.cpp, a count of
# jobs that is not one.
expect_refused fuzz.sh <<'CASES'
0|SECONDS is a whole number of seconds from 1 to 999999, not "0"
007|SECONDS is a whole number of seconds from 1 to 999999, not "007"
1000000|SECONDS is a whole number of seconds from 1 to 999999, not "1000000"
5 Jsonn|no fuzz target "Jsonn"; the targets are: JSON
--replay JSON Jsonn|no fuzz target "Jsonn"
CASES
for jobs in nan 0 -3; do
  rm -f "$tree/calls.log"
  output=$(FUZZ_JOBS="$jobs" timeout "$hang_guard" bash "$tree/scripts/fuzz.sh" 5 JSON 2>&1 </dev/null)
  status=$?
  [ "$status" -eq 2 ] || fail "fuzz.sh with FUZZ_JOBS=$jobs: status $status, not 2: $output"
  [ "$output" = "fuzz.sh: FUZZ_JOBS is a whole number of build jobs from 1 to 9999, not \"$jobs\"" ] \
    || fail "fuzz.sh with FUZZ_JOBS=$jobs: said \"$output\""
  [ ! -s "$tree/calls.log" ] || fail "fuzz.sh with FUZZ_JOBS=$jobs: ran $(cut -d' ' -f1 "$tree/calls.log" | sort -u | tr '\n' ' ')"
done
expect_refused scale.sh <<'CASES'
--seconds 9999999|--seconds takes a whole number of seconds from 5 to 999999, not "9999999"
--seconds 4|--seconds takes a whole number of seconds from 5 to 999999, not "4"
--heap small-pages|--heap takes app or defaults, not "small-pages"
CASES
# --build: the targets alone, with or without a bundle named, and nothing run (the replay would
# fail here, nothing being built).
for bundle in "$tree/bundle" ""; do
  rm -f "$tree/calls.log"
  output=$(VX_RESOURCES="$bundle" timeout "$hang_guard" bash "$tree/scripts/fuzz.sh" --build JSON 2>&1 </dev/null)
  status=$?
  [ "$status" -eq 0 ] || fail "fuzz.sh --build with VX_RESOURCES=\"$bundle\": status $status, not 0: $output"
  built=$(grep -- '^cmake --build' "$tree/calls.log" 2>/dev/null)
  [ "${built#*--target }" = "fuzz_JSON" ] \
    || fail "fuzz.sh --build with VX_RESOURCES=\"$bundle\": built \"$built\", not fuzz_JSON alone"
done

# Every test's time limit, as CTest reads the tests: "name<TAB>limit" per test ("none" without
# one), in CTest's order.
time_limits() {
  VX_TEST_TIME_SCALE="$1" "$real_ctest" --test-dir "$build_tree" -N --show-only=json-v1 2>/dev/null | awk '
    function flush() { if (name != "") print name "\t" (limit == "" ? "none" : limit) }
    /^      "name" : / { flush(); name = $0; sub(/^ *"name" : "/, "", name); sub(/",?$/, "", name); limit = ""; next }
    /^          "name" : "TIMEOUT"/ { getline; limit = $0; sub(/^ *"value" : /, "", limit); limit += 0; next }
    END { flush() }'
}
if [ -n "$build_tree" ]; then
  plain=$(time_limits "")
  scaled=$(time_limits 3)
  [ -n "$plain" ] || fail "ctest lists no tests in $build_tree"
  unlimited=$(printf '%s\n' "$plain" | awk -F'\t' '$2 == "none" && $1 !~ /_NOT_BUILT$/ { print $1 }')
  [ -z "$unlimited" ] || fail "tests without a time limit in $build_tree: $(printf '%s\n' "$unlimited" | head -n 5 | tr '\n' ' ')($(printf '%s\n' "$unlimited" | wc -l) in all)"
  unscaled=$(paste <(printf '%s\n' "$plain") <(printf '%s\n' "$scaled") \
    | awk -F'\t' '$2 != "none" && ($1 != $3 || $4 != 3 * $2) { print $1 " " $2 " s, " $4 " s at 3x" }')
  [ -z "$unscaled" ] || fail "limits VX_TEST_TIME_SCALE=3 did not make three times as long: $(printf '%s\n' "$unscaled" | head -n 5 | tr '\n' ' ')"
fi
# The programs CTest runs with the folder's bundle named, one path a line.
programs_reading_the_bundle() {
  "$real_ctest" --test-dir "$build_tree" -N -V 2>/dev/null | awk -v bundle="VX_RESOURCES=$build_tree/resources" '
    / Test command: / { program[$1] = $4 }
    index($0, bundle) { split($1, number, ":"); print program[number[1] ":"] }' | tr -d '"' | sort -u
}
if [ -n "$build_tree" ]; then
  programs=$(programs_reading_the_bundle)
  [ -n "$programs" ] || fail "ctest names the bundle for no program in $build_tree"
  for program in $programs; do
    # Built alone, the program's commands include the bundle's (its property list copied in).
    # grep reads them all: one that stopped at the first match would end ninja early, and the
    # pipe would fail.
    if ! ninja -C "$build_tree" -t commands "$(basename "$program")" 2>/dev/null \
      | grep -F "$build_tree/resources/Info.plist" > /dev/null; then
      fail "$(basename "$program") reads the bundle in its tests but building it alone does not build the bundle"
    fi
  done
fi
# Relative paths are the caller's. The caller's folder is not the repository's, and each path
# below exists in neither before the script runs.
caller="$tree/caller"
mkdir -p "$caller"
rm -f "$tree/calls.log"
output=$(cd "$caller" && timeout "$hang_guard" bash "$tree/scripts/demo.sh" --out shots 2>&1 </dev/null)
[ -d "$caller/shots" ] || fail "demo.sh --out shots from $caller: made no $caller/shots: $output"
[ ! -e "$tree/shots" ] || fail "demo.sh --out shots from $caller: made $tree/shots, in the repository"
output=$(cd "$caller" && timeout "$hang_guard" bash "$tree/scripts/scale.sh" --build own-build 2>&1 </dev/null)
status=$?
[ "$status" -eq 2 ] || fail "scale.sh --build own-build: status $status, not 2: $output"
[ "$output" = "scale.sh: --build: there is no folder $caller/own-build" ] \
  || fail "scale.sh --build own-build from $caller: said \"$output\", not that there is no $caller/own-build"
# A folder that holds no build: said so, naming the program it lacks.
mkdir -p "$caller/empty-build"
output=$(cd "$caller" && timeout "$hang_guard" bash "$tree/scripts/scale.sh" --build empty-build 2>&1 </dev/null)
case "$output" in
  *"$caller/empty-build/app/volantrix is missing"*) ;;
  *) fail "scale.sh --build empty-build from $caller: said \"$output\", not that $caller/empty-build lacks the program" ;;
esac
# A file where the build folder was meant: said so, not that the file lacks the program.
touch "$caller/a-file"
output=$(cd "$caller" && timeout "$hang_guard" bash "$tree/scripts/scale.sh" --build a-file 2>&1 </dev/null)
status=$?
[ "$status" -eq 2 ] || fail "scale.sh --build a-file: status $status, not 2: $output"
[ "$output" = "scale.sh: --build: $caller/a-file is not a folder" ] \
  || fail "scale.sh --build a-file from $caller: said \"$output\", not that $caller/a-file is not a folder"
output=$(cd "$caller" && timeout "$hang_guard" bash "$tree/scripts/scale.sh" --log samples.log \
  --build "$tree/no-build" 2>&1 </dev/null)
[ -f "$caller/samples.log" ] || fail "scale.sh --log samples.log from $caller: made no $caller/samples.log: $output"
[ ! -e "$tree/samples.log" ] || fail "scale.sh --log samples.log from $caller: wrote $tree/samples.log"
# A log it cannot write: its own line and nothing else.
output=$(timeout "$hang_guard" bash "$tree/scripts/scale.sh" --log /dev/null/samples.log 2>&1 </dev/null)
status=$?
[ "$status" -eq 2 ] || fail "scale.sh --log /dev/null/samples.log: status $status, not 2: $output"
[ "$output" = "scale.sh: --log: cannot write /dev/null/samples.log: Not a directory" ] \
  || fail "scale.sh --log /dev/null/samples.log: said \"$output\", not its one line"

# check-alone.sh on a batch of two sources, each using a string, the second without including
# what declares it, and two headers, one of them alike: the second source and that header are
# named, with --cache too (through a cache of its own, twice: the second run answered from it),
# and the first source is left to the build, which compiles it with nothing before it.
mkdir -p "$tree/lib" "$tree/alone-build/batches/lib"
printf '#include <string>\nstd::string first() { return "a"; }\n' >"$tree/lib/First.cpp"
printf 'std::string second() { return "b"; }\n' >"$tree/lib/Second.cpp"
printf '#pragma once\ninline std::string words() { return "c"; }\n' >"$tree/lib/Words.h"
printf '#pragma once\ninline int plain() { return 1; }\n' >"$tree/lib/Plain.h"
printf '#include "%s"\n' "$tree/lib/First.cpp" "$tree/lib/Second.cpp" >"$tree/alone-build/batches/lib/batch_0.cxx"
printf '[{"directory": "%s", "file": "%s", "command": "g++ -std=c++20 -O2 -g -Wall -Werror -c %s -o batch_0.o"}]\n' \
  "$tree/alone-build" "$tree/alone-build/batches/lib/batch_0.cxx" "$tree/alone-build/batches/lib/batch_0.cxx" \
  >"$tree/alone-build/compile_commands.json"
# Runs check-alone.sh on one folder of the tree, plainly or (any other run) with --cache through a
# cache of the tree's own: sets output and status.
check_alone_on() {
  local option=()
  [ "$1" = plain ] || option=(--cache)
  output=$(CCACHE_DIR="$tree/ccache" timeout "$hang_guard" bash "$tree/scripts/check-alone.sh" "${option[@]}" \
    --build "$tree/alone-build" "$tree/$2" 2>&1 </dev/null)
  status=$?
}
for run in plain cached "cached again"; do
  check_alone_on "$run" lib
  [ "$status" -eq 1 ] || fail "check-alone.sh ($run): status $status, not 1: $output"
  summary=$(tail -n 1 <<<"$output")
  [ "$summary" = "check-alone: 1 sources and 2 headers compiled on their own (1 sources more, first in their batch, compiled so by the build), 2 failed: lib/Second.cpp lib/Words.h" ] \
    || fail "check-alone.sh ($run): ended \"$summary\", not naming lib/Second.cpp and lib/Words.h alone: $output"
  grep -q "check-alone: lib/Second.cpp does not compile on its own" <<<"$output" \
    || fail "check-alone.sh ($run): did not say why lib/Second.cpp failed: $output"
done
ls "$tree/alone-build/check-alone/objects" >/dev/null 2>&1 \
  && fail "check-alone.sh --cache made objects: a check for the syntax alone makes none"

# check-alone.sh gives a check the common standard headers precompiled only where the code it
# checks reaches them all before its first line anyway: a source that uses a function type with
# nothing before its code that declares one, a source whose first include (its own header, checked
# through it) does the same, and a source that includes what it needs only after its code are
# named, beside a header and a source that reach every one of them and compile.
mkdir -p "$tree/lib2" "$tree/alone-build/batches/lib2"
{ echo '#pragma once'
  printf '#include <%s>\n' atomic cstddef cstdint functional memory optional set string string_view vector; } >"$tree/lib2/Core.h"
printf '#include "Core.h"\nstd::function<void()> first;\n' >"$tree/lib2/First.cpp"
printf '#include "Core.h"\nstd::function<void()> reaching;\n' >"$tree/lib2/Reaching.cpp"
printf '#include "Plain.h"\nstd::function<void()> unreached;\n' >"$tree/lib2/Unreached.cpp"
printf '#pragma once\ninline int plain() { return 1; }\n' >"$tree/lib2/Plain.h"
printf '#pragma once\nstd::function<void()> sibling();\n' >"$tree/lib2/Sibling.h"
printf '#include "Sibling.h"\n#include "Core.h"\nstd::function<void()> sibling() { return {}; }\n' >"$tree/lib2/Sibling.cpp"
printf 'std::function<void()> late;\n#include "Core.h"\n' >"$tree/lib2/Late.cpp"
printf '#include "%s"\n' "$tree/lib2/First.cpp" "$tree/lib2/Reaching.cpp" "$tree/lib2/Unreached.cpp" \
  "$tree/lib2/Sibling.cpp" "$tree/lib2/Late.cpp" >"$tree/alone-build/batches/lib2/batch_0.cxx"
printf '[{"directory": "%s", "file": "%s", "command": "g++ -std=c++20 -O2 -g -Wall -Werror -c %s -o batch_0.o"}]\n' \
  "$tree/alone-build" "$tree/alone-build/batches/lib2/batch_0.cxx" "$tree/alone-build/batches/lib2/batch_0.cxx" \
  >"$tree/alone-build/compile_commands.json"
for run in plain cached; do
  check_alone_on "$run" lib2
  [ "$status" -eq 1 ] || fail "check-alone.sh ($run, precompiled): status $status, not 1: $output"
  summary=$(tail -n 1 <<<"$output")
  [ "$summary" = "check-alone: 4 sources and 2 headers compiled on their own (1 sources more, first in their batch, compiled so by the build), 3 failed: lib2/Unreached.cpp lib2/Sibling.cpp lib2/Late.cpp" ] \
    || fail "check-alone.sh ($run, precompiled): ended \"$summary\", not naming the three sources that reach no function type: $output"
  grep -q "did not precompile" <<<"$output" && fail "check-alone.sh ($run, precompiled): precompiled no header: $output"
  ls "$tree/alone-build/check-alone/standard/"*.pch >/dev/null 2>&1 \
    || fail "check-alone.sh ($run, precompiled): precompiled no standard header for the checks that reach them"
  rm -rf "$tree/alone-build/check-alone"
done

# Three tests, two of them marked FIRST; the record names one of those and the plain one. Only the
# FIRST test the record does not name has a cost of its own (what ctest shows of each is its
# COST, "none" without one), before a record exists and after.
mkdir -p "$tree/costs"
cat >"$tree/costs/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(CostCheck NONE)
set(VX_TEST_TIMEOUT_SCALE 1)
include("$source_tree/cmake/Volantrix.cmake")
enable_testing()
vx_add_test(Unrecorded 60 FIRST COMMAND true)
vx_add_test(Recorded 60 FIRST COMMAND true)
vx_add_test(Plain 60 COMMAND true)
EOF
test_costs() {
  "$real_ctest" --test-dir "$tree/costs/build" -N --show-only=json-v1 2>/dev/null | awk '
    function flush() { if (name != "") printf "%s=%s ", name, (cost == "" ? "none" : cost) }
    /^      "name" : / { flush(); name = $0; sub(/^ *"name" : "/, "", name); sub(/",?$/, "", name); cost = ""; next }
    /^          "name" : "COST"/ { getline; cost = $0; sub(/^ *"value" : /, "", cost); cost += 0; next }
    END { flush() }'
}
if "$real_cmake" -S "$tree/costs" -B "$tree/costs/build" -G Ninja >"$tree/costs.log" 2>&1; then
  got=$(test_costs)
  [ "$got" = "Unrecorded=1000 Recorded=1000 Plain=none " ] \
    || fail "the tests' costs with no record of earlier runs: $got, not Unrecorded=1000 Recorded=1000 Plain=none"
  mkdir -p "$tree/costs/build/Testing/Temporary"
  printf 'Recorded 1 4.5\nPlain 2 30\n---\nPlain\n' >"$tree/costs/build/Testing/Temporary/CTestCostData.txt"
  got=$(test_costs)
  [ "$got" = "Unrecorded=1000 Recorded=none Plain=none " ] \
    || fail "the tests' costs with Recorded and Plain in the record: $got, not Unrecorded=1000 Recorded=none Plain=none (a cost of the test's own overrides the time recorded)"
else
  fail "the project of tests with costs does not configure: $(tail -20 "$tree/costs.log")"
fi

# check-summary.sh against a program that lists four tests, one of them disabled.
mkdir -p "$tree/summary"
cat >"$tree/summary/program" <<'EOF'
#!/bin/sh
printf 'Suite.\n  Passes\n  Skips\n  DISABLED_Later\nOther/Typed.  # TypeParam = int\n  Fails\n'
EOF
chmod +x "$tree/summary/program"
summary_case() {
  local name=$1 expected_status=$2 expected=$3 output status
  cat >"$tree/summary/log"
  output=$(timeout "$hang_guard" bash "$source_tree/scripts/check-summary.sh" "$tree/summary/program" "$tree/summary/log" 2>&1)
  status=$?
  [ "$status" -eq "$expected_status" ] || fail "check-summary.sh, $name: status $status, not $expected_status: $output"
  case "$output" in
    *"$expected"*) ;;
    *) fail "check-summary.sh, $name: said \"$output\", not \"$expected\"" ;;
  esac
}
summary_case "every test accounted for" 0 "" <<'EOF'
[==========] 3 tests from 2 test suites ran. (3 ms total)
[  PASSED  ] 1 test.
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] Suite.Skips
[  FAILED  ] 1 test, listed below:
[  FAILED  ] Other/Typed.Fails

 1 FAILED TEST
  YOU HAVE 1 DISABLED TEST

EOF
summary_case "a run that stopped in its second test" 1 "$tree/summary/program ended without the summary of its run (it lists 4 tests)" <<'EOF'
[==========] Running 3 tests from 2 test suites.
[ RUN      ] Suite.Passes
[       OK ] Suite.Passes (0 ms)
[ RUN      ] Suite.Skips
EOF
summary_case "a summary of fewer tests than listed" 1 "$tree/summary/program lists 4 tests, but its run accounts for 2" <<'EOF'
[==========] 2 tests from 1 test suite ran. (3 ms total)
[  PASSED  ] 2 tests.
EOF
summary_case "a test that printed a whole summary of its own, then a stop" 1 "ended without the summary of its run" <<'EOF'
[ RUN      ] Suite.Passes
[==========] 3 tests from 2 test suites ran. (3 ms total)
[  PASSED  ] 2 tests.
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] Suite.Skips
  YOU HAVE 1 DISABLED TEST
[       OK ] Suite.Passes (0 ms)
[ RUN      ] Suite.Skips
EOF
# A usage error is not taken for a failed run.
output=$(bash "$source_tree/scripts/check-summary.sh" "$tree/summary/program" 2>&1)
[ $? -eq 2 ] || fail "check-summary.sh with no log: not refused with status 2: $output"

# .ci/run's folder: a copy of .ci/run in a tree of its own, whose package step (its first after
# the copy) notes the run and stops it.
ci_tree="$tree/ci-tree"
mkdir -p "$ci_tree/.ci" "$ci_tree/scripts"
cp "$source_tree/.ci/run" "$ci_tree/.ci/run"
printf '#!/bin/sh\necho install-deps "$PWD" >> "%s/calls.log"\nexit 42\n' "$tree" >"$ci_tree/scripts/install-deps.sh"
ci_run() {
  rm -f "$tree/calls.log"
  output=$(cd "$ci_tree" && VX_CI_DIR="$1" timeout "$hang_guard" bash .ci/run 2>&1 </dev/null)
  status=$?
}
mkdir -p "$tree/ci-user"
echo "a note" >"$tree/ci-user/notes.txt"
ci_run "$tree/ci-user"
[ "$status" -eq 2 ] || fail ".ci/run on a folder of the user's: status $status, not 2: $output"
case "$output" in
  *"$tree/ci-user holds files and was not made by CI"*) ;;
  *) fail ".ci/run on a folder of the user's: said \"$output\", not that it holds files CI did not make" ;;
esac
[ "$(cat "$tree/ci-user/notes.txt" 2>/dev/null)" = "a note" ] || fail ".ci/run on a folder of the user's: the user's file is gone"
[ ! -s "$tree/calls.log" ] || fail ".ci/run on a folder of the user's: went on to $(cat "$tree/calls.log")"
echo "a note" >"$tree/ci-file"
ci_run "$tree/ci-file"
[ "$status" -eq 2 ] || fail ".ci/run on a file: status $status, not 2: $output"
[ "$(cat "$tree/ci-file" 2>/dev/null)" = "a note" ] || fail ".ci/run on a file: the file is changed or gone"
mkdir -p "$tree/ci-empty"
for folder in "$tree/ci-new" "$tree/ci-empty" "$tree/ci-new"; do
  [ ! -d "$folder" ] || echo "left from the last run" >"$folder/stale.txt"
  [ "$folder" != "$tree/ci-empty" ] || rm -f "$folder/stale.txt"
  ci_run "$folder"
  [ "$status" -eq 42 ] || fail ".ci/run on $folder: status $status, not 42 (its package step): $output"
  [ "$(cat "$tree/calls.log" 2>/dev/null)" = "install-deps $folder" ] \
    || fail ".ci/run on $folder: did not go on in the folder: $(cat "$tree/calls.log" 2>/dev/null)"
  [ -f "$folder/.ci/run" ] || fail ".ci/run on $folder: the checkout was not copied there"
  [ -e "$folder/.made-by-volantrix-ci" ] || fail ".ci/run on $folder: the folder was not marked"
  [ ! -e "$folder/stale.txt" ] || fail ".ci/run on $folder: what the folder held before was kept"
done

if [ "$failures" -gt 0 ]; then
  echo "script-tests: $failures failed" >&2
  exit 1
fi
echo "script-tests: passed"
