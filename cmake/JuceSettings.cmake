# The JUCE settings both copies of JUCE are compiled with: the plug-in's
# (Plugin.cmake) and the hosting one (Hosting.cmake). No browser, no network,
# no splash screen, and the system's FLAC and Ogg Vorbis.
set(QZ_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_MODAL_LOOPS_PERMITTED=1)
