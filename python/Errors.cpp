// Errors: the exception classes, what a failed load or save is caused by, and the
// translation of C++ failures into the classes.
#include "python/Errors.h"

#include "ifs/io/IFS_Formats.h"

#include <cerrno>
#include <new>
#include <pybind11/eval.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How the library's load and save choose by a name: the extension after its last '.',
// else a format name before a ':' ("ply:scan.dat", "stl:-") with the file after it.
struct NamedFile {
    std::string extension; // the one that chose, or the name's own when none did
    const IFS_Format* format = nullptr;
    std::string path; // the file itself, "" for a standard stream
};

NamedFile nameOf(const std::string& name) {
    // The last dot decides, so "a.b.ply" yields "ply". A name without a dot yields an empty
    // extension.
    const std::size_t dot = name.rfind('.');
    NamedFile named{dot == std::string::npos ? "" : name.substr(dot + 1), nullptr, name};
    named.format = IFS_findFormat(named.extension);
    const std::size_t colon = name.find(':');
    // A known extension wins over a prefix. If "ply" is a format, "stl:a.ply" stays one path,
    // colon included, and is not split.
    if (named.format || colon == std::string::npos)
        return named;
    // Reached only when the extension chose nothing. For "ply:scan.dat", with no "dat" format, the
    // extension becomes "ply" and the path "scan.dat".
    if (const IFS_Format* format = IFS_findFormat(std::string_view(name).substr(0, colon))) {
        named = {name.substr(0, colon), format, name.substr(colon + 1)};
        if (named.path == "-")
            named.path.clear();
    }
    // With no match by either rule the format stays null and the path is the whole name, so
    // fileError can still examine the file and quote the extension.
    return named;
}

// The folder holding `path`: "." for a bare file name.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a.ply" the slash is at 0 and the substring would be empty, hence the explicit root.
    // "x/a.ply" gives "x".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The errno that explains why `path` cannot be read or written, or 0 when the file
