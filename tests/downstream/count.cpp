// Loads a mesh with the installed library and prints its vertex, face and edge counts.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_String.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <cstdio>

int main(int argc, char** argv) {
    IFS_Ifs ifs;
    if (argc != 2 || !ifs.load(argv[1]))
        return 1;
    IFS_IfsEdit edit(ifs);
    std::printf("%d vertices, %d faces, %d edges\n", ifs.getNumberOfVertices(),
                ifs.getNumberOfFaces(), edit.getMesh().getNumberOfEdges());
    return 0;
}
