#!/usr/bin/env bash
# Runs the application against the simulated services and writes its screens as PNG files.
#   scripts/demo.sh [--aircraft N] [--seconds N] [--out DIR] [--service-time SECONDS]
#     --aircraft N  aircraft the simulated services fly, 1 to 100000 (default 3000)
#     --seconds N   seconds the application runs before it opens its screens, above 0 and at
#                   most 31536000, a year (default 12)
#     --out DIR     the folder the screens are written into, made when missing; a relative DIR
#                   is taken from the folder the script is run from (default: out/ in the
#                   repository)
#     --service-time SECONDS
#                   hold the simulated services' clock at this many seconds since 1970 (UTC),
#                   to show the traffic of a given hour (default: the services follow the clock)
# The options are checked before anything is installed or built. While another of the scripts
# builds in build/, this one says so and waits (see scripts/build-lock.sh).
# Installs what the project needs and builds the program and the simulator when needed, starts
# servicesim on loopback with a few thousand aircraft around London, runs the application
# headless against it, selects a plane and writes into out/ (or DIR):
#   map.png       the map with its markers and the "visible" banner
#   selected.png  a selected plane with its flight path and detail popover
#   zoomed.png    a zoomed-in region with plane labels
#   detail-overview.png, detail-flight.png, detail-aircraft.png
#                 a scheduled flight's detail popover on each tab
#   history.png   one of its aircraft's past flights on a map
#   gallery.png   the aircraft's photo grid; photo.png one of its photos full screen in the pager
#   airport-board.png  an airport's arrivals board with a row open
#   filters.png   the filter list with two saved filters, one active, over the map following it
#   filter-editor.png  the filter editor with the suggestion bar for a typed airline
#   alerts.png    the alert list with alerts of two types, synchronised with the service
#   alert-editor.png  the first of them, a squawk alert, in the alert editor
#   intro.png     the first page of the first-run tour over the map
#   intro-2.png ... intro-7.png  the tour's later pages
#   menu.png      the main menu; settings.png the settings; account.png the login form;
#   help.png      the service's help page in the web view, opened from the settings;
#   legal.png     the legal page; settings-debug.png the debugging controls;
#   apps.png      the maker's other apps
#   ar.png        the AR screen over the simulated camera, turned to where its labels read apart
#   aircraft-list.png  the aircraft list over the live planes, sorted by altitude descending
#   feedback.png  a feedback thread with a link, sent to and fetched from the service
#   feedback-contact.png  the thread's contact form; feedback-compose.png a new message
#   update.png    the update screen listing the service's two versions
#   flight-graph.png  a flight's speed and altitude from take-off to landing, opened from the
#                 flight tab of its detail popover
#   chart-crosshair.png  the same graph with a long press placing the crosshair on a point
#   cockpit.png   the cockpit view of a scheduled flight, opened from its flight tab
#   bookmarks.png the bookmark list; bookmark-editor.png one bookmark in its editor
#   search.png    the search screen with the results for the airline code "BA"
#   charts.png    the chart list with the service's rain radar switched on
#   chart-overlay.png  the rain radar over the map
# and prints their paths, each as it is written, then how many screens were written and where.
# A failure ends the run with one last line saying what went wrong.
set -euo pipefail
# Relative paths given on the command line are the caller's; the script itself runs from the
# repository.
caller_dir=$PWD
cd "$(dirname "$0")/.."

aircraft=3000
seconds=12
out=out
out_given=0
service_time=""
refuse() { echo "demo.sh: $*" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --aircraft|--seconds|--out|--service-time)
      [ $# -ge 2 ] || refuse "$1 needs a value (see scripts/demo.sh --help)"
      case "$1" in
        --aircraft) aircraft="$2" ;;
        --seconds) seconds="$2" ;;
        --out) out="$2"; out_given=1 ;;
        --service-time) service_time="$2" ;;
      esac
      shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) refuse "unknown option: $1 (see scripts/demo.sh --help)" ;;
  esac
done

# Every option is checked here, before the packages and the build, so a mistyped value costs
# nothing. The upper bound on the aircraft is servicesim's (TrafficSimulation::kMaximumAircraft);
# the lower is the demo's own: its screens show planes, and a screen without the plane it is of
# is named as not shown, so with no aircraft the run could only fail.
if ! [[ "$aircraft" =~ ^[0-9]+$ ]] || [ "${#aircraft}" -gt 6 ] || [ "$((10#$aircraft))" -lt 1 ] \
  || [ "$((10#$aircraft))" -gt 100000 ]; then
  refuse "--aircraft takes a whole number from 1 to 100000, not \"$aircraft\""
