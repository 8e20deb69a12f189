// mesh_topology: times the library's IFS_Mesh construction (graph, classification,
// components) on the same generated mesh as baseline_topology, printing the seconds on
// standard output.
//   mesh_topology TRIANGLES [torus|bipyramid]
#include "ifs/topology/IFS_Mesh.h"
#include "tools/MeshGenerator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Builds the mesh first and starts the clock afterwards, so the measured span covers only the
// IFS_Mesh constructor. The counts go to standard error in the same format as baseline_topology,
// which lets the two results be compared while standard output carries just the seconds.
int main(int argc, char** argv) {
    const long triangles = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    const char* shape = argc > 2 ? argv[2] : "torus";
    if (argc < 2 || argc > 3 || triangles < 1 || triangles > 200000000) {
        std::fprintf(stderr, "usage: mesh_topology TRIANGLES [torus|bipyramid]\n");
        return 1;
    }
    const int n = static_cast<int>(triangles);
    // Any shape word other than "bipyramid" selects the torus.
    GeneratedMesh mesh = std::strcmp(shape, "bipyramid") == 0 ? makeBipyramid(n) : makeTorus(n);
    const auto start = std::chrono::steady_clock::now();
    IFS_Mesh topology(mesh.coordIndex, mesh.getNumberOfVertices());
    // The clock stops before the counts are queried, so the getters and the printing add nothing
    // to the time.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "faces %d edges %d regular edges %d regular vertices %d components %d\n",
                 topology.getNumberOfFaces(), topology.getNumberOfEdges(),
                 topology.getNumberOfRegularEdges(), topology.getNumberOfRegularVertices(),
                 topology.getNumberOfConnectedComponents());
    std::printf("%.6f\n", took.count());
    return 0;
}
