// make_torus: writes a generated test mesh in the layouts of the tool's own writers
// (VRML 2.0, Inventor 2.0, OFF, PLY, OBJ, binary STL) or as ASCII STL, chosen by the
// output's extension.
//   make_torus TRIANGLES out.wrl|out.iv|out.stl|out.off|out.ply|out.obj [torus|bipyramid]
//              [ascii|binary]
// Numbers go through the printf formats themselves ("%8.4f ", "%d ", " %8.4f", " %6d"),
// or for OFF, OBJ and text PLY through std::to_chars (the shortest round-trip form), so
// the files are the reference for byte-exact output. PLY is binary unless "ascii" is
// given; STL is text unless "binary" is given.
#include "tools/MeshGenerator.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Main strips an optional trailing format word, validates the count and shape, builds one mesh in
// memory and hands it with an open stream to the writer matching the extension. The writers rely
// on one layout: coord holds x, y, z per vertex, and coordIndex holds three corner indices and a
// negative end marker per triangle, so triangle t starts at 4 * t. Write results are not tested in
// the writers, because the stream's error flag stays set until main reads it.
void writeWrl(std::FILE* f, const GeneratedMesh& mesh) {
    std::fputs("#VRML V2.0 utf8\nShape {\n appearance Appearance {\n  material Material {\n"
               "   ambientIntensity  0.5\n   diffuseColor      0.7 0.7 0.7\n  }\n }\n"
               " geometry IndexedFaceSet {\n  coordIndex [\n",
               f);
    for (const int i : mesh.coordIndex) {
        std::fprintf(f, "%d ", i);
        if (i < 0)
            std::fputc('\n', f);
    }
    std::fputs("    ]\n  coord Coordinate {\n   point [\n", f);
    const std::size_t n = mesh.coord.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::fprintf(f, "%8.4f ", mesh.coord[i]);
        // The line breaks after each z, at i = 2, 5, 8 and so on.
        if (i % 3 == 2)
            std::fputc('\n', f);
    }
    std::fputs("    ]\n  }\n }\n}\n", f);
}

void writeIv(std::FILE* f, const GeneratedMesh& mesh) {
    std::fputs("#Inventor V2.0 ascii\n\nSeparator {\n  Material {\n     ambientColor 0 0 0\n"
               "     diffuseColor 0.7 0.7 0.7\n     specularColor 0 0 0\n"
               "     shininess 0.1\n     transparency 0\n  }\n  Coordinate3 {\n    point [\n",
               f);
    const int nV = mesh.getNumberOfVertices();
    for (int v = 0; v < nV; ++v) {
        const float* p = &mesh.coord[3 * v];
        // The comma separates points, so the last one goes without: with nV = 3, vertices 0 and 1
        // get it and vertex 2 does not.
        std::fprintf(f, "      %8.4f %8.4f %8.4f%s\n", p[0], p[1], p[2], v + 1 < nV ? "," : "");
    }
    std::fputs("    ]\n  }\n  IndexedFaceSet {\n    coordIndex [\n", f);
    const std::size_t n = mesh.coordIndex.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int x = mesh.coordIndex[i];
        // The comma precedes the newline added after an end marker, and the array's final marker
        // has none.
        std::fprintf(f, " %6d%s", x, i + 1 < n ? "," : "");
        if (x < 0)
            std::fputc('\n', f);
    }
    std::fputs("    ]\n  }\n}\n", f);
}

void writeStl(std::FILE* f, const GeneratedMesh& mesh) {
    std::fputs("solid torus\n", f);
    const int nF = mesh.getNumberOfFaces();
    for (int t = 0; t < nF; ++t) {
        const float* p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = &mesh.coord[3 * mesh.coordIndex[4 * t + k]];
        double e1[3], e2[3];
        for (int k = 0; k < 3; ++k) {
            // The subtraction is done on floats and only the result is widened, whereas
            // facetNormal widens first; sharing one routine could therefore change printed digits.
            e1[k] = p[1][k] - p[0][k];
            e2[k] = p[2][k] - p[0][k];
        }
        // Cross product of the two edges from corner 0, so the corner order sets the direction: e1
        // = (1,0,0) and e2 = (0,1,0) give (0,0,1).
        double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A triangle without area has length 0 and gets a zero normal, which avoids dividing by
        // zero and printing nan.
        for (double& c : n)
            c = len > 0 ? c / len : 0.0;
        std::fprintf(f, "  facet normal %e %e %e\n    outer loop\n", n[0], n[1], n[2]);
        for (int k = 0; k < 3; ++k)
            std::fprintf(f, "      vertex %e %e %e\n", p[k][0], p[k][1], p[k][2]);
        std::fputs("    endloop\n  endfacet\n", f);
    }
    std::fputs("endsolid torus\n", f);
}

