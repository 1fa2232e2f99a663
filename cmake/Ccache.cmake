# Compiles go through ccache when the machine has it (and no launcher was chosen), with the
# settings this build needs, so that neither a developer nor CI has to configure ccache:
#
# - CCACHE_BASEDIR is the source tree's root: ccache hashes the paths under it (the include
#   roots, the batch files, the sources a batch includes by their path from the root; see
#   vx_batch_sources) relative to the build folder, so a clone in another folder, with its build
#   folder inside it as scripts/configure.sh makes it, reuses the compiles of this one.
# - -fdebug-prefix-map writes the paths under the tree's root into the debug information from
#   the root (ccache would otherwise hash the build folder's full path into every compile, since
#   the debug information holds it).
# - CCACHE_SLOPPINESS=pch_defines,time_macros: without them ccache refuses every compile that
#   makes or uses a precompiled header (clang's builds, and any build with VX_BATCH=1). CMake
#   includes the precompiled header before anything else in a source, so no #define can come
#   before it, and no source uses __DATE__, __TIME__ or __TIMESTAMP__.
#   include_file_mtime and include_file_ctime are not set: ccache checks a header's content
#   either way, and what they would allow (a header written while it is being compiled) never
#   happens in a build. scripts/tests/ccache-tests.sh shows a header changed with its size and
#   times kept is compiled again, in the batches and through a precompiled header.
#
# ccache's own configuration (ccache.conf, CCACHE_DIR) still chooses where the cache is and how
# large.
find_program(VX_CCACHE ccache)
if(VX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(vx_ccache_launcher env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" "CCACHE_SLOPPINESS=pch_defines,time_macros"
    "${VX_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER ${vx_ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vx_ccache_launcher})
  add_compile_options("-fdebug-prefix-map=${CMAKE_SOURCE_DIR}/=")
endif()
