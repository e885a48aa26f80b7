# The plug-in: the shared-code target "QZImbra" with all product code, its
# format wrappers, and qz_product for everything else that links it.

# JUCE's plug-in client refuses to compile with no format at all, so a build
# without the wrappers still declares VST3 but never builds its target.
if(QZ_BUILD_PLUGIN_FORMATS)
    set(QZ_FORMATS VST3 LV2 Standalone)
    if(APPLE)
        list(APPEND QZ_FORMATS AU)
    endif()
else()
    set(QZ_FORMATS VST3)
endif()

set(QZ_LV2_URI "https://plugins.qz.example/imbra")

# The shared-code target "QZImbra" is the one library with all product code;
# the format wrappers, the tests and the tools link it.
# The one version, project(VERSION) at the top: JUCE writes it into the VST3
# and LV2 metadata and defines JucePlugin_VersionString for all product code.
juce_add_plugin(QZImbra
    VERSION "${PROJECT_VERSION}"
    PRODUCT_NAME "QZ-Imbra"
    COMPANY_NAME "QZ"
    COMPANY_WEBSITE "https://plugins.qz.example"
    COMPANY_EMAIL "mailto:imbra@plugins.qz.example"
    BUNDLE_ID "example.qz.imbra"
    PLUGIN_MANUFACTURER_CODE Qzau
    PLUGIN_CODE QzIm
    DESCRIPTION "Stereo imager with phase protection"
    FORMATS ${QZ_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    AU_EXPORT_PREFIX QZ_ImbraAU
    AU_MAIN_TYPE kAudioUnitType_Effect
    VST3_CATEGORIES Fx Spatial
    LV2URI "${QZ_LV2_URI}")

# After JUCE's own step, which writes the bundle's Turtle.
if(TARGET QZImbra_LV2)
    add_custom_command(TARGET QZImbra_LV2 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=$<TARGET_FILE_DIR:QZImbra_LV2>" "-DURI=${QZ_LV2_URI}"
                -P "${QZ_CMAKE_DIR}/Lv2Class.cmake"
        VERBATIM)
    # A change to the edits links the bundle again, so that they run again.
    set_property(TARGET QZImbra_LV2 APPEND PROPERTY LINK_DEPENDS "${QZ_CMAKE_DIR}/Lv2Class.cmake")
endif()

file(GLOB_RECURSE QZ_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/source/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/source/*.h")
target_sources(QZImbra PRIVATE ${QZ_SOURCES})

if(NOT QZ_BUILD_PLUGIN_FORMATS)
    set_target_properties(QZImbra_VST3 QZImbra_All PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
set_source_files_properties(${QZ_SOURCES} PROPERTIES COMPILE_OPTIONS "${QZ_WARNINGS}")
# No multiply-add contracted into one rounding, whatever -march a build
# adds: every file of the sound (engine, its loop and smoothers, crossover,
# listen stage, bypass fade, and the measurements the reference model holds
# to the bit), a file added there included, and every user of the vector
# lanes (cmake/ExactArithmetic.cmake).
file(GLOB QZ_SOUND_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/source/sound/*.cpp")
if(NOT QZ_SOUND_SOURCES)
    message(FATAL_ERROR "No source under source/sound to compile with -ffp-contract=off.")
endif()
qz_exact_arithmetic(
    FILES
        ${QZ_SOUND_SOURCES}
        source/render/SpanStroke.cpp
        source/render/WindowContext.cpp
        source/render/JuceRendererAdapter.cpp
    HEADERS
        source/simd/FloatLanes.h
        source/simd/PixelLanes.h
        source/sound/CrossoverLanes.h
        source/sound/EngineKernel.h
    AMONG ${QZ_SOURCES})
# JUCE's Linkwitz-Riley filter is what the tests hold the crossover to: the
# same rule for it, or a compiler that contracts by default (clang on ARM)
# would make the reference differ.
file(GLOB QZ_JUCE_DSP_SOURCES "${JUCE_MODULES_DIR}/juce_dsp/juce_dsp*.cpp" "${JUCE_MODULES_DIR}/juce_dsp/juce_dsp*.mm")
if(NOT QZ_JUCE_DSP_SOURCES)
    message(FATAL_ERROR "No juce_dsp module source under ${JUCE_MODULES_DIR}/juce_dsp to compile with -ffp-contract=off.")
endif()
qz_exact_arithmetic(FILES ${QZ_JUCE_DSP_SOURCES})
qz_optimise_sanitized_target(QZImbra)
qz_precompile_juce(QZImbra ${QZ_WARNINGS})

target_include_directories(QZImbra PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/source")
# PUBLIC: every user of the lanes must see the same backend (simd/Backend.h).
target_compile_definitions(QZImbra PUBLIC QZ_SIMD_FORCE_PLAIN=$<BOOL:${QZ_SIMD_FORCE_PLAIN}>)

target_compile_definitions(QZImbra
    PUBLIC
        ${QZ_JUCE_DEFINITIONS}
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        "JucePlugin_LV2URI=\"${QZ_LV2_URI}\"")

target_link_libraries(QZImbra
    PRIVATE
        IBData
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_dsp
    PUBLIC
        PkgConfig::QZ_CODECS
        juce::juce_recommended_config_flags)

# Consumers of the shared code (tests, tools, benchmarks) link qz_product: it
# carries the plug-in's headers and definitions without compiling JUCE again.
# The format wrappers link QZImbra directly and keep their own definitions.
add_library(qz_product INTERFACE)
target_link_libraries(qz_product INTERFACE QZImbra)
target_include_directories(qz_product INTERFACE
    $<TARGET_PROPERTY:QZImbra,INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:IBData,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(qz_product INTERFACE
    $<TARGET_PROPERTY:QZImbra,COMPILE_DEFINITIONS>)

# Where the host tests find the built bundles.
if(QZ_BUILD_PLUGIN_FORMATS)
    set(QZ_ARTEFACTS "${CMAKE_CURRENT_BINARY_DIR}/QZImbra_artefacts/$<CONFIG>")
    set(QZ_VST3_BUNDLE "${CMAKE_CURRENT_BINARY_DIR}/QZImbra_artefacts/${CMAKE_BUILD_TYPE}/VST3/QZ-Imbra.vst3")
    set(QZ_LV2_BUNDLE "${CMAKE_CURRENT_BINARY_DIR}/QZImbra_artefacts/${CMAKE_BUILD_TYPE}/LV2/QZ-Imbra.lv2")
endif()