// Writes v with the fewest digits that read back as the same float, so 0.1f comes out as 0.1.
// to_chars adds no terminating null, hence the length is taken from r.ptr and the text goes out
// through fwrite.
void putShortest(std::FILE* f, float v) {
    char text[64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    std::fwrite(text, 1, static_cast<std::size_t>(r.ptr - text), f);
}

void writeOff(std::FILE* f, const GeneratedMesh& mesh) {
    const int nV = mesh.getNumberOfVertices();
    const int nF = mesh.getNumberOfFaces();
    std::fprintf(f, "OFF\n%d %d 0\n", nV, nF);
    for (int v = 0; v < nV; ++v) {
        for (int k = 0; k < 3; ++k) {
            if (k > 0)
                std::fputc(' ', f);
            putShortest(f, mesh.coord[3 * v + k]);
        }
        std::fputc('\n', f);
    }
    for (int t = 0; t < nF; ++t) {
        const int* c = &mesh.coordIndex[4 * t];
        // The leading 3 is the corner count; the end marker at c[3] is skipped because the count
        // already delimits the face.
        std::fprintf(f, "3 %d %d %d\n", c[0], c[1], c[2]);
    }
}

// The bytes of the PLY writer: float coordinates, one uchar-counted int list per face.
void writePly(std::FILE* f, const GeneratedMesh& mesh, bool ascii) {
    const int nV = mesh.getNumberOfVertices();
    const int nF = mesh.getNumberOfFaces();
    std::fprintf(f,
                 "ply\nformat %s 1.0\nelement vertex %d\nproperty float x\n"
                 "property float y\nproperty float z\nelement face %d\n"
                 "property list uchar int vertex_indices\nend_header\n",
                 ascii ? "ascii" : "binary_little_endian", nV, nF);
    for (int v = 0; v < nV; ++v) {
        if (!ascii) {
            // Twelve raw bytes per vertex with no separators, so the loop must skip the text
            // branch and its newline.
            std::fwrite(&mesh.coord[3 * v], sizeof(float), 3, f); // this machine is little-endian
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            if (k > 0)
                std::fputc(' ', f);
            putShortest(f, mesh.coord[3 * v + k]);
        }
        std::fputc('\n', f);
    }
    for (int t = 0; t < nF; ++t) {
        const int* c = &mesh.coordIndex[4 * t];
        if (ascii) {
            std::fprintf(f, "3 %d %d %d\n", c[0], c[1], c[2]);
        } else {
            const unsigned char three = 3;
            // A binary face takes 13 bytes, one for the count and twelve for the indices. Writing
            // the count as an int would shift everything after it.
            std::fwrite(&three, 1, 1, f);
            std::fwrite(c, sizeof(std::int32_t), 3, f);
        }
    }
}

bool endsWith(const char* name, const char* ext) {
    const std::size_t a = std::strlen(name), b = std::strlen(ext);
    // The length test must come first, since a name shorter than the extension would put the
    // pointer before the string. For "out.stl" and ".stl" the comparison starts at 7 - 4 = 3. Case
    // matters, so ".STL" does not match.
    return a >= b && std::strcmp(name + a - b, ext) == 0;
}

} // namespace

// The unit normal of triangle t, as the STL writer computes it; p gets the corners.
void facetNormal(const GeneratedMesh& mesh, int t, const float* p[3], float* n) {
    for (int k = 0; k < 3; ++k)
        p[k] = &mesh.coord[3 * mesh.coordIndex[4 * t + k]];
    double e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
        // One operand is cast before subtracting, so the difference is computed in double and
        // rounding to float waits until the normal is stored.
        e1[k] = double(p[1][k]) - p[0][k];
        e2[k] = double(p[2][k]) - p[0][k];
    }
    const double w[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
    const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    for (int k = 0; k < 3; ++k)
        n[k] = len > 0 ? static_cast<float>(w[k] / len) : 0.0f;
}

