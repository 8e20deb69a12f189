# Renders the man page with man -l and checks that its description says, word for word
# and in order, what `polymend --help` says.
# Arguments: -DPOLYMEND=<the built tool> -DPAGE=<polymend.1>
cmake_policy(VERSION 3.20)
find_program(MAN man)
if(NOT MAN)
    message(FATAL_ERROR "man is needed to render the man page (Debian: man-db)")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 MANPAGER=cat PAGER=cat
                        ${MAN} -l ${PAGE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE page ERROR_VARIABLE errors)
if(NOT rc EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "man -l ${PAGE} failed (${rc}): ${errors}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" page "${page}") # overstrike bold and underline
# A UTF-8 terminal may get typographic dashes and quotes for the ASCII ones.
foreach(pair "\\u2010;-" "\\u2212;-" "\\u2018;'" "\\u2019;'" "\\u201c;\"" "\\u201d;\"")
    list(GET pair 0 from)
    list(GET pair 1 to)
    string(REPLACE "${from}" "${to}" page "${page}")
endforeach()

# The description: after its heading, before the footer line.
string(FIND "${page}" "\nDESCRIPTION\n" start)
string(REGEX REPLACE "\n[^\n]*\n*$" "" page "${page}")
if(start EQUAL -1)
    message(FATAL_ERROR "the rendered page has no DESCRIPTION")
endif()
math(EXPR start "${start} + 13")
string(SUBSTRING "${page}" ${start} -1 description)

execute_process(COMMAND ${POLYMEND} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "${POLYMEND} --help failed (${rc})")
endif()
foreach(text help description)
    string(REGEX REPLACE "[ \t\n]+" " " ${text} "${${text}}")
    string(STRIP "${${text}}" ${text})
endforeach()
if(NOT description STREQUAL help)
    string(LENGTH "${help}" n)
    foreach(k RANGE 0 ${n} 40) # where they part, for the message
        string(SUBSTRING "${help}" ${k} 40 a)
        string(SUBSTRING "${description}" ${k} 40 b)
        if(NOT a STREQUAL b)
            message(FATAL_ERROR "the man page's description parts from --help near\n"
                                "help: '${a}'\npage: '${b}'")
        endif()
    endforeach()
    message(FATAL_ERROR "the man page's description is longer than the help")
endif()
message(STATUS "man -l renders ${PAGE}, its description word for word the help")
