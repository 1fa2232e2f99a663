#!/usr/bin/env bash
# usage: scripts/test.sh [--sanitize=address|thread] [--help]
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
#   -h, --help           shows this text
#
# Each sanitizer build is a full build of its own beside the normal one. While another of the
# scripts builds in the same folder, this one says so and waits (see scripts/build-lock.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }

sanitizer=""
for arg in "$@"; do
  case "$arg" in
    -h|--help) usage; exit 0 ;;
    --sanitize=address|--sanitize=thread) sanitizer="${arg#--sanitize=}" ;;
    --sanitize=*)
      echo "test.sh: unknown sanitizer '${arg#--sanitize=}': use --sanitize=address or --sanitize=thread" >&2
      exit 2 ;;
    *) echo "test.sh: unknown option: $arg (see scripts/test.sh --help)" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh

# The fast checks first: includes point the right way and every source is formatted.
bash scripts/check-deps.sh
bash scripts/format.sh --check

jobs=$(nproc)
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
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 300
