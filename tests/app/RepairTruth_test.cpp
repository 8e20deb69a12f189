// The one-step repair against meshes of known truth: a sphere, a torus and a hollow box,
// each damaged in one way, repaired by the tool, written to STL and judged as a slicer
// reads it back (vertices at the same position joined) by checks of this file's own.
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testfiles::RunResult;
using testfiles::ScratchDir;

using Triangle = std::array<int, 3>;

struct Mesh {
    std::vector<std::array<float, 3>> points;
    std::vector<Triangle> faces;
};

// A sphere of radius 1 from `rings` rings of `segments` quads, poles closing them; the
// centre is off the origin so that no coordinate is special. Wound outward.
Mesh sphere(int rings = 10, int segments = 16) {
    Mesh m;
    const double c[3] = {0.3, -0.2, 0.1};
    m.points.push_back({float(c[0]), float(c[1]), float(c[2] + 1)});
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double t = M_PI * i / rings, p = 2 * M_PI * j / segments;
            m.points.push_back({float(c[0] + std::sin(t) * std::cos(p)),
                                float(c[1] + std::sin(t) * std::sin(p)),
                                float(c[2] + std::cos(t))});
        }
    m.points.push_back({float(c[0]), float(c[1]), float(c[2] - 1)});
    const int south = static_cast<int>(m.points.size()) - 1;
    const auto at = [&](int i, int j) { return 1 + (i - 1) * segments + (j % segments); };
    for (int j = 0; j < segments; ++j) {
        m.faces.push_back({0, at(1, j), at(1, j + 1)});
        for (int i = 1; i + 1 < rings; ++i) {
            m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
        m.faces.push_back({at(rings - 1, j), south, at(rings - 1, j + 1)});
    }
    return m;
}

// A torus of radii 3 and 1 from n x n quads, wound outward.
Mesh torus(int n = 16) {
    Mesh m;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n, b = 2 * M_PI * j / n;
            m.points.push_back({float((3 + std::cos(b)) * std::cos(a)),
                                float((3 + std::cos(b)) * std::sin(a)), float(std::sin(b))});
        }
    const auto at = [n](int i, int j) { return (j % n) * n + (i % n); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return m;
}

// The faces of an axis box from lo to hi, wound outward (or inward), appended to m.
void addCuboid(Mesh& m, std::array<float, 3> lo, std::array<float, 3> hi, bool inward) {
    const int base = static_cast<int>(m.points.size());
    for (int k = 0; k < 8; ++k)
        m.points.push_back({k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2]});
    const Triangle t[12] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                            {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (Triangle f : t) {
        if (inward)
            std::swap(f[1], f[2]);
        m.faces.push_back({base + f[0], base + f[1], base + f[2]});
    }
}

// A cube from (lo, lo, lo) to (hi, hi, hi).
void addBox(Mesh& m, float lo, float hi, bool inward) { addCuboid(m, {lo, lo, lo}, {hi, hi, hi}, inward); }

// A box of side 2 with a cavity of side 1 wound inward: volume 7.
Mesh hollowBox() {
    Mesh m;
    addBox(m, 0, 2, false);
    addBox(m, 0.5f, 1.5f, true);
    return m;
}

// A grid of n x n quads over [0, 4]^2, heights from `height`, wound upward.
Mesh sheet(int n, const std::function<float(float, float)>& height) {
    Mesh m;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = 4.0f * i / n, y = 4.0f * j / n;
            m.points.push_back({x, y, height(x, y)});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            m.faces.push_back({a, a + 1, a + n + 2});
            m.faces.push_back({a, a + n + 2, a + n + 1});
        }
    return m;
}

// Damage, one kind each.
void flip(Triangle& f) { std::swap(f[1], f[2]); }
void insideOut(Mesh& m) {
    for (Triangle& f : m.faces)
        flip(f);
}
// Deletes the faces around vertex v: a hole of as many edges as v had neighbours.
void holeAround(Mesh& m, int v) {
    std::erase_if(m.faces, [v](const Triangle& f) { return f[0] == v || f[1] == v || f[2] == v; });
}
// Splits the longest side of face f at a point a third of the way along, rounded to
// float, leaving the zero-area triangle between the side and that point.
void sliver(Mesh& m, int f) {
    const Triangle t = m.faces[f];
    const auto& a = m.points[t[0]];
    const auto& b = m.points[t[1]];
    m.points.push_back({a[0] + (b[0] - a[0]) / 3, a[1] + (b[1] - a[1]) / 3,
                        a[2] + (b[2] - a[2]) / 3});
    const int p = static_cast<int>(m.points.size()) - 1;
    m.faces[f] = {t[0], p, t[2]};
    m.faces.push_back({p, t[1], t[2]});
    m.faces.push_back({t[0], t[1], p}); // runs a-b as the old face did
}
// A triangle standing on the side of face f, pointing away from the centre of mass.
void fin(Mesh& m, int f) {
    const Triangle t = m.faces[f];
    std::array<float, 3> tip{};
    for (int k = 0; k < 3; ++k)
        tip[k] = 1.5f * (m.points[t[0]][k] + m.points[t[1]][k]) / 2 - 0.5f * m.points[t[2]][k];
    m.points.push_back(tip);
    m.faces.push_back({t[0], t[1], static_cast<int>(m.points.size()) - 1});
}
void strayTriangle(Mesh& m) {
    const int base = static_cast<int>(m.points.size());
    m.points.push_back({5, 5, 5});
    m.points.push_back({5.3f, 5, 5});
    m.points.push_back({5, 5.2f, 5.1f});
    m.faces.push_back({base, base + 1, base + 2});
}

