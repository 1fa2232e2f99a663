#!/usr/bin/env bash
# usage: scripts/install-deps.sh [--help]
#
# Installs every Debian package the project builds, tests or runs with. Safe to run again:
# packages that are already present are left alone and apt is only asked when one is missing.
set -euo pipefail

for arg in "$@"; do
  case "$arg" in
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "install-deps.sh: unknown option: $arg (see scripts/install-deps.sh --help)" >&2; exit 2 ;;
  esac
done

PACKAGES=(
  # toolchain and test tools
  build-essential g++ cmake ninja-build ccache pkg-config git ca-certificates python3
  # CI runs the tests in a network namespace with loopback alone (unshare, ip)
  util-linux iproute2
  libgtest-dev libgmock-dev libbenchmark-dev libsimdjson-dev clang clang-format
  clang-14 clang-format-14 libclang-rt-14-dev lld
  # foundation
  libicu-dev libssl-dev nlohmann-json3-dev libplist-dev zlib1g-dev libxml2-dev
  # storage and log formats
  libsqlite3-dev sqlite3 libprotobuf-c-dev protobuf-c-compiler
  # networking and the simulated services
  libcurl4-openssl-dev libcpp-httplib-dev libbrotli-dev openssl
  # graphics and text
  libcairo2-dev libpango1.0-dev libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev
  fonts-dejavu-core fonts-liberation2
  # GL ES through Mesa, headless
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
)
# The reference-data converter in tools/ runs once by hand with the machine's Node.js; its
# output is committed, so neither the build nor the tests need Node.js.

# One query for every package (a query each took 25 s for the list on a busy machine, and CI and
# the scripts' tests run this script many times). A package it does not list as installed is
# missing; it fails when it does not know one at all, and still lists the others.
listed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
installed=" $(awk '$2 == "install" && $3 == "ok" && $4 == "installed" { printf "%s ", $1 }' <<<"$listed")"
missing=()
for p in "${PACKAGES[@]}"; do
  case "$installed" in
    *" $p "*) ;;
    *) missing+=("$p") ;;
  esac
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
