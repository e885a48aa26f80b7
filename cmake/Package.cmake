# The Debian package, qz-imbra_<version>_<arch>.deb, from this Release tree:
#   cmake --build build --target qz_deb
# dpkg-deb driven by a CMake script (cmake/MakeDeb.cmake) rather than CPack:
# CPack's DEB generator cannot write Built-Using, which Debian's JUCE asks
# every package that compiles its modules in to carry, and the script keeps
# the layout, the stripping and the control file in one readable place.
# Not part of "all": the package tests build it (tests/package).
if(NOT (TARGET QZImbra_VST3 AND TARGET QZImbra_LV2 AND TARGET QZImbra_Standalone AND TARGET qz-imbra
        AND TARGET qz_make_icons AND TARGET qz_docs))
    return()
endif()
find_program(QZ_DPKG_DEB dpkg-deb)
find_program(QZ_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(QZ_DPKG_QUERY dpkg-query)
if(NOT (QZ_DPKG_DEB AND QZ_DPKG_SHLIBDEPS AND QZ_DPKG_QUERY AND CMAKE_STRIP))
    message(STATUS "Debian package: off (needs dpkg-dev and binutils)")
    return()
endif()

# Only Debian's JUCE 7 (GPL-3) may go into the package; JUCE 8 is AGPL-3.
if(NOT JUCE_VERSION VERSION_LESS 8 OR NOT JUCE_MODULES_DIR MATCHES "^/usr/share/juce/")
    message(STATUS "Debian package: off (built from Debian's juce-modules-source only, not ${JUCE_MODULES_DIR})")
    return()
endif()

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE QZ_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QZ_DEB_FILE "${CMAKE_BINARY_DIR}/qz-imbra_${PROJECT_VERSION}_${QZ_DEB_ARCH}.deb")
set(QZ_DEB_ICONS "${CMAKE_BINARY_DIR}/package/icons")

add_custom_command(
    OUTPUT "${QZ_DEB_ICONS}/256x256/apps/qz-imbra.png"
    COMMAND qz_make_icons "${PROJECT_SOURCE_DIR}/resources/eyes_open.png" "${QZ_DEB_ICONS}"
    DEPENDS qz_make_icons "${PROJECT_SOURCE_DIR}/resources/eyes_open.png"
    COMMENT "Making the desktop icons"
    VERBATIM)

# Made again only when one of its inputs changes.
file(GLOB QZ_DEB_INPUTS "${PROJECT_SOURCE_DIR}/packaging/*")
add_custom_command(
    OUTPUT "${QZ_DEB_FILE}"
    COMMAND "${CMAKE_COMMAND}"
            "-DOUT=${QZ_DEB_FILE}"
            "-DSTAGE=${CMAKE_BINARY_DIR}/package/root"
            "-DVERSION=${PROJECT_VERSION}"
            "-DARCH=${QZ_DEB_ARCH}"
            "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
            "-DVST3=${QZ_VST3_BUNDLE}"
            "-DLV2=${QZ_LV2_BUNDLE}"
            "-DSTANDALONE=$<TARGET_FILE:QZImbra_Standalone>"
            "-DCLI=$<TARGET_FILE:qz-imbra>"
            "-DICONS=${QZ_DEB_ICONS}"
            "-DDOCS=${QZ_DOCS_DIR}"
            "-DSTRIP=${CMAKE_STRIP}"
            "-DDPKG_DEB=${QZ_DPKG_DEB}"
            "-DDPKG_SHLIBDEPS=${QZ_DPKG_SHLIBDEPS}"
            "-DDPKG_QUERY=${QZ_DPKG_QUERY}"
            -P "${QZ_CMAKE_DIR}/MakeDeb.cmake"
    DEPENDS QZImbra_VST3 QZImbra_LV2 QZImbra_Standalone qz-imbra
            "${QZ_DEB_ICONS}/256x256/apps/qz-imbra.png"
            "${QZ_DOCS_DIR}/qz-imbra.1" "${QZ_DOCS_DIR}/qz-imbra.bash"
            "${QZ_CMAKE_DIR}/MakeDeb.cmake" ${QZ_DEB_INPUTS} "${PROJECT_SOURCE_DIR}/README.md"
            "${PROJECT_SOURCE_DIR}/docs/window.png"
    COMMENT "Packaging ${QZ_DEB_FILE}"
    VERBATIM)
add_custom_target(qz_deb DEPENDS "${QZ_DEB_FILE}")
