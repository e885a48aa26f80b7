# Run as a script by the qz_deb target (cmake/Package.cmake): stages the
# built files in the Debian layout, strips them as dh_strip does, asks
# dpkg-shlibdeps for the libraries they link, writes the control file and
# md5sums, and builds OUT with dpkg-deb, owned by root.

function(qz_run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${ARGN}\n${out}${err}")
    endif()
    set(qz_out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${STAGE}")
file(REMOVE "${OUT}")
set(doc "${STAGE}/usr/share/doc/qz-imbra")
set(man "${STAGE}/usr/share/man/man1")
set(completions "${STAGE}/usr/share/bash-completion/completions")
file(MAKE_DIRECTORY "${STAGE}/DEBIAN" "${STAGE}/usr/bin" "${STAGE}/usr/lib/lv2" "${STAGE}/usr/lib/vst3"
                    "${STAGE}/usr/share/applications" "${doc}" "${man}" "${completions}")

# The bundles whole, the programs under names of their own: the Standalone's
# "QZ-Imbra" would clash with other packages' and the per-user install's.
file(COPY "${LV2}" DESTINATION "${STAGE}/usr/lib/lv2")
file(COPY "${VST3}" DESTINATION "${STAGE}/usr/lib/vst3")
file(COPY_FILE "${STANDALONE}" "${STAGE}/usr/bin/qz-imbra-standalone")
file(COPY_FILE "${CLI}" "${STAGE}/usr/bin/qz-imbra")
file(COPY "${SOURCE_DIR}/packaging/qz-imbra.desktop" DESTINATION "${STAGE}/usr/share/applications")
file(COPY "${ICONS}/" DESTINATION "${STAGE}/usr/share/icons/hicolor" FILES_MATCHING PATTERN "qz-imbra.png")
file(COPY "${SOURCE_DIR}/packaging/copyright" DESTINATION "${doc}")
file(COPY_FILE "${SOURCE_DIR}/README.md" "${doc}/README.md")
# The README shows the window from docs/, beside it.
file(COPY "${SOURCE_DIR}/docs/window.png" DESTINATION "${doc}/docs")

# The manual pages, compressed as Debian's are; the completion under the
# program's name, where bash-completion loads it on demand.
file(COPY_FILE "${DOCS}/qz-imbra.1" "${man}/qz-imbra.1")
file(COPY_FILE "${SOURCE_DIR}/packaging/qz-imbra-standalone.1" "${man}/qz-imbra-standalone.1")
qz_run(gzip -9n "${man}/qz-imbra.1" "${man}/qz-imbra-standalone.1")
file(COPY_FILE "${DOCS}/qz-imbra.bash" "${completions}/qz-imbra")

# The changelog in Debian's format, one entry for this version. The package
# is native (we are its upstream, its version is the project's own, with no
# Debian revision), so it is changelog.gz. SOURCE_DATE_EPOCH, when set, fixes
# its date.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${STAGE}/changelog"
    "qz-imbra (${VERSION}) unstable; urgency=medium\n\n"
    "  * QZ-Imbra ${VERSION}, built from its own sources.\n\n"
    " -- QZ <imbra@plugins.qz.example>  ${date}\n")
qz_run(gzip -9n "${STAGE}/changelog")
file(RENAME "${STAGE}/changelog.gz" "${doc}/changelog.gz")

# The ELF files: the two programs and the two plug-ins.
set(programs "${STAGE}/usr/bin/qz-imbra" "${STAGE}/usr/bin/qz-imbra-standalone")
file(GLOB_RECURSE plugins "${STAGE}/usr/lib/*.so")
foreach(f IN LISTS programs)
    qz_run("${STRIP}" --remove-section=.comment --remove-section=.note "${f}")
endforeach()
foreach(f IN LISTS plugins)
    qz_run("${STRIP}" --remove-section=.comment --remove-section=.note --strip-unneeded "${f}")
endforeach()

# Policy's modes: 0755 for folders and programs, 0644 for everything else
# (shared objects too: they are loaded, not run).
file(GLOB_RECURSE all LIST_DIRECTORIES true "${STAGE}/usr/*")
foreach(f IN LISTS all)
    if(IS_DIRECTORY "${f}")
        file(CHMOD "${f}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
        file(CHMOD "${f}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
endforeach()
foreach(f IN LISTS programs)
    file(CHMOD "${f}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

# What the binaries link. dpkg-shlibdeps wants a debian/control beside it.
get_filename_component(work "${STAGE}" DIRECTORY)
file(WRITE "${work}/debian/control" "Source: qz-imbra\n\nPackage: qz-imbra\nArchitecture: any\n")
set(elves ${programs} ${plugins})
list(TRANSFORM elves PREPEND "-e")
qz_run("${DPKG_SHLIBDEPS}" -O ${elves} WORKING_DIRECTORY "${work}")
string(REGEX REPLACE "^.*shlibs:Depends=([^\n]*).*$" "\\1" linked "${qz_out}")
if(linked STREQUAL qz_out)
    message(FATAL_ERROR "dpkg-shlibdeps gave no dependencies:\n${qz_out}")
endif()

# What JUCE loads or reads at run time, which no binary names:
#   libx11-6 libxext6       the window's X connection (dlopened,
#                           juce_linux_X11_Symbols.h)
#   libxcursor1             mouse cursors (dlopened)
#   libxinerama1 libxrandr2 the screens' sizes and scale, for placing the
#                           window (dlopened)
#   libxrender1             the window's alpha and image transfer (dlopened)
#   fontconfig-config       /etc/fonts/fonts.conf: JUCE reads its font folders
#                           from it (freetype, which JUCE links, comes from
#                           dpkg-shlibdeps; libfontconfig is not used)
#   fonts-dejavu-core       the window's text: DejaVu Sans is the sans-serif
#                           JUCE finds on a plain Debian, and the window's
#                           layout is made with it
# JACK is loaded only when the Standalone looks for a JACK server, and either
# JACK's library serves (jackd2's, or jackd1's); PipeWire's comes through
# pw-jack. Without one the Standalone runs on ALSA: hence Recommends.
set(runtime "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1, fontconfig-config, fonts-dejavu-core")

# The JUCE the modules came from, as Debian's JUCE README asks.
qz_run("${DPKG_QUERY}" --show "--showformat=\${source:Version}" juce-modules-source)
set(juce "${qz_out}")

# Installed-Size in KiB, as dpkg-gencontrol counts: each file rounded up.
set(size 0)
file(GLOB_RECURSE files "${STAGE}/usr/*")
foreach(f IN LISTS files)
    file(SIZE "${f}" bytes)
    math(EXPR size "${size} + (${bytes} + 1023) / 1024")
endforeach()

file(WRITE "${STAGE}/DEBIAN/control"
"Package: qz-imbra
Version: ${VERSION}
Architecture: ${ARCH}
Maintainer: QZ <imbra@plugins.qz.example>
Installed-Size: ${size}
Depends: ${linked}, ${runtime}
Recommends: libjack-jackd2-0 | libjack0
Built-Using: juce (= ${juce})
Section: sound
Priority: optional
Homepage: https://plugins.qz.example
Description: stereo imager plug-in with phase protection (LV2, VST3)
 QZ-Imbra splits each channel at a crossover, widens or narrows the high
 band's side signal, folds the bass to mono and guards the image against
 going out of phase. Its window shows the correlation with its history, a
 goniometer and an alarm.
 .
 This package holds the LV2 and VST3 plug-ins, the Standalone program
 (qz-imbra-standalone, on JACK or ALSA) and the command line qz-imbra, which
 runs the same processing on audio files and reports on them.
")

# md5sums of every file, relative to the root.
set(sums "")
file(GLOB_RECURSE files RELATIVE "${STAGE}" "${STAGE}/usr/*")
list(SORT files)
foreach(f IN LISTS files)
    file(MD5 "${STAGE}/${f}" md5)
    string(APPEND sums "${md5}  ${f}\n")
endforeach()
file(WRITE "${STAGE}/DEBIAN/md5sums" "${sums}")
file(CHMOD "${STAGE}/DEBIAN/control" "${STAGE}/DEBIAN/md5sums" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

qz_run("${DPKG_DEB}" --root-owner-group --build "${STAGE}" "${OUT}")
message(STATUS "${OUT}")
