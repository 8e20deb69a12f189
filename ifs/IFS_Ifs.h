// IFS_Ifs: the in-memory indexed face set, holding exactly the fields of one VRML 2.0
// IndexedFaceSet node plus a texture file name. Every other class reads and edits meshes
// through it. The record enforces no consistency between its arrays; `dump` reports it.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

struct IFS_WriteOptions;

class IFS_Ifs {
public:
    // How a property's values are attached to the mesh. Never stored: derived from the
    // arrays and the per-vertex flags on every query.
    enum Binding { NONE = 0, PER_VERTEX = 1, PER_FACE = 2, PER_CORNER = 3 };

    // The library's class-wide trace switch, 0 at program start. No operation of the
    // system changes it; callers of the library set it to see the readers' and editors'
    // traces. It is class-wide because the readers have no other channel for it.
    static int debugLevel;

    IFS_Ifs() = default;
    // Copies every field but `texFname`, which keeps the destination's value.
    IFS_Ifs& operator=(const IFS_Ifs& other);
    IFS_Ifs(const IFS_Ifs&) = delete;

    // Exchanges every field but `texFname` with `other`.
    void swap(IFS_Ifs& other);

    // Flags back to their defaults, all eight arrays emptied; `texFname` stays.
    void clear();
    void clearNormal();   // normal, normalIndex emptied; normalPerVertex true
    void clearColor();    // color, colorIndex emptied; colorPerVertex true
    void clearTexCoord(); // texCoord, texCoordIndex emptied; texFname stays
    void clearNormalIfBound(Binding b);
    void clearColorIfBound(Binding b);
    void clearTexCoordIfBound(Binding b);

    bool getCcw() const { return ccw; }
    bool getConvex() const { return convex; }
    bool getSolid() const { return solid; }
    float getCreaseAngle() const { return creaseAngle; }
    bool getNormalPerVertex() const { return normalPerVertex; }
    bool getColorPerVertex() const { return colorPerVertex; }
    void setCcw(bool value) { ccw = value; }
    void setConvex(bool value) { convex = value; }
    void setSolid(bool value) { solid = value; }
    void setCreaseAngle(float value) { creaseAngle = value; }
    void setNormalPerVertex(bool value) { normalPerVertex = value; }
    void setColorPerVertex(bool value) { colorPerVertex = value; }

    const std::vector<float>& getCoord() const { return coord; }
    std::vector<float>& getCoord() { return coord; }
    const std::vector<int>& getCoordIndex() const { return coordIndex; }
    std::vector<int>& getCoordIndex() { return coordIndex; }
    const std::vector<float>& getNormal() const { return normal; }
    std::vector<float>& getNormal() { return normal; }
    const std::vector<int>& getNormalIndex() const { return normalIndex; }
    std::vector<int>& getNormalIndex() { return normalIndex; }
    const std::vector<float>& getColor() const { return color; }
    std::vector<float>& getColor() { return color; }
    const std::vector<int>& getColorIndex() const { return colorIndex; }
    std::vector<int>& getColorIndex() { return colorIndex; }
    const std::vector<float>& getTexCoord() const { return texCoord; }
    std::vector<float>& getTexCoord() { return texCoord; }
    const std::vector<int>& getTexCoordIndex() const { return texCoordIndex; }
    std::vector<int>& getTexCoordIndex() { return texCoordIndex; }

    int getNumberOfVertices() const { return static_cast<int>(coord.size() / 3); }
    // Number of negative entries of coordIndex: entries after the last one form no face.
    // O(coordIndex).
    int getNumberOfFaces() const;
    int getNumberOfNormals() const { return static_cast<int>(normal.size() / 3); }
    int getNumberOfColors() const { return static_cast<int>(color.size() / 3); }
    int getNumberOfTexCoords() const { return static_cast<int>(texCoord.size() / 2); }

    Binding getCoordBinding() const { return PER_VERTEX; }
    Binding getNormalBinding() const;
    Binding getColorBinding() const;
    Binding getTexCoordBinding() const;
    // The name shown to people: "PER_FACE INDEXED" for PER_FACE with an index array,
    // "???" for a value outside the enumeration.
    static const char* getBindingName(Binding b, bool indexed = false);

