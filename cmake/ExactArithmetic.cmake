# The sound is defined operation by operation: the JUCE filter and the
# plain per-sample model round every multiply and every add on its own. A
# fused multiply-add rounds once, so a compiler that contracts (clang on ARM,
# or any -march with FMA) would change the output. The files that hold this
# arithmetic are compiled with -ffp-contract=off.
#
# qz_exact_arithmetic(FILES file... [HEADERS header... AMONG source...])
#   FILES    the sources to compile so. Each must exist: a file that moves
#            must be named where it now is, or the build stops here.
#   HEADERS  headers whose arithmetic lands in every file that includes them
#            (the vector lanes, the engine's loop). Each must exist, and
#            every one of the AMONG sources that includes one, directly or
#            through another header of AMONG, must be in FILES.
# Relative paths are taken from the calling directory.
function(qz_exact_arithmetic)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "" "FILES;HEADERS;AMONG")

    set(files)
    foreach(file IN LISTS ARG_FILES ARG_HEADERS)
        get_filename_component(path "${file}" ABSOLUTE)
        if(NOT EXISTS "${path}")
            message(FATAL_ERROR "${file} is named for -ffp-contract=off but does not exist; "
                                "name it where it now is (cmake/ExactArithmetic.cmake).")
        endif()
        if(file IN_LIST ARG_FILES)
            list(APPEND files "${path}")
        endif()
    endforeach()

    # The headers' users, to a fixed point: a header of AMONG that includes
    # one of them becomes one of them.
    set(names)
    foreach(header IN LISTS ARG_HEADERS)
        get_filename_component(name "${header}" NAME)
        list(APPEND names "${name}")
    endforeach()
    list(JOIN names ", " headerNames)
    set(pending ${ARG_AMONG})
    set(users)
    set(grew TRUE)
    while(grew AND names)
        set(grew FALSE)
        set(still)
        list(JOIN names "|" alternatives)
        string(REPLACE "." "\\." alternatives "${alternatives}")
        foreach(source IN LISTS pending)
            get_filename_component(path "${source}" ABSOLUTE)
            file(STRINGS "${path}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*/)?(${alternatives})[\">]")
            if(includes)
                get_filename_component(name "${path}" NAME)
                if(path MATCHES "\\.(h|hpp)$")
                    list(APPEND names "${name}")
                    set(grew TRUE)
                else()
                    list(APPEND users "${path}")
                endif()
            else()
                list(APPEND still "${source}")
            endif()
        endforeach()
        set(pending ${still})
    endwhile()
    foreach(user IN LISTS users)
        if(NOT user IN_LIST files)
            file(RELATIVE_PATH shown "${CMAKE_SOURCE_DIR}" "${user}")
            message(FATAL_ERROR "${shown} includes one of ${headerNames}, directly or through another "
                                "header, so its arithmetic must not be contracted: name it among the FILES "
                                "compiled with -ffp-contract=off.")
        endif()
    endforeach()

    if(NOT MSVC)
        set_property(SOURCE ${files} APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=off)
    endif()
endfunction()
