#!/usr/bin/env bash
# usage: scripts/check-alone.sh [--jobs N] [--build DIR] [--cache] [FOLDER...] [--help]
#
# Checks that every source the build compiles in a batch, and every header, compiles on its own:
# a batch compiles eight sources as one, so a source that uses a name without including what
# declares it still builds there whenever a source before it in its batch included that. Each
# library source compiled in a batch (test sources apart) but the first of its batch, which the
# build itself compiles with nothing before it, and each header that is not already the first
# include of a source compiled on its own here or by the build, goes through the compiler alone
# with its target's flags and -fsyntax-only (no code is made), several at a time. Prints each one
# that fails with the compiler's messages, and a count at the end; exits 1 when any failed.
#
#   FOLDER...    checks only the sources and headers in these folders (default: the whole tree)
#   --build DIR  the build folder whose compile_commands.json gives the flags (default: build/ of
#                the tree). It must have been built: generated headers (the crash log's message
#                code) are read from it.
#   --jobs N     compiles N at a time (default: one per core, `nproc`)
#   --cache      checks each one through ccache (a header through a one-line source under
#                DIR/check-alone that includes it): as costly the first time, but a later run
#                answers every unchanged one from the cache, as CI does from its fixed folder.
#                ccache must be on PATH.
#   -h, --help   shows this text
# Relative paths are read from the folder the script is run from.
set -euo pipefail
caller_dir=$PWD
cd "$(dirname "$0")/.."

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }
refuse() { echo "check-alone.sh: $*" >&2; exit 2; }

build_dir="$PWD/build"
jobs=""
cache=0
folders=()
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$caller_dir/$1" ;; esac; }
while [ $# -gt 0 ]; do
  arg=$1
  shift
  case "$arg" in
    -h|--help) usage; exit 0 ;;
    --cache)
      command -v ccache >/dev/null || refuse "--cache needs ccache on PATH"
      cache=1 ;;
    --jobs|--jobs=*)
      if [ "$arg" = --jobs ]; then
        [ $# -ge 1 ] || refuse "--jobs needs a value (see scripts/check-alone.sh --help)"
        value=$1
        shift
      else
        value=${arg#--jobs=}
      fi
      [[ "$value" =~ ^[1-9][0-9]{0,3}$ ]] || refuse "--jobs takes a whole number from 1 to 9999, not \"$value\""
      jobs=$value ;;
    --build)
      [ $# -ge 1 ] || refuse "--build needs a folder (see scripts/check-alone.sh --help)"
      build_dir=$(absolute "$1")
      shift ;;
    -*) refuse "unknown option: $arg (see scripts/check-alone.sh --help)" ;;
    *)
      folder=$(absolute "$arg")
      [ -d "$folder" ] || refuse "$folder is not a folder"
      folders+=("$(cd "$folder" && pwd)") ;;
  esac
done
[ -n "$jobs" ] || jobs=$(nproc)
[ -f "$build_dir/compile_commands.json" ] \
  || refuse "$build_dir/compile_commands.json is missing: configure and build $build_dir first (scripts/configure.sh)"

exec python3 - "$PWD" "$build_dir" "$jobs" "$cache" ${folders[@]+"${folders[@]}"} <<'EOF'
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

source_root, build_dir, jobs, cache = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1"
commands_file = os.path.join(build_dir, "compile_commands.json")
folders = [f.rstrip("/") + "/" for f in sys.argv[5:]] or [source_root + "/"]
# With --cache: a one-line source per header that includes it, since ccache answers no compile of
# standard input.
cache_dir = os.path.join(build_dir, "check-alone")


def chosen(path):
    return any(path.startswith(f) for f in folders)
include_line = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def alone(words, source):
    """The compile line `words` made to check `source` alone: no precompiled header, and no
    output (with --cache, through ccache, which caches a compile for its syntax alone when it is
    told -c)."""
    out = []
    i = 0
    while i < len(words):
        word = words[i]
        if word == "-o":
            i += 2
            continue
        if word == "-c":
            out += ["-fsyntax-only"] + (["-c"] if cache else []) + [source]
            i += 2
            continue
        # Debug information changes nothing a syntax check sees.
        if re.fullmatch(r"-g[0-3]?", word):
            i += 1
            continue
        if word == "-Winvalid-pch":
            i += 1
            continue
        # GCC's forced include of the precompiled header, and clang's (-Xclang pairs).
        if word == "-include" and i + 1 < len(words) and "cmake_pch" in words[i + 1]:
            i += 2
            continue
        if word == "-Xclang" and i + 1 < len(words) and words[i + 1] in ("-include-pch", "-include"):
            i += 4
            continue
        out.append(word)
        i += 1
    return ["ccache"] + out if cache else out


def batch_members(path):
    """The sources a batch file includes, as full paths (by full path, or as "vxsource/<path from
    the source root>")."""
    with open(path) as f:
        spellings = include_line.findall(f.read())
    return [s if os.path.isabs(s) else os.path.join(source_root, s.removeprefix("vxsource/")) for s in spellings]


