// IFS_Ifs: the summary of a record and the check of its arrays against their bindings.
#include "ifs/IFS_Ifs.h"

#include <algorithm>

namespace {

// The names and line formats under which one property is reported.
struct PropertyLines {
    const char* valueName;
    const char* indexName;
    const char* bindingLine;
    const char* valueCountLine;
    const char* indexCountLine;
};

const PropertyLines kNormalLines = {"normal", "normalIndex", "  normal binding   = %s\n",
                                    "    nNormal        = %d\n", "    nNormalIndex   = %d\n"};
const PropertyLines kColorLines = {"color", "colorIndex", "  color binding    = %s\n",
                                   "    nColor         = %d\n", "    nColorIndex    = %d\n"};
const PropertyLines kTexCoordLines = {"texCoord", "texCoordIndex", "  texCoord binding = %s\n",
                                      "    nTexCoord      = %d\n", "    nTexCoordIndex = %d\n"};

const char* boolText(bool value) {
    return value ? "TRUE" : "FALSE";
}

// Prints the binding, counts and at most one size and one entry message for a property
// with `n` values and index array `index`, bound as `b`, over `coordIndex`.
void checkProperty(std::FILE* out, const PropertyLines& lines, IFS_Ifs::Binding b, int n,
                   const std::vector<int>& index, const std::vector<int>& coordIndex, int nVertices,
                   int nFaces) {
    const int m = static_cast<int>(index.size());
    std::fprintf(out, lines.bindingLine, IFS_Ifs::getBindingName(b, m > 0));
    if (b != IFS_Ifs::NONE) {
        std::fprintf(out, lines.valueCountLine, n);
        std::fprintf(out, lines.indexCountLine, m);
    }
    const int nPositions = static_cast<int>(coordIndex.size());
    switch (b) {
    case IFS_Ifs::NONE:
        if (m != 0)
            std::fprintf(out, "  ERROR : %s.size()=%d!=0\n", lines.indexName, m);
        break;
    case IFS_Ifs::PER_VERTEX:
        if (n != nVertices)
            std::fprintf(out, "  ERROR : %s.size()=%d!=nVertices\n", lines.valueName, n);
        break;
    case IFS_Ifs::PER_FACE:
        if (m == 0) {
            if (n != nFaces)
                std::fprintf(out, "  ERROR : %s.size()=%d!=nFaces\n", lines.valueName, n);
            break;
        }
        if (m != nFaces)
            std::fprintf(out, "  ERROR : %s.size()=%d!=nFaces\n", lines.indexName, m);
        for (int f = 0; f < std::min(m, nFaces); ++f) {
            if (index[f] < 0 || index[f] >= n) {
                std::fprintf(out, "  ERROR : in %s\n", lines.indexName);
                break;
            }
        }
        break;
    case IFS_Ifs::PER_CORNER:
        if (m != nPositions)
            std::fprintf(out, "  ERROR : %s.size()=%d!=nFaces+nCorners\n", lines.indexName, m);
        for (int p = 0; p < std::min(m, nPositions); ++p) {
            // Face ends must line up with those of coordIndex.
            if ((index[p] < 0) != (coordIndex[p] < 0) || index[p] >= n) {
                std::fprintf(out, "  ERROR : in %s\n", lines.indexName);
                break;
            }
        }
        break;
    }
}

} // namespace

void IFS_Ifs::dump(std::FILE* out) const {
    const int nVertices = getNumberOfVertices();
    const int nPositions = static_cast<int>(coordIndex.size());
    const int nFaces = getNumberOfFaces();
    const int nCorners = nPositions - nFaces;
    std::fprintf(out, "IFS_Ifs {\n");
    std::fprintf(out, "  ccw              = %s\n", boolText(ccw));
    std::fprintf(out, "  convex           = %s\n", boolText(convex));
    std::fprintf(out, "  solid            = %s\n", boolText(solid));
    std::fprintf(out, "  creaseAngle      = %12.6f\n", creaseAngle);
    std::fprintf(out, "  nVertices        = %d\n", nVertices);
    std::fprintf(out, "  nFaces           = %d\n", nFaces);
    std::fprintf(out, "  nCorners         = %d\n", nCorners);
    for (int p = 0; p < nPositions; ++p) {
        if (coordIndex[p] >= nVertices) {
            std::fprintf(out, "  ERROR : coordIndex[%d]=%d>=nV=%d\n", p, coordIndex[p], nVertices);
            break;
        }
    }
    checkProperty(out, kNormalLines, getNormalBinding(), getNumberOfNormals(), normalIndex,
                  coordIndex, nVertices, nFaces);
    checkProperty(out, kColorLines, getColorBinding(), getNumberOfColors(), colorIndex, coordIndex,
                  nVertices, nFaces);
    checkProperty(out, kTexCoordLines, getTexCoordBinding(), getNumberOfTexCoords(), texCoordIndex,
                  coordIndex, nVertices, nFaces);
    std::fprintf(out, "}\n");
}
