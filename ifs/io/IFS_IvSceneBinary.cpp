// IFS_parseIvBinary: the binary form of an Inventor file as the same tree of nodes and
// fields as the text form. Values carry no type of their own, so every field is read by
// the type its node gives it: from the table below for the nodes the format defines, from
// the descriptions the file holds for any other node.
#include "ifs/io/IFS_IvScene.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace {

// Depth counts both children and nodes held in fields, and node() calls itself for each level, so
// this bound also limits the use of the call stack. A root has depth 0; depth 256 is still read
// and 257 fails.
constexpr int kMaxDepth = 256; // nested nodes; deeper files are refused

// How a value is stored: a count of elements first for the multiple-value types.
enum class Value {
    Float,   // 32-bit float
    // Takes a full 4-byte word even for a boolean or a short, and is kept as a signed number.
    Int,     // 32-bit integer (also booleans, shorts and unsigned values)
    Double,  // 64-bit float (times)
    Word,    // one string (enums, strings, names)
    Mask,    // strings closed by an empty one (bit masks)
    Vec2,    // 2 floats
    Vec3,    // 3 floats (vectors, colours)
    Vec4,    // 4 floats (rotations as axis and angle, planes, homogeneous points)
    Matrix,  // 16 floats
    Image,   // width, height, components, then the pixels
    Node,    // a node, a USE or NULL
    Unknown,
};

// The default, Unknown, doubles as the answer "no such type"; node() tests `value` for it before
// it reads anything of the field.
struct FieldType {
    Value value = Value::Unknown;
    bool multiple = false;
};

// The type named in a field description ("SFFloat", "MFVec3f", ...).
FieldType typeNamed(std::string_view name) {
    FieldType t;
    // The length is tested first so that the two prefix characters and at least one more exist
    // before they are looked at.
    if (name.size() < 3 || (name[0] != 'S' && name[0] != 'M') || name[1] != 'F')
        return t;
    // "MFVec3f" gives multiple = true and the base "Vec3f", hence Vec3 elements after a count.
    // With an unknown base this flag is still set, so callers must go by `value`.
    t.multiple = name[0] == 'M';
    const std::string_view base = name.substr(2);
    static const std::map<std::string_view, Value, std::less<>> kBases = {
        {"Float", Value::Float},   {"Int32", Value::Int},     {"Long", Value::Int},
        {"UInt32", Value::Int},    {"ULong", Value::Int},     {"Short", Value::Int},
        {"UShort", Value::Int},    {"Bool", Value::Int},      {"Time", Value::Double},
        {"Double", Value::Double}, {"Enum", Value::Word},     {"String", Value::Word},
        {"Name", Value::Word},     {"BitMask", Value::Mask},  {"Vec2f", Value::Vec2},
        {"Vec3f", Value::Vec3},    {"Color", Value::Vec3},    {"Vec4f", Value::Vec4},
        {"Rotation", Value::Vec4}, {"Plane", Value::Vec4},    {"Matrix", Value::Matrix},
        {"Image", Value::Image},   {"Node", Value::Node},
    };
    const auto it = kBases.find(base);
    if (it != kBases.end())
        t.value = it->second;
    return t;
}

// Fields whose type depends on their node; looked up before the table by name.
struct NodeField {
    const char* node;
    const char* field;
    const char* type;
};
// Needed where one field name has different types in different nodes. "point" is 3 floats per
// element in the general table but 4 in Coordinate4; read with the wrong width, everything after
// the field would be taken from the wrong place.
constexpr NodeField kNodeFields[] = {
    {"Coordinate4", "point", "MFVec4f"},
    {"TextureCoordinate2", "point", "MFVec2f"},
    {"ProfileCoordinate2", "point", "MFVec2f"},
    {"Info", "string", "SFString"},
    {"Complexity", "value", "SFFloat"},
    {"AsciiText", "width", "MFFloat"},
    {"MultipleCopy", "matrix", "MFMatrix"},
    {"PolygonOffset", "units", "SFFloat"},
    {"LOD", "center", "SFVec3f"},
    {"Texture2Transform", "translation", "SFVec2f"},
    {"Texture2Transform", "rotation", "SFFloat"},
    {"Texture2Transform", "scaleFactor", "SFVec2f"},
    {"Texture2Transform", "center", "SFVec2f"},
    {"TextureCoordinatePlane", "directionS", "SFVec3f"},
    {"TextureCoordinatePlane", "directionT", "SFVec3f"},
};