fi
if ! [[ "$seconds" =~ ^([0-9]+[.]?[0-9]*|[.][0-9]+)$ ]] || ! [[ "$seconds" =~ [1-9] ]]; then
  refuse "--seconds takes a number of seconds above 0, such as 12 or 0.5, not \"$seconds\""
fi
# The application's own bound: a longer wait is no run anyone waits for.
if awk -v s="$seconds" 'BEGIN { exit !(s + 0 > 31536000) }'; then
  refuse "--seconds takes at most 31536000 seconds (a year), not \"$seconds\""
fi
# servicesim's --time bound: the end of year 9999.
if [ -n "$service_time" ] && { ! [[ "$service_time" =~ ^[0-9]{1,12}$ ]] \
  || [ "$((10#$service_time))" -gt 253402300799 ]; }; then
  refuse "--service-time takes whole seconds since 1970 from 0 to 253402300799, not \"$service_time\""
fi
[ -n "$out" ] || refuse "--out takes a folder, not \"\""
# The default is the repository's out/ (this is the repository's folder); a folder given is
# the caller's.
if [ "$out_given" = 1 ]; then
  case "$out" in /*) ;; *) out="$caller_dir/$out" ;; esac
fi
if ! mkdir -p "$out" 2>/dev/null || [ ! -w "$out" ]; then
  refuse "--out: cannot make the folder $out or write into it"
fi

# Progress, the package check and the build's output go to stderr, so the written paths stay
# alone on stdout.
step() { echo "==> $*" >&2; }

step "Checking the packages the project needs"
bash scripts/install-deps.sh >&2

jobs=$(nproc)
source scripts/build-lock.sh
lock_build_folder build demo.sh
# Configured as scripts/test.sh configures it, so neither builds again what the other built.
step "Configuring the build in $PWD/build"
build_dir=$(bash scripts/configure.sh)
step "Building the application, the simulated services and the bundle (the first build takes a while)"
cmake --build "$build_dir" -j "$jobs" --target volantrix servicesim vxbundle >&2
unlock_build_folder

# The screens' paths are printed absolute, so they can be opened from anywhere.
out=$(cd "$out" && pwd)
work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

step "Starting the simulated services with $aircraft aircraft"
# The simulator picks a free loopback port and prints it.
time_option=()
[ -z "$service_time" ] || time_option=(--time "$((10#$service_time))")
"$build_dir/tools/servicesim/servicesim" --port 0 --print-port --aircraft "$aircraft" "${time_option[@]}" \
  --hotspot 51.47,-0.45 \
  --feedback-reply "Thanks for telling us! The board refreshes every minute; known delays are listed at https://volantrix.example/status" \
  > "$work/port" 2> "$work/servicesim.log" &
sim_pid=$!
# It prints its port once it listens; when it ends first (bad reference data, a port in use),
# its log says why.
sim_ended=""
for _ in $(seq 1 100); do
  [ -s "$work/port" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    sim_status=0
    wait "$sim_pid" || sim_status=$?
    sim_pid=""
    sim_ended="servicesim ended with status $sim_status before it printed its port:"
    break
  fi
  sleep 0.1
done
port=$(head -n 1 "$work/port" 2>/dev/null || true)
if [ -z "$port" ]; then
  echo "${sim_ended:-servicesim did not print its port within 10 seconds:}" >&2
  cat "$work/servicesim.log" >&2
  exit 1
fi

step "Simulated services on http://127.0.0.1:$port/"
step "Running the application for $seconds seconds to load the live traffic"
step "Then opening its screens one by one and writing each into $out (about a minute more on an idle machine);"
step "each screen's path is printed as it is written"
export GALLIUM_DRIVER=llvmpipe
export VX_RESOURCES="$PWD/$build_dir/resources"
# A fresh sandbox for the application's documents and settings, so every run starts alike.
export VX_SANDBOX="$work/sandbox"
# The written paths go to stdout as they come and are counted for the closing line.
set +e
"$build_dir/app/volantrix" --service-url "http://127.0.0.1:$port/" --seconds "$seconds" \
  --center 51.47,-0.45 --zoom 7 --png-dir "$out" --select-plane --zoomed-view --detail-screens --filter-screens --menu-screens --ar-view \
  --list-screen --kit-screens --graph-screens --map-screens | tee "$work/written"
status=${PIPESTATUS[0]}
set -e
written=$(grep -c . "$work/written" || true)
if [ "$status" -ne 0 ]; then
  echo "demo.sh: failed: the application ended with status $status after writing $written screens into $out; its last lines above say what fell short" >&2
  exit 1
fi
step "Done: $written screens written into $out"