// system does not stand in the way.
int fileSystemCause(const std::string& path, bool writing) {
    struct stat info;
    if (!writing) {
        if (::stat(path.c_str(), &info) != 0)
            return errno;
        // Tested before access, because a folder can be readable and would then pass as a good
        // file.
        if (S_ISDIR(info.st_mode))
            return EISDIR;
        return ::access(path.c_str(), R_OK) != 0 ? errno : 0;
    }
    // A failing stat is no error here, since the file to write may not exist yet. From here on its
    // folder decides.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return EISDIR;
    const std::string folder = folderOf(path);
    if (::stat(folder.c_str(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    // Creating a new file needs write permission on the folder that will hold it.
    return ::access(folder.c_str(), W_OK) != 0 ? errno : 0;
}

} // namespace

void throwValueError(const std::string& message) {
    throw MeshError{message, py::none(), MeshError::Value};
}

MeshError fileError(const std::string& phrase, const std::string& name, bool writing,
                    const std::string& reason) {
    MeshError error{phrase};
    error.filename = name;
    const NamedFile named = nameOf(name);
    // An empty path means a standard stream. There is nothing to look up, so errnum stays 0 and
    // the cause comes from the chain below.
    if (!named.path.empty())
        error.errnum = fileSystemCause(named.path, writing);
    // The cause stays empty on purpose: _error in the Python code fills it with the errno's own
    // text.
    if (error.errnum != 0)
        return error;
    // The order matters: the null format test must come before the branches that read
    // named.format->write or named.format->read.
    if (!reason.empty())
        error.cause = reason;
    else if (named.format == nullptr)
        error.cause = "no format has the extension \"" + named.extension + "\"";
    else if (writing && named.format->write == nullptr)
        error.cause = "the " + named.extension + " format is read only";
    else if (!writing && named.format->read == nullptr)
        error.cause = "the " + named.extension + " format is written only";
    else if (writing)
        error.cause = "the " + named.extension + " writer refused the mesh";
    else
        error.cause = "the file could not be read as " + named.extension;
    return error;
}

void defineErrors(py::module_& module) {
    // Run in the module's own dictionary, so the classes become its attributes. Several of them
    // shadow built-in names there, which is why the bases are spelled _builtins.X. In _error, an
    // errno outside _BY_ERRNO gives a plain Error with the errno's text as cause, while a listed
    // one passes errno and strerror first, as OSError expects. __reduce__ carries the keyword
    // fields as state, because args alone would lose them in pickling.
    py::exec(R"(
import builtins as _builtins
import errno as _errno
import os as _os

class Error(Exception):
    """A failure of polymend. str(error) is the command-line tool's phrase, also kept
    as .phrase; .filename is the file concerned and .cause what went wrong, each None
    when unknown; a failed report carries its report as .report."""

    def __init__(self, *args, phrase=None, filename=None, cause=None, report=None):
        super().__init__(*args)
        self.phrase = phrase if phrase is not None else (str(args[0]) if args else "")
        self.filename = filename
        self.cause = cause
        self.report = report

    def __str__(self):
        return self.phrase

    def __reduce__(self):
        return (type(self), self.args, {"phrase": self.phrase, "filename": self.filename,
                                        "cause": self.cause, "report": self.report})

class FileNotFoundError(Error, _builtins.FileNotFoundError):
    """A file or folder that does not exist; errno, strerror and filename as OSError."""

class PermissionError(Error, _builtins.PermissionError):
    """A file or folder that may not be read or written."""

class IsADirectoryError(Error, _builtins.IsADirectoryError):
    """A folder where a file was expected."""

class NotADirectoryError(Error, _builtins.NotADirectoryError):
    """A file where a folder was expected in a path."""

class ValueError(Error, _builtins.ValueError):
    """A bad argument value; the message names the argument."""

class MemoryError(Error, _builtins.MemoryError):
    """The mesh's work ran out of memory."""

_BY_ERRNO = {_errno.ENOENT: FileNotFoundError, _errno.EACCES: PermissionError,
             _errno.EPERM: PermissionError, _errno.EISDIR: IsADirectoryError,
             _errno.ENOTDIR: NotADirectoryError}

def _error(phrase, kind, filename, cause, errnum, report):
    filename = _os.fsdecode(filename) if filename else None
    cause = cause or None
    if errnum:
        strerror = _os.strerror(errnum)
        cls = _BY_ERRNO.get(errnum, Error)
        if cls is Error:
            return Error(phrase, phrase=phrase, filename=filename, cause=strerror,
                         report=report)
        return cls(errnum, strerror, filename, phrase=phrase, filename=filename,
                   cause=cause or strerror, report=report)
    cls = {"value": ValueError, "memory": MemoryError}.get(kind, Error)
    return cls(phrase, phrase=phrase, filename=filename, cause=cause, report=report)
)",
             module.attr("__dict__"));
    // pybind11 tries the newest translator first. An exception that none of the catches below
    // takes leaves the lambda and goes on to the earlier translators, so py::type_error still
    // becomes TypeError.
    py::register_exception_translator([](std::exception_ptr p) {
        if (!p)
            return;
        MeshError error;
        try {
            std::rethrow_exception(p);
        } catch (const MeshError& e) {
            error = e;
        } catch (const std::bad_alloc&) {
            error = MeshError{"out of memory", py::none(), MeshError::Memory};
        } catch (const std::length_error&) { // an array asked to grow past what it counts
            error = MeshError{"out of memory", py::none(), MeshError::Memory};
        }
        // Indexed by MeshError::Kind, so the order must follow the enum. "value" and "memory" must
        // also match the keys in _error; "plain" falls to its default, Error.
        static const char* const kKinds[] = {"plain", "value", "memory"};
        const py::object make = py::module_::import("polymend").attr("_error");
        // The file name travels as bytes because it need not be valid UTF-8, which a conversion to
        // str would demand. os.fsdecode turns it into a str on the Python side.
        const py::object instance =
            make(error.phrase, kKinds[error.kind], py::bytes(error.filename), error.cause,
                 error.errnum, error.report);
        // The instance is already built, so its own type is passed with it. PyErr_SetObject takes
        // its own references, and the local ones may be dropped on return.
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.ptr())), instance.ptr());
    });
}