// Field names of the format's own nodes with the one type they have wherever they occur.
const std::map<std::string_view, const char*, std::less<>>& fieldsByName() {
    // Built once, at the first call. A key can have only one entry, so a name that needs a second
    // type for some node belongs in kNodeFields.
    static const std::map<std::string_view, const char*, std::less<>> kFields = {
        // groups
        {"renderCaching", "SFEnum"}, {"boundingBoxCaching", "SFEnum"},
        {"renderCulling", "SFEnum"}, {"pickCulling", "SFEnum"}, {"whichChild", "SFInt32"},
        {"range", "MFFloat"}, {"screenArea", "MFFloat"}, {"policy", "SFEnum"},
        {"numElements1", "SFShort"}, {"numElements2", "SFShort"}, {"numElements3", "SFShort"},
        {"separation1", "SFVec3f"}, {"separation2", "SFVec3f"}, {"separation3", "SFVec3f"},
        {"origin", "SFEnum"}, {"name", "SFString"}, {"description", "SFString"},
        {"map", "SFEnum"}, {"bboxSize", "SFVec3f"}, {"bboxCenter", "SFVec3f"},
        {"alternateRep", "SFNode"}, {"speed", "SFFloat"}, {"on", "SFBool"},
        // transforms
        {"translation", "SFVec3f"}, {"rotation", "SFRotation"}, {"scaleFactor", "SFVec3f"},
        {"scaleOrientation", "SFRotation"}, {"center", "SFVec3f"}, {"matrix", "SFMatrix"},
        {"axis", "SFEnum"}, {"angle", "SFFloat"}, {"translation0", "SFVec3f"},
        {"translation1", "SFVec3f"}, {"rotation0", "SFRotation"}, {"rotation1", "SFRotation"},
        {"sizing", "SFEnum"}, {"recalcAlways", "SFBool"}, {"numNodesUpToContainer", "SFInt32"},
        {"numNodesUpToReset", "SFInt32"}, {"units", "SFEnum"},
        // coordinates and properties
        {"point", "MFVec3f"}, {"vector", "MFVec3f"}, {"vertex", "MFVec3f"},
        {"normal", "MFVec3f"}, {"texCoord", "MFVec2f"}, {"texCoord3", "MFVec3f"},
        {"orderedRGBA", "MFUInt32"}, {"materialBinding", "SFEnum"},
        {"normalBinding", "SFEnum"}, {"value", "SFEnum"}, {"ambientColor", "MFColor"},
        {"diffuseColor", "MFColor"}, {"specularColor", "MFColor"},
        {"emissiveColor", "MFColor"}, {"shininess", "MFFloat"}, {"transparency", "MFFloat"},
        {"rgb", "MFColor"}, {"vertexOrdering", "SFEnum"}, {"shapeType", "SFEnum"},
        {"faceType", "SFEnum"}, {"creaseAngle", "SFFloat"}, {"type", "SFEnum"},
        {"textureQuality", "SFFloat"}, {"style", "SFEnum"}, {"pointSize", "SFFloat"},
        {"lineWidth", "SFFloat"}, {"linePattern", "SFUShort"}, {"model", "SFEnum"},
        {"ambientIntensity", "SFFloat"}, {"attenuation", "SFVec3f"}, {"fogType", "SFEnum"},
        {"fogColor", "SFColor"}, {"fogVisibility", "SFFloat"}, {"filename", "SFString"},
        {"image", "SFImage"}, {"wrapS", "SFEnum"}, {"wrapT", "SFEnum"},
        {"blendColor", "SFColor"}, {"directionS", "SFVec4f"}, {"directionT", "SFVec4f"},
        {"factor", "SFFloat"}, {"styles", "SFBitMask"}, {"plane", "SFPlane"},
        {"size", "SFFloat"}, {"family", "SFEnum"}, {"label", "SFName"},
        {"string", "MFString"}, {"spacing", "SFFloat"}, {"justification", "SFEnum"},
        {"width", "SFFloat"},
        // shapes
        {"vertexProperty", "SFNode"}, {"coordIndex", "MFInt32"}, {"materialIndex", "MFInt32"},
        {"normalIndex", "MFInt32"}, {"textureCoordIndex", "MFInt32"},
        {"startIndex", "SFInt32"}, {"numVertices", "MFInt32"}, {"numPoints", "SFInt32"},
        {"verticesPerColumn", "SFInt32"}, {"verticesPerRow", "SFInt32"},
        {"height", "SFFloat"}, {"depth", "SFFloat"}, {"radius", "SFFloat"},
        {"bottomRadius", "SFFloat"}, {"parts", "SFBitMask"},
        {"numUControlPoints", "SFInt32"}, {"numVControlPoints", "SFInt32"},
        {"numSControlPoints", "SFInt32"}, {"numTControlPoints", "SFInt32"},
        {"numControlPoints", "SFInt32"}, {"uKnotVector", "MFFloat"},
        {"vKnotVector", "MFFloat"}, {"sKnotVector", "MFFloat"}, {"tKnotVector", "MFFloat"},
        {"knotVector", "MFFloat"}, {"index", "MFInt32"}, {"linkage", "SFEnum"},
        // lights and cameras
        {"intensity", "SFFloat"}, {"color", "SFColor"}, {"location", "SFVec3f"},
        {"direction", "SFVec3f"}, {"dropOffRate", "SFFloat"}, {"cutOffAngle", "SFFloat"},
        {"viewportMapping", "SFEnum"}, {"position", "SFVec3f"}, {"orientation", "SFRotation"},
        {"aspectRatio", "SFFloat"}, {"nearDistance", "SFFloat"}, {"farDistance", "SFFloat"},
        {"focalDistance", "SFFloat"}, {"heightAngle", "SFFloat"},
        // node kits' lists
        {"containerTypeName", "SFName"}, {"childTypeNames", "MFName"},
        {"containerNode", "SFNode"},
    };
    return kFields;
}