std::string wrl(const Mesh& m) {
    std::ostringstream text;
    text << "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\n coord Coordinate { point [\n";
    char number[96];
    for (const auto& p : m.points) {
        std::snprintf(number, sizeof number, "%.9g %.9g %.9g,\n", p[0], p[1], p[2]);
        text << number;
    }
    text << "] }\n coordIndex [\n";
    for (const Triangle& f : m.faces)
        text << f[0] << ", " << f[1] << ", " << f[2] << ", -1,\n";
    text << "] } }\n";
    return text.str();
}

// What a reader of the STL file finds once the vertices at one position are joined.
struct Verdict {
    int faces = 0;
    int boundaryEdges = 0;
    int crowdedEdges = 0;   // edges of more than two faces
    int misorientedEdges = 0; // edges of two faces that run them the same way
    int zeroAreaFaces = 0;
    int components = 0;
    double volume = 0.0;
};

Verdict judgeStl(const std::string& text) {
    std::map<std::array<double, 3>, int> index;
    std::vector<std::array<double, 3>> points;
    std::vector<Triangle> faces;
    std::istringstream in(text);
    std::string word;
    Triangle face{};
    int corner = 0;
    while (in >> word) {
        if (word != "vertex")
            continue;
        std::array<double, 3> p{};
        in >> p[0] >> p[1] >> p[2];
        const auto [it, added] = index.emplace(p, static_cast<int>(points.size()));
        if (added)
            points.push_back(p);
        face[corner++] = it->second;
        if (corner == 3) {
            faces.push_back(face);
            corner = 0;
        }
    }
    Verdict v;
    v.faces = static_cast<int>(faces.size());
    std::map<std::pair<int, int>, std::vector<int>> edges; // directed sides by edge
    std::vector<int> parent(faces.size());
    std::iota(parent.begin(), parent.end(), 0);
    const std::function<int(int)> root = [&](int x) { return parent[x] == x ? x : parent[x] = root(parent[x]); };
    for (size_t f = 0; f < faces.size(); ++f) {
        const Triangle& t = faces[f];
        const auto& a = points[t[0]];
        const auto& b = points[t[1]];
        const auto& c = points[t[2]];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                             u[0] * w[1] - u[1] * w[0]};
        const double longest = std::max({std::hypot(u[0], u[1], u[2]), std::hypot(w[0], w[1], w[2]),
                                         std::hypot(u[0] - w[0], u[1] - w[1], u[2] - w[2])});
        // A height below a millionth of the unit-sized shapes is no triangle.
        if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0] ||
            std::hypot(n[0], n[1], n[2]) <= 1e-6 * longest)
            ++v.zeroAreaFaces;
        v.volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
                     a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0;
        for (int k = 0; k < 3; ++k) {
            const int p = t[k], q = t[(k + 1) % 3];
            edges[{std::min(p, q), std::max(p, q)}].push_back(p < q ? int(f) : -1 - int(f));
        }
    }
    for (const auto& [edge, sides] : edges) {
        v.boundaryEdges += sides.size() == 1;
        v.crowdedEdges += sides.size() > 2;
        if (sides.size() == 2 && (sides[0] < 0) == (sides[1] < 0))
            ++v.misorientedEdges;
        const auto faceOf = [](int s) { return s < 0 ? -1 - s : s; };
        for (size_t i = 1; i < sides.size(); ++i)
            parent[root(faceOf(sides[i]))] = root(faceOf(sides[0]));
    }
    for (size_t f = 0; f < faces.size(); ++f)
        v.components += root(int(f)) == int(f);
    return v;
}

struct Repaired {
    Verdict verdict;
    nlohmann::json step; // the JSON entry of the repair
};

