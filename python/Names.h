// Names: the Python names the option table's rows and values take, shared by the module
// and the generator of its type stubs.
#pragma once

#include "app/Options.h"

#include <string>

// The method of a step or report row: "-fill-holes" gives "fill_holes".
std::string methodName(const OptionRow& row);
// The keyword of a row's value: its name up to any '.', lower case with '_' before
// each capital that followed a letter and for any other character, and a trailing '_'
// for a Python keyword: "maxEdges" gives "max_edges", "fileOut.html" "file_out",
// "lambda" "lambda_".
std::string parameterName(const ValueRule& value);
