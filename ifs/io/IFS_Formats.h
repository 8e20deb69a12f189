// IFS_Formats: the one table of mesh file formats. `IFS_Ifs::load` and `save` find a
// reader or writer here by the file name's extension, and the tool's help, the fuzz
// targets and the tests read their lists of formats from it; a format is one row plus
// its reader and writer, each a free function in a file of its own.
#pragma once

#include <span>
#include <string_view>
#include <string>

class IFS_Ifs;

// Choices a writer may honour; a writer ignores what its format has no use for.
struct IFS_WriteOptions {
    bool ascii = false; // the text form, where a format has a binary and a text one
    // Decimals of the VRML and Inventor writers' fixed notation (0 to 9; 4 gives their
    // historic "%8.4f"), or IFS_OutputFile::kShortest (-1) for the shortest text that
    // reads back to the same float.
    int precision = 4;
    // 3MF: one object (and build item) per connected component of the faces instead of
    // one object for the whole mesh.
    bool objectPerComponent = false;
};

// A reader appends to the record's arrays (load has cleared them) and returns whether
// the file was read completely. A writer replaces the file only when every byte was
// written. A writer may close an unterminated last face, hence the non-const record;
// writers that change nothing take a const one and are entered through `IFS_asWriter`.
using IFS_Reader = bool (*)(IFS_Ifs& ifs, const char* fileName);
using IFS_Writer = bool (*)(IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options);

template <bool (*write)(const IFS_Ifs&, const char*, const IFS_WriteOptions&)>
bool IFS_asWriter(IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options) {
    return write(ifs, fileName, options);
}

// The write options a writer honours (forms that differ only in other options give the
// same bytes), and whether the format's files are compressed.
enum IFS_FormatForms : unsigned {
    IFS_kTextForm = 1,  // IFS_WriteOptions::ascii chooses between a binary and a text form
    IFS_kPrecision = 2, // IFS_WriteOptions::precision sets the decimals
    IFS_kGzip = 4,      // the files are compressed with gzip (by the reader and writer)
};

struct IFS_Format {
    const char* extension; // lower case, without the dot
    IFS_Reader read;       // null when the format is only written
    IFS_Writer write;      // null when the format is only read
    // What the help says of the format: its name ("VRML 2.0"), and in one sentence each
    // what the reader takes and what the writer gives (null where `read` or `write` is).
    const char* name;
    const char* reads;
    const char* writes;
    unsigned forms = 0; // IFS_FormatForms bits
};

// Every row, in the order the help lists them; extensions are unique.
std::span<const IFS_Format> IFS_formats();
// The row whose extension equals `extension` without regard to case, or null.
const IFS_Format* IFS_findFormat(std::string_view extension);

// The row that `load` and `save` choose for the name: by its extension, by the extension
// before a last ".gz" (a compressed file), or by a format name in front; null when none.
const IFS_Format* IFS_formatOf(const char* fileName);
// True when `load` and `save` read standard input or write standard output for the
// name ("stl:-").
bool IFS_namesStandardStream(const char* fileName);

// The readers and writers of the table's rows.
bool IFS_readWrl(IFS_Ifs& ifs, const char* fileName);
bool IFS_writeWrl(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options);
bool IFS_readIv(IFS_Ifs& ifs, const char* fileName);
// IFS_readIv with the lines it would print on standard error handed back instead.
bool IFS_readIvKeepingMessages(IFS_Ifs& ifs, const char* fileName, std::string& messages);
// Every shape of an Inventor file, text or binary, through its scene tree (IFS_IvScene.h),
// appended to the record. False, with the reason at a debug level above 0, when the file
// does not parse or holds no face.
bool IFS_readIvScene(IFS_Ifs& ifs, const char* fileName);
// IFS_readIv where it reads the file, with its record, traces and verdict; where it
// refuses a regular file, the scene reader, whose success drops the refusal's lines. The
// format table keeps IFS_readIv; the tool's later operations read .iv files by this.
bool IFS_readInventor(IFS_Ifs& ifs, const char* fileName);
bool IFS_writeIv(IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options);
// IFS_writeIv for every mesh it writes, with its bytes; any other mesh (polygons, texture
// coordinates not one per vertex) as an Inventor 2.1 face set with its normals, colours
// and texture coordinates bound as the record binds them, which IFS_readInventor reads
// back through the scene reader. The format table keeps IFS_writeIv; the tool's later
// operations write .iv files by this.
bool IFS_writeInventor(IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options);
bool IFS_readStl(IFS_Ifs& ifs, const char* fileName);
bool IFS_writeStl(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options);
bool IFS_readObj(IFS_Ifs& ifs, const char* fileName);
bool IFS_writeObj(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options);
bool IFS_readOff(IFS_Ifs& ifs, const char* fileName);
// IFS_readOff that also takes the forms other writers give OFF files: 4OFF (x y z w, read
// as the point x/w y/w z/w; w of 0 is refused), the counts without a header word before
// them, and an "appearance { ... }" block in front of the header.
bool IFS_readOffLenient(IFS_Ifs& ifs, const char* fileName);
bool IFS_writeOff(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options);
bool IFS_readPly(IFS_Ifs& ifs, const char* fileName);
bool IFS_writePly(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options);
// Every IndexedFaceSet of a VRML 2.0 file, moved by the Transform nodes around it and
// merged into one record (properties kept where every set binds them alike). Appends to
// a cleared record, as the table's readers do.
bool IFS_readWrlScene(IFS_Ifs& ifs, const char* fileName);
