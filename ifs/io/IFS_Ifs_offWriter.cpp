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

void writeValues(IFS_OutputFile& out, const float* values, int n) {
    for (int i = 0; i < n; ++i) {
        out.put(' ');
        out.shortest(values[i]);
    }
}

// A colour component above 1 written as an integer would read as the 0..255 scale.
void writeColour(IFS_OutputFile& out, const float* rgb) {
    for (int i = 0; i < 3; ++i) {
        char text[64];
        char* end = std::to_chars(text, text + sizeof text, rgb[i]).ptr;
        out.put(' ');
        out.write(text, static_cast<std::size_t>(end - text));
        if (rgb[i] > 1 && !std::memchr(text, '.', end - text) &&
            !std::memchr(text, 'e', end - text))
            out.write(".0");
    }
}

} // namespace

bool IFS_writeOff(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions&) {
    IFS_ExportView view;
    if (!IFS_makeExportView(ifs, "OFF", view))
        return false;
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return false;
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
    out.write(" 0\n");
    const float* coord = ifs.getCoord().data();
    for (int v = 0; v < nV; ++v) {
        out.shortest(coord[3 * v]);
        writeValues(out, coord + 3 * v + 1, 2);
        if (view.vertexNormal)
            writeValues(out, view.vertexNormal + 3 * v, 3);
        if (view.vertexColor) {
            writeColour(out, view.vertexColor + 3 * v);
            out.write(" 1"); // opaque
        }
        if (view.vertexTexCoord)
            writeValues(out, view.vertexTexCoord + 2 * v, 2);
        out.put('\n');
    }
    const int* coordIndex = ifs.getCoordIndex().data();
    for (int f = 0; f < nF; ++f) {
        const int size = view.size(f);
        out.integer(size);
        for (int i = view.start(f), end = i + size; i < end; ++i) {
            out.put(' ');
            out.integer(coordIndex[i]);
        }
        if (!view.faceColor.empty())
            writeColour(out, view.faceColor.data() + 3 * f);
        out.put('\n');
    }
    return out.commit();
}
