#!/usr/bin/env bash
# usage: scripts/check-alone.sh [--jobs N] [--build DIR] [--cache] [FOLDER...] [--help]
#
# Checks that every source the build compiles in a batch, and every header, compiles on its own:
# a batch compiles eight sources as one, so a source that uses a name without including what
# declares it still builds there whenever a source before it in its batch included that. Each
# library source compiled in a batch (test sources apart) but the first of its batch, which the
# build itself compiles with nothing before it, and each header that is not already the first
# include of a source compiled on its own here or by the build, goes through clang-14 alone with
# its target's flags (its warnings left to the build) and -fsyntax-only (no code is made), several
# at a time: clang reads the same standard library as GCC, and only what a check uses of a
# precompiled header (below), where GCC loads all of it. Prints each one that fails with the compiler's messages, and a count at the end;
# exits 1 when any failed.
#
# Most of such a check is spent reading the standard headers that nearly everything reaches
# through the foundation's headers (<string>, <memory>, <functional>...). A check whose code
# reaches every one of them before its first line anyway takes them precompiled, once for each
# set of flags, which hides nothing from it; any other check reads what it includes itself.
#
#   FOLDER...    checks only the sources and headers in these folders (default: the whole tree)
#   --build DIR  the build folder whose compile_commands.json gives the flags (default: build/ of
#                the tree). It must have been built: generated headers (the crash log's message
#                code) are read from it.
#   --jobs N     compiles N at a time (default: one per core, `nproc`)
#   --cache      checks each one through ccache (a header through a one-line source under
#                DIR/check-alone that includes it): about a tenth more the first time, but a later
#                run answers every unchanged one from the cache, as CI does from its fixed folder.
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
command -v clang++-14 >/dev/null || refuse "clang++-14 is missing (scripts/install-deps.sh installs it)"
[ -n "$jobs" ] || jobs=$(nproc)
[ -f "$build_dir/compile_commands.json" ] \
  || refuse "$build_dir/compile_commands.json is missing: configure and build $build_dir first (scripts/configure.sh)"

exec python3 - "$PWD" "$build_dir" "$jobs" "$cache" ${folders[@]+"${folders[@]}"} <<'EOF'
import concurrent.futures
import hashlib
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


def alone(words, source, precompiled=None):
    """The compile line `words` made to check `source` alone with clang-14: no precompiled header
    of the build's, the standard headers `precompiled` (a file made by `standard_header`) when
    given, no warnings (the build reports those), and no output (with --cache, through ccache,
    which caches a compile for its syntax alone when it is told -c)."""
    out = ["clang++-14", "-w"] + (["-include-pch", precompiled] if precompiled else [])
    i = 1
    while i < len(words):
        word = words[i]
        # Warnings are the build's (GCC's names, some of which clang does not know), and so is
        # its precompiled header's check.
        if word.startswith("-W") and not word.startswith(("-Wl,", "-Wp,", "-Wa,")):
            i += 1
            continue
        if word == "-o":
            i += 2
            continue
        if word == "-c":
            out += ["-fsyntax-only"] + (["-c"] if cache else []) + [source]
            if cache:
                # The headers read, for ccache's depend mode (see `environment`).
                out += ["-MD", "-MF", os.path.join(cache_dir, "depends", hashlib.sha1(source.encode()).hexdigest() + ".d")]
            i += 2
            continue
        # Debug information changes nothing a syntax check sees.
        if re.fullmatch(r"-g[0-3]?", word):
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
sources_to_check = []  # (source, directory, words)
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
            sources_to_check.append((source, entry["directory"], words))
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


headers_to_check = []  # (header, directory, words)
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
        headers_to_check.append((header, directory, words))


# The standard headers given precompiled to a check whose code reaches them all anyway: those the
# foundation's object, value and string headers include, which nearly every source and header
# reaches.
standard_headers = ["atomic", "cstddef", "cstdint", "functional", "memory", "optional", "set", "string",
                    "string_view", "vector"]
directive = re.compile(r"^#\s*(\w+)\s*(.*)$")
include_spelling = re.compile(r'"([^"]+)"|<([^>]+)>')
block_comment = re.compile(r"/\*.*?\*/", re.S)
leading_includes = {}


def includes_before_code(path):
    """The includes of `path` before its first line of code and outside any #if, as (quoted,
    spelling) pairs: what all of its code can count on. Conservative: an include it leaves out only
    means fewer standard headers counted as reached."""
    if path not in leading_includes:
        found = []
        try:
            with open(path) as f:
                text = block_comment.sub(lambda m: "\n" * m.group(0).count("\n"), f.read())
        except OSError:
            text = ""
        depth = 0
        for line in text.splitlines():
            line = line.split("//")[0].strip()
            if not line:
                continue
            match = directive.match(line)
            if not match:
                break
            word, rest = match.groups()
            if word in ("if", "ifdef", "ifndef"):
                depth += 1
            elif word == "endif":
                depth -= 1
            elif word == "include" and depth == 0:
                spelled = include_spelling.match(rest)
                if spelled:
                    found.append((spelled.group(1) is not None, spelled.group(1) or spelled.group(2)))
        leading_includes[path] = found
    return leading_includes[path]


def include_dirs(words):
    dirs = []
    for at, word in enumerate(words):
        if word.startswith("-I") and len(word) > 2:
            dirs.append(word[2:])
        elif word in ("-I", "-iquote") and at + 1 < len(words):
            dirs.append(words[at + 1])
    return dirs


