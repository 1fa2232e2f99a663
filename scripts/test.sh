#!/usr/bin/env bash
# usage: scripts/test.sh [--sanitize=address|thread] [--jobs N] [--help]
#
# Installs the Debian packages the project needs, checks that includes point the right way and
# that every source is formatted, configures and builds everything with warnings as errors, and
# runs every test with ctest. Exits non-zero when anything fails.
#
#   (no option)          the normal build, in build/
#   --sanitize=address   builds with AddressSanitizer and, with it, UndefinedBehaviorSanitizer
#                        (address also turns on undefined, with the check of doubles converted
#                        to integers they do not fit, which GCC leaves out of undefined unless
#                        asked), in build-address/. The tests run with
#                        LeakSanitizer's leak check on; leaks inside system libraries that are
#                        not ours are suppressed by scripts/lsan.supp, which the build also
#                        applies to the programs it runs itself (the bundle's generators).
#                        An undefined-behaviour report fails the test that made it.
#   --sanitize=thread    builds with ThreadSanitizer, in build-thread/; the tests stop at the
#                        first report. scripts/tsan.supp leaves out reports from inside
#                        uninstrumented system libraries.
#   --jobs N             builds with N jobs and runs N tests at a time (default: one per core,
#                        `nproc`); on a machine busy with other work, give fewer so the tests
#                        have cores to run on
#   -h, --help           shows this text
#
# A test's time limit only guards against a hang and is set for a test with a core to itself.
# On a busy machine a test gets less than a core, so the limits are multiplied by the machine's
# runnable work per core as the tests start: its one-minute load average plus the test jobs,
# over the cores, rounded up (at least 1, and printed). VX_TEST_TIME_SCALE=N in the
# environment sets the factor instead.
#
# Each sanitizer build is a full build of its own beside the normal one. While another of the
# scripts builds in the same folder, this one says so and waits (see scripts/build-lock.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }

refuse() { echo "test.sh: $*" >&2; exit 2; }
# A whole number from 1 to 9999, written plainly (no sign, no leading zero).
is_count() { [[ "$1" =~ ^[1-9][0-9]{0,3}$ ]]; }

sanitizer=""
jobs=""
while [ $# -gt 0 ]; do
  arg=$1
  shift
  case "$arg" in
    -h|--help) usage; exit 0 ;;
    --sanitize=address|--sanitize=thread) sanitizer="${arg#--sanitize=}" ;;
    --sanitize=*)
      refuse "unknown sanitizer '${arg#--sanitize=}': use --sanitize=address or --sanitize=thread" ;;
    --jobs|--jobs=*)
      if [ "$arg" = --jobs ]; then
        [ $# -ge 1 ] || refuse "--jobs needs a value (see scripts/test.sh --help)"
        value=$1
        shift
      else
        value=${arg#--jobs=}
      fi
      is_count "$value" || refuse "--jobs takes a whole number of jobs from 1 to 9999, not \"$value\""
      jobs=$value ;;
    *) refuse "unknown option: $arg (see scripts/test.sh --help)" ;;
  esac
done
if [ -n "${VX_TEST_TIME_SCALE:-}" ] && ! is_count "$VX_TEST_TIME_SCALE"; then
  refuse "VX_TEST_TIME_SCALE takes a whole number from 1 to 9999, not \"$VX_TEST_TIME_SCALE\""
fi

bash scripts/install-deps.sh

# The fast checks first: includes point the right way and every source is formatted.
bash scripts/check-deps.sh
bash scripts/format.sh --check

[ -n "$jobs" ] || jobs=$(nproc)
# Held until the tests have run: a build in the folder would replace the programs under them.
source scripts/build-lock.sh
lock_build_folder "build${sanitizer:+-$sanitizer}" test.sh
build_dir=$(bash scripts/configure.sh ${sanitizer:+"$sanitizer"})
cmake --build "$build_dir" -j "$jobs"

export GALLIUM_DRIVER=llvmpipe
if [ "$sanitizer" = "thread" ]; then
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
fi
if [ "$sanitizer" = "address" ]; then
  # intercept_tls_get_addr=0: the test programs' main sets it (platform/testing/main/
  # TestMain.cpp); the programs the tests start, the application among them, have their own main
  # and take it from here. It works round a fault of the compiler's sanitizer runtime, not ours:
  # with __tls_get_addr intercepted, the leak check at exit reads a dynamic thread-local block's
  # bounds from the 16 bytes before the block when the block starts 16 bytes into a page, but
  # this C library allocates such blocks from the heap, so those bytes are the heap's chunk
  # header and the check dies with "Tracer caught signal 11" (about one run in 256). Remove it
  # once a sanitizer runtime no longer reads that header; LeakCheckTests'
  # ScansADynamicThreadLocalBlockThatStartsAPage places such a block at a page's start, so run
  # with the option left out it shows whether the fault is still there.
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:intercept_tls_get_addr=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
fi
if [ -z "${VX_TEST_TIME_SCALE:-}" ]; then
  read -r load _ </proc/loadavg
  VX_TEST_TIME_SCALE=$(awk -v load="$load" -v jobs="$jobs" -v cores="$(nproc)" \
    'BEGIN { scale = (load + jobs) / cores; whole = int(scale); if (whole < scale) whole++; print (whole < 1 ? 1 : whole) }')
  echo "test.sh: load $load and $jobs test jobs on $(nproc) cores: the tests' time limits are ${VX_TEST_TIME_SCALE}x" >&2
else
  echo "test.sh: the tests' time limits are ${VX_TEST_TIME_SCALE}x (VX_TEST_TIME_SCALE)" >&2
fi
# Every test has a limit of its own (vx_test_time_limit in cmake/Volantrix.cmake), which CTest
# multiplies by the factor as it reads the tests.
export VX_TEST_TIME_SCALE
# CTest starts the tests that took longest first when it has a record of an earlier run; a fresh
# build folder has none, and a long test that starts late runs on alone at the end. Until the
# folder has a record of its own, scripts/test-costs.txt stands in for it: the tests of 1 s or
# more in a run on 8 cores and every test of the programs marked FIRST (copy a build folder's
# Testing/Temporary/CTestCostData.txt, those lines, to refresh it). A test it does not name
# starts after those it names, but for a test of a FIRST program, which starts before them
# (cmake/Volantrix.cmake).
costs="$build_dir/Testing/Temporary/CTestCostData.txt"
if [ ! -f "$costs" ] && [ -f scripts/test-costs.txt ]; then
  mkdir -p "$(dirname "$costs")"
  cp scripts/test-costs.txt "$costs"
fi
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
