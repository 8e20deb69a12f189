// cgal_repair: the peer of the repair battery (bench/repair_truth.py): CGAL's repair of a
// polygon soup read from OFF, as a user of its polygon mesh processing would chain it:
// soup repair, soup orientation, the mesh, stitching, every hole triangulated, refined
// and faired, and the volume bounded outward. Built only where CGAL is installed; it never
// links the polymend library.
//   cgal_repair in.off out.off
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/stitch_borders.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/IO/polygon_soup_io.h>
#include <CGAL/Surface_mesh.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Mesh = CGAL::Surface_mesh<Point>;
namespace PMP = CGAL::Polygon_mesh_processing;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cgal_repair in.off out.off\n");
        return 1;
    }
    std::vector<Point> points;
    std::vector<std::vector<std::size_t>> polygons;
    if (!CGAL::IO::read_polygon_soup(argv[1], points, polygons)) {
        std::fprintf(stderr, "cgal_repair: cannot read %s\n", argv[1]);
        return 2;
    }
    PMP::repair_polygon_soup(points, polygons);
    PMP::orient_polygon_soup(points, polygons);
    Mesh mesh;
    PMP::polygon_soup_to_polygon_mesh(points, polygons, mesh);
    PMP::stitch_borders(mesh);
    std::vector<Mesh::Halfedge_index> borders;
    PMP::extract_boundary_cycles(mesh, std::back_inserter(borders));
    for (Mesh::Halfedge_index h : borders) {
        if (!mesh.is_border(h))
            continue; // a cycle closed by an earlier fill
        PMP::triangulate_refine_and_fair_hole(mesh, h, CGAL::Emptyset_iterator(),
                                              CGAL::Emptyset_iterator());
    }
    if (CGAL::is_closed(mesh))
        PMP::orient_to_bound_a_volume(mesh);
    std::ofstream out(argv[2]);
    out.precision(9);
    if (!CGAL::IO::write_OFF(out, mesh)) {
        std::fprintf(stderr, "cgal_repair: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
