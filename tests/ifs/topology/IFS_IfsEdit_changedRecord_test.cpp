// The edit context over a record changed behind its back: after the context has built its
// mesh, the record's arrays are replaced through the record's own getters. Every operation
// must then act as it would in a fresh context over the changed record: it notices that
// the mesh no longer describes the record and rebuilds it first, and never reads outside
// an array (the sanitizer build checks every read).
#include "ifs/edit/IFS_IfsEdit_decimate.h"
#include "ifs/edit/IFS_IfsEdit_fillHoles.h"
#include "ifs/edit/IFS_IfsEdit_orientFaces.h"
#include "ifs/edit/IFS_IfsEdit_removeDegenerate.h"
#include "ifs/edit/IFS_IfsEdit_triangulate.h"
#include "ifs/edit/IFS_IfsEdit_weld.h"
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using edittest::kOctahedron;
using edittest::kOctahedronCoord;

// The octahedron with face f (its first three corners at 4f) split around a new vertex
// placed after the others, the three new triangles last.
std::vector<int> splitFace(int f) {
    std::vector<int> index;
    for (int g = 0; g < 8; ++g) {
        if (g != f)
            index.insert(index.end(), kOctahedron.begin() + 4 * g, kOctahedron.begin() + 4 * g + 4);
    }
    const int a = kOctahedron[4 * f], b = kOctahedron[4 * f + 1], c = kOctahedron[4 * f + 2];
    index.insert(index.end(), {a, b, 6, -1, b, c, 6, -1, c, a, 6, -1});
    return index;
}

std::vector<float> splitCoord() {
    std::vector<float> coord = kOctahedronCoord;
    coord.insert(coord.end(), {0.3f, 0.3f, 0.3f});
    return coord;
}

// Two records of every shape: `index` faces over `coord`, each face with its own colour.
void makeRecord(IFS_Ifs& ifs, const std::vector<float>& coord, const std::vector<int>& index) {
    edittest::setMesh(ifs, coord, index);
    ifs.setColorPerVertex(false);
    for (int f = 0; f < ifs.getNumberOfFaces(); ++f)
        ifs.getColor().insert(ifs.getColor().end(), {0.1f * static_cast<float>(f), 0.5f, 1});
}

// How the record changes behind the context's back.
struct Change {
    const char* name;
    std::function<void(IFS_Ifs&)> apply;
    // Whether coordIndex changes. Then the operation acts as in a new context over the
    // changed record; otherwise the mesh still describes coordIndex, and the operation
    // acts as if the record had changed before the mesh was first built.
    bool newFaces = true;
};

const Change kChanges[] = {
    {"fewer faces",
     [](IFS_Ifs& ifs) {
         ifs.getCoordIndex() = {0, 2, 4, -1, 2, 1, 4, -1, 1, 3, 4, -1};
     }},
    {"same length, other faces", [](IFS_Ifs& ifs) { ifs.getCoordIndex() = splitFace(5); }},
    {"one vertex number changed",
     [](IFS_Ifs& ifs) {
         ifs.getCoord().insert(ifs.getCoord().end(), {2, 2, 2});
         ifs.getCoordIndex()[0] = 7;
     }},
    {"a terminator moved",
     [](IFS_Ifs& ifs) {
         std::vector<int>& index = ifs.getCoordIndex();
         std::swap(index[3], index[4]); // 0 2 4 -1 2 1 ... becomes 0 2 4 2 -1 1 ...
     }},
    {"more faces and vertices",
     [](IFS_Ifs& ifs) {
         const std::vector<int> once = ifs.getCoordIndex();
         for (const int v : once)
             ifs.getCoordIndex().push_back(v < 0 ? v : v + 7);
         const std::vector<float> coord = ifs.getCoord();
         for (std::size_t i = 0; i < coord.size(); ++i)
             ifs.getCoord().push_back(coord[i] + (i % 3 == 0 ? 5.0f : 0.0f));
     }},
    {"fewer vertices",
     [](IFS_Ifs& ifs) {
         ifs.getCoord().resize(3 * 4);
         ifs.getCoordIndex() = {0, 1, 2, -1, 0, 2, 3, -1};
     }},
    {"an unused vertex appended",
     [](IFS_Ifs& ifs) { ifs.getCoord().insert(ifs.getCoord().end(), {4, 4, 4}); }, false},
    {"coordinates cut short", [](IFS_Ifs& ifs) { ifs.getCoord().resize(3 * 5); }, false},
    {"colours dropped", [](IFS_Ifs& ifs) { ifs.getColor().clear(); }, false},
    {"no faces", [](IFS_Ifs& ifs) { ifs.getCoordIndex().clear(); }},
};

// One operation with its arguments, sized for the record it is called on; what it
// returns and hands back becomes text to compare.
struct Operation {
    const char* name;
    std::function<std::string(IFS_IfsEdit&)> run;
};

