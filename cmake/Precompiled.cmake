# Our files spend most of their compile time parsing JUCE's module headers:
# each target that holds many of them parses those once, into a precompiled
# header (tests/CMakeLists.txt does the same with gtest added).
set(QZ_JUCE_PCH
    "<juce_audio_processors/juce_audio_processors.h>"
    "<juce_audio_formats/juce_audio_formats.h>"
    "<juce_gui_basics/juce_gui_basics.h>"
    "<juce_dsp/juce_dsp.h>")

# JUCE's own module units set macros before they include JUCE, so they never
# take a precompiled header, in whichever target they are compiled.
file(GLOB QZ_JUCE_MODULE_UNITS "${JUCE_MODULES_DIR}/*/juce_*.cpp" "${JUCE_MODULES_DIR}/*/juce_*.mm")
set_source_files_properties(${QZ_JUCE_MODULE_UNITS} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

# The header is made with the target's flags; a target whose files carry
# their warnings per file names them after the target, so the header is made
# with them too: gcc does not use a header made without -Wpedantic, which
# changes what it predefines.
# C++ only: JUCE 8 compiles one C source in its graphics module. The
# header's closing bracket would end the generator expression, so it is
# spelled $<ANGLE-R>.
function(qz_precompile_juce target)
    set(headers)
    foreach(header IN LISTS QZ_JUCE_PCH)
        string(REPLACE ">" "$<ANGLE-R>" header "${header}")
        list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
    if(ARGN)
        get_target_property(binaryDir ${target} BINARY_DIR)
        set_source_files_properties("${binaryDir}/CMakeFiles/${target}.dir/cmake_pch.hxx.cxx"
            PROPERTIES COMPILE_OPTIONS "${ARGN}")
    endif()
endfunction()
