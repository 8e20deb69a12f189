// The files the line readers and the PLY reader refuse, with a part of the trace each
// gives at debug level 1: the readers' own tests check the reasons, the thread tests
// read every one again in tiny pieces against one thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testfiles {

// A binary PLY file announcing `vertices` vertices (x y z floats) and `faces` triangles
// (byte-counted int lists), holding `verticesWritten` and `facesWritten` of them, then
// `tail`: the one to use where a header says other counts than the data holds.
inline std::string binaryPly(bool bigEndian, int vertices, int faces, int verticesWritten,
                             int facesWritten, const std::string& tail = "") {
    // The header uses the announced counts, the loops below the written ones. Its properties fix
    // the record sizes: 12 bytes for a vertex and 13 for a triangle, which is one count byte and
    // three 4-byte indices.
    std::string t =
        std::string("ply\nformat ") + (bigEndian ? "binary_big_endian" : "binary_little_endian") +
        " 1.0\nelement vertex " + std::to_string(vertices) +
        "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
        std::to_string(faces) + "\nproperty list uchar int vertex_indices\nend_header\n";
    // Shifting the value makes the output independent of the machine's own byte order. 1.0f has
    // the bits 0x3F800000: big-endian shifts by 24, 16, 8 and 0 and gives 3F 80 00 00,
    // little-endian gives 00 00 80 3F.
    const auto put = [&](std::uint32_t bits) {
        for (int b = 0; b < 4; ++b)
            t += static_cast<char>(bits >> (8 * (bigEndian ? 3 - b : b)));
    };
    for (int v = 0; v < verticesWritten; ++v) {
        for (const float x : {1.0f * v, 0.5f, -2.0f}) {
            std::uint32_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            put(bits);
        }
    }
    for (int f = 0; f < facesWritten; ++f) {
        // The list length is a uchar: one byte in either byte order, so it does not go through
        // `put`.
        t += '\3';
        // Face 0 is 0 1 2, face 1 is 1 2 0 and face 2 is 2 0 1. The indices stay below 3, so with
        // three vertices announced a refusal comes from the counts or the tail, not from an index.
        for (int c = 0; c < 3; ++c)
            put(static_cast<std::uint32_t>((f + c) % 3));
    }
    return t + tail;
}

// The text is a std::string because some cases hold NUL bytes, so its length cannot come from a
// terminator. The pointers are not owned and must outlast the record, as the string literals below
// do.
struct ReaderRefusal {
    const char* name;
    const char* extension;
    std::string text;
    const char* reason; // part of the debug trace; "" when any reason will do
};

inline const std::vector<ReaderRefusal>& objRefusals() {
    static const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\n";
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The number 1e39 is well formed but above the largest float, about 3.4e38.
    static const std::vector<ReaderRefusal> cases = {
        {"vertex 0", "obj", tri + "f 0 1 2\n", "line 5: face index 0 or before the first value"},
        {"vertex 10^9", "obj", tri + "f 1 2 1000000000\n", "face names a vertex beyond the last"},
        {"index beyond 64 bits", "obj", tri + "f 1 2 99999999999999999999\n",
         "line 5: bad face index"},
        {"relative before the first", "obj", tri + "f -4 -2 -1\n", "before the first value"},
        {"normal beyond the list", "obj", tri + "f 1//1 2//1 3//2\n", "a value beyond the last"},
        {"bad corner", "obj", tri + "f 1/2/3/4 2 3\n", "bad face index"},
        {"letters in a vertex", "obj", "v 0 x 0\n", "line 1: bad vertex"},
        {"two numbers for a vertex", "obj", "v 0 0\n", "bad vertex"},
        {"number out of float range", "obj", "v 0 0 1e39\n", "bad vertex"},
        {"nan", "obj", "v 0 nan 0\n", "bad vertex"},
        {"a word that is no number", "obj", "v 0 0 x1\n", "bad vertex"},
    };
    return cases;
}