std::string text(const std::vector<int>& values) {
    std::string s;
    for (const int v : values)
        s += std::to_string(v) + " ";
    return s;
}

const Operation kOperations[] = {
    {"removeFaces",
     [](IFS_IfsEdit& e) {
         std::vector<unsigned char> flags(e.getIfs().getNumberOfFaces(), 0);
         if (!flags.empty())
             flags[0] = 1;
         return std::to_string(e.removeFaces(flags));
     }},
    {"removeInternalOrder3Vertices",
     [](IFS_IfsEdit& e) { return std::to_string(e.removeInternalOrder3Vertices()); }},
    {"removeInternalOrder4Vertices",
     [](IFS_IfsEdit& e) { return std::to_string(e.removeInternalOrder4Vertices()); }},
    {"fillHoles", [](IFS_IfsEdit& e) { return std::to_string(e.fillHoles(10)); }},
    {"removeSmallComponents",
     [](IFS_IfsEdit& e) { return std::to_string(e.removeSmallComponents(7)); }},
    {"removeComponents",
     [](IFS_IfsEdit& e) { return std::to_string(e.removeComponents({0, 1})); }},
    {"removeVertices",
     [](IFS_IfsEdit& e) { return std::to_string(e.removeVertices({0, 0, 1})); }},
    {"removeFaceProperties",
     [](IFS_IfsEdit& e) {
         std::vector<unsigned char> flags(e.getIfs().getNumberOfFaces(), 0);
         if (!flags.empty())
             flags.back() = 1;
         return std::to_string(e.removeFaceProperties(flags));
     }},
    {"removeCornerProperties",
     [](IFS_IfsEdit& e) {
         const IFS_Ifs& ifs = e.getIfs();
         std::vector<unsigned char> flags(ifs.getCoordIndex().size(), 0);
         if (!flags.empty())
             flags[0] = 1;
         return std::to_string(e.removeCornerProperties(flags));
     }},
    {"merge",
     [](IFS_IfsEdit& e) {
         IFS_Ifs other;
         makeRecord(other, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1});
         const bool ok = e.merge(other);
         return std::to_string(ok) + " " + std::to_string(e.getMesh().getNumberOfFaces());
     }},
    {"makeManifold",
     [](IFS_IfsEdit& e) {
         std::vector<int> v_stitch;
         return std::to_string(e.makeManifold(v_stitch)) + ": " + text(v_stitch);
     }},
    {"makeOrientedManifold",
     [](IFS_IfsEdit& e) {
         std::vector<int> v_stitch;
         return std::to_string(e.makeOrientedManifold(v_stitch)) + ": " + text(v_stitch);
     }},
    {"cutEdges",
     [](IFS_IfsEdit& e) {
         std::vector<unsigned char> mask = {1, 0, 1};
         std::vector<int> v_stitch;
         return std::to_string(e.cutEdges(mask, v_stitch)) + ": " + text(v_stitch);
     }},
    {"separateFaces",
     [](IFS_IfsEdit& e) {
         e.separateFaces();
         return std::string();
     }},
    {"padEdgeMask",
     [](IFS_IfsEdit& e) {
         std::vector<unsigned char> mask;
         e.padEdgeMask(mask);
         return std::to_string(mask.size());
     }},
    {"mergeCoincidentVertices",
     [](IFS_IfsEdit& e) {
         e.mergeCoincidentVertices();
         return std::string();
     }},
    {"getFaceColorLabels",
     [](IFS_IfsEdit& e) {
         std::vector<int> labels;
         return std::to_string(e.getFaceColorLabels(0, labels)) + ": " + text(labels);
     }},
    {"cutLabelBoundaries",
     [](IFS_IfsEdit& e) {
         std::vector<int> labels(e.getIfs().getNumberOfFaces(), 0);
         if (!labels.empty())
             labels[0] = 1;
         return std::to_string(e.cutLabelBoundaries(labels));
     }},
    {"labelFacesMultiQ",
     [](IFS_IfsEdit& e) {
         std::vector<int> labels;
         testing::internal::CaptureStderr();
         const bool ok = e.labelFacesMultiQ(3, 3, 3, 5, labels);
         return std::to_string(ok) + ": " + text(labels) + testing::internal::GetCapturedStderr();
     }},
    {"labelVerticesMultiQ",
     [](IFS_IfsEdit& e) {
         std::vector<int> labels;
         return std::to_string(e.labelVerticesMultiQ(3, 3, 3, 5, labels)) + ": " + text(labels);
     }},
    {"simplifyVertexLabel",
     [](IFS_IfsEdit& e) {
         std::vector<int> labels(e.getIfs().getNumberOfVertices());
         for (std::size_t v = 0; v < labels.size(); ++v)
             labels[v] = static_cast<int>(v / 2);
         return std::to_string(e.simplifyVertexLabel(labels, 0));
     }},
    {"colorFacesByLabel",
     [](IFS_IfsEdit& e) {
         std::vector<int> labels(e.getIfs().getNumberOfFaces());
         for (std::size_t f = 0; f < labels.size(); ++f)
             labels[f] = static_cast<int>(f % 3);
         return std::to_string(e.colorFacesByLabel(labels));
     }},
    {"weldVertices", [](IFS_IfsEdit& e) { return std::to_string(IFS_weldVertices(e, 0.5f)); }},
    {"triangulate", [](IFS_IfsEdit& e) { return std::to_string(IFS_triangulate(e)); }},
    {"decimate", [](IFS_IfsEdit& e) { return std::to_string(IFS_decimate(e, 0.5f, 1.0f)); }},
    {"orientFaces",
     [](IFS_IfsEdit& e) {
         IFS_OrientCounts counts;
         return std::to_string(IFS_orientFaces(e, counts)) + " " +
                std::to_string(counts.flippedFaces) + " " + std::to_string(counts.patches);
     }},
    {"reverseFace", [](IFS_IfsEdit& e) { return std::to_string(IFS_reverseFace(e, 1)); }},
    {"fillAllHoles",
     [](IFS_IfsEdit& e) {
         IFS_HoleCounts counts;
         return std::to_string(IFS_fillAllHoles(e, 10, counts)) + " " +
                std::to_string(counts.triangles);
     }},
    {"removeDegenerateFaces",
     [](IFS_IfsEdit& e) {
         IFS_DegenerateCounts counts;
         return std::to_string(IFS_removeDegenerateFaces(e, counts)) + " " +
                std::to_string(counts.repeatedVertex) + " " + std::to_string(counts.zeroArea);
     }},
    {"getMesh",
     [](IFS_IfsEdit& e) {
         IFS_Mesh& mesh = e.getMesh();
         return std::to_string(mesh.getNumberOfFaces()) + " " +
                std::to_string(mesh.getNumberOfVertices()) + " " +
                std::to_string(mesh.getNumberOfEdges()) + " " +
                std::to_string(mesh.getNumberOfConnectedComponents());
     }},
};

