# Writes the man page polymend.1 from the tool's own help text, so that the two cannot
# disagree: the text of `polymend --help` (the usage text of -h where --help is not
# known) becomes the page's description, line for line.
# Arguments: -DPOLYMEND=<the built tool> -DOUTPUT=<polymend.1> -DVERSION=<version>
execute_process(COMMAND ${POLYMEND} --help RESULT_VARIABLE rc OUTPUT_VARIABLE help
                ERROR_QUIET)
if(NOT rc EQUAL 0)
    execute_process(COMMAND ${POLYMEND} -h ERROR_VARIABLE help OUTPUT_QUIET)
endif()
if(help STREQUAL "")
    message(FATAL_ERROR "${POLYMEND} printed no help text")
endif()

# roff: a backslash is written \e, '-' is \- (the ASCII minus an option needs, where a
# bare '-' may become a hyphen), and a line starting with '.' or '\'' would be a request,
# so it gets the zero-width \& in front.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REGEX REPLACE "\n$" "" help "${help}")

file(WRITE ${OUTPUT}.tmp ".TH POLYMEND 1 \"\" \"polymend ${VERSION}\" \"User Commands\"
.SH NAME
polymend \\- mend, convert and transform polygon meshes stored as indexed face sets
.SH SYNOPSIS
.B polymend
[\\fIoptions\\fR] [\\fIinputFiles\\fR] [\\fIoutputFile\\fR]
.SH DESCRIPTION
.nf
${help}
.fi
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
