#!/usr/bin/env bash
# Runs the application against the simulated services flying many aircraft and prints its peak
# memory and how long the full set of planes takes to reach the map.
#   scripts/scale.sh [--aircraft N] [--seconds N] [--build DIR] [--heap app|defaults] [--log FILE]
#     --aircraft N  aircraft the simulated services fly, 1 to 100000 (default 100000)
#     --seconds N   seconds the application runs, at least 5 (default 60)
#     --build DIR   the build folder holding the application and servicesim (default: build/ in
#                   the repository)
#     --heap WHICH  app (default): the heap settings the application sets for itself; defaults:
#                   the allocator's own defaults, to compare with
#     --log FILE    also writes every sample to FILE, one a line: seconds since the start, peak
#                   resident size and resident size in MB, and CPU seconds so far (for long runs,
#                   to see whether the resident size levels off)
# A relative DIR or FILE is taken from the folder the script is run from.
# The map looks at London at zoom 7, where the simulated traffic is densest. The application runs
# in a network namespace of its own that has only the loopback interface, so it reaches nothing
# but the simulated services: making the namespace needs root (or the right to make namespaces).
# Prints, at the end:
#   updates       each change in the planes the map indexes (looked at every tenth of a second):
#                 the seconds since the start, the planes in the live feed and on the map
#   full set      seconds from the start until the map indexed 99 % of the most planes it held
#   peak RSS      the largest resident size, at 45 seconds (when the run is that long) and at
#                 the end of the run, in MB
#   growth        how much the peak grew from 45 seconds to the end (when the run is that long)
#   RSS           the resident size at 45 seconds and at the end, and its least and most from
#                 45 seconds on, in MB (when the run is that long)
#   CPU           seconds of processor time (user and system, all threads) the application took
#                 in its first 60 seconds (when the run is that long) and in the whole run
#   by 10 min     in runs of 20 minutes or more, the resident size's least and most in each ten
#                 minutes, in MB
set -euo pipefail
# Relative paths given on the command line are the caller's; the script itself runs from the
# repository.
caller_dir=$PWD
cd "$(dirname "$0")/.."

aircraft=100000
seconds=60
build_given=false
build_dir="$PWD/build"
heap=app
log=""
refuse() { echo "scale.sh: $*" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --aircraft|--seconds|--build|--heap|--log)
      [ $# -ge 2 ] || refuse "$1 needs a value (see scripts/scale.sh --help)"
      case "$1" in
        --aircraft) aircraft="$2" ;;
        --seconds) seconds="$2" ;;
        --build) build_dir="$2"; build_given=true ;;
        --heap) heap="$2" ;;
        --log) log="$2" ;;
      esac
      shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) refuse "unknown option: $1 (see scripts/scale.sh --help)" ;;
  esac
done
if ! [[ "$aircraft" =~ ^[0-9]+$ ]] || [ "${#aircraft}" -gt 6 ] || [ "$((10#$aircraft))" -gt 100000 ] \
  || [ "$((10#$aircraft))" -lt 1 ]; then
  refuse "--aircraft takes a whole number from 1 to 100000, not \"$aircraft\""
fi
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "${#seconds}" -gt 6 ] || [ "$((10#$seconds))" -lt 5 ]; then
  refuse "--seconds takes a whole number of seconds from 5 to 999999, not \"$seconds\""
fi
case "$heap" in
  app|defaults) ;;
  *) refuse "--heap takes app or defaults, not \"$heap\"" ;;
