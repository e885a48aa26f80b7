# Sanitizer flavour for the whole tree: "", "address" (ASan+UBSan) or "thread".
set(QZ_SANITIZER "" CACHE STRING "Sanitizer build: empty, address or thread")

# Fuzz targets (fuzz/): libFuzzer needs clang; they come with an address build.
option(QZ_BUILD_FUZZERS "Build the libFuzzer targets (clang, QZ_SANITIZER=address)" OFF)

if(QZ_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # JUCE's own undefined behaviour that we cannot change; see the file.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options(-fsanitize-ignorelist=${CMAKE_CURRENT_SOURCE_DIR}/scripts/ubsan-ignorelist.txt)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scripts/ubsan-ignorelist.txt)
    endif()
elseif(QZ_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT QZ_SANITIZER STREQUAL "")
    message(FATAL_ERROR "QZ_SANITIZER must be empty, address or thread")
endif()

if(QZ_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT QZ_SANITIZER STREQUAL "address")
        message(FATAL_ERROR "QZ_BUILD_FUZZERS needs clang (CXX=clang++-14) and QZ_SANITIZER=address")
    endif()
    # Coverage for everything, JUCE included, so the fuzzers see into the value
    # and parameter trees (expat comes from Debian without it; it is fuzzed
    # upstream); only the fuzz targets link libFuzzer.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Sanitizer builds compile without optimisation, for speed; the JUCE modules
# that parse text and hold the state and parameters (the fuzzers' and the
# torture run's hot paths) and our own code keep -O1. -O1 is set on the
# product's whole target, so its precompiled header is made the same way as
# the files that use it; the other JUCE modules in it are put back to -O0.
set(QZ_SANITIZER_OPTIMISED_MODULES juce_core juce_data_structures juce_audio_processors
    CACHE STRING "JUCE modules compiled with -O1 in sanitizer builds")
function(qz_optimise_sanitized_target target)
    if(QZ_SANITIZER STREQUAL "")
        return()
    endif()
    target_compile_options(${target} PRIVATE -O1)
    file(GLOB moduleDirs LIST_DIRECTORIES true "${JUCE_MODULES_DIR}/juce_*")
    foreach(dir IN LISTS moduleDirs)
        get_filename_component(module "${dir}" NAME)
        file(GLOB moduleSources "${dir}/${module}*.cpp")
        if(module IN_LIST QZ_SANITIZER_OPTIMISED_MODULES)
            set_property(SOURCE ${moduleSources} APPEND PROPERTY COMPILE_OPTIONS -O1)
        else()
            set_property(SOURCE ${moduleSources} APPEND PROPERTY COMPILE_OPTIONS -O0)
        endif()
    endforeach()
endfunction()
