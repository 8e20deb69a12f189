// IFS_writeOff: the record as an OFF file, numbers in their shortest round-trip form.
// Vertex normals, colours and texture coordinates choose the header word ([ST][C][N]OFF);
// per-face colours follow each face's indices.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_ExportView.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_OutputFile.h"

#include <charconv>
#include <cstring>

namespace {

// Each value gets its space in front, so a call continues a line already begun and leaves no
// trailing blank.
void writeValues(IFS_OutputFile& out, const float* values, int n) {
    for (int i = 0; i < n; ++i) {
        out.put(' ');
        out.shortest(values[i]);
    }
}

// A colour component above 1 written as an integer would read as the 0..255 scale.
void writeColour(IFS_OutputFile& out, const float* rgb) {
    // std::to_chars adds no terminating zero, so the length has to come from the returned end
    // pointer.
    for (int i = 0; i < 3; ++i) {
        char text[64];
        char* end = std::to_chars(text, text + sizeof text, rgb[i]).ptr;
        out.put(' ');
        out.write(text, static_cast<std::size_t>(end - text));
        // A component of 2 prints as "2" and becomes "2.0", while 1.5 and 1e+10 already read as
        // floating point, and 0 and 1 stay as they are. The searches are bounded by length because
        // the text is unterminated.
        if (rgb[i] > 1 && !std::memchr(text, '.', end - text) &&
            !std::memchr(text, 'e', end - text))
            out.write(".0");
    }
}

} // namespace

// The view is built first, so a record it rejects returns false before the output is opened.
bool IFS_writeOff(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions&) {
    IFS_ExportView view;
    if (!IFS_makeExportView(ifs, "OFF", view))
        return false;
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return false;
    // The prefixes must come in this order, giving STCNOFF when all three are present. The values
    // on a vertex line run the other way: position, normal, colour, texture coordinate.
    if (view.vertexTexCoord)
        out.write("ST");
    if (view.vertexColor)
        out.put('C');
    if (view.vertexNormal)
        out.put('N');
    out.write("OFF\n");
    const int nV = view.nV;
    const int nF = view.getNumberOfFaces();
    out.integer(nV);
    out.put(' ');
    out.integer(nF);
    // The third count is the number of edges, which OFF readers ignore.
    out.write(" 0\n");
    // Worker threads format ranges of vertices and of faces when the mesh is large.
    const float* coord = ifs.getCoord().data();
    // Estimates 11 characters per number, plus two for the opaque alpha: a vertex with normal and
    // colour comes to 33 + 33 + 35 = 101.
    const std::size_t vertexBytes = 33 + (view.vertexNormal ? 33 : 0) +
                                    (view.vertexColor ? 35 : 0) + (view.vertexTexCoord ? 22 : 0);
    // The callback must write to its own "to", never to "out", since ranges may be formatted on
    // different threads.
    IFS_writeRanges(out, static_cast<std::size_t>(nV), 1, vertexBytes,
                    [&](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
                        for (std::size_t v = begin; v < end; ++v) {
                            to.shortest(coord[3 * v]);
                            writeValues(to, coord + 3 * v + 1, 2);
                            if (view.vertexNormal)
                                writeValues(to, view.vertexNormal + 3 * v, 3);
                            if (view.vertexColor) {
                                writeColour(to, view.vertexColor + 3 * v);
                                to.write(" 1"); // opaque
                            }
                            if (view.vertexTexCoord)
                                writeValues(to, view.vertexTexCoord + 2 * v, 2);
                            to.put('\n');
                        }
                        return true;
                    });
    const int* coordIndex = ifs.getCoordIndex().data();
    const std::size_t nRanges = view.numberOfRanges();
    // Uses the average corner count, guarded against zero faces. For 1000 uncoloured triangles in
    // 4 ranges: (2 + 8 * 3) * 1000 / 4 = 6500.
    const std::size_t rangeBytes =
        (2 + 8 * (nF > 0 ? view.corners / nF : 0) + (view.faceColor.empty() ? 0 : 33)) *
        static_cast<std::size_t>(nF) / nRanges;
    // The unit of work here is a whole range of faces, not one face. Adding 1 keeps the estimate
    // above zero for a mesh without faces.
    IFS_writeRanges(out, nRanges, 1, rangeBytes + 1,
                    [&](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
                        for (std::size_t r = begin; r < end; ++r)
                            view.forFaces(coordIndex, r, [&](int f, int start, int size) {
                                to.integer(size);
                                for (int i = start, stop = start + size; i < stop; ++i) {
                                    to.put(' ');
                                    to.integer(coordIndex[i]);
                                }
                                // Indexing by f relies on it being the face's number in the whole
                                // mesh, not within its range. Unlike vertex colours, no alpha
                                // follows.
                                if (!view.faceColor.empty())
                                    writeColour(to, view.faceColor.data() + 3 * f);
                                to.put('\n');
                            });
                        return true;
                    });
    // Success is whatever commit reports; the earlier false returns never reach it.
    return out.commit();
}
