# The pictures are compiled in as byte arrays in namespace IBData (IBData.h).
# Our own generator, not juce_add_binary_data: JUCE's file-name lookup reads
# through a null name, and its step did not rerun when a picture changed.
set(QZ_IMAGES
    resources/studio_logo.png
    resources/eyes_open.png
    resources/eyes_half.png
    resources/eyes_open_red.png
    resources/eyes_half_red.png)
list(TRANSFORM QZ_IMAGES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
set(QZ_IBDATA_DIR "${CMAKE_CURRENT_BINARY_DIR}/IBData")
set(QZ_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedResources.cmake")
add_custom_command(
    OUTPUT "${QZ_IBDATA_DIR}/IBData.h" "${QZ_IBDATA_DIR}/IBData.cpp"
    COMMAND "${CMAKE_COMMAND}" -DNAMESPACE=IBData "-DOUTPUT_DIR=${QZ_IBDATA_DIR}"
            -P "${QZ_EMBED_SCRIPT}" -- ${QZ_IMAGES}
    DEPENDS ${QZ_IMAGES} "${QZ_EMBED_SCRIPT}"
    COMMENT "Embedding the pictures into IBData"
    VERBATIM)
add_library(IBData STATIC "${QZ_IBDATA_DIR}/IBData.cpp" "${QZ_IBDATA_DIR}/IBData.h")
target_include_directories(IBData PUBLIC "${QZ_IBDATA_DIR}")
target_compile_options(IBData PRIVATE ${QZ_WARNINGS})
set_target_properties(IBData PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
