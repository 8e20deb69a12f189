# Writes the man page polymend.1 from the tool's own help text, so that the two cannot
# disagree: the text of `polymend --help` becomes the page's description, word for word,
# its layout turned into man markup:
# - a line at the margin ending in ':' before a blank line is a section heading; other
#   lines at the margin run on as a paragraph until a blank line;
# - "  -option values" starts an option's entry; the lines indented by 6 that follow are
#   its text, each "Example:" on a line of its own;
# - other lines indented by 2 are command lines, kept as they are with the lines indented
#   by 6 that continue them.
# Arguments: -DPOLYMEND=<the built tool> -DOUTPUT=<polymend.1> -DVERSION=<version>
cmake_policy(VERSION 3.20)
execute_process(COMMAND ${POLYMEND} --help RESULT_VARIABLE rc OUTPUT_VARIABLE help
                ERROR_QUIET)
if(NOT rc EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "${POLYMEND} --help failed (${rc})")
endif()

# roff: a backslash is written \e, '-' is \- (the ASCII minus an option needs, where a
# bare '-' may become a hyphen), and a line starting with '.' or '\'' would be a request,
# so it gets the zero-width \& in front.
function(roff_text text result)
    string(REPLACE "<backslash>" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    if(text MATCHES "^[.']")
        set(text "\\&${text}")
    endif()
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

# The help becomes a CMake list of lines; ';', backslashes and brackets, which lists treat
# specially, travel as placeholders.
string(REPLACE "\\" "<backslash>" help "${help}")
string(REPLACE ";" "<semicolon>" help "${help}")
string(REPLACE "[" "<open>" help "${help}")
string(REPLACE "]" "<close>" help "${help}")
string(REGEX REPLACE "\n$" "" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
list(LENGTH lines count)

set(page "")
set(state none) # none, paragraph, option or command: what the last line belonged to
set(index 0)
foreach(line IN LISTS lines)
    math(EXPR next "${index} + 1")
    set(following "")
    if(next LESS count)
        list(GET lines ${next} following)
    endif()
    set(index ${next})
    if(state STREQUAL "command" AND NOT line MATCHES "^      ")
        string(APPEND page ".fi\n.RE\n")
        set(state none)
    endif()
    if(line STREQUAL "")
        set(state none)
    elseif(line MATCHES "^      (.*)$" AND state STREQUAL "command")
        roff_text("${line}" text) # a continued command line keeps its indent
        string(SUBSTRING "${text}" 2 -1 text)
        string(APPEND page "${text}\n")
    elseif(line MATCHES "^      (.*)$")
        roff_text("${CMAKE_MATCH_1}" text)
        if(text MATCHES "^(Example:|Written:|Not written)")
            string(APPEND page ".br\n")
        endif()
        string(APPEND page "${text}\n")
    elseif(line MATCHES "^  ([-.].*)$") # an option, or a format (".wrl   VRML 2.0")
        roff_text("${CMAKE_MATCH_1}" text)
        string(APPEND page ".TP\n.B ${text}\n")
        set(state option)
    elseif(line MATCHES "^  (.*)$")
        roff_text("${CMAKE_MATCH_1}" text)
        string(APPEND page ".RS 2\n.nf\n${text}\n")
        set(state command)
    elseif(line MATCHES ":$" AND following STREQUAL "")
        roff_text("${line}" text)
        string(APPEND page ".SS ${text}\n")
        set(state none)
    else()
        roff_text("${line}" text)
        if(NOT state STREQUAL "paragraph")
            string(APPEND page ".PP\n")
        endif()
        string(APPEND page "${text}\n")
        set(state paragraph)
    endif()
endforeach()
if(state STREQUAL "command")
    string(APPEND page ".fi\n.RE\n")
endif()
string(REPLACE "<semicolon>" ";" page "${page}")
string(REPLACE "<open>" "[" page "${page}")
string(REPLACE "<close>" "]" page "${page}")

# No hyphenation and a ragged right margin, so that every word of the help appears
# whole in the rendered page.
file(WRITE ${OUTPUT}.tmp ".TH POLYMEND 1 \"\" \"polymend ${VERSION}\" \"User Commands\"
.nh
.ad l
.SH NAME
polymend \\- mend, convert and transform polygon meshes stored as indexed face sets
.SH SYNOPSIS
.B polymend
[\\fIoptions\\fR] [\\fIsteps\\fR] \\fIoperation values files\\fR
.SH DESCRIPTION
${page}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
