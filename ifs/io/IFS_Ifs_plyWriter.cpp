// IFS_writePly: the record as a PLY file, binary little-endian unless the text form is
// asked for. Per-vertex normals, colours and texture coordinates are vertex properties,
// per-face normals and colours face properties; all values are written as floats, so
// the binary form keeps every bit and the text form uses the shortest round-trip text.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_ExportView.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_OutputFile.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "mixed byte orders are not handled");

// Appends one value in little-endian order.
template <typename T> void putLittle(std::vector<char>& out, T value) {
    char b[sizeof(T)];
    std::memcpy(b, &value, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(b[i], b[sizeof(T) - 1 - i]);
    out.insert(out.end(), b, b + sizeof(T));
}

std::string header(const IFS_ExportView& view, bool ascii, bool wideCounts) {
    std::string h = "ply\nformat ";
    h += ascii ? "ascii 1.0\n" : "binary_little_endian 1.0\n";
    h += "element vertex " + std::to_string(view.nV) + "\n";
    h += "property float x\nproperty float y\nproperty float z\n";
    if (view.vertexNormal)
        h += "property float nx\nproperty float ny\nproperty float nz\n";
    if (view.vertexColor)
        h += "property float red\nproperty float green\nproperty float blue\n";
    if (view.vertexTexCoord)
        h += "property float s\nproperty float t\n";
    h += "element face " + std::to_string(view.getNumberOfFaces()) + "\n";
    h += wideCounts ? "property list int int vertex_indices\n"
                    : "property list uchar int vertex_indices\n";
    if (!view.faceNormal.empty())
        h += "property float nx\nproperty float ny\nproperty float nz\n";
    if (!view.faceColor.empty())
        h += "property float red\nproperty float green\nproperty float blue\n";
    h += "end_header\n";
    return h;
}

// The float values of vertex v or face f, in header order, into `item`.
int vertexItem(const IFS_ExportView& view, const float* coord, int v, float* item) {
    int n = 0;
    for (int k = 0; k < 3; ++k)
        item[n++] = coord[3 * static_cast<std::size_t>(v) + k];
    for (int k = 0; view.vertexNormal && k < 3; ++k)
        item[n++] = view.vertexNormal[3 * static_cast<std::size_t>(v) + k];
    for (int k = 0; view.vertexColor && k < 3; ++k)
        item[n++] = view.vertexColor[3 * static_cast<std::size_t>(v) + k];
    for (int k = 0; view.vertexTexCoord && k < 2; ++k)
        item[n++] = view.vertexTexCoord[2 * static_cast<std::size_t>(v) + k];
    return n;
}

// With a null `item`, only the count.
int faceItem(const IFS_ExportView& view, int f, float* item) {
    if (!item)
        return (view.faceNormal.empty() ? 0 : 3) + (view.faceColor.empty() ? 0 : 3);
    int n = 0;
    for (int k = 0; !view.faceNormal.empty() && k < 3; ++k)
        item[n++] = view.faceNormal[3 * static_cast<std::size_t>(f) + k];
    for (int k = 0; !view.faceColor.empty() && k < 3; ++k)
        item[n++] = view.faceColor[3 * static_cast<std::size_t>(f) + k];
    return n;
}

// Vertices [begin, end) with more than their coordinates, through a block.
void putVertices(IFS_OutputFile& out, const IFS_ExportView& view, const float* coord, int begin,
                 int end) {
    std::vector<char> block;
    block.reserve(1 << 16);
    float item[16];
    for (int v = begin; v < end; ++v) {
        const int n = vertexItem(view, coord, v, item);
        for (int k = 0; k < n; ++k)
            putLittle(block, item[k]);
        if (block.size() >= (1 << 16) - 1024) {
            out.write(block.data(), block.size());
            block.clear();
        }
    }
    out.write(block.data(), block.size());
}

// The faces of ranges [begin, end) through a fixed block: a count, the indices, the face
// values.
void putFaces(IFS_OutputFile& out, const IFS_ExportView& view, const int* coordIndex,
              bool wideCounts, std::size_t begin, std::size_t end) {
    const int itemFloats = faceItem(view, -1, nullptr);
    char chunk[1 << 16];
    std::size_t used = 0;
    std::vector<char> block;
    float item[8];
    for (std::size_t r = begin; r < end; ++r)
        view.forFaces(coordIndex, r, [&](int f, int start, int size) {
            const std::size_t need = 4 + 4 * static_cast<std::size_t>(size) + 4 * itemFloats;
            if (used + need > sizeof chunk) {
                out.write(chunk, used);
                used = 0;
            }
            if (need > sizeof chunk) { // a face of thousands of corners
                block.clear();
                if (wideCounts)
                    putLittle(block, static_cast<std::int32_t>(size));
                else
                    block.push_back(static_cast<char>(static_cast<unsigned char>(size)));
                for (int i = start, stop = start + size; i < stop; ++i)
                    putLittle(block, static_cast<std::int32_t>(coordIndex[i]));
                const int n = faceItem(view, f, item);
                for (int k = 0; k < n; ++k)
                    putLittle(block, item[k]);
                out.write(block.data(), block.size());
                return;
            }
            if (wideCounts) {
                const std::int32_t n = size;
                std::memcpy(chunk + used, &n, 4);
                used += 4;
            } else {
                chunk[used++] = static_cast<char>(static_cast<unsigned char>(size));
            }
            std::memcpy(chunk + used, coordIndex + start, 4 * static_cast<std::size_t>(size));
            used += 4 * static_cast<std::size_t>(size);
            const int n = faceItem(view, f, item);
            std::memcpy(chunk + used, item, 4 * static_cast<std::size_t>(n));
            used += 4 * static_cast<std::size_t>(n);
        });
    if (used > 0)
        out.write(chunk, used);
}

// The items of `itemBytes` each in a range of binary output: binary values are quick to
// make, so ranges of about four pieces, that handing a range over costs little beside
// making it.
std::size_t rangeOf(std::size_t itemBytes) {
    return std::max<std::size_t>(1, 4 * IFS_Threads::chunkBytes() / itemBytes);
}

// Worker threads format ranges of vertices and of faces into pieces when the mesh is
// large; coordinates alone are the array's own bytes.
void writeBinary(IFS_OutputFile& out, const IFS_Ifs& ifs, const IFS_ExportView& view,
                 bool wideCounts) {
    const float* coord = ifs.getCoord().data();
    const int* coordIndex = ifs.getCoordIndex().data();
    // Beyond a few threads the values are made faster than the file takes them: more
    // threads only wait for the one that writes, and take its core from it.
    const IFS_Threads::AtMost formatters(4);
    const bool onlyCoord = !view.vertexNormal && !view.vertexColor && !view.vertexTexCoord;
    if (onlyCoord) {
        out.write(reinterpret_cast<const char*>(coord), 12 * static_cast<std::size_t>(view.nV));
    } else {
        float probe[16];
        const std::size_t vertexBytes =
            4 * static_cast<std::size_t>(view.nV > 0 ? vertexItem(view, coord, 0, probe) : 3);
        IFS_writeRanges(out, static_cast<std::size_t>(view.nV), rangeOf(vertexBytes), vertexBytes,
                        [&](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
                            putVertices(to, view, coord, static_cast<int>(begin),
                                        static_cast<int>(end));
                            return true;
                        });
    }
    const std::size_t nF = static_cast<std::size_t>(view.getNumberOfFaces());
    const std::size_t nRanges = view.numberOfRanges();
    const std::size_t faceBytes = (wideCounts ? 4 : 1) + 4 * (nF > 0 ? view.corners / nF : 0) +
                                  4 * static_cast<std::size_t>(faceItem(view, -1, nullptr));
    const std::size_t rangeBytes = faceBytes * nF / nRanges + 1;
    IFS_writeRanges(out, nRanges, rangeOf(rangeBytes), rangeBytes,
                    [&](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
                        putFaces(to, view, coordIndex, wideCounts, begin, end);
                        return true;
                    });
}

// Worker threads format ranges of vertices and of faces when the mesh is large.
void writeText(IFS_OutputFile& out, const IFS_Ifs& ifs, const IFS_ExportView& view) {
    const float* coord = ifs.getCoord().data();
    const int* coordIndex = ifs.getCoordIndex().data();
    float probe[16];
    const std::size_t vertexBytes =
        11 * static_cast<std::size_t>(view.nV > 0 ? vertexItem(view, coord, 0, probe) : 3);
    IFS_writeRanges(out, static_cast<std::size_t>(view.nV), 1, vertexBytes,
                    [&](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
                        float item[16];
                        for (int v = static_cast<int>(begin); v < static_cast<int>(end); ++v) {
                            const int n = vertexItem(view, coord, v, item);
                            for (int k = 0; k < n; ++k) {
                                if (k > 0)
                                    to.put(' ');
                                to.shortest(item[k]);
                            }
                            to.put('\n');
                        }
                        return true;
                    });
    const std::size_t nF = static_cast<std::size_t>(view.getNumberOfFaces());
    const std::size_t nRanges = view.numberOfRanges();
    const std::size_t faceBytes = 2 + 8 * (nF > 0 ? view.corners / nF : 0) +
                                  11 * static_cast<std::size_t>(faceItem(view, -1, nullptr));
    // Ranges of about a piece, as for the vertices: the pieces in flight stay small.
    IFS_writeRanges(out, nRanges, 1, faceBytes * nF / nRanges + 1,
                    [&](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
                        float item[8];
                        for (std::size_t r = begin; r < end; ++r)
                            view.forFaces(coordIndex, r, [&](int f, int start, int size) {
                                to.integer(size);
                                for (int i = start, stop = start + size; i < stop; ++i) {
                                    to.put(' ');
                                    to.integer(coordIndex[i]);
                                }
                                const int n = faceItem(view, f, item);
                                for (int k = 0; k < n; ++k) {
                                    to.put(' ');
                                    to.shortest(item[k]);
                                }
                                to.put('\n');
                            });
                        return true;
                    });
}

} // namespace

bool IFS_writePly(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options) {
    IFS_ExportView view;
    if (!IFS_makeExportView(ifs, "PLY", view))
        return false;
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return false;
    const bool wideCounts = view.maxFaceSize > 255;
    out.write(header(view, options.ascii, wideCounts));
    if (options.ascii)
        writeText(out, ifs, view);
    else
        writeBinary(out, ifs, view, wideCounts);
    return out.commit();
}