// The name must be longer than the suffix, so a type called just "Kit" does not count.
bool isKit(std::string_view type) {
    return type.size() > 3 && type.substr(type.size() - 3) == "Kit";
}

// Goes from the most specific rule to the most general: the node and field pair, then the rule for
// kits, then the field name alone. The kit rule must precede the name table, since "normal" is a
// list of vectors there but a part, and so a node, in a kit.
FieldType builtInType(std::string_view node, std::string_view field) {
    for (const NodeField& f : kNodeFields) {
        if (node == f.node && field == f.field)
            return typeNamed(f.type);
    }
    if (isKit(node)) { // a kit's fields are its parts, but for a separator's caching
        if (field == "renderCaching" || field == "boundingBoxCaching" ||
            field == "renderCulling" || field == "pickCulling")
            return typeNamed("SFEnum");
        return typeNamed("SFNode");
    }
    const auto& byName = fieldsByName();
    const auto it = byName.find(field);
    // An Unknown result makes node() refuse the file: a value carries no length, so a field of
    // unknown type cannot be skipped.
    return it == byName.end() ? FieldType{} : typeNamed(it->second);
}

// Types that have children in a version 1.0 or 2.0 file, where nodes carry no flags.
bool hasChildren(std::string_view type) {
    // In these versions the list alone decides whether a child count is read. If a type that
    // writes children were absent from it, its count would be taken for the start of the next
    // node.
    static constexpr std::string_view kGroups[] = {
        "Separator", "Group", "Switch", "TransformSeparator", "LOD", "LevelOfDetail",
        "Array", "MultipleCopy", "Selection", "Annotation", "WWWAnchor", "Blinker",
        "PathSwitch"};
    for (std::string_view g : kGroups) {
        if (type == g)
            return true;
    }
    return false;
}

