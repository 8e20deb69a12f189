// The topology built on several threads against one: the same edge records, handles,
// lists, incident edges and faces per edge, the same classes and components, and the
// same repaired record, with no size below which one thread does the work.
#include "ifs/IFS_Ifs.h"
#include "ifs/edit/IFS_IfsEdit_fillHoles.h"
#include "ifs/edit/IFS_IfsEdit_orientFaces.h"
#include "ifs/edit/IFS_IfsEdit_removeDegenerate.h"
#include "ifs/edit/IFS_IfsEdit_reorder.h"
#include "ifs/io/IFS_Threads.h"
#include "ifs/topology/IFS_Graph.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "ifs/topology/IFS_Mesh.h"
#include "ifs/topology/IFS_MeshGraph.h"
#include "tests/support/GridMesh.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Sets this thread's thread count for one scope, with pieces so small that every array
// is cut in many places and no size is too small for threads.
class ThreadSetting {
public:
    explicit ThreadSetting(int threads) : before(IFS_Threads::count()) {
        IFS_Threads::setCount(threads);
        IFS_Threads::setChunkBytes(threads > 1 ? 64 : 0);
    }
    ~ThreadSetting() {
        IFS_Threads::setCount(before);
        IFS_Threads::setChunkBytes(0);
    }

private:
    int before;
};

// A broken soup: a grid's triangles shuffled, some flipped and some repeated, with every
// corner its own vertex (so welding has work), plus faces that stress the edge build: a
// fan of many triangles around one vertex (a long bucket), a polygon of many corners, a
// degenerate triangle, one-, two- and zero-corner faces, an edge of three faces, a
// face running one edge twice and a corner that welds -0 with +0.
void makeBrokenSoup(IFS_Ifs& ifs) {
    IFS_Ifs grid;
    testfiles::makeGrid(grid, 24);
    const std::vector<int>& gridIndex = grid.getCoordIndex();
    std::vector<std::vector<int>> faces;
    for (std::size_t p = 0; p < gridIndex.size(); p += 4)
        faces.push_back({gridIndex[p], gridIndex[p + 1], gridIndex[p + 2]});
    std::mt19937 random(7);
    for (std::size_t f = 0; f < faces.size(); f += 9)
        faces.push_back(faces[f]);
    for (std::size_t f = 0; f < faces.size(); f += 7)
        std::swap(faces[f][0], faces[f][2]);
    std::shuffle(faces.begin(), faces.end(), random);
    ifs.clear();
    const std::vector<float>& gridCoord = grid.getCoord();
    for (const std::vector<int>& face : faces) {
        for (const int v : face) {
            ifs.getCoordIndex().push_back(ifs.getNumberOfVertices());
            ifs.getCoord().insert(ifs.getCoord().end(), gridCoord.begin() + 3 * v,
                                  gridCoord.begin() + 3 * v + 3);
        }
        ifs.getCoordIndex().push_back(-1);
    }
    // Beside the grid: a fan of 60 triangles, a 50-corner polygon and odd faces over
    // vertices of their own.
    const auto vertex = [&ifs](float x, float y, float z) {
        ifs.getCoord().insert(ifs.getCoord().end(), {x, y, z});
        return ifs.getNumberOfVertices() - 1;
    };
    std::vector<int>& index = ifs.getCoordIndex();
    const int centre = vertex(40.0f, 0.0f, 0.0f);
    std::vector<int> rim;
    for (int i = 0; i < 60; ++i)
        rim.push_back(vertex(40.0f + std::cos(i * 0.1f), std::sin(i * 0.1f), 0.0f));
    for (int i = 0; i + 1 < 60; ++i)
        index.insert(index.end(), {centre, rim[i], rim[i + 1], -1});
    for (int i = 0; i < 50; ++i)
        index.push_back(vertex(60.0f + std::cos(i * 0.125f), std::sin(i * 0.125f), 1.0f));
    index.push_back(-1);
    const int a = vertex(80.0f, 0.0f, 0.0f);
    const int b = vertex(81.0f, 0.0f, 0.0f);
    const int c = vertex(80.0f, 1.0f, 0.0f);
    const int d = vertex(80.0f, -1.0f, 0.0f);
    const int e = vertex(80.0f, 0.0f, 1.0f);
    index.insert(index.end(), {a, b,  c, -1, a, d, b,  -1, b, a, e, -1, a, a,
                               b, -1, a, -1, a, b, -1, -1, a, b, a, c,  -1});
    // Two triangles whose welded corner is -0 in one and +0 in the other: the first
    // corner in the array gives the kept value.
    const int q = vertex(1.0f, 0.0f, 90.0f);
    const int r = vertex(0.0f, 1.0f, 90.0f);
    const int negative = vertex(-0.0f, 0.0f, 90.0f);
    const int positive = vertex(0.0f, -0.0f, 90.0f);
    index.insert(index.end(), {negative, q, r, -1, positive, r, q, -1});
}

