#!/usr/bin/env bash
# Tests of the compiler cache's settings (cmake/Ccache.cmake) and of the batches
# (vx_batch_sources in cmake/Volantrix.cmake), on a small project of two sources built with
# them, a cache of its own and each compiler the builds use (GCC for the main build, clang-14 with
# precompiled headers for the fuzz build):
#   1. A header changed with its size, its modification time and its name kept is compiled
#      again, whether it is in the precompiled header or not, in a build folder whose outputs and
#      whose build records are gone (where ccache alone decides, as in a new build folder: the
#      compile lines are the same) and in one that keeps them (where ninja decides): the cache
#      never serves what the old header made.
#   2. A clone in another folder, built as the first was, takes every batch from the cache (GCC,
#      which the batched main build uses, takes no precompiled header). With clang's precompiled
#      header, which names the headers it was made from by their full paths, the clone still
#      builds and runs its own headers: the cache never hands it the first folder's.
#   3. A source that a batched program and an unbatched one of the same folder both list is
#      compiled into each: batching one target takes nothing from another.
# Needs cmake, ninja, ccache, g++ and clang++-14; skips (and says so) when ccache is missing.
set -uo pipefail
source_tree="$(cd "$(dirname "$0")/../.." && pwd)"
if ! command -v ccache >/dev/null; then
  echo "ccache-tests: ccache is not installed; nothing to test"
  exit 0
fi
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
export CCACHE_DIR="$tree/cache"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The project: the first header goes into the precompiled header (with clang), the second not.
make_project() { # folder
  mkdir -p "$1"
  cat >"$1/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(CacheCheck CXX)
set(CMAKE_CXX_STANDARD 20)
include("$source_tree/cmake/Ccache.cmake")
include("$source_tree/cmake/Volantrix.cmake")
set(VX_PCH_STANDARD <cstdio> "\"precompiled.h\"")
add_executable(check main.cpp other.cpp)
target_include_directories(check PRIVATE "\${CMAKE_SOURCE_DIR}")
vx_precompile_headers(check check)
vx_batch_sources(check)
add_executable(apart apart.cpp other.cpp)
target_include_directories(apart PRIVATE "\${CMAKE_SOURCE_DIR}")
EOF
  printf '#pragma once\ninline int precompiledValue() { return 1; }\n' >"$1/precompiled.h"
  printf '#pragma once\ninline int otherValue() { return 1; }\n' >"$1/other.h"
  printf '#include "precompiled.h"\n#include <cstdio>\nint other();\nint main() { std::printf("%%d %%d\\n", precompiledValue(), other()); }\n' >"$1/main.cpp"
  printf '#include "other.h"\nint other() { return otherValue(); }\n' >"$1/other.cpp"
  printf '#include <cstdio>\nint other();\nint main() { std::printf("%%d\\n", other()); }\n' >"$1/apart.cpp"
}

build() { # compiler folder build-folder
  local cc=gcc
  [ "$1" = g++ ] || cc=clang-14
  CC=$cc CXX=$1 cmake -S "$2" -B "$2/$3" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$tree/log" 2>&1 \
    && cmake --build "$2/$3" >>"$tree/log" 2>&1
}

# Takes away a build folder's outputs and ninja's records of what it built, keeping what CMake
# configured there: the next build compiles every source again, each one the cache's to answer,
# without a configure's detection of the compiler again.
forget_builds() { # build-folder
  ninja -C "$1" -t clean >/dev/null && rm -f "$1/.ninja_log" "$1/.ninja_deps"
}

# Replaces "return N" in a header by "return M", keeping its size and its modification time.
change_keeping_time() { # header from to
  touch -r "$1" "$tree/time"
  sed -i "s/return $2;/return $3;/" "$1"
  touch -r "$tree/time" "$1"
}

for compiler in g++ clang++-14; do
  if ! command -v "$compiler" >/dev/null; then
    fail "$compiler is not installed"
    continue
  fi
  project="$tree/$compiler/one"
  make_project "$project"
  build "$compiler" "$project" build || { fail "$compiler: the project does not build: $(tail -20 "$tree/log")"; continue; }
  [ "$("$project/build/check")" = "1 1" ] || fail "$compiler: the first build prints $("$project/build/check")"
  # 3. The unbatched program compiled the source the batched one shares with it.
  [ "$("$project/build/apart" 2>&1)" = "1" ] || fail "$compiler: the unbatched program beside a batched one prints \"$("$project/build/apart" 2>&1)\", not \"1\""

  # 1. With nothing built kept each header's change is compiled; then with what was built kept.
  expected=("2 1" "2 2")
  for header in precompiled.h other.h; do
    change_keeping_time "$project/$header" 1 2
    forget_builds "$project/build" || fail "$compiler: the build folder's outputs could not be taken away"
    [ ! -e "$project/build/check" ] || fail "$compiler: the program was left in the build folder after its outputs were taken away"
    build "$compiler" "$project" build || fail "$compiler: the build after $header changed failed: $(tail -20 "$tree/log")"
    want=${expected[0]}
    expected=("${expected[@]:1}")
    got=$("$project/build/check")
    [ "$got" = "$want" ] || fail "$compiler: with $header changed (size and time kept) and nothing built kept, the program prints \"$got\", not \"$want\": the cache served the old header's compile"
  done
  for header in precompiled.h other.h; do
    sed -i "s/return 2;/return 3;/" "$project/$header"
    build "$compiler" "$project" build || fail "$compiler: the build after $header changed again failed: $(tail -20 "$tree/log")"
  done
  got=$("$project/build/check")
  [ "$got" = "3 3" ] || fail "$compiler: with both headers changed the same build folder prints \"$got\", not \"3 3\""

  # 2. A clone in another folder takes every batch from the cache (GCC), or builds on its own
  # headers (clang's precompiled header).
  clone="$tree/$compiler/elsewhere/two"
  mkdir -p "$(dirname "$clone")"
  cp -r "$project" "$clone"
  rm -rf "$clone/build"
  ccache -z >/dev/null
  build "$compiler" "$clone" build || { fail "$compiler: the clone in another folder does not build: $(tail -20 "$tree/log")"; continue; }
  if [ "$compiler" = g++ ]; then
    stats=$(ccache --print-stats)
    hits=$(awk '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { n += $2 } END { print n + 0 }' <<<"$stats")
    misses=$(awk '$1 == "cache_miss" { print $2 }' <<<"$stats")
    [ "$hits" -ge 1 ] && [ "${misses:-0}" -eq 0 ] \
      || fail "$compiler: a clone in another folder: $hits compiles from the cache and ${misses:-?} compiled afresh; every one should come from the cache"
  fi
  [ "$("$clone/build/check")" = "3 3" ] || fail "$compiler: the clone prints $("$clone/build/check")"
done

if [ "$failures" -gt 0 ]; then
  echo "ccache-tests: $failures failed" >&2
  exit 1
fi
echo "ccache-tests: passed"
