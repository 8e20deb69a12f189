// cgal_self_intersections: the peer of selfx_bench, timing CGAL's does_self_intersect and
// self_intersections on the same generated torus. Built only where CGAL is installed; it
// links CGAL and the mesh generator, never the polymend library.
//   cgal_self_intersections TRIANGLES [dent]
#include "tools/MeshGenerator.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;

// Builds the torus, optionally dents it, copies it into a CGAL mesh and only then starts the
// clock, so neither generation nor conversion counts in the two times printed.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cgal_self_intersections TRIANGLES [dent]\n");
        return 1;
    }
    GeneratedMesh torus = makeTorus(std::atoi(argv[1]));
    // Any other second argument is ignored and the torus stays undented.
    if (argc > 2 && std::strcmp(argv[2], "dent") == 0) {
        for (std::size_t v = 0; v < torus.coord.size() / 3; ++v) {
            // The product is cut to 32 bits before the modulo, the same test as in
            // selfx_bench.cpp, so equal tori get equal dents; vertex 0 hashes to 0 and is moved
            // too.
            if (static_cast<std::uint32_t>(v * 2654435761u) % 1000 == 0)
                for (int k = 0; k < 2; ++k)
                    torus.coord[3 * v + k] *= 0.5f;
        }
    }
    Mesh mesh;
    // Handles are stored in coordinate order, so a value from coordIndex picks its vertex
    // directly.
    std::vector<Mesh::Vertex_index> vertices;
    for (std::size_t v = 0; v < torus.coord.size(); v += 3)
        vertices.push_back(mesh.add_vertex(
            Kernel::Point_3(torus.coord[v], torus.coord[v + 1], torus.coord[v + 2])));
    // Each face takes four entries, three corners and a separator: face 2 starts at p = 8.
    for (std::size_t p = 0; p + 3 < torus.coordIndex.size(); p += 4)
        mesh.add_face(vertices[torus.coordIndex[p]], vertices[torus.coordIndex[p + 1]],
                      vertices[torus.coordIndex[p + 2]]);
    const auto t0 = std::chrono::steady_clock::now();
    // Can stop at the first intersecting pair, whereas self_intersections has to collect them all.
    const bool any = CGAL::Polygon_mesh_processing::does_self_intersect(mesh);
    const auto t1 = std::chrono::steady_clock::now();
    std::vector<std::pair<Mesh::Face_index, Mesh::Face_index>> pairs;
    // The second time includes growing the pair list.
    CGAL::Polygon_mesh_processing::self_intersections(mesh, std::back_inserter(pairs));
    const auto t2 = std::chrono::steady_clock::now();
    // The count is of faces the mesh holds, not the number requested.
    std::printf("triangles %zu does_self_intersect %s %.3f s self_intersections %zu pairs %.3f s\n",
                static_cast<std::size_t>(mesh.number_of_faces()), any ? "yes" : "no",
                std::chrono::duration<double>(t1 - t0).count(), pairs.size(),
                std::chrono::duration<double>(t2 - t1).count());
    return 0;
}
