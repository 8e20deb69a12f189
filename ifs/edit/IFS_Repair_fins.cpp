// IFS_Repair: cutting off fins, the small flaps that put a third face on an edge.
#include "ifs/edit/IFS_Repair.h"

#include "ifs/edit/IFS_EdgeKeys.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>

namespace {

struct Sheet {
    double area = 0.0;
    double volume = 0.0; // six times the signed volume about the origin
    int freeSides = 0;   // sides on an edge of one face
    std::vector<int> crowded; // the crowded edges it lies on (indices into `runs`)
    bool ends = true;         // one face on each of them: it does not pass through
};

} // namespace

int IFS_removeFins(IFS_IfsEdit& edit) {
    IFS_Ifs& ifs = edit.getIfs();
    IFS_Mesh& mesh = edit.getMesh();
    if (mesh.getNumberOfSingularEdges() == 0)
        return 0;
    const std::vector<float>& coord = ifs.getCoord();
    const size_t nCoord = coord.size() / 3;
    const int nF = mesh.getNumberOfFaces();
    std::vector<std::pair<std::uint64_t, int>> sides; // (edge, face) per face side
    for (int f = 0; f < nF; ++f) {
        const int n = mesh.getFaceSize(f);
        const int* face = mesh.getFace(f);
        for (int j = 0; j < n; ++j)
            if (face[j] != face[(j + 1) % n])
                sides.emplace_back(IFS_edgeKey(face[j], face[(j + 1) % n]), f);
    }
    std::sort(sides.begin(), sides.end());
    // Runs of equal edges: the faces around each edge.
    std::vector<int> runStart;
    for (size_t i = 0; i < sides.size(); ++i)
        if (i == 0 || sides[i].first != sides[i - 1].first)
            runStart.push_back(static_cast<int>(i));
    runStart.push_back(static_cast<int>(sides.size()));
    const int nRuns = static_cast<int>(runStart.size()) - 1;
    std::vector<int> parent(nF);
    std::iota(parent.begin(), parent.end(), 0);
    for (int r = 0; r < nRuns; ++r)
        if (runStart[r + 1] - runStart[r] == 2) {
            const int f = sides[runStart[r]].second;
            const int g = sides[runStart[r] + 1].second;
            parent[IFS_findRoot(parent, f)] = IFS_findRoot(parent, g);
        }
    std::vector<int> sheetOf(nF);
    std::vector<Sheet> sheets;
    std::vector<int> number(nF, -1);
    for (int f = 0; f < nF; ++f) {
        const int root = IFS_findRoot(parent, f);
        if (number[root] < 0) {
            number[root] = static_cast<int>(sheets.size());
            sheets.emplace_back();
        }
        sheetOf[f] = number[root];
        const int n = mesh.getFaceSize(f);
        const int* face = mesh.getFace(f);
        bool known = n >= 3;
        for (int j = 0; j < n; ++j)
            known = known && face[j] >= 0 && static_cast<size_t>(face[j]) < nCoord;
        if (!known)
            continue;
        const float* o = &coord[3 * static_cast<size_t>(face[0])];
        for (int j = 1; j + 1 < n; ++j) {
            const float* p = &coord[3 * static_cast<size_t>(face[j])];
            const float* q = &coord[3 * static_cast<size_t>(face[j + 1])];
            const double u[3] = {double{p[0]} - o[0], double{p[1]} - o[1], double{p[2]} - o[2]};
            const double w[3] = {double{q[0]} - o[0], double{q[1]} - o[1], double{q[2]} - o[2]};
            const double c[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                 u[0] * w[1] - u[1] * w[0]};
            Sheet& s = sheets[sheetOf[f]];
            s.area += 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
            s.volume += o[0] * (double{p[1]} * q[2] - double{p[2]} * q[1]) +
                        o[1] * (double{p[2]} * q[0] - double{p[0]} * q[2]) +
                        o[2] * (double{p[0]} * q[1] - double{p[1]} * q[0]);
        }
    }
    for (int r = 0; r < nRuns; ++r) {
        const int n = runStart[r + 1] - runStart[r];
        if (n == 1)
            ++sheets[sheetOf[sides[runStart[r]].second]].freeSides;
        if (n <= 2)
            continue;
        for (int i = runStart[r]; i < runStart[r + 1]; ++i) {
            Sheet& sheet = sheets[sheetOf[sides[i].second]];
            if (sheet.crowded.empty() || sheet.crowded.back() != r)
                sheet.crowded.push_back(r);
            else
                sheet.ends = false;
        }
    }
    // Candidates, smallest first: sheets that end on their crowded edges (a flap, or a
    // membrane between two solids), and closed flaps that enclose nothing (a double
    // sheet). A solid touching another along an edge passes through it and stays.
    std::vector<int> order;
    for (int s = 0; s < static_cast<int>(sheets.size()); ++s) {
        const Sheet& sheet = sheets[s];
        const bool flat = sheet.freeSides == 0 &&
                          std::fabs(sheet.volume) <= 1e-4 * 6.0 * std::pow(sheet.area, 1.5);
        if (!sheet.crowded.empty() && (sheet.ends || flat))
            order.push_back(s);
    }
    std::sort(order.begin(), order.end(),
              [&](int x, int y) { return sheets[x].area < sheets[y].area; });
    std::vector<unsigned char> gone(sheets.size(), 0);
    std::vector<unsigned char> flags(nF, 0);
    int removed = 0;
    for (const int s : order) {
        bool fin = true;
        for (const int r : sheets[s].crowded) {
            int others = 0;
            for (int i = runStart[r]; i < runStart[r + 1] && fin; ++i) {
                const int t = sheetOf[sides[i].second];
                if (t == s || gone[t])
                    continue;
                ++others;
                fin = sheets[t].area > sheets[s].area;
            }
            fin = fin && others >= 2;
            if (!fin)
                break;
        }
        if (!fin)
            continue;
        gone[s] = 1;
    }
    for (int f = 0; f < nF; ++f) {
        flags[f] = gone[sheetOf[f]];
        removed += flags[f];
    }
    if (removed > 0 && !edit.removeFaces(flags))
        return 0;
    return removed;
}
