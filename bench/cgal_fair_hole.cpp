// cgal_fair_hole: the peer of the hole fairing, CGAL's triangulate_refine_and_fair_hole on
// a sphere of latitude bands whose cap above a height was cut off; prints the volume lost
// against the whole sphere. Built only where CGAL and Eigen are installed; it links
// neither the polymend library nor the tool.
//   cgal_fair_hole BANDS SEGMENTS CUT_Z
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <numbers>
#include <vector>

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

// The sphere of the fairing tests: a vertex at each pole, triangles wound outward; faces
// whose corners all lie above cut are left out when `cut` is below 1.
Mesh sphere(int bands, int segments, double cut) {
    Mesh mesh;
    std::vector<Mesh::Vertex_index> v;
    std::vector<float> z;
    const auto add = [&](double x, double y, double h) {
        v.push_back(mesh.add_vertex(Kernel::Point_3(float(x), float(y), float(h))));
        z.push_back(float(h));
    };
    add(0, 0, 1);
    for (int i = 1; i < bands; ++i) {
        const double theta = std::numbers::pi * i / bands;
        for (int j = 0; j < segments; ++j) {
            const double phi = 2 * std::numbers::pi * j / segments;
            add(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
        }
    }
    add(0, 0, -1);
    const int south = 1 + (bands - 1) * segments;
    const auto ring = [&](int i, int j) { return 1 + (i - 1) * segments + j % segments; };
    const auto face = [&](int a, int b, int c) {
        if (!(z[a] > cut && z[b] > cut && z[c] > cut))
            mesh.add_face(v[a], v[b], v[c]);
    };
    for (int j = 0; j < segments; ++j)
        face(0, ring(1, j), ring(1, j + 1));
    for (int i = 1; i + 1 < bands; ++i) {
        for (int j = 0; j < segments; ++j) {
            face(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
            face(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
        }
    }
    for (int j = 0; j < segments; ++j)
        face(ring(bands - 1, j), south, ring(bands - 1, j + 1));
    return mesh;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: cgal_fair_hole BANDS SEGMENTS CUT_Z\n");
        return 1;
    }
    const int bands = std::atoi(argv[1]), segments = std::atoi(argv[2]);
    const double cut = std::atof(argv[3]);
    const double whole = PMP::volume(sphere(bands, segments, 2.0));
    Mesh mesh = sphere(bands, segments, cut);
    mesh.collect_garbage();
    std::vector<Mesh::Halfedge_index> borders;
    for (const Mesh::Halfedge_index h : mesh.halfedges()) {
        if (mesh.is_border(h))
            borders.push_back(h);
    }
    std::vector<Mesh::Face_index> faces;
    std::vector<Mesh::Vertex_index> vertices;
    PMP::triangulate_refine_and_fair_hole(mesh, borders.front(), std::back_inserter(faces),
                                          std::back_inserter(vertices));
    std::printf("border edges %zu new faces %zu new vertices %zu volume lost %.5f\n",
                borders.size(), faces.size(), vertices.size(),
                std::fabs(PMP::volume(mesh) - whole) / whole);
    return 0;
}
