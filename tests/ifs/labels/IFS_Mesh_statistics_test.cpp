// Tests of the statistics report and of the canonically sorted face listing.
#include "ifs/labels/IFS_FaceOrder.h"
#include "ifs/topology/IFS_Mesh.h"
#include "tests/ifs/labels/LabelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using labeltest::captureStderr;

namespace {

// Turns the printed reports of a mesh into strings that the tests compare or search. The
// statistics go through a temporary file because the printer writes to a FILE, while the sorted
// face listing goes to stderr and is captured there. The last test looks at the face order
// directly, including the static per-face data that exists while an IFS_FaceOrder object lives.
std::string statistics(IFS_Mesh& mesh, unsigned char dump, const char* name = nullptr) {
    std::FILE* file = std::tmpfile();
    mesh.printStatistics(file, dump, name);
    std::string text;
    // Moves back to the start; a stream used for both writing and reading needs such a
    // repositioning between the two.
    std::rewind(file);
    // c is an int so that EOF stays distinct from every byte value.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

// Shared by all dump values, since the summary doesn't depend on them. For one triangle V-E+F is 3
// - 3 + 1 = 1, and each edge has a single face, so all 3 count as boundary edges.
const char* const kTriangleSummary = "  isOrientedManifold          = YES\n"
                                     "  NumberOfVertices            = 3\n"
                                     "  NumberOfEdges               = 3\n"
                                     "  NumberOfFaces               = 1\n"
                                     "  NumberOfConnectedComponents = 1\n"
                                     "  NumberOfIsolatedVertices    = 0\n"
                                     "  NumberOfRegularVertices     = 3\n"
                                     "  NumberOfSingularVertices    = 0\n"
                                     "  NumberOfIsolatedEdges       = 0\n"
                                     "  NumberOfBoundaryEdges       = 3\n"
                                     "  NumberOfRegularEdges        = 0\n"
                                     "  NumberOfSingularEdges       = 0\n"
                                     "  connected components {\n"
                                     "    V=     3 E=     3 F=     1 V-E+F=  1 T=     1 cc=000\n"
                                     "  }\n";

} // namespace

TEST(MeshStatistics, Triangle) {
    std::vector<int> index = {0, 1, 2, -1};
    IFS_Mesh mesh(index);
    // Dump value 1 adds the face and edge lists. Edges appear by ascending vertex pair, and B
    // marks a boundary edge. Without a name the heading is IFS_Mesh.
    EXPECT_EQ(statistics(mesh, 1), std::string("IFS_Mesh {\n") + kTriangleSummary +
                                       "faces {\n  [  0]    0    1    2 \n}\n"
                                       "edges {\n  [  0]    0    1 B\n  [  1]    0    2 B\n"
                                       "  [  2]    1    2 B\n}\n}\n");
    // Neither 0 nor 2 prints the lists, so a nonzero value alone is not enough.
    for (const unsigned char dump : {0, 2}) {
        SCOPED_TRACE(dump);
        EXPECT_EQ(statistics(mesh, dump, "triangle"),
                  std::string("triangle {\n") + kTriangleSummary + "}\n");
    }
    EXPECT_TRUE(mesh.isComponentsEnd()); // the cursor is left at the end
}

// A closed surface has no boundary: each of the 6 edges of the tetrahedron joins two faces, and
// V-E+F is 4 - 6 + 4 = 2.
TEST(MeshStatistics, TetrahedronAndUnusedVertices) {
    std::vector<int> index = labeltest::kTetraFaces;
    IFS_Mesh tetra(index);
    const std::string text = statistics(tetra, 1);
    EXPECT_NE(text.find("  NumberOfRegularEdges        = 6\n"), std::string::npos);
    EXPECT_NE(text.find("    V=     4 E=     6 F=     4 V-E+F=  2 T=     4 cc=000\n"),
              std::string::npos);
    // The line ends right after the second vertex and its space, with no B.
    EXPECT_NE(text.find("edges {\n  [  0]    0    1 \n  [  1]    0    2 \n"), std::string::npos);

    std::vector<int> sheet = {0, 1, 2, -1};
    IFS_Mesh withUnused(sheet, 5); // vertices 3 and 4 belong to no face
    const std::string unused = statistics(withUnused, 0);
    // Each unused vertex counts as a component of its own, giving 1 + 2 = 3 components, and their
    // presence is enough to deny the manifold property.
    EXPECT_NE(unused.find("  isOrientedManifold          = NO\n"), std::string::npos);
    EXPECT_NE(unused.find("  NumberOfConnectedComponents = 3\n"), std::string::npos);
    EXPECT_NE(unused.find("    V=     1 E=     0 F=     0 V-E+F=  1 T=     0 cc=001\n"
                          "    V=     1 E=     0 F=     0 V-E+F=  1 T=     0 cc=002\n"),
              std::string::npos);
}

// A face's canonical form starts at its smallest vertex and proceeds towards the smaller of its
// two neighbours. In 1 4 3 0 the start is 0, with neighbours 3 and 1, so the form is 0 1 4 3.
// Faces with fewer vertices come first, then the forms are compared vertex by vertex.
TEST(SortedCoordIndex, CanonicalFormsAndOrder) {
    struct Case {
        const char* name;
        std::vector<int> index;
        std::string listing;
    };
    const Case kCases[] = {
        {"triangle before quadrilateral",
         {5, 2, 9, -1, 1, 4, 3, 0, -1},
         "      2      5      9 -1\n      0      1      4      3 -1\n"},
        {"rotation gives the same form", {9, 5, 2, -1}, "      2      5      9 -1\n"},
        {"opposite orientation gives the same form", {9, 2, 5, -1}, "      2      5      9 -1\n"},
        {"first differing vertex decides",
         {0, 3, 4, -1, 0, 1, 7, -1},
         "      0      1      7 -1\n      0      3      4 -1\n"},
        {"an empty face lists first with no vertex",
         {0, 1, 2, -1, -1},
         " -1\n      0      1      2 -1\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<int> index = c.index;
        IFS_Mesh mesh(index);
        // Six ones are more than any case has faces, so the call must both resize the flags to the
        // face count and clear them.
        std::vector<unsigned char> flags = {1, 1, 1, 1, 1, 1};
        // Starts at -1 so that the 0 expected below has to come from the call.
        int result = -1;
        const std::string text = captureStderr([&] { result = mesh.printSortedCoordIndex(flags); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(text, "sortedCoordIndex [\n" + c.listing + "]\n");
        EXPECT_EQ(flags, std::vector<unsigned char>(mesh.getNumberOfFaces(), 0));
    }
}

// Faces 1 and 3 share the form 0 1 2, and faces 0 and 2 share 1 2 3. Within each pair the lower
// face index goes first, and the two-vertex face 4 precedes them all.
TEST(FaceOrder, EqualFormsKeepFaceOrder) {
    std::vector<int> index = {3, 1, 2, -1, 0, 1, 2, -1, 2, 1, 3, -1, 1, 2, 0, -1, 0, 1, -1};
    IFS_Mesh mesh(index);
    std::vector<int> order = {9};
    {
        // The constructor fills order, replacing the stale 9, and sets the static starts and
        // directions read below.
        const IFS_FaceOrder faceOrder(mesh, order);
        EXPECT_EQ(order, (std::vector<int>{4, 1, 3, 0, 2}));
        EXPECT_EQ(IFS_FaceOrder::getStart(0), 1);     // vertex 1 at position 1
        EXPECT_EQ(IFS_FaceOrder::getDirection(0), 1); // 2 after it, 3 before it
        // Face 2 is 2 1 3: from vertex 1 the smaller neighbour 2 lies before it, so the form runs
        // backwards.
        EXPECT_EQ(IFS_FaceOrder::getDirection(2), -1);
        // Indices outside the faces get defaults, start -1 and direction 1.
        EXPECT_EQ(IFS_FaceOrder::getStart(5), -1);
        EXPECT_EQ(IFS_FaceOrder::getDirection(-1), 1);
    }
    EXPECT_EQ(IFS_FaceOrder::getStart(0), -1); // the destructor emptied the face data
}
