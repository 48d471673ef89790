# Every build option of the project, in one place.

option(TOVIKSET_GUI "Build the Qt program and its tests" ON)
option(TOVIKSET_TESTS "Build the tests" ON)
option(TOVIKSET_BENCH "Build the benchmarks" ON)
option(TOVIKSET_FUZZ "Build the libFuzzer targets (clang only)" OFF)

# Warnings are errors where the code is developed (a git checkout); a release tarball built with
# a newer compiler should not fail on a warning that compiler has just learnt.
if(EXISTS "${CMAKE_SOURCE_DIR}/.git")
    set(tovikset_developer_build ON)
else()
    set(tovikset_developer_build OFF)
endif()
option(TOVIKSET_WERROR "Treat compiler warnings as errors" ${tovikset_developer_build})

# Instruments the whole build (core, tools, tests and the Qt program).
set(TOVIKSET_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, address,undefined or thread")
set_property(CACHE TOVIKSET_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")
