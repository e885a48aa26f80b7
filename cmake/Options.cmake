# Language level, build type, compiler cache and what to build.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# ccache only caches the files that use a precompiled header (Precompiled.cmake,
# the tests) when told to overlook the header's macros and time stamps; clang
# must also leave the time stamp out of the header it makes.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(QZ_CCACHE "${CMAKE_COMMAND}" -E env
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "${CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${QZ_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QZ_CCACHE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
    endif()
endif()

option(QZ_BUILD_TESTS "Build the tests" ON)
option(QZ_BUILD_BENCHMARKS "Build the benchmarks" ON)
option(QZ_BUILD_TOOLS "Build the command-line tools" ON)
option(QZ_BUILD_PLUGIN_FORMATS "Build the VST3/LV2/Standalone wrappers" ON)
# Every lane operation gives the same bits on both backends (tests/simd), so
# a whole-product build with the plain one must sound and paint the same.
option(QZ_SIMD_FORCE_PLAIN "Build the lane operations with the plain backend, whatever the CPU" OFF)
