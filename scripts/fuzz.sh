#!/usr/bin/env bash
# Fuzzes every parser of outside input for SECONDS seconds each (60 by default), with clang-14's
# libFuzzer and the address and undefined-behaviour sanitizers, in build-fuzz/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]      targets: the fuzz/*Fuzzer.cpp names (JSON, Image ...)
#   scripts/fuzz.sh --replay [TARGET...]       runs each committed input once, searching nothing
#   scripts/fuzz.sh --build [TARGET...]        builds the targets and runs nothing (the bundle is
#                                              left to the run that follows: CI builds the targets
#                                              beside the main build, before its bundle is made)
#   scripts/fuzz.sh --help                     shows this text
# Each target starts from its committed corpus (fuzz/corpus/<Target>/) and grows a working copy
# in build-fuzz/corpus/<Target>/. An input that breaks a target is saved in
# build-fuzz/artifacts/<Target>/; commit it to fuzz/corpus/<Target>/ with the mend, and the test
# run (scripts/test.sh) and the replay under the sanitizers (.ci/run) replay it from then on.
# Exits non-zero when any target found something (or, replaying, failed on an input).
# FUZZ_JOBS (default: every core) bounds the build's jobs; FUZZ_BUILD_DIR (default build-fuzz)
# chooses the build folder. The targets read the application bundle: VX_RESOURCES, when it names
# an assembled bundle (one with an Info.plist, such as build/resources after scripts/test.sh),
# or else the bundle the fuzz build assembles itself, which builds and runs the bundle's
# generators under the sanitizers too.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac

replay=false
build_only=false
if [ "${1:-}" = "--replay" ] || [ "${1:-}" = "--build" ]; then
  [ "$1" = "--replay" ] && replay=true || build_only=true
  shift
  seconds=0
else
  seconds="${1:-60}"
  shift || true
fi
usage="usage: scripts/fuzz.sh [SECONDS | --replay | --build] [TARGET...]; scripts/fuzz.sh --help describes them"
# SECONDS is a whole number from 1 to 999999, written plainly: libFuzzer reads 0 as no limit at
# all, which would fuzz until stopped.
if ! $replay && ! $build_only && ! [[ "$seconds" =~ ^[1-9][0-9]{0,5}$ ]]; then
  echo "fuzz.sh: SECONDS is a whole number of seconds from 1 to 999999, not \"$seconds\"; $usage" >&2
  exit 2
fi

# Every target named must be one of fuzz/*Fuzzer.cpp, checked before anything is installed or
# built.
known=()
for source in fuzz/*Fuzzer.cpp; do
  known+=("$(basename "$source" Fuzzer.cpp)")
done
targets=("$@")
for target in "${targets[@]}"; do
  case " ${known[*]} " in
    *" $target "*) ;;
    *) echo "fuzz.sh: no fuzz target \"$target\"; the targets are: ${known[*]}" >&2; exit 2 ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=("${known[@]}")

jobs="${FUZZ_JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]{0,3}$ ]]; then
  echo "fuzz.sh: FUZZ_JOBS is a whole number of build jobs from 1 to 9999, not \"$jobs\"" >&2
  exit 2
fi
build_dir="${FUZZ_BUILD_DIR:-build-fuzz}"
if [ -z "$build_dir" ]; then
  echo "fuzz.sh: FUZZ_BUILD_DIR names no folder; unset it for build-fuzz" >&2
  exit 2
fi

bash scripts/install-deps.sh
echo "fuzz: configuring $PWD/$build_dir with clang-14"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVX_FUZZ=ON -DVX_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
programs=()
for target in "${targets[@]}"; do
  programs+=("fuzz_$target")
done
# The bundle is the same whichever build assembled it: one given is used as it is.
if $build_only; then
  :
elif [ -n "${VX_RESOURCES:-}" ] && [ -f "$VX_RESOURCES/Info.plist" ]; then
  echo "fuzz: the targets read the bundle in $VX_RESOURCES"
else
  programs+=(vxbundle)
  export VX_RESOURCES="$PWD/$build_dir/resources"
fi
echo "fuzz: building ${programs[*]}"
# The bundle's generators run under the address sanitizer too; fontconfig keeps caches for the
# life of the process, which LeakSanitizer would report as leaks and so fail the build.
LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" \
  cmake --build "$build_dir" -j "$jobs" --target "${programs[@]}"
if $build_only; then
  echo "fuzz: built ${programs[*]}"
  exit 0
fi

export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
failed=()
if $replay; then
  for target in "${targets[@]}"; do
    artifacts="$build_dir/artifacts/$target"
    mkdir -p "$artifacts"
    started=$SECONDS
    # -runs=0: every input of the committed corpus runs once and nothing new is tried.
    if ! GALLIUM_DRIVER=llvmpipe "$build_dir/fuzz/fuzz_$target" -runs=0 -rss_limit_mb=4096 -malloc_limit_mb=2048 \
      -timeout=60 -artifact_prefix="$artifacts/" "fuzz/corpus/$target" >"$artifacts/replay.log" 2>&1; then
      failed+=("$target")
      tail -n 40 "$artifacts/replay.log" >&2
      echo "fuzz: replaying $target failed (log in $PWD/$artifacts/replay.log)" >&2
    else
      echo "fuzz: replayed $target in $((SECONDS - started))s"
    fi
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: replay failed: ${failed[*]}" >&2
    exit 1
  fi
  echo "fuzz: every committed input replays under the sanitizers"
  exit 0
fi
for target in "${targets[@]}"; do
  corpus="$build_dir/corpus/$target"
  artifacts="$build_dir/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  echo "fuzz: $target for ${seconds}s (corpus $PWD/$corpus)"
  # A target's dictionary (fuzz/<Target>.dict) gives the mutator the tokens its format is made of.
  dictionary=()
  [ -f "fuzz/$target.dict" ] && dictionary=("-dict=fuzz/$target.dict")
  if ! "$build_dir/fuzz/fuzz_$target" "${dictionary[@]}" -max_total_time="$seconds" -rss_limit_mb=4096 -malloc_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "fuzz/corpus/$target"; then
    failed+=("$target")
    echo "fuzz: $target found an input that breaks it, saved in $PWD/$artifacts" >&2
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: every target ran ${seconds}s without a finding"