// Types without fields, which write no field count in a version 1.0 or 2.0 file.
bool hasNoFields(std::string_view type) {
    // Group and TransformSeparator are also in hasChildren(), so in the older versions their child
    // count follows the type name directly.
    return type == "Group" || type == "TransformSeparator" || type == "Callback" ||
           type == "EventCallback";
}

constexpr std::uint32_t kIsGroup = 2;         // a node's flags: children follow its fields
// This bit shares a word with the count and must be cleared before the count is used: 0x4003 means
// 3 fields, preceded by 3 descriptions.
constexpr std::uint32_t kHasDescriptions = 0x4000; // in the field count: a node not built in
constexpr std::uint32_t kConnected = 2;       // a field's flags: an engine's output follows

// A cursor over bytes the caller owns, which must outlive the parser. The readers move `p` forward
// and return false once a reason is stored; nodes go straight into the scene, so a failed parse
// leaves those read so far. Nesting runs through node(), fieldValue(), element(), nodeValue() and
// back to node().
class BinaryParser {
public:
    BinaryParser(const unsigned char* begin, const unsigned char* end, bool flagged,
                 bool packedImages, IFS_IvScene& scene)
        : p(begin), end(end), flagged(flagged), packedImages(packedImages), scene(scene) {}

    // Reads root nodes until the bytes run out. Input with nothing after the header succeeds with
    // no roots.
    bool run() {
        while (p < end) {
            // Padding may close the file.
            if (end - p < 4 || remainingZero())
                return true;
            int id = -1;
            if (!node(0, id))
                return false;
            scene.roots.push_back(id);
        }
        return true;
    }

private:
    bool fail(const std::string& why) {
        // The first reason is kept, so the innermost failure is not overwritten while the calls
        // return. Returning false lets a reader write "return fail(...)".
        if (scene.failure.empty())
            scene.failure = why;
        return false;
    }
    bool remainingZero() const {
        for (const unsigned char* q = p; q < end; ++q) {
            if (*q != 0)
                return false;
        }
        return true;
    }
    bool word(std::uint32_t& w) {
        // Tested before `p` moves, so the cursor cannot pass `end`.
        if (end - p < 4)
            return fail("the file ends inside a value");
        // Putting the bytes together by shifts gives the same result on a host of either byte
        // order: 00 00 01 02 is 258.
        w = static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
            static_cast<std::uint32_t>(p[2]) << 8 | p[3];
        p += 4;
        return true;
    }
    bool floatValue(double& v) {
        std::uint32_t w = 0;
        if (!word(w))
            return false;
        float f = 0;
        // Copies the bit pattern instead of converting the integer: 3F800000 becomes 1.0, not
        // 1065353216.
        std::memcpy(&f, &w, sizeof f);
        v = f;
        return true;
    }
    bool doubleValue(double& v) {
        std::uint32_t high = 0, low = 0;
        if (!word(high) || !word(low))
            return false;
        // The high word comes first, as the bytes within each word do.
        const std::uint64_t bits = static_cast<std::uint64_t>(high) << 32 | low;
        std::memcpy(&v, &bits, sizeof v);
        return true;
    }
    bool string(std::string& s) {
        std::uint32_t n = 0;
        if (!word(n))
            return false;
        // Strings are padded to whole words: "Cube" takes 4 bytes after its length, "Separator" 9
        // rounded up to 12. The sum is done in 64 bits because a length near the 32-bit maximum
        // would otherwise wrap to a small number and pass the test below.
        const std::uint64_t padded = (static_cast<std::uint64_t>(n) + 3) / 4 * 4;
        if (padded > static_cast<std::uint64_t>(end - p))
            return fail("the file ends inside a string");
        // The string gets its n bytes without the padding, while the cursor skips both.
        s.assign(reinterpret_cast<const char*>(p), n);
        p += padded;
        return true;
    }
    // The elements a count announces must fit in what is left: a count is data.
    bool count(std::uint32_t& n, std::size_t leastBytes) {
        if (!word(n))
            return false;
        // `leastBytes` is the smallest size one element can have. With 40 bytes left and 8 per
        // element, a count of 5 passes and 6 fails. Dividing what is left, rather than multiplying
        // the count, cannot overflow.
        if (leastBytes > 0 && n > static_cast<std::uint64_t>(end - p) / leastBytes)
            return fail("a count larger than the file");
        return true;
    }
    // Reads one node with all that is nested in it and sets `id` to its index in scene.nodes; for
    // a USE, that is the index of the node defined earlier.
    bool node(int depth, int& id);
    bool nodeValue(int depth, IFS_IvField& field);
    bool element(const FieldType& type, int depth, IFS_IvField& field);
    bool image(IFS_IvField& field);
    bool fieldValue(const FieldType& type, int depth, IFS_IvField& field);

