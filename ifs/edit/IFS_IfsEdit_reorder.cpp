// IFS_IfsEdit: renumbering vertices along a Morton curve and faces by their vertices.
#include "ifs/edit/IFS_IfsEdit_reorder.h"

#include "ifs/edit/IFS_MortonCode.h"
#include "ifs/edit/IFS_FaceRewrite.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

std::vector<std::uint64_t> mortonCodes(const std::vector<float>& coord, int nV) {
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    auto finite = [&](int v) {
        return std::isfinite(coord[3 * v]) && std::isfinite(coord[3 * v + 1]) &&
               std::isfinite(coord[3 * v + 2]);
    };
    for (int v = 0; v < nV; ++v) {
        if (!finite(v))
            continue;
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min<double>(lo[k], coord[3 * v + k]);
            hi[k] = std::max<double>(hi[k], coord[3 * v + k]);
        }
    }
    std::vector<std::uint64_t> code(static_cast<std::size_t>(nV));
    constexpr double kCells = (1 << 21) - 1;
    for (int v = 0; v < nV; ++v) {
        if (!finite(v)) {
            code[v] = ~std::uint64_t{0};
            continue;
        }
        std::uint64_t c = 0;
        for (int k = 0; k < 3; ++k) {
            const double span = hi[k] - lo[k];
            const double cell = span > 0 ? (coord[3 * v + k] - lo[k]) / span * kCells : 0;
            c |= IFS_spreadBits21(static_cast<std::uint64_t>(std::clamp(cell, 0.0, kCells))) << k;
        }
        code[v] = c;
    }
    return code;
}

} // namespace

bool IFS_reorderSpatially(IFS_IfsEdit& edit) {
    const IFS_IfsEdit::OperationScope scope(edit);
    IFS_Ifs& ifs = edit.getIfs();
    const int nV = ifs.getNumberOfVertices();
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    if (!coordIndex.empty() && coordIndex.back() >= 0)
        coordIndex.push_back(-1);
    // Vertices: v_order[new] = old; corners naming no vertex keep their number.
    const std::vector<std::uint64_t> code = mortonCodes(ifs.getCoord(), nV);
    std::vector<int> order(static_cast<std::size_t>(nV));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return code[a] < code[b]; });
    std::vector<int> renumber(static_cast<std::size_t>(nV));
    for (int k = 0; k < nV; ++k)
        renumber[order[k]] = k;
    for (int& i : coordIndex) {
        if (i >= 0 && i < nV)
            i = renumber[i];
    }
    edit.remapVertexProperties(order);
    // Faces by their smallest vertex.
    std::vector<int> faceStart;
    std::vector<int> smallest;
    const int n = static_cast<int>(coordIndex.size());
    for (int p = 0, start = 0; p < n; ++p) {
        if (coordIndex[p] >= 0)
            continue;
        int least = INT_MAX;
        for (int q = start; q < p; ++q)
            least = std::min(least, coordIndex[q]);
        faceStart.push_back(start);
        smallest.push_back(least);
        start = p + 1;
    }
    const int nF = static_cast<int>(faceStart.size());
    std::vector<int> faceOrder(static_cast<std::size_t>(nF));
    std::iota(faceOrder.begin(), faceOrder.end(), 0);
    std::stable_sort(faceOrder.begin(), faceOrder.end(),
                     [&](int a, int b) { return smallest[a] < smallest[b]; });
    std::vector<int> positions;
    positions.reserve(coordIndex.size());
    for (int f : faceOrder) {
        for (int q = faceStart[f]; coordIndex[q] >= 0; ++q)
            positions.push_back(q);
        positions.push_back(-1);
    }
    rewriteFaces(ifs, positions, faceOrder);
    edit.meshChanged();
    return true;
}