esac
case "$build_dir" in /*) ;; *) build_dir="$caller_dir/$build_dir" ;; esac
if [ -n "$log" ]; then
  case "$log" in /*) ;; *) log="$caller_dir/$log" ;; esac
  # The shell's own message about the redirection is kept for the reason at its end, so the
  # refusal is the one line said.
  if ! error=$({ : > "$log"; } 2>&1); then
    refuse "--log: cannot write $log: ${error##*: }"
  fi
fi
if [ ! -e "$build_dir" ] && $build_given; then
  refuse "--build: there is no folder $build_dir"
fi
[ ! -e "$build_dir" ] || [ -d "$build_dir" ] || refuse "--build: $build_dir is not a folder"
for program in app/volantrix tools/servicesim/servicesim; do
  [ -x "$build_dir/$program" ] || refuse "$build_dir/$program is missing: build the targets volantrix and servicesim"
done

# Inside the namespace: servicesim on loopback, the application against it, its resident size
# sampled every tenth of a second.
if [ "${VX_SCALE_INSIDE:-}" != 1 ]; then
  exec unshare -n env VX_SCALE_INSIDE=1 sh -c 'ip link set lo up && exec bash "$0" "$@"' "$0" \
    --aircraft "$aircraft" --seconds "$seconds" --build "$build_dir" --heap "$heap" --log "$log"
fi

work=$(mktemp -d)
sim_pid=""
app_pid=""
cleanup() {
  for pid in "$app_pid" "$sim_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

"$build_dir/tools/servicesim/servicesim" --port 0 --print-port --aircraft "$aircraft" --hotspot 51.47,-0.45 \
  > "$work/port" 2> "$work/servicesim.log" &
sim_pid=$!
for _ in $(seq 1 300); do
  [ -s "$work/port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
port=$(head -n 1 "$work/port" 2>/dev/null || true)
if [ -z "$port" ]; then
  echo "scale.sh: servicesim did not start:" >&2
  cat "$work/servicesim.log" >&2
  exit 1
fi

export GALLIUM_DRIVER=llvmpipe
export VX_RESOURCES="$build_dir/resources"
export VX_SANDBOX="$work/sandbox"
[ "$heap" = app ] || export VX_HEAP="$heap"
"$build_dir/app/volantrix" --service-url "http://127.0.0.1:$port/" --seconds "$seconds" \
  --center 51.47,-0.45 --zoom 7 --report-planes > "$work/planes" 2> "$work/app.log" &
app_pid=$!
started=$(date +%s.%N)
# At each sample, with the time: the peak resident size (VmHWM) as it stands, the resident size
# (VmRSS) and the processor time so far (user and system, in clock ticks).
ticks=$(getconf CLK_TCK)
: > "$work/rss"
while kill -0 "$app_pid" 2>/dev/null; do
  sizes=$(awk '/^VmHWM:/ { peak = $2 } /^VmRSS:/ { rss = $2 } END { if (peak) print peak, rss }' \
    "/proc/$app_pid/status" 2>/dev/null || true)
  cpu=$(sed 's/.*) //' "/proc/$app_pid/stat" 2>/dev/null | awk '{ print $12 + $13 }' || true)
  [ -n "$sizes" ] && [ -n "$cpu" ] && echo "$(date +%s.%N) $sizes $cpu" >> "$work/rss"
  sleep 0.1
done
status=0
wait "$app_pid" || status=$?
app_pid=""
if [ "$status" -ne 0 ]; then
  echo "scale.sh: the application ended with status $status:" >&2
  tail -n 20 "$work/app.log" >&2
  exit 1
fi

echo "aircraft      $aircraft (hotspot London, zoom 7), a run of $seconds s, heap settings: $heap"
echo "updates       (seconds since the start: planes in the feed / planes on the map)"
awk '$1 == "planes" { printf "              %8.3f s: %d / %d\n", $2, $3, $4 }' "$work/planes"
awk '$1 == "planes" { t[NR] = $2; n[NR] = $4; if ($4 > most) most = $4 }
  END {
    if (most == 0) { print "full set      never: the map indexed no planes"; exit }
    for (i = 1; i <= NR; i++) if ((i in n) && n[i] >= 0.99 * most) { printf "full set      %.2f s (%d planes on the map; at most %d)\n", t[i], n[i], most; exit }
  }' "$work/planes"
awk -v started="$started" '{ s = $1 - started; kb = $2; if (s <= 45) at45 = kb; last = kb; end = s }
  END {
    if (end >= 45) printf "peak RSS      %.1f MB at 45 s\n", at45 / 1024
    printf "peak RSS      %.1f MB at the end (%.0f s)\n", last / 1024, end
    if (end >= 45 && at45 > 0) printf "growth        %+.1f %% from 45 s to the end\n", (last - at45) * 100 / at45
  }' "$work/rss"
awk -v started="$started" -v ticks="$ticks" '{ s = $1 - started; if (s >= 45) { if (!seen || $3 < least) least = $3; if ($3 > most) most = $3; seen = 1; if (!rss45) rss45 = $3 }
    if (s <= 60) cpu60 = $4; rss = $3; cpu = $4; end = s }
  END {
    if (seen) printf "RSS           %.1f MB at 45 s, %.1f MB at the end; from 45 s on at least %.1f MB, at most %.1f MB\n", rss45 / 1024, rss / 1024, least / 1024, most / 1024
    if (end >= 60) printf "CPU           %.1f s in the first 60 s\n", cpu60 / ticks
    printf "CPU           %.1f s in the whole run (%.0f s)\n", cpu / ticks, end
  }' "$work/rss"
awk -v started="$started" '{ s = $1 - started; if (s > end) end = s; slot = int(s / 600); if (!(slot in least) || $3 < least[slot]) least[slot] = $3
    if ($3 > most[slot]) most[slot] = $3; if (slot > last) last = slot }
  END {
    if (end < 1200) exit
    for (i = 0; i <= last; i++) if (i in least) printf "by 10 min     %3d-%3d min: %.1f-%.1f MB\n", i * 10, i * 10 + 10, least[i] / 1024, most[i] / 1024
  }' "$work/rss"
if [ -n "$log" ]; then
  awk -v started="$started" -v ticks="$ticks" '{ printf "%.1f %.1f %.1f %.1f\n", $1 - started, $2 / 1024, $3 / 1024, $4 / ticks }' \
    "$work/rss" > "$log"
fi
