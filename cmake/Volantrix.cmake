# vx_library(<name> PREFIX <spelling> [DIRS <sub-folders...>]
#            [DEPS <targets...>] [PRIVATE_DEPS <targets...>] [TEST_DEPS <targets...>]
#            [EXCLUDE <regex of paths, relative to the folder, to leave out>])
#
# Builds the static library <name> from the .cpp/.c/.S files of the calling folder and of the
# sub-folders it names in DIRS (each searched recursively), compiled in batches (see
# vx_batch_sources). A library owns nothing else: a
# sub-folder with a CMakeLists.txt of its own is another library, and tests/ and fixtures/
# belong to the test program, so neither is ever taken in, even below a named sub-folder.
#
# Headers are reached by library path: the library exports one include root in which
# "<spelling>/..." names its folder, so `#include "<spelling>/X.h"` works for it and its users
# and no other spelling does.
#
# When tests/ holds sources (searched recursively), <name>_tests is built from them with
# GoogleTest and every test is registered with CTest; its sources are compiled in batches too.
# Precompiled headers: the standard and platform headers that nearly every source includes are
# compiled once per library (and once per test program) rather than once per source. A library
# gets only the platform headers of the libraries it builds on, so its sources still cannot
# reach a header its dependencies do not allow. GCC builds give batched targets none (see
# vx_precompile_headers). VX_PCH=OFF compiles every source on its own (to check that each one
# includes what it uses), test sources included.
option(VX_PCH "Precompile the common standard and platform headers of each library" ON)
set(VX_BATCH 8 CACHE STRING
  "Sources of a library or test program compiled as one translation unit (1: each on its own)")
set(VX_PCH_STANDARD <algorithm> <atomic> <functional> <map> <memory> <mutex> <optional> <string>
  <unordered_map> <vector>)
set(VX_PCH_FOUNDATION "foundation/NSObject.h" "foundation/Value.h" "foundation/NSString.h")
set(VX_PCH_GRAPHICS "graphics/UIColor.h" "graphics/UIImage.h" "graphics/UIFont.h")
set(VX_PCH_UIKIT "uikit/UIView.h" "uikit/UIViewController.h" "uikit/UILabel.h")

