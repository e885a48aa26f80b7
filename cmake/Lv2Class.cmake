# Run as a script after JUCE has written the LV2 bundle's Turtle
# (-DBUNDLE=<folder of dsp.ttl, ui.ttl and manifest.ttl>). It corrects what
# JUCE 7 writes, so that lv2_validate accepts what hosts read, and keeps
# everything a host uses. Each edit checks whether it is already made: the
# step may run again on the same files.
#
# One kind of error is left on purpose (6 of lv2_validate's, from 24): the
# on/off parameters keep JUCE's "lv2:portProperty lv2:enumeration ,
# lv2:toggled", whose domain is ports. JUCE's own LV2 host (and every host
# built on it) reads exactly that to show them as switches
# (juce_LV2PluginFormat.cpp, getInfoForPatchParameter); jalv and Ardour read
# a parameter's kind from its rdfs:range only and pass over it.

# qz_lv2_edit(<file> <from> <to> <done>): replaces what the regular
# expression <from> matches by <to> in <file>; the regular expression <done>
# matches once the edit is made.
function(qz_lv2_edit file from to done)
    file(READ "${file}" text)
    if(text MATCHES "${done}")
        return()
    endif()
    string(REGEX REPLACE "${from}" "${to}" edited "${text}")
    if(edited STREQUAL text)
        message(WARNING "${file}: no '${from}', left as JUCE wrote it")
        return()
    endif()
    file(WRITE "${file}" "${edited}")
endfunction()

# Hosts group plug-ins by class, and JUCE declares every effect a plain
# lv2:Plugin. doap:maintainer and doap:release, which lilv reads for the
# author, belong to a doap:Project.
qz_lv2_edit("${BUNDLE}/dsp.ttl"
    "\ta lv2:Plugin( , lv2:SpatialPlugin)? ;" "\ta lv2:Plugin , lv2:SpatialPlugin , doap:Project ;"
    "lv2:SpatialPlugin , doap:Project")

# ui:noUserResize is a feature, not extension data, and saying it at all
# tells a host the window cannot be resized; ours can (the editor is
# resizable and JUCE answers ui:resize). JUCE's host even takes its presence
# in the extension data for "not resizable". opts:interface is extension
# data (kept there: JUCE's host reads it for scaling), not a feature.
qz_lv2_edit("${BUNDLE}/ui.ttl"
    "\t\tui:noUserResize ,\n" ""
    "lv2:extensionData\n\t\tui:idleInterface ,\n\t\topts:interface ,\n\t\tui:resize ;")
qz_lv2_edit("${BUNDLE}/ui.ttl"
    "lv2:optionalFeature\n\t\tui:resize ,\n\t\topts:interface ,\n"
    "lv2:optionalFeature\n\t\tui:resize ,\n"
    "lv2:optionalFeature\n\t\tui:resize ,\n\t\topts:options ;")

# The presets' state key: JUCE's LV2 client reads the program number under
# this URI, so it keeps its name and is declared where the presets use it.
set(program_declared "a <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property>")
file(READ "${BUNDLE}/manifest.ttl" manifest)
string(FIND "${manifest}" "${program_declared}" at)
if(at LESS 0)
    file(APPEND "${BUNDLE}/manifest.ttl"
        "\n<${URI}:Program>\n"
        "\t${program_declared} ;\n"
        "\trdfs:label \"Program\" ;\n"
        "\trdfs:comment \"The factory program a preset selects, counted from 0.\" ;\n"
        "\trdfs:range xsd:int .\n")
endif()
