// IFS_writeWrl: the record as a VRML 2.0 file holding one grey Shape.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_OutputFile.h"

#include <cmath>

namespace {

// "%d " per value, a newline after every face terminator.
void writeIndices(IFS_OutputFile& out, const std::vector<int>& index) {
    for (const int i : index) {
        out.integer(i);
        out.put(' ');
        // Any negative value ends a line, not only -1, and is written as it stands: 0 1 2 -1 gives
        // one line of four numbers. An unterminated last face gets no newline, so the closing
        // bracket follows it on the same line.
        if (i < 0)
            out.put('\n');
    }
}

// "%8.4f " per value (at the default precision), a newline after each complete item of `perItem`
// values. False when a value is infinite or NaN: VRML has no word for those.
bool writeValues(IFS_OutputFile& out, const std::vector<float>& values, int perItem,
                 int precision) {
    int inItem = 0;
    bool finite = true;
    for (const float v : values) {
        // Once false this stays false, yet the loop goes on writing; the result only reaches the
        // caller at the end.
        finite = finite && std::isfinite(v);
        out.decimal(v, precision);
        out.put(' ');
        // With perItem 3, seven values give two full lines and one value left on a third, which
        // the closing bracket then ends.
        if (++inItem == perItem) {
            out.put('\n');
            inItem = 0;
        }
    }
    return finite;
}

// `opening` must end by opening the bracket that is closed here.
void writeIndexBlock(IFS_OutputFile& out, const char* opening, const std::vector<int>& index) {
    out.write(opening);
    writeIndices(out, index);
    out.write("    ]\n");
}

// `opening` must leave both a brace and a bracket open, since the last write closes the list and
// then its node.
bool writeValueBlock(IFS_OutputFile& out, const char* opening, const std::vector<float>& values,
                     int perItem, int precision) {
    out.write(opening);
    const bool finite = writeValues(out, values, perItem, precision);
    out.write("    ]\n  }\n");
    return finite;
}

} // namespace

bool IFS_writeWrl(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options) {
    const int p = options.precision;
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
    // VRML takes these three flags as TRUE when they are absent, so only FALSE needs a line.
    if (!ifs.getCcw())
        out.write("  ccw FALSE\n");
    if (!ifs.getConvex())
        out.write("  convex FALSE\n");
    if (!ifs.getSolid())
        out.write("  solid FALSE\n");
    // Every value must be finite; the file is replaced only when all were.
    bool finite = true;
    // A NaN angle fails this comparison and is left out like zero, the VRML default; an infinite
    // one enters and makes the result false.
    if (ifs.getCreaseAngle() > 0.0f) {
        finite = std::isfinite(ifs.getCreaseAngle());
        out.write("  creaseAngle ");
        out.decimal(ifs.getCreaseAngle(), p);
        out.put('\n');
    }
    writeIndexBlock(out, "  coordIndex [\n", ifs.getCoordIndex());
    // The call stands left of && so that the block is written even when `finite` is already false.
    finite =
        writeValueBlock(out, "  coord Coordinate {\n   point [\n", ifs.getCoord(), 3, p) && finite;
    if (!ifs.getNormal().empty()) {
        out.write(ifs.getNormalPerVertex() ? "  normalPerVertex TRUE\n"
                                           : "  normalPerVertex FALSE\n");
        finite = writeValueBlock(out, "  normal Normal {\n   vector [\n", ifs.getNormal(), 3, p) &&
                 finite;
        // Without this list, VRML readers apply per-vertex normals through coordIndex.
        if (!ifs.getNormalIndex().empty())
            writeIndexBlock(out, "  normalIndex [\n", ifs.getNormalIndex());
    }
    if (!ifs.getColor().empty()) {
        out.write(ifs.getColorPerVertex() ? "  colorPerVertex TRUE\n" : "  colorPerVertex FALSE\n");
        finite =
            writeValueBlock(out, "  color Color {\n   color [\n", ifs.getColor(), 3, p) && finite;
        if (!ifs.getColorIndex().empty())
            writeIndexBlock(out, "  colorIndex [\n", ifs.getColorIndex());
    }
    if (!ifs.getTexCoord().empty()) {
        // Texture coordinates come in pairs, hence two values to a line instead of three.
        finite = writeValueBlock(out, "  texCoord TextureCoordinate {\n   point [\n",
                                 ifs.getTexCoord(), 2, p) &&
                 finite;
        if (!ifs.getTexCoordIndex().empty())
            writeIndexBlock(out, "  texCoordIndex [\n", ifs.getTexCoordIndex());
    }
    out.write(" }\n}\n");
    // When a value was not finite, && skips commit and the function returns false.
    return finite && out.commit();
}