// Everything an operation may change in the record.
std::string recordText(const IFS_Ifs& ifs) {
    std::string s = "coordIndex ";
    s += text(ifs.getCoordIndex());
    for (const auto* values : {&ifs.getCoord(), &ifs.getColor()}) {
        s += '\n';
        for (const float x : *values) {
            s += std::to_string(x);
            s += ' ';
        }
    }
    s += '\n';
    s += text(ifs.getColorIndex());
    s += ifs.getColorPerVertex() ? "per vertex" : "per face";
    return s;
}

} // namespace

// One test per operation, so that each one's failure shows on its own.
class ChangedRecord : public testing::TestWithParam<int> {};

TEST_P(ChangedRecord, MeshIsRebuiltFirst) {
    const Operation& op = kOperations[GetParam()];
    for (const Change& change : kChanges) {
        SCOPED_TRACE(std::string(change.name) + ", " + op.name);
        // A context whose mesh is first built after the change.
        IFS_Ifs fresh;
        makeRecord(fresh, splitCoord(), splitFace(0));
        if (change.newFaces)
            change.apply(fresh);
        IFS_IfsEdit freshEdit(fresh);
        if (!change.newFaces)
            change.apply(fresh);
        freshEdit.getMesh(); // built after the change
        const std::string expected = op.run(freshEdit);
        // A context whose mesh was built before the change.
        IFS_Ifs changed;
        makeRecord(changed, splitCoord(), splitFace(0));
        IFS_IfsEdit edit(changed);
        ASSERT_EQ(edit.getMesh().getNumberOfFaces(), 10);
        change.apply(changed);
        EXPECT_EQ(op.run(edit), expected);
        EXPECT_EQ(recordText(changed), recordText(fresh));
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, ChangedRecord,
                         testing::Range(0, static_cast<int>(std::size(kOperations))),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(kOperations[info.param].name);
                         });

// After an operation, the context goes on from the record as that operation left it,
// also when the record is changed again in between.
TEST(ChangedRecordSequence, ChangesBetweenOperations) {
    IFS_Ifs ifs;
    edittest::setMesh(ifs, splitCoord(), splitFace(0));
    IFS_IfsEdit edit(ifs);
    ASSERT_TRUE(edit.removeInternalOrder3Vertices());
    EXPECT_EQ(edit.getMesh().getNumberOfFaces(), 8);
    ifs.getCoord() = splitCoord();
    ifs.getCoordIndex() = splitFace(3);
    ASSERT_TRUE(edit.removeInternalOrder3Vertices());
    EXPECT_EQ(ifs.getNumberOfFaces(), 8);
    EXPECT_EQ(ifs.getNumberOfVertices(), 6);
    ifs.getCoordIndex().resize(8); // two faces left
    EXPECT_TRUE(edit.fillHoles(10));
    EXPECT_EQ(edit.getMesh().getNumberOfFaces(), ifs.getNumberOfFaces());
    EXPECT_TRUE(edittest::consistencyErrors(ifs).empty());
}
