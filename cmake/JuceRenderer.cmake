# The window's context reaches into JUCE's software renderer
# (source/render/JuceRendererAdapter.cpp). Those internals change without
# notice, so it is compiled only on the JUCE versions it was checked on; any
# other JUCE, or QZ_PLAIN_JUCE_RENDERER=ON, paints with JUCE's own renderer.
# The source holds the same list and checks it again in the preprocessor.
option(QZ_PLAIN_JUCE_RENDERER "Paint the window with JUCE's own renderer only" OFF)
set(QZ_RENDERER_VERIFIED_JUCE 7.0.5 8.0.12)

if(QZ_PLAIN_JUCE_RENDERER)
    message(STATUS "QZ-Imbra: JUCE's plain renderer (QZ_PLAIN_JUCE_RENDERER=ON)")
elseif(NOT JUCE_VERSION IN_LIST QZ_RENDERER_VERIFIED_JUCE)
    message(WARNING "QZ-Imbra: the window's renderer was checked on JUCE ${QZ_RENDERER_VERIFIED_JUCE}, "
        "not on JUCE ${JUCE_VERSION}: it paints with JUCE's plain renderer, which costs more CPU")
else()
    message(STATUS "QZ-Imbra: the window's renderer adapted to JUCE ${JUCE_VERSION}")
endif()

target_compile_definitions(QZImbra PUBLIC QZ_PLAIN_JUCE_RENDERER=$<BOOL:${QZ_PLAIN_JUCE_RENDERER}>)
