// Whole-process runs of welding within a distance, triangulation, decimation and the
// one-step repair: what each does to a small mesh, as the reports show it, and the
// failures of their values.
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using testfiles::run;
using testfiles::RunResult;
using testfiles::ScratchDir;

// Each test builds a small mesh in code, writes it to a scratch directory as VRML or STL text, and
// passes its path to the tool as a separate process. Exit status, printed text and JSON are then
// compared with numbers that follow from how the mesh was built. The mesh builders therefore carry
// the expectations: changing a point, a face or their order changes the counts the tests look for.
// Operations stand before -info on the command line, and the reports checked describe the mesh
// they leave behind.
RunResult polymend(const std::vector<std::string>& args) {
    return run(POLYMEND_BINARY, args);
}

// A VRML file of the given points and faces.
std::string wrl(const std::vector<float>& coord, const std::vector<int>& coordIndex) {
    // Nine significant digits bring any float back unchanged, so a gap as small as 1e-7 survives
    // the trip through text. The points are taken three numbers at a time, and a negative index
    // ends a face and its line.
    std::string text = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\n coord Coordinate "
                       "{ point [\n";
    char number[64];
    for (size_t i = 0; i < coord.size(); ++i) {
        std::snprintf(number, sizeof number, "%.9g%s", coord[i], i % 3 == 2 ? ",\n" : " ");
        text += number;
    }
    text += "] }\n coordIndex [\n";
    for (const int v : coordIndex)
        text += std::to_string(v) + (v < 0 ? ",\n" : ", ");
    return text + "] } }\n";
}

// The JSON object of the one step of a "-json ... -info" run.
nlohmann::json onlyStep(const RunResult& r) {
    // Output that is not JSON makes the parse throw, which fails the calling test. The step count
    // is checked with EXPECT because ASSERT can't be used in a function that returns a value.
    const nlohmann::json report = nlohmann::json::parse(r.output);
    EXPECT_EQ(report["steps"].size(), 1u);
    return report["steps"][0];
}

TEST(RepairRun, WeldsWithinTheDistanceOnly) {
    ScratchDir dir;
    const float gap = 1e-7f;
    // Two triangles that share no point: points 3 and 5 lie 1e-7 above points 1 and 2, while 0 and
    // 4 have no near neighbour. A distance of 1e-6 joins both pairs, 6 - 2 = 4 vertices; 1e-8 is
    // shorter than the gap and joins none.
    const std::string mesh =
        dir.write("gap.wrl", wrl({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, gap, 1, 1, gap, 0, 1, gap},
                                 {0, 1, 2, -1, 3, 4, 5, -1}));
    const struct {
        const char* distance;
        const char* line;
    } cases[] = {
        {"1e-6", "  weld               V=6->4 F=2->2 weldedVertices=2 removedFaces=0\n"},
        {"1e-8", "  weld               V=6->6 F=2->2 weldedVertices=0 removedFaces=0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        const RunResult text = polymend({"-weld", c.distance, "-stats", "-info", mesh});
        EXPECT_EQ(text.status, 0);
        // Matching from the opening brace to the closing one also proves that the block holds no
        // second step.
        EXPECT_NE(text.output.find(std::string("steps {\n") + c.line + "}\n"), std::string::npos)
            << text.output;
        const nlohmann::json step =
            onlyStep(polymend({"-json", "-weld", c.distance, "-info", mesh}));
        EXPECT_EQ(step["step"], "weld");
        // The distance is a C string, so it is made a std::string first; a plain == would compare
        // pointers.
        EXPECT_EQ(step["weldedVertices"], std::string(c.distance) == "1e-6" ? 2 : 0);
        EXPECT_EQ(step["removedFaces"], 0);
    }
}

TEST(RepairRun, TriangulatesIntoTheOutputFile) {
    ScratchDir dir;
    // Corner 3, at (1, 1), is the inward one. Corner 0 sees every other corner from inside the
    // shape, so a fan from it gives 6 - 2 = 4 triangles that stay within the outline.
    const std::string in =
        dir.write("l.wrl", wrl({0, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0, 1, 2, 0, 0, 2, 0},
                               {0, 1, 2, 3, 4, 5, -1}));
    const std::string out = dir.file("t.wrl");
    const RunResult r = polymend({"-triangulate", "-convert", in, out});
    ASSERT_EQ(r.status, 0) << r.errorOutput;
    // The L-shape's four triangles, none across its notch.
    EXPECT_NE(testfiles::readFile(out).find("0 1 2 -1 \n0 2 3 -1 \n0 3 4 -1 \n0 4 5 -1 \n"),
              std::string::npos)
        << testfiles::readFile(out);
}

// A torus of n x n cells, two triangles each.
std::string torus(int n) {
    std::vector<float> coord;
    std::vector<int> index;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Angle a runs round the ring of radius 3 and b round the tube of radius 1.
            const double a = 2 * M_PI * i / n, b = 2 * M_PI * j / n;
            coord.insert(coord.end(), {static_cast<float>((3 + std::cos(b)) * std::cos(a)),
                                       static_cast<float>((3 + std::cos(b)) * std::sin(a)),
                                       static_cast<float>(std::sin(b))});
        }
    // The modulo joins the last row and column to the first, so the surface closes without a
    // border or doubled points.
    const auto at = [n](int i, int j) { return (j % n) * n + (i % n); };
    // Both triangles of a cell use the diagonal from (i, j) to (i + 1, j + 1), in opposite
    // directions, which keeps the winding consistent. There are 2 * n * n triangles: 800 for n =
    // 20.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            index.insert(index.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), -1, at(i, j),
                                       at(i + 1, j + 1), at(i, j + 1), -1});
    return wrl(coord, index);
}

