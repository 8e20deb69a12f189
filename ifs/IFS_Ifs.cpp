// IFS_Ifs: construction, clearing, counts, bindings, copy and exchange of the record.
#include "ifs/IFS_Ifs.h"

#include <algorithm>
#include <utility>

// Keeps one mesh record consistent as a unit: its flags and arrays are copied, exchanged or reset
// together, while the texture file name stays out of all three. Bindings are worked out on demand
// from which arrays are empty and from the per-vertex flags, so an edit to an array or flag can
// change a binding with no further call. The conditional clears and the property views build on
// those derived bindings.
int IFS_Ifs::debugLevel = 0;

// Since the copy constructor is deleted, a duplicate is made by default-constructing a record and
// assigning to it; its texFname is then empty.
IFS_Ifs& IFS_Ifs::operator=(const IFS_Ifs& other) {
    if (this == &other)
        return *this;
    ccw = other.ccw;
    convex = other.convex;
    creaseAngle = other.creaseAngle;
    solid = other.solid;
    normalPerVertex = other.normalPerVertex;
    colorPerVertex = other.colorPerVertex;
    coord = other.coord;
    coordIndex = other.coordIndex;
    normal = other.normal;
    normalIndex = other.normalIndex;
    color = other.color;
    colorIndex = other.colorIndex;
    texCoord = other.texCoord;
    texCoordIndex = other.texCoordIndex;
    return *this; // texFname deliberately stays with the destination
}

// The vectors trade buffers, so no elements are copied. A property view taken earlier still refers
// to the same record and now sees the exchanged values, but keeps its old binding.
void IFS_Ifs::swap(IFS_Ifs& other) {
    if (this == &other)
        return;
    std::swap(ccw, other.ccw);
    std::swap(convex, other.convex);
    std::swap(creaseAngle, other.creaseAngle);
    std::swap(solid, other.solid);
    std::swap(normalPerVertex, other.normalPerVertex);
    std::swap(colorPerVertex, other.colorPerVertex);
    coord.swap(other.coord);
    coordIndex.swap(other.coordIndex);
    normal.swap(other.normal);
    normalIndex.swap(other.normalIndex);
    color.swap(other.color);
    colorIndex.swap(other.colorIndex);
    texCoord.swap(other.texCoord);
    texCoordIndex.swap(other.texCoordIndex);
}

void IFS_Ifs::clear() {
    ccw = convex = solid = true;
    creaseAngle = 0.0f;
    coord.clear();
    coordIndex.clear();
    clearNormal();
    clearColor();
    clearTexCoord();
}

void IFS_Ifs::clearNormal() {
    // Without this reset, normals appended later would count as PER_FACE if the flag had been
    // false.
    normalPerVertex = true;
    normal.clear();
    normalIndex.clear();
}

void IFS_Ifs::clearColor() {
    colorPerVertex = true;
    color.clear();
    colorIndex.clear();
}

void IFS_Ifs::clearTexCoord() {
    texCoord.clear();
    texCoordIndex.clear();
}

// With NONE this still has an effect: it empties a leftover index array and resets the flag.
void IFS_Ifs::clearNormalIfBound(Binding b) {
    if (getNormalBinding() == b)
        clearNormal();
}

void IFS_Ifs::clearColorIfBound(Binding b) {
    if (getColorBinding() == b)
        clearColor();
}

// PER_FACE never matches here, so that call changes nothing.
void IFS_Ifs::clearTexCoordIfBound(Binding b) {
    if (getTexCoordBinding() == b)
        clearTexCoord();
}

// Any negative entry ends a face, not just -1: {0,1,2,-1,3,4} gives 1.
int IFS_Ifs::getNumberOfFaces() const {
    return static_cast<int>(
        std::count_if(coordIndex.begin(), coordIndex.end(), [](int i) { return i < 0; }));
}

namespace {

// The order of the tests matters: without values the flag and index are ignored, and a per-face
// property stays PER_FACE with or without an index.
IFS_Ifs::Binding bindingOf(bool emptyValues, bool perVertex, bool emptyIndex) {
    if (emptyValues)
        return IFS_Ifs::NONE;
    if (!perVertex)
        return IFS_Ifs::PER_FACE;
    return emptyIndex ? IFS_Ifs::PER_VERTEX : IFS_Ifs::PER_CORNER;
}

} // namespace

IFS_Ifs::Binding IFS_Ifs::getNormalBinding() const {
    return bindingOf(normal.empty(), normalPerVertex, normalIndex.empty());
}

IFS_Ifs::Binding IFS_Ifs::getColorBinding() const {
    return bindingOf(color.empty(), colorPerVertex, colorIndex.empty());
}

IFS_Ifs::Binding IFS_Ifs::getTexCoordBinding() const {
    // Texture coordinates are never bound per face.
    return bindingOf(texCoord.empty(), true, texCoordIndex.empty());
}

const char* IFS_Ifs::getBindingName(Binding b, bool indexed) {
    switch (b) {
    case NONE:
        return "NONE";
    case PER_VERTEX:
        return "PER_VERTEX";
    case PER_FACE:
        // The binding alone cannot tell whether an index array exists, so the caller passes that
        // in.
        return indexed ? "PER_FACE INDEXED" : "PER_FACE";
    case PER_CORNER:
        return "PER_CORNER";
    }
    return "???";
}

void IFS_Ifs::setTexFname(const char* name) {
    std::fprintf(stderr, "texFname=\"%s\"\n", name ? name : "");
    // A std::string cannot be assigned from a null pointer; an empty name is stored and erases the
    // old one.
    if (name)
        texFname = name;
}

// The rows follow the numeric order of PropertyKind. The last number is the divisor for counting
// values: 12 floats are 4 normals but 6 texture coordinates.
std::array<IFS_Ifs::Property, 3> IFS_Ifs::properties() {
    return {{{PropertyKind::Normal, getNormalBinding(), normal, normalIndex, 3},
             {PropertyKind::Color, getColorBinding(), color, colorIndex, 3},
             {PropertyKind::TexCoord, getTexCoordBinding(), texCoord, texCoordIndex, 2}}};
}

// Must list the same rows as the non-const overload.
std::array<IFS_Ifs::ConstProperty, 3> IFS_Ifs::properties() const {
    return {{{PropertyKind::Normal, getNormalBinding(), normal, normalIndex, 3},
             {PropertyKind::Color, getColorBinding(), color, colorIndex, 3},
             {PropertyKind::TexCoord, getTexCoordBinding(), texCoord, texCoordIndex, 2}}};
}

const char* IFS_Ifs::getPropertyName(PropertyKind kind) {
    switch (kind) {
    case PropertyKind::Normal:
        return "normal";
    case PropertyKind::Color:
        return "color";
    case PropertyKind::TexCoord:
        return "texCoord";
    }
    return "???";
}

const char* IFS_Ifs::getPropertyIndexName(PropertyKind kind) {
    switch (kind) {
    case PropertyKind::Normal:
        return "normalIndex";
    case PropertyKind::Color:
        return "colorIndex";
    case PropertyKind::TexCoord:
        return "texCoordIndex";
    }
    return "???";
}

// Views of the property stay usable and see empty arrays, but their stored binding is out of date.
void IFS_Ifs::clearProperty(PropertyKind kind) {
    switch (kind) {
    case PropertyKind::Normal:
        clearNormal();
        break;
    case PropertyKind::Color:
        clearColor();
        break;
    case PropertyKind::TexCoord:
        clearTexCoord();
        break;
    }
}
