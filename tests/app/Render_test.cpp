// The shaded picture: fit, coverage, lighting of front and back faces, colours, depth
// order, boundary edges, and what is left out.
#include "app/PngImage.h"
#include "app/Render.h"
#include "ifs/IFS_Ifs.h"
#include "tests/support/PngFiles.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

using testfiles::DecodedPng;
using testfiles::readPng;
using testfiles::ScratchDir;

namespace {

// Colours are compared as packed 0xRRGGBB values. White stands for the background throughout, so a
// face shaded pure white would count as not drawn.
constexpr unsigned kWhite = 0xffffff;
// Matched exactly, so the tests expect edge pixels in this very value, neither shaded nor blended
// with the face beneath.
constexpr unsigned kBoundaryColour = 0xe61e1e;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The picture of `mesh` as the file decodes it.
DecodedPng picture(const IFS_Ifs& mesh, int width, int height, View view,
                   bool showBoundary = false) {
    // The mesh is rendered in memory, saved and decoded again, so a test sees what a reader of the
    // file sees. The checks are EXPECT rather than ASSERT because ASSERT needs a function
    // returning void.
    PngImage image(PngImage::RGB8, width, height);
    renderMesh(mesh, {view, showBoundary}, image);
    ScratchDir dir;
    EXPECT_TRUE(image.save(dir.file("p.png").c_str()));
    DecodedPng png = readPng(dir.file("p.png"));
    EXPECT_TRUE(png.ok);
    EXPECT_EQ(png.channels, 3);
    EXPECT_EQ(png.bitDepth, 8);
    return png;
}

// Pixel counts by colour, the background left out.
std::map<unsigned, int> colourCounts(const DecodedPng& png) {
    std::map<unsigned, int> counts;
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) {
            if (png.rgb(x, y) != kWhite)
                ++counts[png.rgb(x, y)];
        }
    }
    return counts;
}

int brightness(unsigned rgb) {
    // The plain sum of red, green and blue, from 0 to 765: 0xe61e1e gives 230 + 30 + 30 = 290. Two
    // different hues can have the same sum.
    return (rgb >> 16) + ((rgb >> 8) & 0xff) + (rgb & 0xff);
}

// The unit square in z = 0, counter-clockwise seen from +z, as one quad.
void unitSquare(IFS_Ifs& mesh) {
    // Tests that append vertices count on exactly four here, so that the first extra one has index
    // 4. In the index list -1 ends a face.
    mesh.getCoord() = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh.getCoordIndex() = {0, 1, 2, 3, -1};
}

// The unit cube, every face counter-clockwise seen from outside.
void unitCube(IFS_Ifs& mesh) {
    // Vertices 0 to 3 lie at z = 0 and vertex k + 4 lies above vertex k. The faces come in the
    // order z = 0, z = 1, y = 0, y = 1, x = 1, x = 0; the open box test relies on the x = 0 face
    // being last.
    mesh.getCoord() = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    mesh.getCoordIndex() = {0, 3, 2, 1, -1, 4, 5, 6, 7, -1, 0, 1, 5, 4, -1,
                            2, 3, 7, 6, -1, 1, 2, 6, 5, -1, 0, 4, 7, 3, -1};
}

