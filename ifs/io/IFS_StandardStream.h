// IFS_standardStream: the one file name that stands for standard input or output. Only
// this object's address means so, never the text "-" elsewhere, so a library call with
// a file named "-" still names that file; the format dispatch passes this object for
// names such as "stl:-".
#pragma once

inline constexpr char IFS_standardStream[] = "-";
