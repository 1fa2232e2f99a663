# Sourced by configure.sh, demo.sh and test.sh (not a command of its own).
#
# lock_build_folder DIR SCRIPT takes a lock on the build folder DIR (made when missing) that lasts
# until unlock_build_folder or the script's end: two scripts never run CMake or ninja in one
# folder at once, since ninja's log loses the entries both write and the next build then redoes
# every step it lost. A script that finds the folder locked says so on stderr, once, and waits for
# the other to finish. The scripts it starts see the folder in VX_BUILD_LOCKED and take no lock
# of their own (configure.sh run by test.sh would otherwise wait for test.sh).
lock_build_folder() {
  local dir=$1 script=$2
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  case ":${VX_BUILD_LOCKED:-}:" in *":$dir:"*) return 0 ;; esac
  exec {vx_build_lock}>"$dir/.scripts.lock"
  if ! flock -n "$vx_build_lock"; then
    echo "$script: another script is building in $dir; waiting until it has finished" >&2
    flock "$vx_build_lock"
  fi
  export VX_BUILD_LOCKED="${VX_BUILD_LOCKED:+$VX_BUILD_LOCKED:}$dir"
}

unlock_build_folder() {
  [ -n "${vx_build_lock:-}" ] || return 0
  exec {vx_build_lock}>&-
  vx_build_lock=""
  unset VX_BUILD_LOCKED
}
