// IFS_writeIv: the Inventor 2.0 ASCII writer of triangle meshes, with optional per-vertex
// texture coordinates.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_OutputFile.h"
#include "ifs/topology/IFS_Faces.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// One line of `perPoint` values per point, separated by commas. False when a value is
// infinite or NaN: Inventor files have no word for those.
bool writePointLines(IFS_OutputFile& out, const std::vector<float>& values, int perPoint,
                     int nPoints, int precision) {
    bool finite = true;
    for (int i = 0; i < nPoints; ++i) {
        out.write("     ");
        for (int k = 0; k < perPoint; ++k) {
            const float v = values[static_cast<std::size_t>(i) * perPoint + k];
            finite = finite && std::isfinite(v);
            out.put(' ');
            out.decimal(v, precision);
        }
        if (i + 1 < nPoints)
            out.put(',');
        out.put('\n');
    }
    return finite;
}

} // namespace

bool IFS_writeIv(IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options) {
    IFS_Faces faces(ifs.getCoordIndex()); // closes an unterminated last face
    if (!faces.isTriangleMesh())
        return false;
    const int nV = ifs.getNumberOfVertices();
    const int nTex = ifs.getNumberOfTexCoords();
    if (nTex != 0 && nTex != nV)
        return false;
    if (!fileName)
        return false;
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return false;
    out.write("#Inventor V2.0 ascii\n"
              "\n"
              "Separator {\n"
              "  Material {\n"
              "     ambientColor 0 0 0\n"
              "     diffuseColor 0.7 0.7 0.7\n"
              "     specularColor 0 0 0\n"
              "     shininess 0.1\n"
              "     transparency 0\n"
              "  }\n"
              "  Coordinate3 {\n"
              "    point [\n");
    bool finite = writePointLines(out, ifs.getCoord(), 3, nV,
                                  options.precision); // the file is replaced only if all are
    out.write("    ]\n"
              "  }\n");
    if (nTex > 0) {
        out.write("  Texture2 {\n"
                  "    filename \"");
        out.write(ifs.getTexFname());
        out.write("\"\n"
                  "  }\n"
                  "  TextureCoordinate2 {\n"
                  "    point [\n");
        finite = writePointLines(out, ifs.getTexCoord(), 2, nTex, options.precision) && finite;
        out.write("    ]\n"
                  "  }\n");
    }
    out.write("  IndexedFaceSet {\n"
              "    coordIndex [\n");
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    const int n = static_cast<int>(coordIndex.size());
    for (int i = 0; i < n; ++i) {
        out.put(' ');
        out.integer(coordIndex[i], 6);
        if (i + 1 < n)
            out.put(',');
        if (coordIndex[i] < 0)
            out.put('\n');
    }
    out.write("    ]\n"
              "  }\n"
              "}\n");
    return finite && out.commit();
}