def is_test(path):
    return "/tests/" in path or "/fixtures/" in path


def precompiles(words):
    """Whether the compile line `words` includes a precompiled header (GCC's or clang's)."""
    return any(w == "-include" and i + 1 < len(words) and "cmake_pch" in words[i + 1] or
               w == "-Xclang" and i + 1 < len(words) and words[i + 1] in ("-include-pch", "-include")
               for i, w in enumerate(words))


entries = json.load(open(commands_file))
# Every folder any compile searches for headers, in the order first met: a header is checked with
# its folder's flags and these, so that one used only by test programs (the testing library's
# window and screen helpers, a bench's or a fuzz target's header), whose includes its folder's
# library does not reach, is still found and checked rather than refused for a path.
search_paths = []
for entry in entries:
    words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    for at, word in enumerate(words):
        path = word[2:] if word.startswith("-I") and len(word) > 2 else (
            words[at + 1] if word == "-I" and at + 1 < len(words) else None)
        if path and path not in search_paths:
            search_paths.append(path)
checks = []  # (label, directory, argv, stdin text or None)
left_to_the_build = 0  # sources first in their batch, which the build compiles as alone
compiled_alone = set()  # sources the build or this check compiles on their own
flags_by_folder = {}  # folder -> (directory, words) of a source in it
for entry in entries:
    words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    path = entry["file"]
    if not os.path.isabs(path):
        path = os.path.join(entry["directory"], path)
    if "/Unity/unity_" in path or re.search(r"/batches/[^/]+/batch_[0-9]+\.cxx$", path):
        # The first source of a batch compiled without a precompiled header has nothing before it:
        # the build compiles it as it would alone.
        first_alone = not precompiles(words)
        for at, source in enumerate(batch_members(path)):
            if source.endswith(".cpp"):
                flags_by_folder.setdefault(os.path.dirname(source), (entry["directory"], words))
            if is_test(source) or not chosen(source):
                continue
            compiled_alone.add(source)
            if at == 0 and first_alone:
                left_to_the_build += 1
                continue
            checks.append((os.path.relpath(source, source_root), entry["directory"], alone(words, source), None))
    else:
        compiled_alone.add(path)
        if path.endswith(".cpp"):
            flags_by_folder.setdefault(os.path.dirname(path), (entry["directory"], words))


def first_include_is(source, header):
    try:
        with open(source) as f:
            found = include_line.search(f.read())
    except OSError:
        return False
    return bool(found) and os.path.basename(found.group(1)) == os.path.basename(header)


def folder_flags(folder):
    while folder.startswith(source_root) and folder != source_root:
        if folder in flags_by_folder:
            return flags_by_folder[folder]
        folder = os.path.dirname(folder)
    return None


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w") as f:
        f.write(text)


headers_checked = 0
headers_unplaced = []
for folder, dirs, files in os.walk(source_root):
    rel = os.path.relpath(folder, source_root)
    dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not (rel == "." and (d.startswith("build") or d == "out")))
    for name in sorted(files):
        if not name.endswith(".h"):
            continue
        header = os.path.join(folder, name)
        if not chosen(header):
            continue
        sibling = header[:-2] + ".cpp"
        if sibling in compiled_alone and first_include_is(sibling, header):
            continue
        flags = folder_flags(folder)
        if flags is None:
            headers_unplaced.append(os.path.relpath(header, source_root))
            continue
        directory, words = flags
        words = words + ["-I" + p for p in search_paths if "-I" + p not in words]
        label = os.path.relpath(header, source_root)
        if cache:
            including = os.path.join(cache_dir, "headers", label + ".cpp")
            write_if_changed(including, '#include "%s"\n' % header)
            checks.append((label, directory, alone(words, including), None))
        else:
            argv = alone(words, "-")
            at = argv.index("-fsyntax-only")
            argv[at:at] = ["-x", "c++"]
            checks.append((label, directory, argv, '#include "%s"\n' % header))
        headers_checked += 1


def run(check):
    label, directory, argv, text = check
    done = subprocess.run(argv, cwd=directory, input=text, capture_output=True, text=True)
    return label, done.returncode, done.stdout + done.stderr


failed = []
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    for label, status, output in pool.map(run, checks):
        if status != 0:
            failed.append(label)
            print("check-alone: %s does not compile on its own:\n%s" % (label, output), file=sys.stderr)
sources = len(checks) - headers_checked
for header in headers_unplaced:
    print("check-alone: %s: no source of the build in its folder or above gives its flags; not checked" % header)
print("check-alone: %d sources and %d headers compiled on their own (%d sources more, first in their batch, "
      "compiled so by the build), %d failed%s" % (sources, headers_checked, left_to_the_build, len(failed),
                                                 (": " + " ".join(failed)) if failed else ""))
sys.exit(1 if failed else 0)
EOF