TEST(RepairRun, DecimatesToTheRatio) {
    ScratchDir dir;
    const std::string mesh = dir.write("torus.wrl", torus(20));
    const RunResult r = polymend({"-json", "-decimate", "0.5", "-info", mesh});
    ASSERT_EQ(r.status, 0) << r.errorOutput;
    const nlohmann::json report = nlohmann::json::parse(r.output);
    // The pair is the count before and after: 800 * 0.5 = 400.
    EXPECT_EQ(report["steps"][0]["triangles"], nlohmann::json::array({800, 400}));
    EXPECT_EQ(report["orientedManifold"], true);
    EXPECT_EQ(report["faces"], 400);
    // An error limit of 0 allows no collapse on the curved surface.
    const nlohmann::json exact =
        onlyStep(polymend({"-json", "-decimate", "0.5", "0", "-info", mesh}));
    EXPECT_EQ(exact["triangles"], nlohmann::json::array({800, 800}));
}

TEST(RepairRun, DecimatesByEachMethod) {
    ScratchDir dir;
    const std::string mesh = dir.write("torus.wrl", torus(20));
    for (const char* option : {"-decimate", "-decimate-free-borders", "-decimate-fast"}) {
        SCOPED_TRACE(option);
        const RunResult r = polymend({"-json", option, "0.25", "-info", mesh});
        ASSERT_EQ(r.status, 0) << r.errorOutput;
        const nlohmann::json report = nlohmann::json::parse(r.output);
        // Adding 1 to the pointer skips the dash, since the step is reported under its option's
        // name without it.
        EXPECT_EQ(report["steps"][0]["step"], option + 1);
        EXPECT_EQ(report["steps"][0]["triangles"], nlohmann::json::array({800, 200}));
        EXPECT_EQ(report["faces"], 200);
    }
}

TEST(RepairRun, RefusesBadValues) {
    ScratchDir dir;
    const std::string mesh = dir.write("torus.wrl", torus(4));
    // Besides values out of range, the cases cover a missing ratio, where -info stands in its
    // place, and negative numbers, whose leading dash must not let them pass for the next option.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"-decimate", "1.5", "-info", mesh}, "error : ratio argument\n"},
        {{"-decimate", "-0.5", "-info", mesh}, "error : ratio argument\n"},
        {{"-decimate", "-info", mesh}, "error : ratio argument\n"},
        {{"-decimate", "0.5", "-1", "-info", mesh}, "error : error argument\n"},
        {{"-decimate-fast", "2", "-info", mesh}, "error : ratio argument\n"},
        {{"-decimate-free-borders", "0.5", "-1", "-info", mesh}, "error : error argument\n"},
        {{"-weld", "-1", "-info", mesh}, "error : distance argument\n"},
        {{"-weld", "nan", "-info", mesh}, "error : distance argument\n"},
        {{"-weld", "inf", "-info", mesh}, "error : distance argument\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult r = polymend(c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(testfiles::errorLine(r.errorOutput), c.error);
        EXPECT_NE(testfiles::causeOf(r.errorOutput), "") << r.errorOutput;
        // Nothing on standard output shows that the run stopped before -info could report.
        EXPECT_EQ(r.output, "");
    }
}

