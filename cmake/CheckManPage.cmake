# Renders the man page with man -l and checks that every line of the tool's help text
# appears in it (blanks collapsed), so the page says what --help says.
# Arguments: -DPOLYMEND=<the built tool> -DPAGE=<polymend.1>
find_program(MAN man)
if(NOT MAN)
    message(FATAL_ERROR "man is needed to render the man page (Debian: man-db)")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=200 MANPAGER=cat PAGER=cat
                        ${MAN} -l ${PAGE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE page ERROR_VARIABLE errors)
if(NOT rc EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "man -l ${PAGE} failed (${rc}): ${errors}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" page "${page}") # overstrike bold and underline
# A UTF-8 terminal may get U+2010 or U+2212 for '-'.
string(REPLACE "\u2010" "-" page "${page}")
string(REPLACE "\u2212" "-" page "${page}")
string(REGEX REPLACE "[ \t]+" " " page "${page}")

execute_process(COMMAND ${POLYMEND} --help RESULT_VARIABLE rc OUTPUT_VARIABLE help
                ERROR_QUIET)
if(NOT rc EQUAL 0)
    execute_process(COMMAND ${POLYMEND} -h ERROR_VARIABLE help OUTPUT_QUIET)
endif()
string(REPLACE ";" "\\;" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(checked 0)
foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t]+" " " line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
        continue()
    endif()
    string(FIND "${page}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the rendered man page lacks the help line '${line}'")
    endif()
    math(EXPR checked "${checked} + 1")
endforeach()
if(checked EQUAL 0)
    message(FATAL_ERROR "the help text has no lines")
endif()
message(STATUS "man -l renders ${PAGE} with all ${checked} lines of the help text")
