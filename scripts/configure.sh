#!/usr/bin/env bash
# usage: scripts/configure.sh [address|thread] [--help]
#
# Configures a build directory with the one set of settings scripts/test.sh and scripts/demo.sh
# share, and prints its name: build/ without a sanitizer, build-address/ or build-thread/ with
# one. The same settings give the same compile lines, so whichever command runs second compiles
# nothing the first already compiled, and a build/ configured by hand with this script is one
# they have nothing left to build in. It waits while another of these scripts is building in
# the same folder (see scripts/build-lock.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

sanitizer=""
case "${1:-}" in
  -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
  ""|address|thread) sanitizer="${1:-}" ;;
  *) echo "configure.sh: unknown sanitizer or option: $1 (see scripts/configure.sh --help)" >&2; exit 2 ;;
esac

build_dir=build
[ -n "$sanitizer" ] && build_dir="build-$sanitizer"
source scripts/build-lock.sh
lock_build_folder "$build_dir" configure.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_SANITIZER="$sanitizer" -DVX_WERROR=ON >&2
echo "$build_dir"
