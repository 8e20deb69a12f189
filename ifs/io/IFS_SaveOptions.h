// IFS_SaveOptions: how a writer lays out the numbers of a text format. The defaults
// give every format's historic bytes.
#pragma once

#include "ifs/io/IFS_OutputFile.h"

struct IFS_SaveOptions {
    // Decimals of the VRML and Inventor writers' fixed notation (0 to 9), or
    // IFS_OutputFile::kShortest for the shortest text that reads back to the same float.
    int precision = 4;
};