# Sets <out> to TRUE when <target> is <library> or links it, directly or through other libraries.
function(vx_builds_on target library out)
  set(pending "${target}")
  set(seen "")
  while(pending)
    list(POP_FRONT pending current)
    if(current STREQUAL library)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(current IN_LIST seen OR NOT TARGET "${current}" OR NOT current MATCHES "^vx")
      continue()
    endif()
    list(APPEND seen "${current}")
    get_target_property(links "${current}" LINK_LIBRARIES)
    if(links)
      list(APPEND pending ${links})
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Precompiles the headers <target> may use, as <library> builds on them; test programs also get
# GoogleTest's header.
function(vx_precompile_headers target library)
  # With GCC a batched target takes none: its few units parse the common headers once each
  # anyway, and GCC's precompiled header, a memory image of 60-110 MB written once and mapped by
  # every unit, costs more than the parsing it saves (a build of four test programs and the
  # libraries under them: 768 s of processor time without, 856 s with). Clang's is smaller and
  # quicker to load, and saves more than it costs even so (the fuzz build: 1,341 s with, 1,512 s
  # without).
  if(NOT VX_PCH OR (VX_BATCH GREATER 1 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"))
    return()
  endif()
  set(headers ${VX_PCH_STANDARD})
  foreach(level FOUNDATION GRAPHICS UIKIT)
    string(TOLOWER "${level}" spelling)
    vx_builds_on(${library} vx${spelling} uses)
    if(uses)
      foreach(header IN LISTS VX_PCH_${level})
        list(APPEND headers "\"${header}\"")
      endforeach()
    endif()
  endforeach()
  if(NOT target STREQUAL library)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  # C and assembly sources of the library take none of them. A ">" inside a generator expression
  # would end it early, so it is written as $<ANGLE-R>.
  list(TRANSFORM headers REPLACE ">" "$<ANGLE-R>")
  list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
  target_precompile_headers(${target} PRIVATE ${headers})
  # Clang writes the modification time of every header into a precompiled header, and ccache then
  # hashes those times: a fresh clone, whose files all have new times, would miss the cache for
  # every header and every source that uses it. Ninja's dependency files already rebuild the
  # precompiled header when a header changes, so the times are not needed.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
  endif()
endfunction()

function(vx_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE;PREFIX" "DEPS;PRIVATE_DEPS;TEST_DEPS;DIRS"
    ${ARGN})
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT ARG_PREFIX)
    message(FATAL_ERROR "vx_library(${name}): PREFIX names the include spelling of the library")
  endif()

  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c" "${dir}/*.S")
  foreach(sub IN LISTS ARG_DIRS)
    if(NOT IS_DIRECTORY "${dir}/${sub}")
      message(FATAL_ERROR "vx_library(${name}): ${sub} is not a sub-folder of ${dir}")
    endif()
    file(GLOB_RECURSE sub_sources CONFIGURE_DEPENDS "${dir}/${sub}/*.cpp" "${dir}/${sub}/*.c" "${dir}/${sub}/*.S")
    list(APPEND sources ${sub_sources})
  endforeach()
  # Leave out tests, fixtures and every nested library's folder.
  list(FILTER sources EXCLUDE REGEX "/(tests|fixtures)/")
  file(GLOB_RECURSE nested_lists "${dir}/*/CMakeLists.txt")
  foreach(nested IN LISTS nested_lists)
    get_filename_component(nested_dir "${nested}" DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${nested_dir}/")
  endforeach()
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${dir}/(${ARG_EXCLUDE})")
  endif()

  add_library(${name} STATIC ${sources})
  vx_include_root(${name} "${ARG_PREFIX}" "${dir}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads PRIVATE ${ARG_PRIVATE_DEPS})
  # The build's own paths come from a generated header ("vxbuild/Paths.h"), not from the command
  # line, so only the few files that use them depend on where the tree is checked out.
  target_include_directories(${name} PRIVATE "${VX_BUILD_PATHS_ROOT}")
  vx_precompile_headers(${name} ${name})
  vx_batch_sources(${name})

  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${dir}/tests/*.cpp")
  if(test_sources)
    add_executable(${name}_tests ${test_sources})
    # Every test program runs under the testing main: temporary sandbox, pinned locale and zone.
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} vxtesting_main
      GTest::gtest GTest::gmock)
    # "vxbuild/TestPaths.h" names this program's tests/ folder as VX_TEST_DIR.
    set(test_paths_root "${CMAKE_BINARY_DIR}/include/${name}_tests-paths")
    file(CONFIGURE OUTPUT "${test_paths_root}/vxbuild/TestPaths.h" CONTENT
      "#pragma once\n#include \"vxbuild/Paths.h\"\n#define VX_TEST_DIR \"${dir}/tests\"\n")
    target_include_directories(${name}_tests PRIVATE "${VX_BUILD_PATHS_ROOT}" "${test_paths_root}")
    vx_precompile_headers(${name}_tests ${name})
    vx_batch_sources(${name}_tests)
    # 300 s: the limit a library's tests have had in effect (ctest's default, which
    # scripts/test.sh set; the 120 s written here before never reached them).
    vx_discover_tests(${name}_tests 300)
  endif()
endfunction()

# vx_batch_sources(<target>)
#
# Compiles the sources of the library or program <target> VX_BATCH at a time (8 unless set
# otherwise), as one translation unit that includes them: a source spends most of its compile on
# the headers and templates every other source of the target repeats (the standard library's,
# GoogleTest's, the libraries' own), and loading the target's precompiled header costs each unit
# again, so a batch costs about a third to a half of its sources compiled apart. Every library and
# test program is built this way, so the sources of one target must not define the same name
# twice at file scope, in an anonymous namespace or as static (a file-local name says what it is,
# and logic two sources share lives once, in a header), nor a macro that defines a name per file.
# Beware of overloads too: a file-local helper that another source of the batch could now call
# with other argument types gets a name of its own. A type that a class declared in a source uses
# as a member or base lives in a named namespace, not an anonymous one (GCC's
# -Wsubobject-linkage). A source that cannot share a unit with the others is left on its own with
# the source property SKIP_UNITY_BUILD_INCLUSION and a comment saying why; so are the C++ sources
# the build generates. A batch hides a missing include whenever a source before it in its batch
# included what it uses: scripts/check-alone.sh compiles each source on its own (CI runs it).
#
# A batch file (batches/<target>/batch_N.cxx in the calling folder's build folder) names its
# sources by their path from the source tree's root, as "vxsource/<path>" (an include root of the
# batch file alone holds a link "vxsource" to the tree, so no other source can reach the tree
# that way), not by their full path: the compiler cache, told the tree's root
# (cmake/Ccache.cmake), then sees the same batch from a clone in any folder. The batches are
# written once the calling folder's CMakeLists.txt has been read, so sources added and properties
# set after this call count. VX_PCH=OFF, which checks that each source includes what it uses,
# compiles every source on its own.
function(vx_batch_sources target)
  if(NOT VX_PCH OR NOT VX_BATCH GREATER 1)
    return()
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL vx_write_batches [[${target}]])")
  # GCC warns when a test's class derives from a fixture in an anonymous namespace of a file that
  # is not the one compiled; in a batch every test source is such a file, and each still has its
  # own anonymous namespace. GoogleTest's macros declare those classes, so test programs cannot
  # avoid it; libraries can, and keep the warning.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_compile_options(${target} PRIVATE "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
  endif()
endfunction()

# Writes the batch files of <target> (see vx_batch_sources) and compiles them in place of the
# sources they include.
function(vx_write_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  # The batched sources leave the target's own list (the others stay as they were given). They
  # are not marked as headers: a source file's properties are shared by every target of the
  # folder, so another program there that compiles the same source unbatched would lose it.
  set(members "")
  set(kept "")
  foreach(given IN LISTS sources)
    set(source "${given}")
    if(NOT source MATCHES "\\.cpp$")
      list(APPEND kept "${given}")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${target_dir}/${source}")
    endif()
    get_source_file_property(apart "${source}" SKIP_UNITY_BUILD_INCLUSION)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${source}" NORMALIZE in_tree)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${source}" NORMALIZE generated)
    if(apart OR NOT in_tree OR generated)
      list(APPEND kept "${given}")
      continue()
    endif()
    list(APPEND members "${source}")
  endforeach()
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/batches/${target}")
  set(root "${CMAKE_BINARY_DIR}/include/vxbatch")
  if(NOT EXISTS "${root}/vxsource")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}" "${root}/vxsource" SYMBOLIC)
  endif()
  set(batches "")
  set(index 0)
  list(LENGTH members left)
  while(left GREATER 0)
    set(text "/* The sources of one batch of ${target}, from the source tree's root. */\n")
    set(count 0)
    while(count LESS VX_BATCH AND members)
      list(POP_FRONT members source)
      file(RELATIVE_PATH spelling "${CMAKE_SOURCE_DIR}" "${source}")
      string(APPEND text "#include \"vxsource/${spelling}\"\n")
      math(EXPR count "${count} + 1")
    endwhile()
    set(batch "${folder}/batch_${index}.cxx")
    # Written only when it changes, so that a new configure compiles nothing again.
    file(CONFIGURE OUTPUT "${batch}" CONTENT "${text}" @ONLY)
    set_source_files_properties("${batch}" PROPERTIES INCLUDE_DIRECTORIES "${root}")
    list(APPEND batches "${batch}")
    math(EXPR index "${index} + 1")
    list(LENGTH members left)
  endwhile()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
endfunction()

# vx_eight_wide_source(<source>)
#
# Compiles <source> (a path from the calling folder) for processors with eight-wide vectors of
# doubles; the code calls it only where the processor has them. Its lanes must round as the plain
# arithmetic does, so the compiler fuses no multiply and add into one (those processors have the
# instruction; clang takes the vectors away with it if told not to use it, hence the contraction
# option rather than -mno-fma). It stays out of the batched and precompiled-header compiles, which
# would carry these options to other code.
function(vx_eight_wide_source source)
  set_source_files_properties(${source} PROPERTIES
    COMPILE_OPTIONS "-mavx512f;-ffp-contract=off"
    SKIP_UNITY_BUILD_INCLUSION ON
    SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# vx_discover_tests(<program> <seconds> [FIRST])
#
# Registers every GoogleTest test of <program> with CTest, with VX_RESOURCES naming the built
# bundle (the programs ask for llvmpipe themselves), and gives each a time limit of <seconds>
# (see vx_test_time_limit). FIRST, for a program of long tests (tens of seconds each), has CTest
# start those of its tests that the build folder's record of earlier runs does not name before
# the others (see vx_first_script). Started last, the longest test of the run would run on alone
# after every other had ended.
function(vx_discover_tests program seconds)
  if(ARGN AND NOT ARGN STREQUAL "FIRST")
    message(FATAL_ERROR "vx_discover_tests(${program}): unknown argument ${ARGN}")
  endif()
  # One environment entry: GoogleTest's discovery passes the properties on as a flat list, so a
  # second entry would be read as a property name and every property after it would be lost.
  gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VX_RESOURCES=${VX_BUILD_RESOURCES_DIR}")
  # The tests read the bundle: a program built on its own builds it too.
  add_dependencies(${program} vxbundle)
  # The program's own sources (its tests, fixtures and helpers) compile with -Og rather than the
  # build's -O2; the libraries it links, which the tests exercise, keep -O2. The tests' own code is
  # mostly GoogleTest's and GoogleMock's templates, which -O2 spends the most time optimising:
  # nine of the test programs' batches took 213 s of processor time at -O2 and 140 s at -Og.
  target_compile_options(${program} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-Og>")
  vx_test_time_limit(${seconds} ${program})
  if(ARGN STREQUAL "FIRST")
    vx_first_script("\${${program}_TESTS}" script)
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${program}_first.cmake")
    file(WRITE "${file}" "${script}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
  endif()
endfunction()

# Sets <out> to the CTest script that has CTest start <tests> (a CTest list as the script writes
# it) before the others, each as long as the build folder's record of earlier runs
# (Testing/Temporary/CTestCostData.txt) does not name it. CTest starts the costliest tests first,
# taking a test's cost from its COST property, and from the record only where the test has none:
# a test the record names keeps the place its recorded time gives it, and a test it does not
# name (a fresh build folder, as in CI before scripts/test.sh gives it one, or a new test) gets a
# cost above any recorded time.
function(vx_first_script tests out)
  set(record "${CMAKE_BINARY_DIR}/Testing/Temporary/CTestCostData.txt")
  string(CONFIGURE [[
set(vx_first_tests @tests@)
set(vx_recorded "")
if(vx_first_tests AND EXISTS "@record@")
  file(STRINGS "@record@" vx_recorded REGEX "^[^ ]+ [0-9]+ [0-9.e+-]+$")
  list(TRANSFORM vx_recorded REPLACE " .*" "")
endif()
foreach(vx_test IN LISTS vx_first_tests)
  list(FIND vx_recorded "${vx_test}" vx_found)
  if(vx_found EQUAL -1)
    set_tests_properties("${vx_test}" PROPERTIES COST 1000)
  endif()
endforeach()
]] script @ONLY)
  set(${out} "${script}" PARENT_SCOPE)
endfunction()

# vx_test_time_limit(<seconds> <program>)
#
# Gives the tests of a program registered by vx_discover_tests a time limit that only guards
# against a hang: <seconds> for a test with a core to itself, five times that in a sanitizer build
# (VX_TEST_TIMEOUT_SCALE), and multiplied by VX_TEST_TIME_SCALE when that is set in ctest's
# environment (scripts/test.sh sets it from the machine's load). The limit is worked out by a file
# CTest reads after it has listed the program's tests, so a new factor needs no new configure or
# build.
function(vx_test_time_limit seconds program)
  vx_time_limit_script(${seconds} "\${${program}_TESTS}" script)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${program}_time_limit.cmake")
  file(WRITE "${file}" "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# vx_add_test(<name> <seconds> [FIRST] COMMAND <command> [<arguments>...] [ENVIRONMENT <VAR=value>...])
#
# add_test for a test that is not a GoogleTest program's, with a time limit as
# vx_test_time_limit gives (and FIRST as vx_discover_tests has it). The test is added by a file
# CTest reads (a test added by add_test comes after the files CTest reads, too late for the file
# to set its limit). Generator expressions are evaluated, so the command can be
# `$<TARGET_FILE:program>`.
function(vx_add_test name seconds)
  cmake_parse_arguments(ARG "FIRST" "" "COMMAND;ENVIRONMENT" ${ARGN})
  set(words "")
  foreach(word IN LISTS ARG_COMMAND)
    string(APPEND words " [==[${word}]==]")
  endforeach()
  vx_time_limit_script(${seconds} "[==[${name}]==]" script)
  if(ARG_ENVIRONMENT)
    list(JOIN ARG_ENVIRONMENT ";" environment)
    string(PREPEND script "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT \"${environment}\")\n")
  endif()
  if(ARG_FIRST)
    vx_first_script("[==[${name}]==]" first)
    string(APPEND script "${first}")
  endif()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}_test.cmake")
  file(GENERATE OUTPUT "${file}" CONTENT "add_test([==[${name}]==]${words})\n${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# Sets <out> to the CTest script that gives <tests> (a CTest list as the script writes it) the
# time limit of <seconds>, scaled as vx_test_time_limit says.
function(vx_time_limit_script seconds tests out)
  math(EXPR limit "${seconds} * ${VX_TEST_TIMEOUT_SCALE}")
  string(CONFIGURE [[
set(vx_time_scale 1)
if("$ENV{VX_TEST_TIME_SCALE}" MATCHES "^[1-9][0-9]*$")
  set(vx_time_scale "$ENV{VX_TEST_TIME_SCALE}")
endif()
math(EXPR vx_time_limit "@limit@ * ${vx_time_scale}")
set(vx_time_limited @tests@)
if(vx_time_limited)
  set_tests_properties(${vx_time_limited} PROPERTIES TIMEOUT ${vx_time_limit})
endif()
]] script @ONLY)
  set(${out} "${script}" PARENT_SCOPE)
endfunction()

# vx_include_root(<target> <spelling> <folder> [PRIVATE])
#
# Makes `#include "<spelling>/X.h"` find <folder>/X.h for the target (and, unless PRIVATE, for
# its users): a link named <spelling> to the folder, in an include root of the target's own.
function(vx_include_root target spelling folder)
  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  if(ARGN STREQUAL "PRIVATE")
    set(scope PRIVATE)
  else()
    set(scope PUBLIC)
  endif()
  get_filename_component(parent "${root}/${spelling}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  # Made again only when it names another folder: configuring again (as the test run does beside
  # the check that compiles each file on its own) must not take away, for a moment, a link a
  # compile is reading through.
  set(existing "")
  if(IS_SYMLINK "${root}/${spelling}")
    file(READ_SYMLINK "${root}/${spelling}" existing)
  endif()
  if(NOT existing STREQUAL folder)
    file(CREATE_LINK "${folder}" "${root}/${spelling}" SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} "${root}")
endfunction()
