# The Standalone's own application on Linux (standalone/StandaloneApp.cpp):
# JUCE's window and audio holder, opening JACK when a server answers. On
# macOS the Standalone stays JUCE's own (Core Audio).
if(NOT (TARGET QZImbra_Standalone AND CMAKE_SYSTEM_NAME STREQUAL "Linux"))
    return()
endif()

# JUCE's JACK device type, compiled into the shared code with the rest of
# juce_audio_devices. The headers come from libjack-jackd2-dev
# (scripts/deps.sh); JUCE dlopens libjack.so.0 at run time, so nothing links
# it and a machine without JACK still starts the Standalone on ALSA.
target_compile_definitions(QZImbra PRIVATE JUCE_JACK=1)

target_sources(QZImbra_Standalone PRIVATE "${PROJECT_SOURCE_DIR}/standalone/StandaloneApp.cpp")
target_compile_definitions(QZImbra_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
set_source_files_properties("${PROJECT_SOURCE_DIR}/standalone/StandaloneApp.cpp"
    PROPERTIES COMPILE_OPTIONS "${QZ_WARNINGS}")
