// IFS_Repair: polygons whose outline passes a vertex twice (a polygon with a hole, its
// outline running in to the hole's and back along one edge), cut into triangles.
#include "ifs/edit/IFS_Repair.h"

#include "ifs/edit/IFS_IfsEdit_triangulate.h"

#include <algorithm>
#include <unordered_map>

int IFS_triangulateKeyholes(IFS_IfsEdit& edit) {
    const IFS_IfsEdit::OperationScope scope(edit);
    IFS_Ifs& ifs = edit.getIfs();
    // Values per face or per corner would have to be split with the faces.
    for (const IFS_Ifs::Binding b : {ifs.getNormalBinding(), ifs.getColorBinding(),
                                     ifs.getTexCoordBinding()})
        if (b == IFS_Ifs::PER_FACE || b == IFS_Ifs::PER_CORNER)
            return 0;
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    const std::vector<float>& coord = ifs.getCoord();
    const int nV = static_cast<int>(coord.size() / 3);
    std::vector<int> out;
    std::vector<int> sorted;
    int cut = 0;
    std::size_t copied = 0; // coordIndex before this is in `out` already
    for (std::size_t start = 0; start < coordIndex.size();) {
        std::size_t end = start;
        while (end < coordIndex.size() && coordIndex[end] >= 0)
            ++end;
        const std::size_t n = end - start;
        const int* face = coordIndex.data() + start;
        bool keyhole = false;
        if (n >= 5) {
            sorted.assign(face, face + n);
            std::sort(sorted.begin(), sorted.end());
            const std::size_t distinct = static_cast<std::size_t>(
                std::unique(sorted.begin(), sorted.end()) - sorted.begin());
            bool inRow = false;
            for (std::size_t j = 0; j < n; ++j)
                inRow = inRow || face[j] == face[(j + 1) % n];
            // No vertex three times: an outline wound round again and again is no keyhole.
            sorted.assign(face, face + n);
            std::sort(sorted.begin(), sorted.end());
            bool thrice = false;
            for (std::size_t j = 2; j < n && !thrice; ++j)
                thrice = sorted[j] == sorted[j - 2];
            keyhole = distinct < n && distinct >= 4 && !inRow && !thrice && sorted.front() >= 0 &&
                      sorted.back() < nV;
        }
        if (keyhole) {
            // The face alone, its vertices numbered anew, through the triangulation.
            IFS_Ifs one;
            std::unordered_map<int, int> local;
            std::vector<int> global;
            for (std::size_t j = 0; j < n; ++j) {
                const auto [at, added] = local.emplace(face[j], static_cast<int>(global.size()));
                if (added) {
                    global.push_back(face[j]);
                    const float* p = &coord[3 * static_cast<std::size_t>(face[j])];
                    one.getCoord().insert(one.getCoord().end(), p, p + 3);
                }
                one.getCoordIndex().push_back(at->second);
            }
            one.getCoordIndex().push_back(-1);
            {
                IFS_IfsEdit pieces(one);
                IFS_triangulate(pieces);
            }
            if (copied == 0 && out.empty())
                out.reserve(coordIndex.size() + 3 * n);
            out.insert(out.end(), coordIndex.begin() + static_cast<std::ptrdiff_t>(copied),
                       coordIndex.begin() + static_cast<std::ptrdiff_t>(start));
            for (const int v : one.getCoordIndex())
                out.push_back(v < 0 ? -1 : global[static_cast<std::size_t>(v)]);
            copied = std::min(end + 1, coordIndex.size());
            ++cut;
        }
        start = end + 1;
    }
    if (cut == 0)
        return 0;
    out.insert(out.end(), coordIndex.begin() + static_cast<std::ptrdiff_t>(copied),
               coordIndex.end());
    coordIndex.swap(out);
    edit.meshChanged();
    return cut;
}
