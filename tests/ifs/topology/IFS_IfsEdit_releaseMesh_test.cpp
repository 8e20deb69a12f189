// Handing back the memory of the edit context's mesh: what comes back is the mesh as it
// was, or the mesh over the record as changed since.
#include "ifs/topology/IFS_IfsEdit.h"
#include "tests/ifs/edit/EditTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two triangles over four of six vertices: the last two are isolated only because the
// context was made with six.
void twoTriangles(IFS_Ifs& ifs) {
    ifs.clear();
    ifs.getCoord() = edittest::numberedCoord(6);
    ifs.getCoordIndex() = {0, 1, 2, -1, 2, 1, 3, -1};
}

TEST(ReleaseMesh, GivesBackTheSameMesh) {
    IFS_Ifs ifs;
    twoTriangles(ifs);
    IFS_IfsEdit edit(ifs);
    IFS_Mesh& mesh = edit.getMesh();
    ifs.getCoord().resize(3 * 4); // the least vertex count stays the one the mesh had
    edit.releaseMesh();
    EXPECT_EQ(mesh.getNumberOfFaces(), 0);
    IFS_Mesh& again = edit.getMesh();
    EXPECT_EQ(&again, &mesh);
    EXPECT_EQ(again.getNumberOfFaces(), 2);
    EXPECT_EQ(again.getNumberOfVertices(), 6);
    EXPECT_EQ(again.getNumberOfIsolatedVertices(), 2);
    EXPECT_EQ(again.getNumberOfEdges(), 5);
    EXPECT_EQ(again.getNumberOfBoundaryEdges(), 4);
    EXPECT_EQ(again.getNumberOfConnectedComponents(), 3);
    edit.releaseMesh(); // and again, as often as asked
    EXPECT_EQ(edit.getMesh().getNumberOfEdges(), 5);
}

TEST(ReleaseMesh, ChangesSinceAreSeen) {
    // Changed directly: built as after any direct change, with the record's vertex count.
    {
        IFS_Ifs ifs;
        twoTriangles(ifs);
        IFS_IfsEdit edit(ifs);
        edit.getMesh();
        edit.releaseMesh();
        ifs.getCoord().resize(3 * 5);
        ifs.getCoordIndex() = {0, 1, 2, -1};
        EXPECT_EQ(edit.getMesh().getNumberOfFaces(), 1);
        EXPECT_EQ(edit.getMesh().getNumberOfVertices(), 5);
    }
    // Rewritten by an operation: rebuilt at once, with no least count.
    {
        IFS_Ifs ifs;
        twoTriangles(ifs);
        IFS_IfsEdit edit(ifs);
        IFS_Mesh& mesh = edit.getMesh();
        edit.releaseMesh();
        ifs.getCoordIndex() = {0, 1, 2, -1, 3, 2, 1, -1, 0, 2, 4, -1};
        edit.meshChanged();
        EXPECT_EQ(mesh.getNumberOfFaces(), 3);
        EXPECT_EQ(mesh.getNumberOfVertices(), 5);
    }
}

TEST(ReleaseMesh, KeepsTheMeshInsideAnOperation) {
    IFS_Ifs ifs;
    twoTriangles(ifs);
    IFS_IfsEdit edit(ifs);
    IFS_Mesh& mesh = edit.getMesh();
    {
        const IFS_IfsEdit::OperationScope scope(edit);
        edit.releaseMesh(); // an operation may hold the mesh's records
        EXPECT_EQ(mesh.getNumberOfFaces(), 2);
        EXPECT_EQ(mesh.getNumberOfEdges(), 5);
    }
    // And a context whose mesh was never built has nothing to hand back.
    IFS_Ifs other;
    twoTriangles(other);
    IFS_IfsEdit fresh(other);
    fresh.releaseMesh();
    EXPECT_EQ(fresh.getMesh().getNumberOfVertices(), 6);
}

} // namespace