    // The next byte to read; it stays between the start of the data and `end`.
    const unsigned char* p;
    const unsigned char* end;
    const bool flagged;      // version 2.1: nodes and fields carry flag words
    const bool packedImages; // version 2.1: image pixels as bytes, else a word each
    IFS_IvScene& scene;
    // DEF names with the index of the node each one names at this point of the file.
    std::map<std::string, int, std::less<>> defined;
};

// Stores width, height and components first, then one number per pixel, whichever way the pixels
// are laid out in the file.
bool BinaryParser::image(IFS_IvField& field) {
    std::uint32_t width = 0, height = 0, components = 0;
    if (!word(width) || !word(height) || !word(components))
        return false;
    // The product of two 32-bit numbers fits in 64 bits, so it cannot wrap before it is compared.
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    // This bounds the product of pixels and components below, and also the loop when components is
    // 0, where the pixels take no bytes at all.
    if (components > 4 || pixels > static_cast<std::uint64_t>(end - p))
        return fail("an image larger than the file");
    field.numbers.insert(field.numbers.end(), {double(width), double(height), double(components)});
    if (packedImages) {
        const std::uint64_t bytes = pixels * components;
        // Padding follows the whole image, not each row: 3 by 2 pixels of 3 components are 18
        // bytes, padded to 20.
        const std::uint64_t padded = (bytes + 3) / 4 * 4;
        if (padded > static_cast<std::uint64_t>(end - p))
            return fail("the file ends inside an image");
        for (std::uint64_t i = 0; i < pixels; ++i) {
            std::uint32_t packed = 0;
            // The first component ends up highest: the bytes FF 80 00 give 0xFF8000, stored as
            // 16744448.
            for (std::uint32_t c = 0; c < components; ++c)
                packed = packed << 8 | p[i * components + c];
            field.numbers.push_back(packed);
        }
        p += padded;
        return true;
    }
    if (pixels > static_cast<std::uint64_t>(end - p) / 4)
        return fail("the file ends inside an image");
    for (std::uint64_t i = 0; i < pixels; ++i) {
        std::uint32_t packed = 0;
        // The result can be ignored because the test above made sure that a word is there for each
        // pixel.
        word(packed);
        field.numbers.push_back(packed);
    }
    return true;
}

// Reads one value and appends it to the field's flat lists without clearing them, so repeated
// calls build a multiple-value field. Where one element ends is not recorded: two Vec3 values
// become six numbers, and the user of the field must know the width.
bool BinaryParser::element(const FieldType& type, int depth, IFS_IvField& field) {
    double v = 0;
    std::uint32_t w = 0;
    switch (type.value) {
    case Value::Float:
        if (!floatValue(v))
            return false;
        field.numbers.push_back(v);
        return true;
    case Value::Int:
        if (!word(w))
            return false;
        // The signed cast turns FFFFFFFF into the -1 that closes a face in an index list. A packed
        // colour with its top bit set becomes negative too, and colorsOf() in the scene builder
        // converts it back.
        field.numbers.push_back(static_cast<std::int32_t>(w));
        return true;
    case Value::Double:
        if (!doubleValue(v))
            return false;
        field.numbers.push_back(v);
        return true;
    case Value::Word: {
        std::string s;
        if (!string(s))
            return false;
        field.words.push_back(std::move(s));
        return true;
    }
    case Value::Mask:
        // Each string uses at least its 4-byte length word, so the loop ends at the empty string
        // or fails at the end of the data. A mask with no names leaves no words.
        for (;;) {
            std::string s;
            if (!string(s))
                return false;
            if (s.empty())
                return true;
            field.words.push_back(std::move(s));
        }
    case Value::Vec2:
    case Value::Vec3:
    case Value::Vec4:
    case Value::Matrix: {
        const int n = type.value == Value::Vec2   ? 2
                      : type.value == Value::Vec3 ? 3
                      : type.value == Value::Vec4 ? 4
                                                  : 16;
        for (int i = 0; i < n; ++i) {
            if (!floatValue(v))
                return false;
            field.numbers.push_back(v);
        }
        return true;
    }
    case Value::Image: return image(field);
    case Value::Node: return nodeValue(depth, field);
    case Value::Unknown: break;
    }
    return fail("a value of an unknown type");
}