// An STL soup of the unit cube's twelve triangles, wound outward, each facet a list of
// three corners.
std::vector<std::vector<float>> cubeFacets() {
    const float p[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Two triangles per side, in the order bottom, top, y = 0, x = 1, y = 1, x = 0. The broken
    // cube test picks facets by position, so this order must stay.
    const int t[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::vector<std::vector<float>> facets;
    for (const auto& tri : t) {
        std::vector<float> f;
        for (const int v : tri)
            f.insert(f.end(), p[v], p[v] + 3);
        facets.push_back(f);
    }
    return facets;
}

// Each facet must hold nine floats. The normals are written as zero, so only the order of the
// corners tells which way a facet faces.
std::string stl(const std::vector<std::vector<float>>& facets) {
    std::string text = "solid broken\n";
    char line[128];
    for (const std::vector<float>& f : facets) {
        text += " facet normal 0 0 0\n  outer loop\n";
        for (int k = 0; k < 3; ++k) {
            std::snprintf(line, sizeof line, "   vertex %g %g %g\n", f[3 * k], f[3 * k + 1],
                          f[3 * k + 2]);
            text += line;
        }
        text += "  endloop\n endfacet\n";
    }
    return text + "endsolid broken\n";
}

TEST(RepairRun, RepairsABrokenCubeSoupIntoAClosedOrientedManifold) {
    // The cube soup loses the two triangles of its top (a hole of four edges), has one
    // side triangle turned inward, a second copy of a bottom triangle and a facet with a
    // repeated corner.
    std::vector<std::vector<float>> facets = cubeFacets();
    // Facets 2 and 3 are the top. Its four corners remain in use by the sides, so no vertex is
    // lost with them.
    facets.erase(facets.begin() + 2, facets.begin() + 4);
    // After the erase, index 4 is the triangle 1 2 6 of the side x = 1. The push_back calls below
    // may move the vector's storage, so this reference must not be used after them.
    std::vector<float>& side = facets[4];
    // Exchanging the first two corners, three floats each, reverses the winding and leaves the
    // shape as it was.
    std::swap_ranges(side.begin(), side.begin() + 3, side.begin() + 3);
    facets.push_back(facets[0]);
    facets.push_back({0, 0, 0, 1, 0, 0, 1, 0, 0});
    ScratchDir dir;
    const std::string in = dir.write("broken.stl", stl(facets));
    const RunResult r = polymend({"-json", "-repair", "-info", in});
    ASSERT_EQ(r.status, 0) << r.errorOutput;
    const nlohmann::json report = nlohmann::json::parse(r.output);
    EXPECT_EQ(report["orientedManifold"], true);
    EXPECT_EQ(report["vertices"], 8);
    // The soup has 12 - 2 + 2 = 12 facets. Repair drops the copy and the degenerate one, leaving
    // 10, and closes the square hole with two triangles, which makes 12 again.
    EXPECT_EQ(report["faces"], 12);
    ASSERT_EQ(report["components"].size(), 1u);
    EXPECT_EQ(report["components"][0]["closed"], true);
    EXPECT_EQ(report["components"][0]["oriented"], true);
    EXPECT_FLOAT_EQ(report["components"][0]["volume"].get<float>(), 1.0f);
    const nlohmann::json step = report["steps"][0];
    EXPECT_EQ(step["step"], "repair");
    // STL facets share no points, so 12 facets bring 36 vertices; welding away 28 leaves the
    // cube's 8 corners.
    EXPECT_EQ(step["vertices"], nlohmann::json::array({36, 8}));
    EXPECT_EQ(step["weldedVertices"], 28);
    EXPECT_EQ(step["degenerateFaces"], 1);
    EXPECT_EQ(step["duplicateFaces"], 1);
    EXPECT_EQ(step["flippedFaces"], 1);
    EXPECT_EQ(step["holesFilled"], 1);
    EXPECT_EQ(step["holesLeft"], 0);
    // The text report carries the same counts.
    const RunResult text = polymend({"-repair", "-stats", "-info", in});
    EXPECT_NE(text.output.find("  repair             V=36->8 F=12->12 weldedVertices=28 "
                               "degenerateFaces=1 duplicateFaces=1 flippedFaces=1 "
                               "nonOrientable=0 holesFilled=1 holesLeft=0\n"),
              std::string::npos)
        << text.output;
}

} // namespace