// Whether exactly the pixels in [x0, x1) x [y0, y1) differ from the background.
void expectFilledRectangle(const DecodedPng& png, int x0, int x1, int y0, int y1) {
    int wrong = 0;
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) {
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            // Counts an error in both directions, a hole inside the rectangle and a stray pixel
            // outside it. One total is checked at the end, so a shifted picture gives one failure
            // instead of thousands.
            wrong += inside != (png.rgb(x, y) != kWhite);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(Render, UnitSquareAlongZFillsTheFittedRectangle) {
    IFS_Ifs mesh;
    unitSquare(mesh);
    // Margin 100 / 20 = 5 pixels: the square spans 90 x 90 pixels in the middle.
    {
        SCOPED_TRACE("wide image");
        // The height limits the scale here: 100 - 2 * 5 = 90 pixels for one unit. Centred across
        // 200 columns that is 100 - 45 = 55 up to 145, with the upper bounds exclusive.
        expectFilledRectangle(picture(mesh, 200, 100, View::Z), 55, 145, 5, 95);
    }
    {
        SCOPED_TRACE("tall image");
        expectFilledRectangle(picture(mesh, 100, 200, View::Z), 5, 95, 55, 145);
    }
    {
        SCOPED_TRACE("one face of one colour");
        EXPECT_EQ(colourCounts(picture(mesh, 200, 100, View::Z)).size(), 1u);
    }
}

// Something added to the unit square that must leave its picture unchanged.
struct LeftOutCase {
    const char* name;
    std::vector<float> extraCoord; // vertices 4 on, after the square's
    std::vector<int> extraFaces;
};

// The far vertices would give themselves away through the fit. At 60 x 40 the margin is 2 and the
// square spans 36 pixels; a fit that took in the vertex at 100 would shrink it to about a third of
// a pixel.
const LeftOutCase kLeftOutCases[] = {
    {"unused far vertex", {100, 100, 100}, {}},
    {"face with a NaN vertex", {kNaN, 0, 0}, {0, 1, 4, -1}},
    {"face with an infinite vertex", {0, kInf, 0}, {1, 2, 4, -1}},
    {"face of two corners to a far vertex", {50, 50, 0}, {0, 4, -1}},
    {"face naming a vertex that does not exist", {}, {0, 1, 9, -1}},
};

TEST(Render, LeavesOutWhatCannotBeDrawn) {
    IFS_Ifs square;
    unitSquare(square);
    const DecodedPng expected = picture(square, 60, 40, View::Z);
    for (const LeftOutCase& c : kLeftOutCases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs mesh;
        unitSquare(mesh);
        mesh.getCoord().insert(mesh.getCoord().end(), c.extraCoord.begin(), c.extraCoord.end());
        mesh.getCoordIndex().insert(mesh.getCoordIndex().end(), c.extraFaces.begin(),
                                    c.extraFaces.end());
        // Comparing the whole sample arrays catches a changed scale as well as a single extra
        // pixel.
        EXPECT_EQ(picture(mesh, 60, 40, View::Z).samples, expected.samples);
    }
}

TEST(Render, MeshWithoutFacesIsBackground) {
    IFS_Ifs empty;
    IFS_Ifs points;
    points.getCoord() = {0, 0, 0, 1, 2, 3};
    IFS_Ifs allNaN;
    // Each of the three vertices has one NaN coordinate, so no finite point is left to fit the
    // picture to.
    allNaN.getCoord() = {kNaN, 0, 0, 1, kNaN, 0, 0, 1, kNaN};
    allNaN.getCoordIndex() = {0, 1, 2, -1};
    // Pointers, because an initializer list of meshes would copy them.
    for (const IFS_Ifs* mesh : {&empty, &points, &allNaN}) {
        // Boundary drawing is on because the three edges of the NaN face belong to one face each,
        // and they must not appear as lines either.
        const DecodedPng png = picture(*mesh, 7, 5, View::Iso, true);
        EXPECT_TRUE(colourCounts(png).empty());
    }
}

// A view of the unit cube and how many of its faces that view shows.
struct ShadeCase {
    const char* name;
    View view;
    size_t shades; // distinct colours of the visible faces
};

TEST(Render, CubeFacesAreLitByTheirNormals) {
    const ShadeCase cases[] = {
        {"three-quarter view shows three faces", View::Iso, 3},
        {"along x one face", View::X, 1},
        {"along y one face", View::Y, 1},
        {"along z one face", View::Z, 1},
    };
    IFS_Ifs cube;
    unitCube(cube);
    for (const ShadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<unsigned, int> counts = colourCounts(picture(cube, 120, 100, c.view));
        ASSERT_EQ(counts.size(), c.shades);
        std::set<int> levels;
        for (const auto& [rgb, n] : counts) {
            // Along an axis a face covers 90 x 90 = 8100 pixels, and each of the three faces in
            // the three-quarter view is still far above the limit.
            EXPECT_GT(n, 500); // whole faces, not stray edge pixels
            // A set drops equal sums, so two faces of different colour but the same brightness
            // would leave it short of the expected size.
            levels.insert(brightness(rgb));
        }
        EXPECT_EQ(levels.size(), c.shades); // grey faces differ in brightness
    }
}

TEST(Render, FaceSeenFromBehindIsDarker) {
    struct Case {
        const char* name;
        std::vector<int> coordIndex;
        bool ccw;
        // Whether the viewer, looking from +z, sees the front. Reversed winding and ccw false each
        // swap front and back, so together they cancel out.
        bool front;
    };
    const Case cases[] = {
        {"counter-clockwise towards the viewer", {0, 1, 2, 3, -1}, true, true},
        {"clockwise towards the viewer", {0, 3, 2, 1, -1}, true, false},
        {"clockwise with ccw false", {0, 3, 2, 1, -1}, false, true},
        {"counter-clockwise with ccw false", {0, 1, 2, 3, -1}, false, false},
    };
    IFS_Ifs reference;
    unitSquare(reference);
    // With a margin of 2 the square covers pixels 2 to 37, so (20, 20) is well inside it in this
    // and the later pictures.
    const int front = brightness(picture(reference, 40, 40, View::Z).rgb(20, 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IFS_Ifs mesh;
        unitSquare(mesh);
        mesh.getCoordIndex() = c.coordIndex;
        mesh.setCcw(c.ccw);
        const int seen = brightness(picture(mesh, 40, 40, View::Z).rgb(20, 20));
        // The back must be clearly darker, not just different: for a front sum of 600 it has to
        // stay below 450.
        if (c.front)
            EXPECT_EQ(seen, front);
        else
            EXPECT_LT(seen, front * 3 / 4);
        EXPECT_GT(seen, 0); // still visible
    }
}

TEST(Render, UsesTheRecordsColours) {
    IFS_Ifs perFace;
    unitSquare(perFace);
    perFace.getCoordIndex() = {0, 1, 2, -1, 0, 2, 3, -1}; // lower right, upper left
    perFace.getColor() = {1, 0, 0, 0, 0, 1};
    perFace.setColorPerVertex(false);
    const DecodedPng faces = picture(perFace, 40, 40, View::Z);
    // Image rows run downwards while y runs up. Pixel (30, 30) is near x = 0.79, y = 0.21, in the
    // first triangle; (10, 10) is on the other side of the diagonal.
    const unsigned lowerRight = faces.rgb(30, 30), upperLeft = faces.rgb(10, 10);
    // Lighting may darken a channel, so the bound is 150 and not 255. The other two channels must
    // be exactly 0, which rules out any white highlight.
    EXPECT_GT(lowerRight >> 16, 150u);
    EXPECT_EQ(lowerRight & 0xffff, 0u);
    EXPECT_EQ(upperLeft & 0xffff00, 0u);
    EXPECT_GT(upperLeft & 0xff, 150u);

    IFS_Ifs perVertex;
    unitSquare(perVertex);
    perVertex.getColor() = {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0}; // red at y = 0, green at 1
    const DecodedPng vertices = picture(perVertex, 40, 40, View::Z);
    // Row 33 is near y = 0.13 and row 6 near y = 0.87. Colours are mixed between the vertices, so
    // the checks ask only which channel is stronger.
    const unsigned bottom = vertices.rgb(20, 33), top = vertices.rgb(20, 6);
    EXPECT_GT(bottom >> 16, (bottom >> 8) & 0xff);
    EXPECT_GT((top >> 8) & 0xff, top >> 16);
}

// The colour of each corner stays at its corner whichever way the face winds on the
// screen: red, green and blue corners of one triangle, in both orders.
TEST(Render, CornerColoursStayAtTheirCornersInEitherWinding) {
    // The triangle (0, 0), (1, 0), (0, 1) fills pixels 2 to 38 of a 40 x 40 picture; each
    // probe lies near one corner, inside the triangle.
    const struct {
        int x, y;
        int shift; // of the corner's colour channel: 16 red, 8 green, 0 blue
    } probes[] = {{5, 34, 16}, {33, 34, 8}, {5, 6, 0}};
    for (const std::vector<int>& order : {std::vector<int>{0, 1, 2, -1}, {0, 2, 1, -1}}) {
        SCOPED_TRACE(order[1] == 1 ? "counter-clockwise" : "clockwise");
        IFS_Ifs mesh;
        mesh.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        mesh.getCoordIndex() = order;
        mesh.getColor() = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const DecodedPng png = picture(mesh, 40, 40, View::Z);
        for (const auto& p : probes) {
            SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
            const unsigned rgb = png.rgb(p.x, p.y);
            for (const int other : {16, 8, 0}) {
                if (other != p.shift) {
                    EXPECT_GT((rgb >> p.shift) & 0xff, (rgb >> other) & 0xff) << std::hex << rgb;
                }
            }
        }
    }
}

TEST(Render, NearerFaceHidesFartherWhateverTheOrder) {
    // Two squares seen along z, the red one at z = 1 in front of the blue one at z = 0.
    const std::vector<float> coord = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0,
                                      0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    for (const bool nearFirst : {false, true}) {
        SCOPED_TRACE(nearFirst ? "near face first" : "far face first");
        IFS_Ifs mesh;
        mesh.getCoord() = coord;
        mesh.getCoordIndex() = nearFirst ? std::vector<int>{4, 5, 6, 7, -1, 0, 1, 2, 3, -1}
                                         : std::vector<int>{0, 1, 2, 3, -1, 4, 5, 6, 7, -1};
        // Per-face colours follow the order of the faces, so the two lists are swapped together
        // and the near square is red in both runs. Painting in list order would show blue in one
        // of them.
        mesh.getColor() =
            nearFirst ? std::vector<float>{1, 0, 0, 0, 0, 1} : std::vector<float>{0, 0, 1, 1, 0, 0};
        mesh.setColorPerVertex(false);
        const std::map<unsigned, int> counts = colourCounts(picture(mesh, 30, 30, View::Z));
        ASSERT_EQ(counts.size(), 1u);
        EXPECT_EQ(counts.begin()->first & 0xffff, 0u); // red only
    }
}

TEST(Render, ShowsBoundaryEdgesOnlyWhenAsked) {
    IFS_Ifs square;
    unitSquare(square);
    IFS_Ifs cube;
    unitCube(cube);
    const DecodedPng plain = picture(square, 100, 100, View::Z);
    EXPECT_EQ(colourCounts(plain).count(kBoundaryColour), 0u);
    const DecodedPng shown = picture(square, 100, 100, View::Z, true);
    // The square's four sides run along the rectangle's border (pixels 5 to 94, the
    // sides at 5.0 and 95.0), its inside stays grey.
    auto boundaryNear = [&](int x, int y) {
        // A line at 5.0 lies between pixels 4 and 5, so the 3 x 3 neighbourhood is searched and
        // either one is accepted.
        bool found = false;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx)
                found = found || shown.rgb(x + dx, y + dy) == kBoundaryColour;
        }
        return found;
    };
    for (const int t : {6, 50, 94}) {
        EXPECT_TRUE(boundaryNear(t, 5)) << t;
        EXPECT_TRUE(boundaryNear(t, 94)) << t;
        EXPECT_TRUE(boundaryNear(5, t)) << t;
        EXPECT_TRUE(boundaryNear(94, t)) << t;
    }
    // The centre lies on both diagonals of the quad, so an inner triangulation edge drawn as
    // boundary would show up here.
    EXPECT_EQ(shown.rgb(50, 50), plain.rgb(50, 50));
    EXPECT_FALSE(boundaryNear(20, 20));
    // A closed surface has no boundary.
    EXPECT_EQ(colourCounts(picture(cube, 100, 100, View::Iso, true)).count(kBoundaryColour), 0u);
    // The boundary of an open box shows at its rim.
    IFS_Ifs box;
    unitCube(box);
    // A face takes five entries, four corners and the -1, so this drops exactly the last one and
    // leaves four edges with a single face.
    box.getCoordIndex().resize(box.getCoordIndex().size() - 5); // no face at x = 0
    EXPECT_GT(colourCounts(picture(box, 100, 100, View::Iso, true))[kBoundaryColour], 50);
}

TEST(Render, SizeIsCheckedLikeTheRangeGrid) {
    struct Case {
        int width, height;
        bool valid;
    };
    // The limit is on the product: 16384 * 16384 = 2^28 passes and 16385 * 16384 does not. In 32
    // bits 65536 * 65536 would wrap to 0 and 2147483647 * 2 to -2, and -3 * -3 = 9 looks valid, so
    // neither a narrow product nor the product alone is enough.
    const Case cases[] = {{1, 1, true},         {0, 5, false},          {5, -1, false},
                          {16384, 16384, true}, {16385, 16384, false},  {65536, 65536, false},
                          {1 << 28, 1, true},   {2147483647, 2, false}, {-3, -3, false}};
    for (const Case& c : cases)
        EXPECT_EQ(isRenderSizeValid(c.width, c.height), c.valid) << c.width << " x " << c.height;
}

} // namespace