def standard_reached(path, dirs, seen):
    """The standard headers (by name) that `path` includes, itself or through the project's
    headers, before its first line of code. Another library's headers count as reaching none."""
    names = set()
    for quoted, spelling in includes_before_code(path):
        if not quoted:
            if re.fullmatch(r"[a-z_]+", spelling):
                names.add(spelling)
            continue
        for folder in [os.path.dirname(path)] + dirs:
            try:
                candidate = os.path.realpath(os.path.join(folder, spelling))
            except OSError:
                continue  # a link taken away as it was read: counted as reaching nothing
            if os.path.isfile(candidate):
                if candidate not in seen:
                    seen.add(candidate)
                    names |= standard_reached(candidate, dirs, seen)
                break
    return names


def standard_dependencies(name):
    """The files of the standard library that `#include <name>` reads."""
    done = subprocess.run(["clang++-14", "-std=c++20", "-M", "-x", "c++", "-"], input="#include <%s>\n" % name,
                          capture_output=True, text=True)
    return {os.path.realpath(w) for w in done.stdout.replace("\\\n", " ").split()[1:]} if done.returncode == 0 else set()


# Each unit's code and what it reaches: a source with the header it includes first when that
# header is checked only through it (see below), or a header.
units = []  # (label, directory, words, checked file, files whose code the check covers)
for source, directory, words in sources_to_check:
    covered = [source]
    sibling = source[:-4] + ".h"
    if os.path.isfile(sibling) and first_include_is(source, sibling):
        covered.append(sibling)
    units.append((os.path.relpath(source, source_root), directory, words, source, covered))
for header, directory, words in headers_to_check:
    units.append((os.path.relpath(header, source_root), directory, words, header, [header]))
reached = []
for label, directory, words, checked, covered in units:
    dirs = include_dirs(words)
    reached.append([standard_reached(os.path.realpath(f), dirs, set()) for f in covered])
names = sorted(set().union(set(standard_headers), *[n for r in reached for n in r]))
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    dependencies = dict(zip(names, pool.map(standard_dependencies, names)))
own_file = {h: next((d for d in dependencies[h] if d.endswith("/" + h)), None) for h in standard_headers}


def reaches_all(names):
    files = set().union(*[dependencies.get(n, set()) for n in names])
    return all(own_file[h] is not None and own_file[h] in files for h in standard_headers)


# One precompiled set of the standard headers for each set of flags the checks that take it use.
standard_folder = os.path.join(build_dir, "check-alone", "standard")
standard_source = os.path.join(standard_folder, "Standard.h")
write_if_changed(standard_source, "".join("#include <%s>\n" % h for h in standard_headers))
precompiled_for = {}  # flags -> path of the precompiled header
unit_flags = []
for (label, directory, words, checked, covered), reach in zip(units, reached):
    flags = None
    if all(reaches_all(r) for r in reach):
        flags = alone(words, "@")
        flags = tuple(w for w in flags[flags.index("clang++-14") + 1:] if w not in ("@", "-fsyntax-only", "-c", "-MD"))
        flags = tuple(w for at, w in enumerate(flags) if not (w.startswith(("-I", "-iquote", "-isystem", "-MF"))
                      or at > 0 and flags[at - 1] in ("-I", "-iquote", "-isystem", "-MF")))
        precompiled_for.setdefault(flags, os.path.join(
            standard_folder, hashlib.sha1(repr(flags).encode()).hexdigest()[:16] + ".pch"))
    unit_flags.append(flags)


def precompile(item):
    flags, path = item
    done = subprocess.run(["clang++-14"] + list(flags) + ["-x", "c++-header", standard_source, "-Xclang",
                          "-fno-pch-timestamp", "-o", path], capture_output=True, text=True)
    return flags, done.returncode == 0, done.stderr


with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    for flags, made, output in pool.map(precompile, precompiled_for.items()):
        if not made:
            print("check-alone: the standard headers did not precompile with %s; its checks read them:\n%s"
                  % (" ".join(flags), output))
            precompiled_for[flags] = None
headers_checked = len(headers_to_check)
for (label, directory, words, checked, covered), flags in zip(units, unit_flags):
    precompiled = precompiled_for[flags] if flags is not None else None
    if checked.endswith(".cpp"):
        checks.append((label, directory, alone(words, checked, precompiled), None))
    elif cache:
        including = os.path.join(cache_dir, "headers", label + ".cpp")
        write_if_changed(including, '#include "%s"\n' % checked)
        checks.append((label, directory, alone(words, including, precompiled), None))
    else:
        argv = alone(words, "-", precompiled)
        at = argv.index("-fsyntax-only")
        argv[at:at] = ["-x", "c++"]
        checks.append((label, directory, argv, '#include "%s"\n' % checked))


# ccache caches a compile that reads a precompiled header only when told that nothing before it
# can define a macro it was made without (the header comes first) and that no source reads the
# date or time. In its depend mode it learns the headers a check read from the compiler's list of
# them rather than by running the preprocessor first, which cost a check for the syntax alone a
# third again on an empty cache.
environment = dict(os.environ, CCACHE_SLOPPINESS="pch_defines,time_macros", CCACHE_DEPEND="1")
os.makedirs(os.path.join(cache_dir, "depends"), exist_ok=True)


def run(check):
    label, directory, argv, text = check
    done = subprocess.run(argv, cwd=directory, input=text, capture_output=True, text=True, env=environment)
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
