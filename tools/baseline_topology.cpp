// baseline_topology: times the minimal topology build on a generated mesh held in
// memory and prints the seconds on standard output, so that a script can take the
// median of several processes (each build then pays for fresh memory, as a run does).
//   baseline_topology TRIANGLES [torus|bipyramid]
#include "tools/MeshGenerator.h"
#include "tools/MinimalTopology.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const long triangles = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    const char* shape = argc > 2 ? argv[2] : "torus";
    if (argc < 2 || argc > 3 || triangles < 1 || triangles > 200000000) {
        std::fprintf(stderr, "usage: baseline_topology TRIANGLES [torus|bipyramid]\n");
        return 1;
    }
    const int n = static_cast<int>(triangles);
    const GeneratedMesh mesh =
        std::strcmp(shape, "bipyramid") == 0 ? makeBipyramid(n) : makeTorus(n);
    const auto start = std::chrono::steady_clock::now();
    MinimalTopology topology;
    buildMinimalTopology(mesh.coordIndex, mesh.getNumberOfVertices(), topology);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "faces %d edges %d regular edges %d regular vertices %d components %d\n",
                 topology.nFaces, topology.nEdges, topology.edgeClass[2], topology.vertexClass[1],
                 topology.nComponents);
    std::printf("%.6f\n", took.count());
    return 0;
}