    // The three optional properties seen through one shape, so that an operation treats
    // normals, colours and texture coordinates in one loop. A view refers to the
    // record's arrays; its binding is the one derived when the view was made and goes
    // stale when the arrays or flags change.
    enum class PropertyKind { Normal = 0, Color = 1, TexCoord = 2 };
    template <typename Floats, typename Ints> struct PropertyView {
        PropertyKind kind;
        Binding binding;
        Floats& values;
        Ints& index;
        int perItem; // floats per value: 3, or 2 for texture coordinates

        int getNumberOfValues() const { return static_cast<int>(values.size() / perItem); }
        // Entry p of the index array, or -1 when p lies outside it.
        int entryAt(int p) const {
            return p >= 0 && p < static_cast<int>(index.size()) ? index[p] : -1;
        }
    };
    using Property = PropertyView<std::vector<float>, std::vector<int>>;
    using ConstProperty = PropertyView<const std::vector<float>, const std::vector<int>>;
    // Normals, colours, texture coordinates, in that order.
    std::array<Property, 3> properties();
    std::array<ConstProperty, 3> properties() const;
    // "normal", "color", "texCoord" and "normalIndex", "colorIndex", "texCoordIndex".
    static const char* getPropertyName(PropertyKind kind);
    static const char* getPropertyIndexName(PropertyKind kind);
    // clearNormal, clearColor or clearTexCoord.
    void clearProperty(PropertyKind kind);

    // "" when no name is stored.
    const char* getTexFname() const { return texFname.c_str(); }
    // Traces "texFname=\"%s\"\n" on standard error whatever the debug switch; a null
    // name is traced as the empty text and leaves the stored name alone.
    void setTexFname(const char* name);

    // File type dispatch by the text after the last '.' ("wrl", "stl", "iv", ..., in
    // any case), through the format table of ifs/io/IFS_Formats.h; where that chooses
    // no format, by a format name in front ("stl:-" is standard input or output,
    // "stl:mesh.dat" the file mesh.dat). `load` clears the record first, even when it
    // then fails.
    [[nodiscard]] bool load(const char* fileName);
    [[nodiscard]] bool save(const char* fileName);
    // `save` with choices for the writer (the text form of a binary format, ...).
    [[nodiscard]] bool save(const char* fileName, const IFS_WriteOptions& options);
    // Loads "dir/name.ext" ("name.ext" when dir is "."), tracing the load when
    // `debug` is above 0.
    [[nodiscard]] bool loadFrom(const char* dir, const char* name, const char* ext, int debug);
    [[nodiscard]] bool loadWrl(const char* dir, const char* name, int debug);

    // Readers append to the arrays (load has cleared them); writers replace the file
    // only when every byte was written, and leave any old file untouched otherwise.
    // Each forwards to its format's free function (ifs/io/IFS_Formats.h).
    [[nodiscard]] bool readWRL(const char* fileName);
    [[nodiscard]] bool writeWRL(const char* fileName) const;
    [[nodiscard]] bool readIV(const char* fileName);
    // Closes an unterminated last face of coordIndex; fails for non-triangle meshes.
    [[nodiscard]] bool writeIV(const char* fileName);
    [[nodiscard]] bool readSTL(const char* fileName);

    // Prints a summary and one line per inconsistency between arrays and bindings.
    void dump(std::FILE* out) const;
    // The inconsistencies that the dump reports, in its order, appended to `problems` as
    // the dump's messages without their "  ERROR : " and line end. True when this record
    // has none. O(coordIndex + index arrays).
    bool check(std::vector<std::string>& problems) const;

    // Editing support (ifs/edit/)
    // Copies the record without the flagged vertices into `destination`, which may be the
    // record itself: faces that use a flagged vertex, and faces of fewer than 3 corners,
    // are dropped; the remaining vertices keep their order and are numbered without
    // gaps; values that no kept face or vertex refers to any more are dropped. Flags past
    // the end count as false. Faces that refer to a vertex without coordinates are
    // dropped too, since no number can be given to such a vertex. O(record).
    bool deleteVertices(const std::vector<unsigned char>& flags, IFS_Ifs& destination);
    // The value that item i selects: i is a face number for PER_FACE bindings and a
    // coordIndex position for PER_CORNER ones, and is first replaced by entry i of the
    // index array when that array is not empty. nullptr when the item or the value lies
    // outside its array.
    const float* normalAt(int i) const;
    float* normalAt(int i);
    const float* colorAt(int i) const;
    float* colorAt(int i);
    const float* texCoordAt(int i) const; // two floats
    float* texCoordAt(int i);
    // True when normals, colours or texture coordinates are bound PER_CORNER.
    bool hasPerCornerProperty() const;

private:
    bool ccw = true;
    bool convex = true;
    float creaseAngle = 0.0f;
    bool solid = true;
    std::vector<float> coord;
    std::vector<int> coordIndex;
    bool normalPerVertex = true;
    std::vector<float> normal;
    std::vector<int> normalIndex;
    bool colorPerVertex = true;
    std::vector<float> color;
    std::vector<int> colorIndex;
    std::string texFname; // empty means no name
    std::vector<float> texCoord;
    std::vector<int> texCoordIndex;
};