// Every record by handle, every list head and incident edge, and with `faces` the faces of
// every edge number.
std::string graphText(const IFS_Graph& graph, const IFS_MeshGraph* faces) {
    std::ostringstream out;
    for (int h = 0; h < 4 * graph.getNumberOfEdges(); h += 4) {
        const IFS_Edge* e = graph.getEdgeAt(h);
        out << h << ": " << e->getVertex(0) << ' ' << e->getVertex(1) << ' ' << e->getNumber()
            << ' ' << e->getNext() << '\n';
    }
    const auto handle = [&graph](const IFS_Edge* e) {
        return e ? static_cast<int>(reinterpret_cast<const int*>(e) -
                                    reinterpret_cast<const int*>(graph.getEdgeAt(0)))
                 : -1;
    };
    for (int v = 0; v < graph.getNumberOfVertices(); ++v)
        out << 'v' << v << ' ' << handle(graph.getFirstEdge(v)) << ' '
            << handle(graph.getIncidentEdge(v)) << '\n';
    if (faces) {
        out << faces->getNumberOfFaces() << " faces\n";
        for (int k = 0; k < faces->getNumberOfEdges(); ++k) {
            out << 'e' << k;
            for (int i = 0; i < faces->getNumberOfEdgeFaces(k); ++i)
                out << ' ' << faces->getEdgeFace(k, i);
            out << '\n';
        }
    }
    return out.str();
}

// The classes, the components and their runs.
std::string meshText(IFS_Mesh& mesh) {
    std::ostringstream out;
    out << mesh.getNumberOfEdges() << ' ' << mesh.getNumberOfIsolatedEdges() << ' '
        << mesh.getNumberOfBoundaryEdges() << ' ' << mesh.getNumberOfRegularEdges() << ' '
        << mesh.getNumberOfSingularEdges() << ' ' << mesh.getNumberOfIsolatedVertices() << ' '
        << mesh.getNumberOfRegularVertices() << ' ' << mesh.getNumberOfSingularVertices() << '\n';
    for (int k = 0; k < mesh.getNumberOfConnectedComponents(); ++k) {
        out << 'c' << k << ':';
        for (int i = 0; i < mesh.getNumberOfComponentVertices(k); ++i)
            out << ' ' << mesh.getComponentVertex(k, i);
        out << " |";
        for (int i = 0; i < mesh.getNumberOfComponentFaces(k); ++i)
            out << ' ' << mesh.getComponentFace(k, i);
        out << '\n';
    }
    return out.str();
}

// What the topology of the soup gives at `threads`: the graph with faces, the graph of
// face sides alone, and the mesh, before and after welding.
std::string topologyText(int threads) {
    const ThreadSetting setting(threads);
    IFS_Ifs ifs;
    makeBrokenSoup(ifs);
    std::string text;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int> index = ifs.getCoordIndex();
        const IFS_MeshGraph withFaces(index, ifs.getNumberOfVertices() + 3, 0);
        text += graphText(withFaces, &withFaces);
        IFS_Graph sides(ifs.getNumberOfVertices(), false, 0);
        sides.addFaceSides(index, false);
        text += graphText(sides, nullptr);
        IFS_Mesh mesh(index);
        text += meshText(mesh);
        IFS_IfsEdit edit(ifs);
        edit.mergeCoincidentVertices();
    }
    return text;
}

// The record that the repair's stages leave at `threads`.
std::string repairedText(int threads) {
    const ThreadSetting setting(threads);
    IFS_Ifs ifs;
    makeBrokenSoup(ifs);
    IFS_IfsEdit edit(ifs);
    edit.mergeCoincidentVertices();
    IFS_reorderSpatially(edit);
    IFS_DegenerateCounts degenerate;
    std::vector<int> v_stitch;
    IFS_OrientCounts orient;
    IFS_HoleCounts holes;
    std::ostringstream out;
    out << IFS_removeDegenerateFaces(edit, degenerate) << edit.removeSmallComponents(3)
        << edit.makeManifold(v_stitch) << IFS_orientFaces(edit, orient)
        << IFS_fillAllHoles(edit, std::numeric_limits<int>::max(), holes) << '\n';
    out << degenerate.duplicate << ' ' << orient.flippedFaces << '\n';
    for (const int entry : ifs.getCoordIndex())
        out << entry << ' ';
    out << '\n';
    for (const float x : ifs.getCoord())
        out << x << ' ';
    out << '\n' << meshText(edit.getMesh());
    return out.str();
}

TEST(ThreadsTopology, EdgeBuildClassesAndComponentsMatchOneThread) {
    const std::string one = topologyText(1);
    EXPECT_NE(std::string::npos, one.find("e0 ")); // the graph has numbered edges
    for (const int threads : {2, 4, 7})
        EXPECT_EQ(one, topologyText(threads)) << threads << " threads";
}

TEST(ThreadsTopology, RepairMatchesOneThread) {
    const std::string one = repairedText(1);
    EXPECT_EQ(one, repairedText(4));
}

TEST(ThreadsTopology, ChangedIndexSeenInEveryPiece) {
    // The comparison with the kept copy, made in pieces, finds a change in any of them:
    // the mesh then describes the changed index as a new one would.
    const ThreadSetting setting(4);
    IFS_Ifs ifs;
    makeBrokenSoup(ifs);
    IFS_IfsEdit edit(ifs);
    const std::string before = meshText(edit.getMesh());
    std::vector<int>& index = ifs.getCoordIndex();
    for (std::size_t at : {std::size_t{0}, index.size() / 2, index.size() - 2}) {
        while (index[at] < 0)
            ++at;
        const int kept = index[at];
        index[at] = index[at] == 0 ? 1 : 0; // joins the face to vertex 0 or 1
        std::vector<int> copy = index;
        IFS_Mesh fresh(copy, ifs.getNumberOfVertices());
        const std::string changed = meshText(edit.getMesh());
        EXPECT_EQ(meshText(fresh), changed) << at;
        EXPECT_NE(before, changed) << at;
        index[at] = kept;
        EXPECT_EQ(before, meshText(edit.getMesh())) << at;
    }
}

} // namespace
