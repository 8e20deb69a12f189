// IFS_Formats: the format table and its lookup.
#include "ifs/io/IFS_Formats.h"

#include "ifs/io/IFS_Gzip.h"

// 3MF through lib3mf, glTF 2.0 (both forms) through tinygltf.
bool IFS_read3mf(IFS_Ifs& ifs, const char* fileName);
// Takes a const record, unlike IFS_Writer, so its row wraps it in IFS_asWriter; the two glTF
// writers below are wrapped for the same reason.
bool IFS_write3mf(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options);
// Serves both the glb and the gltf row. It is handed only the record and the file name, not the
// row that chose it.
bool IFS_readGltf(IFS_Ifs& ifs, const char* fileName);
// The two glTF forms have a writer each, so the row alone picks the form: neither row sets
// IFS_kTextForm, and IFS_WriteOptions::ascii plays no part in the choice.
bool IFS_writeGlb(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options);
bool IFS_writeGltf(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options);

namespace {

// A format's reader and writer are declared in IFS_Formats.h when other code calls them
// by name, else here beside their row. Each row starts a line with its extension:
// fuzz/CMakeLists.txt reads the extensions of the readable rows from there.
constexpr IFS_Format kFormats[] = {
    {"wrl", IFS_readWrl, IFS_asWriter<IFS_writeWrl>, "VRML 2.0",
     "the first IndexedFaceSet (every one with -all-shapes), with its normals, colours and "
     "texture coordinates.",
     "one grey Shape holding the IndexedFaceSet, with -precision decimals.", IFS_kPrecision},
    {"iv", IFS_readIv, IFS_writeIv, "Inventor 2.0 ASCII",
     "Coordinate3, TextureCoordinate2, Texture2 and the triangles of IndexedFaceSet and "
     "IndexedTriangleStripSet; in a V2.1 file also face sets with a VertexProperty, and "
     "polygons. Beyond the original operations, and with -all-shapes, a file this refuses "
     "is read whole as a scene, text or binary.",
     "triangle meshes only, with per-vertex texture coordinates and the texture file name, "
     "with -precision decimals; beyond the original operations, any other mesh as a face "
     "set with its normals, colours and texture coordinates.",
     IFS_kPrecision},
    {"stl", IFS_readStl, IFS_asWriter<IFS_writeStl>, "STL, binary or text",
     "every facet of every solid as three new vertices and one normal.",
     "binary, or text with -ascii: polygons as fan triangles with their normals.", IFS_kTextForm},
    {"obj", IFS_readObj, IFS_asWriter<IFS_writeObj>, "OBJ",
     "v (with colours), vt, vn and f lines, negative indices included.",
     "v, vt and vn lines and one f line per face.", 0},
    {"off", IFS_readOff, IFS_asWriter<IFS_writeOff>, "OFF",
     "OFF, COFF, NOFF, STOFF and their combinations: coordinates, normals, colours and "
     "texture coordinates per vertex, polygons with colours.",
     "the same.", 0},
    {"ply", IFS_readPly, IFS_asWriter<IFS_writePly>, "PLY",
     "text or binary in either byte order: vertices with normals, colours and texture "
     "coordinates, faces with colours or normals.",
     "binary little-endian, or text with -ascii.", IFS_kTextForm},
    {"wrz", IFS_gzipReader<IFS_readWrl>, IFS_gzipWriter<IFS_asWriter<IFS_writeWrl>>,
     "VRML 2.0 compressed with gzip", "as .wrl.", "as .wrl.", IFS_kPrecision | IFS_kGzip},
    {"3mf", IFS_read3mf, IFS_asWriter<IFS_write3mf>, "3MF",
     "every object of the build, placed by its build item's and components' transforms, "
     "with the colours of base materials and colour groups per face.",
     "one object of fan triangles (one per connected component with -object-per-component) "
     "with their colours.",
     0},
    {"glb", IFS_readGltf, IFS_asWriter<IFS_writeGlb>, "glTF 2.0 binary",
     "every triangle, strip and fan primitive of the default scene, moved through its "
     "nodes, with normals, colours and texture coordinates per vertex; points as vertices.",
     "one mesh of one triangle primitive with 32-bit indices; vertices split where values "
     "are bound per corner.",
     0},
    {"gltf", IFS_readGltf, IFS_asWriter<IFS_writeGltf>, "glTF 2.0 text",
     "as .glb, with buffers embedded as data URIs or in files below the file's folder.",
     "as .glb, the buffer embedded as a data URI.", 0},
};

// Folds only `text`; `lower` must already be in lower case, or it could match nothing. The folding
// covers ASCII A to Z by arithmetic, so the result does not depend on the locale.
bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    // Comparing the lengths first keeps lower[i] in range below and stops a prefix from matching:
    // "gl" is not "glb".
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // For "STL" against "stl", 'S' is 83, and 83 - 65 + 97 gives 115, which is 's'. Digits and
        // other characters are compared as they are, so the 3 of "3MF" needs no folding.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i])
            return false;
    }
    return true;
}

} // namespace

// The span views the constant table itself, without a copy, so it and pointers to its rows stay
// valid for the whole run.
std::span<const IFS_Format> IFS_formats() {
    return kFormats;
}

// Expects the extension without its dot: "STL" finds the stl row, while ".stl" and an empty text
// find none. The result points into the table, so the caller must not free it.
const IFS_Format* IFS_findFormat(std::string_view extension) {
    for (const IFS_Format& format : kFormats) {
        // The first match wins, which is unambiguous only while no two rows share an extension.
        if (equalsIgnoringCase(extension, format.extension))
            return &format;
    }
    // An unknown extension is an ordinary outcome and leaves no failure message here; the caller
    // has to test for null.
    return nullptr;
}