Repaired repair(const Mesh& m) {
    ScratchDir dir;
    const std::string in = dir.write("in.wrl", wrl(m));
    const std::string out = dir.file("out.stl");
    const RunResult r = testfiles::run(POLYMEND_BINARY, {"-json", "-repair", "-stats", "-ascii",
                                                         "-convert", in, out});
    EXPECT_EQ(r.status, 0) << r.errorOutput;
    Repaired result;
    if (r.status != 0)
        return result;
    result.verdict = judgeStl(testfiles::readFile(out));
    result.step = nlohmann::json::parse(r.output)["steps"][0];
    return result;
}

double volumeOf(const Mesh& m) {
    double v = 0.0;
    for (const Triangle& t : m.faces) {
        const auto& a = m.points[t[0]];
        const auto& b = m.points[t[1]];
        const auto& c = m.points[t[2]];
        v += (double{a[0]} * (double{b[1]} * c[2] - double{b[2]} * c[1]) +
              double{a[1]} * (double{b[2]} * c[0] - double{b[0]} * c[2]) +
              double{a[2]} * (double{b[0]} * c[1] - double{b[1]} * c[0])) / 6.0;
    }
    return v;
}

TEST(RepairTruth, DamagedSolidsComeBackClosedManifoldAndOutward) {
    const Mesh ball = sphere();
    const Mesh ring = torus();
    const Mesh hollow = hollowBox();
    const struct {
        const char* name;
        Mesh mesh;
        double truth;     // the volume of the undamaged solid
        double tolerance; // share of the truth a flat cap may lose
        int components;
    } cases[] = {
        {"sphere with a hole", [&] { Mesh m = ball; holeAround(m, 0); return m; }(), volumeOf(ball), 0.02, 1},
        {"sphere with flipped faces",
         [&] { Mesh m = ball; for (size_t f = 0; f < m.faces.size(); f += 7) flip(m.faces[f]); return m; }(),
         volumeOf(ball), 1e-6, 1},
        {"sphere inside out", [&] { Mesh m = ball; insideOut(m); return m; }(), volumeOf(ball), 1e-6, 1},
        {"sphere inside out with a hole",
         [&] { Mesh m = ball; holeAround(m, 0); insideOut(m); return m; }(), volumeOf(ball), 0.02, 1},
        {"sphere inside out with a wide hole",
         [&] { Mesh m = ball; for (int v = 1; v <= 16; ++v) holeAround(m, v); insideOut(m); return m; }(),
         volumeOf(ball), 0.1, 1},
        {"sphere with holes meeting at a vertex",
         [&] { Mesh m = ball; m.faces.erase(m.faces.begin() + 2); m.faces.erase(m.faces.begin() + 20); return m; }(),
         volumeOf(ball), 0.01, 1},
        {"sphere with duplicated faces",
         [&] { Mesh m = ball; for (int f = 0; f < 10; ++f) m.faces.push_back(m.faces[3 * f]); return m; }(),
         volumeOf(ball), 1e-6, 1},
        {"sphere with a zero-area face", [&] { Mesh m = ball; sliver(m, 40); return m; }(), volumeOf(ball), 1e-6, 1},
        {"sphere with a fin", [&] { Mesh m = ball; fin(m, 40); return m; }(), volumeOf(ball), 1e-6, 1},
        {"sphere and a stray triangle", [&] { Mesh m = ball; strayTriangle(m); return m; }(), volumeOf(ball), 1e-6, 1},
        {"box in the cavity of a box, all inside out",
         [&] { Mesh m = hollow; addBox(m, 0.75f, 1.25f, false); insideOut(m); return m; }(),
         7.125, 1e-6, 3},
        {"boxes sharing a face, the wall between them left in",
         [] { Mesh m; addCuboid(m, {0, 0, 0}, {1, 1, 1}, false); addCuboid(m, {1, 0, 0}, {2, 1, 1}, false);
              return m; }(),
         2.0, 1e-6, 1},
        {"torus inside out with a hole",
         [&] { Mesh m = ring; holeAround(m, 5); insideOut(m); return m; }(), volumeOf(ring), 0.02, 1},
        {"hollow box", hollow, 7.0, 1e-6, 2},
        {"hollow box, cavity outward",
         [&] { Mesh m = hollow; for (size_t f = 12; f < 24; ++f) flip(m.faces[f]); return m; }(), 7.0, 1e-6, 2},
        {"hollow box inside out", [&] { Mesh m = hollow; insideOut(m); return m; }(), 7.0, 1e-6, 2},
        {"hollow box, cavity with a hole, all inside out",
         [&] { Mesh m = hollow; m.faces.erase(m.faces.begin() + 14, m.faces.begin() + 16); insideOut(m); return m; }(),
         7.0, 1e-6, 2},
        {"hollow box inside out with a hole",
         [&] { Mesh m = hollow; m.faces.erase(m.faces.begin() + 2, m.faces.begin() + 4); insideOut(m); return m; }(),
         7.0, 1e-6, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Repaired r = repair(c.mesh);
        const Verdict& v = r.verdict;
        EXPECT_GT(v.faces, 0);
        EXPECT_EQ(v.boundaryEdges, 0);
        EXPECT_EQ(v.crowdedEdges, 0);
        EXPECT_EQ(v.misorientedEdges, 0);
        EXPECT_EQ(v.zeroAreaFaces, 0);
        EXPECT_EQ(v.components, c.components);
        EXPECT_NEAR(v.volume, c.truth, c.tolerance * c.truth);
    }
}

TEST(RepairTruth, FinsAndStraysGoAndAreCounted) {
    Mesh m = sphere();
    fin(m, 40);
    strayTriangle(m);
    const Repaired r = repair(m);
    EXPECT_EQ(r.step["finFaces"], 1);
    EXPECT_EQ(r.step["strayComponents"], 1);
    EXPECT_EQ(r.step["holesFilled"], 0); // nothing was capped
    EXPECT_EQ(r.verdict.faces, static_cast<int>(sphere().faces.size()));
}

// The README's real file: three holes, two meeting at a vertex, close into a sphere that
// stays closed and manifold once written to STL and welded again.
TEST(RepairTruth, SphereWithHoleOfTheTestModels) {
    const std::string model = "/usr/share/assimp/models/STL/sphereWithHole.stl";
    if (!testfiles::exists(model))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    ScratchDir dir;
    const std::string out = dir.file("out.stl");
    const RunResult r = testfiles::run(POLYMEND_BINARY, {"-repair", "-ascii", "-convert", model, out});
    ASSERT_EQ(r.status, 0) << r.errorOutput;
    const Verdict v = judgeStl(testfiles::readFile(out));
    EXPECT_EQ(v.boundaryEdges, 0);
    EXPECT_EQ(v.crowdedEdges, 0);
    EXPECT_EQ(v.misorientedEdges, 0);
    EXPECT_EQ(v.zeroAreaFaces, 0);
    EXPECT_EQ(v.components, 1);
    EXPECT_GT(v.volume, 13.5);
}

// A sheet is a stray only beside a solid much larger than itself: a floor under a small box
// stays, open.
TEST(RepairTruth, ASheetLargerThanTheSolidBesideItStays) {
    Mesh m = sheet(4, [](float, float) { return -1.0f; });
    addBox(m, 1, 2, false);
    const Repaired r = repair(m);
    EXPECT_EQ(r.step["strayComponents"], 0);
    EXPECT_EQ(r.step["openSheets"], 1);
    EXPECT_EQ(r.verdict.faces, static_cast<int>(m.faces.size()));
    EXPECT_EQ(r.verdict.components, 2);
    EXPECT_EQ(r.verdict.boundaryEdges, 16); // the floor's rim, 4 by 4 cells
}

// Where the input touches itself the report says so: two boxes sharing a corner stay two
// closed boxes, the corner two vertices at one position.
TEST(RepairTruth, TouchingAtAPointIsReported) {
    Mesh m;
    addBox(m, 0, 1, false);
    addBox(m, 1, 2, true); // inside out as well
    const Repaired r = repair(m);
    EXPECT_EQ(r.step["sharedPositions"], 1);
    EXPECT_EQ(r.step["holesLeft"], 0);
    EXPECT_EQ(r.verdict.boundaryEdges, 0);
    EXPECT_EQ(r.verdict.crowdedEdges, 0);
    EXPECT_EQ(r.verdict.components, 2);
    EXPECT_NEAR(r.verdict.volume, 2.0, 1e-9);
}

TEST(RepairTruth, OpenSheetsStayOpenAndSaySo) {
    const struct {
        const char* name;
        Mesh mesh;
    } cases[] = {
        {"flat panel", sheet(6, [](float, float) { return 0.0f; })},
        {"terrain", sheet(12, [](float x, float y) { return 0.05f * std::sin(3 * x) * std::cos(2 * y); })},
        {"single triangle", [] { Mesh m; strayTriangle(m); return m; }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Repaired r = repair(c.mesh);
        EXPECT_EQ(r.verdict.faces, static_cast<int>(c.mesh.faces.size())); // nothing doubled
        EXPECT_GT(r.verdict.boundaryEdges, 0);
        EXPECT_EQ(r.verdict.components, 1);
        EXPECT_EQ(r.step["openSheets"], 1);
        ASSERT_EQ(r.step["openReasons"].size(), 1u);
        EXPECT_NE(r.step["openReasons"][0].get<std::string>().find("cover its own faces"),
                  std::string::npos);
        EXPECT_EQ(r.step["holesFilled"], 0);
    }
}

} // namespace
