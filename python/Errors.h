// Errors: polymend.Error and its subclasses that are also the built-in kind a Python
// user catches (FileNotFoundError, PermissionError, ValueError, MemoryError, ...), each
// carrying the tool's phrase, the file and the cause.
#pragma once

#include <pybind11/pybind11.h>
#include <string>

namespace py = pybind11;

// A failure of the library, raised as polymend.Error or one of its subclasses; its
// message is the tool's phrase.
struct MeshError {
    enum Kind {
        Plain,  // polymend.Error, or the OSError subclass of `errnum` when it has one
        Value,  // polymend.ValueError: a bad argument value
        Memory, // polymend.MemoryError
    };
    std::string phrase;
    py::object report = py::none(); // the exception's `report`, for a failed report
    Kind kind = Plain;
    std::string filename{}; // the file concerned, as the file system takes it; "" for none
    std::string cause{};    // what went wrong, when known beyond the phrase; "" for none
    int errnum = 0;       // the errno behind a file's failure, or 0
};

// polymend.ValueError with `message`, which names the argument.
[[noreturn]] void throwValueError(const std::string& message);

// The failure `phrase` of reading (`writing` false) or writing the file `name`. Its
// errno comes from looking at the file and its folder (a missing file, one that may not
// be read or written, a folder); its cause is then that errno's text, else `reason` (the
// reader's or writer's own, IFS_lastFailure) when not empty, else what the name says
// (an extension without a reader or writer).
MeshError fileError(const std::string& phrase, const std::string& name, bool writing,
                    const std::string& reason);

// Defines the exception classes on the module and translates MeshError, and running
// out of memory, into them.
void defineErrors(py::module_& module);