void writeBinaryStl(std::FILE* f, const GeneratedMesh& mesh) {
    // Eighty bytes of space-padded text followed by the four-byte facet count. The text does not
    // begin with "solid", the word that opens an ASCII STL file and that readers often test for.
    char header[84];
    std::memset(header, ' ', 80);
    std::memcpy(header, "binary STL", 10);
    const std::uint32_t nF = static_cast<std::uint32_t>(mesh.getNumberOfFaces());
    std::memcpy(header + 80, &nF, 4); // little-endian machines only, like the benchmarks
    std::fwrite(header, 1, sizeof header, f);
    for (int t = 0; t < static_cast<int>(nF); ++t) {
        const float* p[3];
        // Floats 0 to 2 take the normal and 3 to 11 the corners, with corner k at 3 + 3 * k. With
        // the two zero bytes written separately a facet is exactly 50 bytes, which a padded struct
        // would not be; two triangles make a file of 84 + 100 = 184 bytes.
        float record[12];
        facetNormal(mesh, t, p, record);
        for (int k = 0; k < 3; ++k)
            std::memcpy(record + 3 + 3 * k, p[k], 3 * sizeof(float));
        std::fwrite(record, 1, sizeof record, f);
        std::fwrite("\0\0", 1, 2, f);
    }
}

void writeObj(std::FILE* f, const GeneratedMesh& mesh) {
    const int nV = mesh.getNumberOfVertices();
    for (int v = 0; v < nV; ++v) {
        std::fputc('v', f);
        for (int k = 0; k < 3; ++k) {
            std::fputc(' ', f);
            putShortest(f, mesh.coord[3 * v + k]);
        }
        std::fputc('\n', f);
    }
    // Tells whether the current line already has its "f", so faces are delimited by the negative
    // markers alone and not by a fixed corner count.
    bool inFace = false;
    for (const int i : mesh.coordIndex) {
        if (i < 0) {
            std::fputc('\n', f);
            inFace = false;
            continue;
        }
        // OBJ counts vertices from 1, so the entries 0, 1, 2, -1 become "f 1 2 3".
        std::fprintf(f, inFace ? " %d" : "f %d", i + 1);
        inFace = true;
    }
}

int main(int argc, char** argv) {
    // The format word is recognised only in last place and then dropped from argc, so "100 out.ply
    // ascii" falls back to the torus instead of taking "ascii" as the shape. Both flags must be
    // read before argc changes.
    const bool ascii = argc >= 4 && std::strcmp(argv[argc - 1], "ascii") == 0;
    const bool binary = argc >= 4 && std::strcmp(argv[argc - 1], "binary") == 0;
    if (ascii || binary)
        --argc;
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: make_torus TRIANGLES "
                             "out.wrl|out.iv|out.stl|out.off|out.ply|out.obj "
                             "[torus|bipyramid] [ascii|binary]\n");
        return 1;
    }
    const long triangles = std::strtol(argv[1], nullptr, 10);
    const char* shape = argc == 4 ? argv[3] : "torus";
    // Text without leading digits parses as 0 and is refused here. The upper bound keeps the cast
    // to int and products such as 4 * t, at most 800000000, within 32 bits.
    if (triangles < 1 || triangles > 200000000 ||
        (std::strcmp(shape, "torus") != 0 && std::strcmp(shape, "bipyramid") != 0)) {
        std::fprintf(stderr, "make_torus: bad triangle count or shape\n");
        return 1;
    }
    const GeneratedMesh mesh = std::strcmp(shape, "torus") == 0
                                   ? makeTorus(static_cast<int>(triangles))
                                   : makeBipyramid(static_cast<int>(triangles));
    std::FILE* f = std::fopen(argv[2], "w");
    if (!f) {
        std::fprintf(stderr, "make_torus: cannot open %s\n", argv[2]);
        return 1;
    }
    // Static storage keeps this megabyte off the stack and alive until fclose; setvbuf has to run
    // before the first write.
    static char buffer[1 << 20];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    // The binary STL test must precede the plain one, which would match too. The ascii flag
    // matters only for PLY, and an unrecognised extension yields VRML.
    if (endsWith(argv[2], ".iv"))
        writeIv(f, mesh);
    else if (endsWith(argv[2], ".stl") && binary)
        writeBinaryStl(f, mesh);
    else if (endsWith(argv[2], ".stl"))
        writeStl(f, mesh);
    else if (endsWith(argv[2], ".obj"))
        writeObj(f, mesh);
    else if (endsWith(argv[2], ".off"))
        writeOff(f, mesh);
    else if (endsWith(argv[2], ".ply"))
        writePly(f, mesh, ascii);
    else
        writeWrl(f, mesh);
    // The flag is read before fclose because f is unusable afterwards. Closing flushes what is
    // still buffered, so it can fail even when earlier writes succeeded.
    const bool ok = !std::ferror(f);
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "make_torus: writing %s failed\n", argv[2]);
        return 1;
    }
    std::fprintf(stderr, "%s: %d vertices, %d triangles\n", argv[2], mesh.getNumberOfVertices(),
                 mesh.getNumberOfFaces());
    return 0;
}
