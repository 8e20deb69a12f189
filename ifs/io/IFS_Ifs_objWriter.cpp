// IFS_writeObj: the record as OBJ text: v lines (with r g b when colours are bound per
// vertex), vt and vn lines, and one f line per face whose corners name their texture
// coordinate and normal the way the record binds them. Numbers are written in the
// shortest form that reads back as the same float.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_OutputFile.h"

#include <cmath>
#include <vector>

namespace {

bool allFinite(const std::vector<float>& values) {
    for (const float v : values) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

void writeLines(IFS_OutputFile& out, const char* key, const std::vector<float>& values, int perItem,
                const std::vector<float>* extra = nullptr) {
    const std::size_t n = values.size() / perItem;
    for (std::size_t i = 0; i < n; ++i) {
        out.write(key);
        for (int k = 0; k < perItem; ++k) {
            out.put(' ');
            out.shortest(values[i * perItem + k]);
        }
        for (int k = 0; extra && k < 3; ++k) {
            out.put(' ');
            out.shortest((*extra)[i * 3 + k]);
        }
        out.put('\n');
    }
}

// The value index that the corner at coordIndex position p of face f uses for a
// property of binding b, or -1 for none.
int valueOf(IFS_Ifs::Binding b, const std::vector<int>& index, int vertex, std::size_t p,
            int face) {
    switch (b) {
    case IFS_Ifs::PER_VERTEX:
        return vertex;
    case IFS_Ifs::PER_CORNER:
        return p < index.size() ? index[p] : -2;
    case IFS_Ifs::PER_FACE:
        return index.empty() ? face : face < static_cast<int>(index.size()) ? index[face] : -2;
    default:
        return -1;
    }
}

// Calls `corner(v, t, n)` for each corner and `endFace()` after each face, in order,
// with the texture coordinate and normal (-1 for none) each corner uses. False, before
// any call, when a corner names what does not exist: the file would not read back.
template <typename Corner, typename EndFace>
bool forEachCorner(const IFS_Ifs& ifs, Corner corner, EndFace endFace) {
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    const IFS_Ifs::Binding texBinding = ifs.getTexCoordBinding();
    const IFS_Ifs::Binding normalBinding = ifs.getNormalBinding();
    const int nV = ifs.getNumberOfVertices();
    const int nT = ifs.getNumberOfTexCoords(), nN = ifs.getNumberOfNormals();
    for (const bool emit : {false, true}) {
        int face = 0;
        for (std::size_t p = 0; p < coordIndex.size(); ++p) {
            const int v = coordIndex[p];
            if (v < 0) {
                if (emit)
                    endFace();
                ++face;
                continue;
            }
            const int t = valueOf(texBinding, ifs.getTexCoordIndex(), v, p, face);
            const int n = valueOf(normalBinding, ifs.getNormalIndex(), v, p, face);
            if (!emit && (v >= nV || t < -1 || t >= nT || n < -1 || n >= nN ||
                          (texBinding != IFS_Ifs::NONE && t < 0) ||
                          (normalBinding != IFS_Ifs::NONE && n < 0)))
                return false;
            if (emit)
                corner(v, t, n);
        }
    }
    return true;
}

} // namespace

bool IFS_writeObj(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions&) {
    if (!fileName)
        return false;
    const std::vector<float>& coord = ifs.getCoord();
    const int nV = ifs.getNumberOfVertices();
    const bool colors =
        ifs.getColorBinding() == IFS_Ifs::PER_VERTEX && ifs.getNumberOfColors() == nV;
    // OBJ has no word for inf or nan.
    if (!allFinite(coord) || !allFinite(ifs.getNormal()) || !allFinite(ifs.getTexCoord()) ||
        (colors && !allFinite(ifs.getColor())))
        return false;
    if (!forEachCorner(
            ifs, [](int, int, int) {}, [] {}))
        return false; // before the file is touched, which may be standard output
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return false;
    writeLines(out, "v", coord, 3, colors ? &ifs.getColor() : nullptr);
    if (ifs.getTexCoordBinding() != IFS_Ifs::NONE)
        writeLines(out, "vt", ifs.getTexCoord(), 2);
    if (ifs.getNormalBinding() != IFS_Ifs::NONE)
        writeLines(out, "vn", ifs.getNormal(), 3);
    bool inFace = false;
    forEachCorner(
        ifs,
        [&](int v, int t, int n) {
            out.write(inFace ? " " : "f ");
            inFace = true;
            out.integer(v + 1);
            if (t >= 0 || n >= 0)
                out.put('/');
            if (t >= 0)
                out.integer(t + 1);
            if (n >= 0) {
                out.put('/');
                out.integer(n + 1);
            }
        },
        [&] {
            if (inFace)
                out.put('\n');
            inFace = false;
        });
    if (inFace)
        out.put('\n'); // an unterminated last face is a face too
    return out.commit();
}