// Single values are read directly, multiple ones after their count. A count of 0 succeeds and
// leaves the field present but empty.
bool BinaryParser::fieldValue(const FieldType& type, int depth, IFS_IvField& field) {
    if (!type.multiple)
        return element(type, depth, field);
    std::uint32_t n = 0;
    // 4 bytes is a lower bound for the other types, not their size: an empty string is just its
    // length word, while a Vec3 takes 12 bytes.
    if (!count(n, type.value == Value::Double ? 8 : 4))
        return false;
    // Reserving is only a saving in reallocations, and comes after the count was checked against
    // the data left. Types whose elements go into other lists are left out; wider ones than Vec3
    // grow as needed.
    if (type.value != Value::Node && type.value != Value::Word && type.value != Value::Mask)
        field.numbers.reserve(n * (type.value == Value::Vec3 ? 3 : 1));
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!element(type, depth, field))
            return false;
    }
    return true;
}

// A node where a field holds one: NULL, a USE of an earlier DEF, or a new node.
bool BinaryParser::nodeValue(int depth, IFS_IvField& field) {
    // The first string is read only to look for NULL. The cursor then goes back, because node()
    // must see that string itself, be it USE, DEF or a type name.
    const unsigned char* start = p;
    std::string head;
    if (!string(head))
        return false;
    if (head == "NULL") {
        field.nodes.push_back(-1);
        return true;
    }
    p = start;
    int id = -1;
    // Passing depth + 1 makes nodes held in fields count towards the nesting limit just as
    // children do.
    if (!node(depth + 1, id))
        return false;
    field.nodes.push_back(id);
    return true;
}