inline const std::vector<ReaderRefusal>& offPlyRefusals() {
    // Begins with the counts line (3 vertices, 1 face, 0 edges), so a case puts the header word
    // before it and the face line after it. Valid indices are 0 to 2, which makes 3 the first one
    // out of range.
    static const std::string kTriangle = "3 1 0\n0 0 0\n1 0 0\n0 1 0\n";
    // Stops before end_header so that a case can add a face element; used alone, it is the case of
    // a header that never ends.
    static const std::string kPlyHead =
        "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
        "property float y\nproperty float z\n";
    // In the case of a vertex past the count, the reader meets the fourth vertex where the face
    // should begin: x is 3.0f, little-endian 00 00 40 40, so the corner count reads as 0 and the
    // rest is left over. The tail with a NUL needs its explicit length 2, or the string would stop
    // at the NUL; the new line is byte 1 and the NUL byte 2, as the reason says.
    static const std::vector<ReaderRefusal> cases = {
        {"OFF: four-dimensional", "off", "4OFF\n" + kTriangle + "3 0 1 2\n", "three-dimensional"},
        {"OFF: binary form", "off", "OFF BINARY\n", "binary form"},
        {"OFF: no header", "off", kTriangle + "3 0 1 2\n", "no OFF header"},
        {"OFF: counts beyond the file", "off", "OFF\n2147483647 1 0\n0 0 0\n", "cannot fit"},
        {"OFF: vertex index out of range", "off", "OFF\n" + kTriangle + "3 0 1 3\n",
         "names vertex"},
        {"OFF: negative vertex index", "off", "OFF\n" + kTriangle + "3 0 1 -1\n", "names vertex"},
        {"OFF: vertex of two values", "off", "OFF\n3 1 0\n0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         "2 values"},
        {"OFF: not a number", "off", "OFF\n3 1 0\n0 0 x\n1 0 0\n0 1 0\n3 0 1 2\n", "no finite"},
        {"OFF: nan", "off", "OFF\n3 1 0\n0 0 nan\n1 0 0\n0 1 0\n3 0 1 2\n", "no finite"},
        {"OFF: missing face", "off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "ends before"},
        {"OFF: colour of two values", "off", "OFF\n" + kTriangle + "3 0 1 2 1 1\n", "no colour"},
        {"PLY: 2^31 vertices in a small file", "ply",
         "ply\nformat binary_little_endian 1.0\nelement vertex 2147483648\nproperty float x\n"
         "property float y\nproperty float z\nend_header\n" +
             std::string(1000, '\0'),
         "need at least"},
        {"PLY: 2^31 - 1 vertices in a small file", "ply",
         "ply\nformat ascii 1.0\nelement vertex 2147483647\nproperty float x\n"
         "property float y\nproperty float z\nend_header\n0 0 0\n",
         "need at least"},
        {"PLY: vertex index out of range", "ply",
         kPlyHead + "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                    "0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
         "names vertex 3 of 3"},
        {"PLY: negative vertex index", "ply",
         kPlyHead + "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                    "0 0 0\n1 0 0\n0 1 0\n3 0 1 -2\n",
         "names vertex"},
        {"PLY: no z", "ply",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
         "end_header\n0 0\n",
         "lacks x, y or z"},
        {"PLY: unknown format", "ply", "ply\nformat binary_middle_endian 1.0\nend_header\n",
         "unknown format"},
        {"PLY: unknown type", "ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty half x\n",
         "bad property"},
        {"PLY: no end of header", "ply", kPlyHead, "no end_header"},
        {"PLY: no magic word", "ply", "PLY\nformat ascii 1.0\nend_header\n", "begin with"},
        {"PLY: truncated ascii", "ply", kPlyHead + "end_header\n0 0 0\n1 0 0\n0 1      \n",
         "ends inside"},
        {"PLY: a vertex past the count", "ply", binaryPly(false, 3, 1, 4, 1),
         "after the last element is no blank"},
        {"PLY: a face past the count", "ply", binaryPly(true, 3, 1, 3, 2),
         "after the last element is no blank"},
        {"PLY: a NUL past the last face", "ply",
         binaryPly(false, 3, 2, 3, 2, std::string("\n\0", 2)),
         "byte 2 after the last element is no blank"},
        {"PLY: huge binary list", "ply",
         "ply\nformat binary_little_endian 1.0\nelement face 1\n"
         "property list uint int vertex_indices\nend_header\n\xff\xff\xff\x7f",
         "items"},
    };
    return cases;
}

// Counts and indices far beyond what the file holds.
inline const std::vector<ReaderRefusal>& beyondTheFileRefusals() {
    // The lambda runs once, when the list is first built, and lets `huge` be put together in steps
    // before the list copies it.
    static const std::vector<ReaderRefusal> cases = [] {
        // A binary STL file is an 80-byte header, a 4-byte little-endian facet count and 50 bytes
        // for each facet. This one announces 2147483647 facets and holds a single one, all zero.
        std::string huge(80, 's');
        huge += std::string("\xff\xff\xff\x7f", 4) + std::string(50, '\0'); // 2^31 - 1 facets
        // The empty reason is part of any trace, so these cases ask only for a refusal. 2147483648
        // is one more than a 32-bit int holds, and -2^63 has no positive counterpart in 64 bits.
        return std::vector<ReaderRefusal>{
            {"binary count near 2^31", "stl", huge, ""},
            {"face of vertex 2^31", "obj", "v 0 0 0\nf 1 1 2147483648\n", ""},
            {"face of vertex -2^63", "obj", "v 0 0 0\nf 1 1 -9223372036854775808\n", ""},
            {"relative index past the start", "obj", "v 0 0 0\nf -1 -1 -2\n", ""},
            {"texture index 10^9", "obj", "v 0 0 0\nvt 0 0\nf 1/1 1/1 1/1000000000\n", ""},
        };
    }();
    return cases;
}

} // namespace testfiles
