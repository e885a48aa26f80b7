# Script mode: checks the DT_NEEDED entries of built binaries.
#   cmake -DREADELF=... -DFORBIDDEN="libavformat;..." -DFILES="a.so;b.so"
#         -DREQUIRED_IN=prog -P CheckNeeded.cmake
# Each of FILES may need none of FORBIDDEN; REQUIRED_IN must need all of
# them, which shows that the check reads what it should.
function(qz_needed_of file out)
    execute_process(COMMAND "${READELF}" -d "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${READELF} -d ${file} failed")
    endif()
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]]+\\]" lines "${dump}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

foreach(file IN LISTS FILES)
    qz_needed_of("${file}" needed)
    if(NOT needed)
        message(FATAL_ERROR "${file}: no NEEDED entries read")
    endif()
    foreach(library IN LISTS FORBIDDEN)
        if(needed MATCHES "\\[${library}[.]")
            message(FATAL_ERROR "${file} needs ${library}: a host would load it with the plug-in")
        endif()
    endforeach()
endforeach()

if(REQUIRED_IN)
    qz_needed_of("${REQUIRED_IN}" needed)
    foreach(library IN LISTS FORBIDDEN)
        if(NOT needed MATCHES "\\[${library}[.]")
            message(FATAL_ERROR "${REQUIRED_IN} does not need ${library}")
        endif()
    endforeach()
endif()
message(STATUS "NEEDED checked: ${FILES}")
