// IFS_Ifs::writeWRL: the record as a VRML 2.0 file holding one grey Shape.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_OutputFile.h"

namespace {

// "%d " per value, a newline after every face terminator.
void writeIndices(IFS_OutputFile& out, const std::vector<int>& index) {
    for (const int i : index) {
        out.integer(i);
        out.put(' ');
        if (i < 0)
            out.put('\n');
    }
}

// "%8.4f " per value, a newline after each complete item of `perItem` values.
void writeValues(IFS_OutputFile& out, const std::vector<float>& values, int perItem) {
    int inItem = 0;
    for (const float v : values) {
        out.fixed(v, 8, 4);
        out.put(' ');
        if (++inItem == perItem) {
            out.put('\n');
            inItem = 0;
        }
    }
}

void writeIndexBlock(IFS_OutputFile& out, const char* opening, const std::vector<int>& index) {
    out.write(opening);
    writeIndices(out, index);
    out.write("    ]\n");
}

void writeValueBlock(IFS_OutputFile& out, const char* opening, const std::vector<float>& values,
                     int perItem) {
    out.write(opening);
    writeValues(out, values, perItem);
    out.write("    ]\n  }\n");
}

} // namespace

bool IFS_Ifs::writeWRL(const char* fileName) const {
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return false;
    out.write("#VRML V2.0 utf8\n"
              "Shape {\n"
              " appearance Appearance {\n"
              "  material Material {\n"
              "   ambientIntensity  0.5\n"
              "   diffuseColor      0.7 0.7 0.7\n"
              "  }\n"
              " }\n"
              " geometry IndexedFaceSet {\n");
    if (!ccw)
        out.write("  ccw FALSE\n");
    if (!convex)
        out.write("  convex FALSE\n");
    if (!solid)
        out.write("  solid FALSE\n");
    if (creaseAngle > 0.0f) {
        out.write("  creaseAngle ");
        out.fixed(creaseAngle, 8, 4);
        out.put('\n');
    }
    writeIndexBlock(out, "  coordIndex [\n", coordIndex);
    writeValueBlock(out, "  coord Coordinate {\n   point [\n", coord, 3);
    if (!normal.empty()) {
        out.write(normalPerVertex ? "  normalPerVertex TRUE\n" : "  normalPerVertex FALSE\n");
        writeValueBlock(out, "  normal Normal {\n   vector [\n", normal, 3);
        if (!normalIndex.empty())
            writeIndexBlock(out, "  normalIndex [\n", normalIndex);
    }
    if (!color.empty()) {
        out.write(colorPerVertex ? "  colorPerVertex TRUE\n" : "  colorPerVertex FALSE\n");
        writeValueBlock(out, "  color Color {\n   color [\n", color, 3);
        if (!colorIndex.empty())
            writeIndexBlock(out, "  colorIndex [\n", colorIndex);
    }
    if (!texCoord.empty()) {
        writeValueBlock(out, "  texCoord TextureCoordinate {\n   point [\n", texCoord, 2);
        if (!texCoordIndex.empty())
            writeIndexBlock(out, "  texCoordIndex [\n", texCoordIndex);
    }
    out.write(" }\n}\n");
    return out.commit();
}