// Reads, in this order, an optional DEF with its name, the type, the flags, the field count, any
// descriptions, the fields and the children. Which of these are there depends on the version and
// the type, and one part misjudged shifts all that follow.
bool BinaryParser::node(int depth, int& id) {
    if (depth > kMaxDepth)
        return fail("nodes nested too deep");
    std::string type;
    if (!string(type))
        return false;
    // A USE adds no node: the parent gets the earlier index, so several parents may share one
    // node. The name must already have been defined.
    if (type == "USE") {
        std::string name;
        if (!string(name))
            return false;
        const auto it = defined.find(name);
        if (it == defined.end())
            return fail("USE of an undefined name");
        id = it->second;
        return true;
    }
    std::string defName;
    if (type == "DEF") {
        if (!string(defName) || !string(type))
            return false;
    }
    if (type.empty())
        return fail("a node type was expected");
    std::uint32_t flags = 0;
    if (flagged && !word(flags))
        return false;
    std::uint32_t numFields = 0;
    // With flag words the count is there for any type; without them, types that have no fields go
    // straight on and the count stays 0.
    if ((flagged || !hasNoFields(type)) && !word(numFields))
        return false;
    // The node is kept by index, not by reference, because nodes read inside it are appended to
    // the same vector and may move its storage. It also takes its place before them, so a new
    // nested node has a higher index than its parent.
    id = static_cast<int>(scene.nodes.size());
    scene.nodes.emplace_back();
    scene.nodes.back().type = type;
    // Entered before the fields and children are read, so a USE among them can already find the
    // name. A name defined again refers to the later node from then on.
    if (!defName.empty())
        defined[defName] = id;
    // A node the format does not define describes the fields it writes.
    std::map<std::string, FieldType, std::less<>> described;
    if (numFields & kHasDescriptions) {
        numFields &= ~kHasDescriptions;
        // A description is two strings, each with a length word, so it takes at least 8 bytes.
        if (numFields > static_cast<std::uint64_t>(end - p) / 8)
            return fail("a count larger than the file");
        for (std::uint32_t i = 0; i < numFields; ++i) {
            std::string typeName, name;
            if (!string(typeName) || !string(name))
                return false;
            described[name] = typeNamed(typeName);
        }
    }
    // Tested again because the descriptions have used up some of the data. A field needs at least
    // the length word of its name and its flag word, 8 bytes.
    if (numFields > static_cast<std::uint64_t>(end - p) / 8)
        return fail("a count larger than the file");
    for (std::uint32_t i = 0; i < numFields; ++i) {
        std::string name;
        if (!string(name))
            return false;
        const auto it = described.find(name);
        // The file's own description wins over the built-in tables, even when it names a type that
        // typeNamed() does not know; the field is then refused.
        const FieldType t = it != described.end() ? it->second : builtInType(type, name);
        if (t.value == Value::Unknown)
            return fail("the field " + name + " of " + type + " has no known type");
        // Filled as a local and moved into the node only when complete, since reading a node value
        // may reallocate scene.nodes.
        IFS_IvField field;
        field.name = name;
        if (!fieldValue(t, depth, field))
            return false;
        // This word follows the value in each version read here, unlike a node's flags, which
        // depend on `flagged`.
        std::uint32_t fieldFlags = 0;
        if (!word(fieldFlags))
            return false;
        if (fieldFlags & kConnected)
            return fail("the field " + name + " of " + type + " is connected to an engine");
        scene.nodes[static_cast<std::size_t>(id)].fields.push_back(std::move(field));
    }
    // With flags the file itself says whether children follow, so group types not in the list can
    // be read too; without them the type name has to decide.
    const bool group = flagged ? (flags & kIsGroup) != 0 : hasChildren(type);
    if (!group)
        return true;
    std::uint32_t children = 0;
    // A child starts with a non-empty string, whose length word and padded text take at least 8
    // bytes.
    if (!count(children, 8))
        return false;
    for (std::uint32_t i = 0; i < children; ++i) {
        int child = -1;
        if (!node(depth + 1, child))
            return false;
        // Children keep the order of the file, which the scene walk relies on, since a property
        // node affects the shapes after it.
        scene.nodes[static_cast<std::size_t>(id)].children.push_back(child);
    }
    return true;
}

} // namespace

// Uses the header line to choose the layout, skips it and hands the remaining bytes to the parser.
// Without a newline there is no header to judge by, and the call fails.
bool IFS_parseIvBinary(const char* begin, const char* end, IFS_IvScene& scene) {
    // "#Inventor V2.1 binary", padded with spaces so that the line and its newline fill
    // a multiple of 4 bytes.
    const char* eol = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
    if (!eol) {
        scene.failure = "the file ends inside its header";
        return false;
    }
    const std::string header(begin, eol);
    // Only the start of the line counts. Any header other than 2.1 selects the layout without node
    // flags and with one word per pixel.
    const bool v21 = header.rfind("#Inventor V2.1", 0) == 0;
    std::size_t skip = static_cast<std::size_t>(eol + 1 - begin);
    // A line of 22 bytes with its newline is skipped as 24; one already padded to 24 stays 24.
    skip = (skip + 3) / 4 * 4;
    // Rounding up may pass the end of a file that stops right after its header; the cursor must
    // not start beyond `end`.
    if (skip > static_cast<std::size_t>(end - begin))
        skip = static_cast<std::size_t>(end - begin);
    // Unsigned bytes are needed so that values from 0x80 up are not sign-extended when word()
    // shifts them.
    const auto* b = reinterpret_cast<const unsigned char*>(begin) + skip;
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    BinaryParser parser(b, e, v21, v21, scene);
    return parser.run();
}
