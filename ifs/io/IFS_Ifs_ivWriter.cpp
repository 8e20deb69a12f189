// IFS_writeIv: the Inventor 2.0 ASCII writer of triangle meshes, with optional per-vertex
// texture coordinates.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_OutputFile.h"
#include "ifs/io/IFS_Threads.h"
#include "ifs/topology/IFS_Faces.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// Whether every face of `index` is a triangle, closing an unterminated last face in
// `index` itself first (as the face table does): the entries must then run "a b c t"
// throughout, with a, b, c not negative and the terminator t negative. Checked in
// ranges on the threads, without building the face table.
bool closeAndCheckTriangles(std::vector<int>& index) {
    if (index.size() >= static_cast<std::size_t>(INT_MAX)) // the face table's own limits
        return IFS_Faces(index).isTriangleMesh();
    if (!index.empty() && index.back() >= 0)
        index.push_back(-1);
    const std::size_t n = index.size();
    if (n % 4 != 0)
        return false;
    constexpr std::size_t kRange = std::size_t{1} << 18; // entries, a multiple of 4
    const std::size_t nRanges = (n + kRange - 1) / kRange;
    std::atomic<bool> all{true};
    IFS_Threads::run(nRanges, IFS_Threads::forBytes(n * sizeof(int)), [&](std::size_t k) {
        const int* data = index.data();
        const std::size_t end = std::min(n, (k + 1) * kRange);
        bool ok = true;
        for (std::size_t i = k * kRange; i < end; ++i)
            ok &= (data[i] < 0) == (i % 4 == 3);
        if (!ok)
            all.store(false, std::memory_order_relaxed);
    });
    return all.load();
}

// One line of `perPoint` values per point, separated by commas. False when a value is
// infinite or NaN: Inventor files have no word for those.
bool writePointLines(IFS_OutputFile& out, const std::vector<float>& values, int perPoint,
                     int nPoints, int precision) {
    const std::size_t width = precision == IFS_OutputFile::kShortest ? 11 : precision + 5;
    const std::size_t n = static_cast<std::size_t>(nPoints);
    return IFS_writeRanges(out, n, 1, perPoint * width + 7,
                           [&](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
                               bool finite = true;
                               for (std::size_t i = begin; i < end; ++i) {
                                   to.write("     ");
                                   for (int k = 0; k < perPoint; ++k) {
                                       const float v = values[i * perPoint + k];
                                       finite = finite && std::isfinite(v);
                                       to.put(' ');
                                       to.decimal(v, precision);
                                   }
                                   if (i + 1 < n)
                                       to.put(',');
                                   to.put('\n');
                               }
                               return finite;
                           });
}

} // namespace

bool IFS_writeIv(IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options) {
    if (!closeAndCheckTriangles(ifs.getCoordIndex()))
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
    const std::size_t n = coordIndex.size();
    IFS_writeRanges(out, n, 1, 8, [&](IFS_OutputFile& to, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            to.put(' ');
            to.integer(coordIndex[i], 6);
            if (i + 1 < n)
                to.put(',');
            if (coordIndex[i] < 0)
                to.put('\n');
        }
        return true;
    });
    out.write("    ]\n"
              "  }\n"
              "}\n");
    return finite && out.commit();
}
