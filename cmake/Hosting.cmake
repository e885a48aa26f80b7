# A separate copy of JUCE with plug-in hosting, for the programs that load our
# built binaries the way a host does. It holds none of the product code.
file(GLOB QZ_HOSTING_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/tools/hosting/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tools/hosting/*.h")
# Built only when something links it (host tests, tools).
add_library(qz_hosting STATIC EXCLUDE_FROM_ALL ${QZ_HOSTING_SOURCES})
set(QZ_HOSTING_OWN_SOURCES ${QZ_HOSTING_SOURCES})
list(FILTER QZ_HOSTING_OWN_SOURCES EXCLUDE REGEX "HostingUnit\\.cpp$")
set_source_files_properties(${QZ_HOSTING_OWN_SOURCES} PROPERTIES COMPILE_OPTIONS "${QZ_WARNINGS}")
target_link_libraries(qz_hosting
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        PkgConfig::QZ_CODECS
    PUBLIC
        juce::juce_recommended_config_flags)
# Debian's JUCE links the system image codecs only into its own targets.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(qz_hosting PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
target_compile_definitions(qz_hosting
    PUBLIC
        ${QZ_JUCE_DEFINITIONS}
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_STANDALONE_APPLICATION=1
    INTERFACE
        $<TARGET_PROPERTY:qz_hosting,COMPILE_DEFINITIONS>)
target_include_directories(qz_hosting
    PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/tools/hosting"
    INTERFACE $<TARGET_PROPERTY:qz_hosting,INCLUDE_DIRECTORIES>)
