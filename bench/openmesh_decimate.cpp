// openmesh_decimate: the reference decimater of the field, for bench/run_decimate.sh only
// (built when libopenmesh-dev is found; never part of the tool or the library). Halfedge
// collapses ordered by quadrics, refused where a normal would flip, down to a face count.
//   openmesh_decimate in.off TRIANGLES out.off
#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using Mesh = OpenMesh::TriMesh_ArrayKernelT<>;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: openmesh_decimate in.off TRIANGLES out.off\n");
        return 1;
    }
    Mesh mesh;
    if (!OpenMesh::IO::read_mesh(mesh, argv[1]))
        return 1;
    const auto start = std::chrono::steady_clock::now();
    OpenMesh::Decimater::DecimaterT<Mesh> decimater(mesh);
    OpenMesh::Decimater::ModQuadricT<Mesh>::Handle quadric;
    OpenMesh::Decimater::ModNormalFlippingT<Mesh>::Handle flipping;
    decimater.add(quadric);
    decimater.add(flipping);
    decimater.initialize();
    decimater.decimate_to_faces(0, static_cast<size_t>(std::atol(argv[2])));
    mesh.garbage_collection();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("openmesh %.3f s %zu faces\n", seconds, mesh.n_faces());
    return OpenMesh::IO::write_mesh(mesh, argv[3]) ? 0 : 1;
}
