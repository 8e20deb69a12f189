// IFS_Ply::PlyReader: the header, and the check of its counts against the file's size.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_PlyReader.h"
#include "ifs/io/IFS_TextScan.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace IFS_Ply {

namespace {

// Turns the text header of a PLY file into the list of elements and properties that the data
// readers work from, then tests the announced counts against the bytes at hand. Type words become
// Type values, and property names become targets that say where a value goes, with Skip for those
// not wanted. readHeader has to run before checkCounts, which uses the elements, the text or
// binary choice and the header length it leaves behind. Either one stops at the first problem
// through fail.
bool typeOf(std::string_view name, Type& type) {
    static const struct {
        const char* name;
        Type type;
    } kNames[] = {{"char", Type::Int8},      {"int8", Type::Int8},       {"uchar", Type::UInt8},
                  {"uint8", Type::UInt8},    {"short", Type::Int16},     {"int16", Type::Int16},
                  {"ushort", Type::UInt16},  {"uint16", Type::UInt16},   {"int", Type::Int32},
                  {"int32", Type::Int32},    {"uint", Type::UInt32},     {"uint32", Type::UInt32},
                  {"float", Type::Float32},  {"float32", Type::Float32}, {"double", Type::Float64},
                  {"float64", Type::Float64}};
    for (const auto& n : kNames) {
        if (name == n.name) {
            type = n.type;
            return true;
        }
    }
    return false;
}

// Several spellings lead to one target, so "red" and "diffuse_red" both give Red. The match is
// exact, including case. An unknown name gives Skip rather than an error, because the property
// still takes up space: vertexSlots adds its size to the offsets of those after it.
Target vertexTarget(std::string_view n) {
    if (n == "x")
        return X;
    if (n == "y")
        return Y;
    if (n == "z")
        return Z;
    if (n == "nx")
        return NX;
    if (n == "ny")
        return NY;
    if (n == "nz")
        return NZ;
    if (n == "red" || n == "diffuse_red")
        return Red;
    if (n == "green" || n == "diffuse_green")
        return Green;
    if (n == "blue" || n == "diffuse_blue")
        return Blue;
    if (n == "s" || n == "u" || n == "texture_u" || n == "texture_s")
        return S;
    if (n == "t" || n == "v" || n == "texture_v" || n == "texture_t")
        return T;
    return Skip;
}

// A face's list is wanted only as its vertex indices. Of its single values only normals and
// colours pass; positions and texture coordinates, which vertexTarget also knows, become Skip
// here.
Target faceTarget(std::string_view n, bool list) {
    if (list)
        return n == "vertex_indices" || n == "vertex_index" ? Indices : Skip;
    const Target t = vertexTarget(n);
    return t == NX || t == NY || t == NZ || t == Red || t == Green || t == Blue ? t : Skip;
}

} // namespace

bool PlyReader::readHeader() {
    std::string_view line;
    if (!file.readLine(line) || line != "ply")
        return fail("the file does not begin with \"ply\"");
    // The three letters of "ply" and the newline after them.
    headerBytes = 4;
    bool haveFormat = false;
    for (;;) {
        if (!file.readLine(line))
            return fail("the header has no end_header");
        // Added before the line is looked at, so that skipped lines and end_header itself are
        // counted too; the 1 stands for the newline that readLine leaves out.
        headerBytes += static_cast<long long>(line.size()) + 1;
        IFS_WordScanner words(line);
        std::string_view w;
        if (!words.next(w))
            continue;
        if (w == "end_header")
            break;
        if (w == "comment" || w == "obj_info")
            continue;
        if (w == "format") {
            std::string_view form, version;
            if (!words.next(form) || !words.next(version))
                return fail("a format line without its form");
            // swap means that the file's byte order differs from this machine's: on a
            // little-endian machine binary_big_endian sets it and binary_little_endian clears it.
            // The version must be present, but its value is not looked at.
            const bool little = std::endian::native == std::endian::little;
            if (form == "ascii")
                ascii = true;
            else if (form == "binary_little_endian")
                swap = !little;
            else if (form == "binary_big_endian")
                swap = little;
            else
                return fail("unknown format \"%.*s\"", static_cast<int>(form.size()), form.data());
            haveFormat = true;
        } else if (w == "element") {
            std::string_view name, count;
            Element e;
            if (!words.next(name) || !words.next(count) || !IFS_parseNumber(count, e.count) ||
                e.count < 0)
                return fail("bad element line \"%.*s\"", static_cast<int>(line.size()),
                            line.data());
            e.name = name;
            elements.push_back(std::move(e));
        } else if (w == "property") {
            if (elements.empty())
                return fail("a property before any element");
            // A property belongs to the element line most recently read, so the order of the
            // header lines matters.
            Element& e = elements.back();
            Property p;
            std::string_view type, name;
            if (!words.next(type))
                return fail("a property without a type");
            // After this branch, type holds the type of the list's items, and the code below
            // handles both forms alike. "property list uchar int vertex_indices" gives countType
            // UInt8 and type Int32.
            if (type == "list") {
                std::string_view countType;
                p.list = true;
                if (!words.next(countType) || !typeOf(countType, p.countType) ||
                    !isIntegral(p.countType) || !words.next(type))
                    return fail("bad list property \"%.*s\"", static_cast<int>(line.size()),
                                line.data());
            }
            if (!typeOf(type, p.type) || !words.next(name))
                return fail("bad property \"%.*s\"", static_cast<int>(line.size()), line.data());
            // A vertex target takes one value per vertex, so a list there is skipped whatever its
            // name. Properties of other elements get no target here.
            if (e.isVertex())
                p.target = p.list ? Skip : vertexTarget(name);
            else if (e.isFace())
                p.target = faceTarget(name, p.list);
            // From here on, Indices implies an integral item type.
            if (p.target == Indices && !isIntegral(p.type))
                p.target = Skip;
            e.properties.push_back(p);
        } else if (IFS_Ifs::debugLevel > 0) {
            // Exporters write free text in the header without "comment" in front of it;
            // such a line describes nothing that follows, so it is passed over.
            std::fprintf(stderr, "PLY reader: passing over header line \"%.*s\"\n",
                         static_cast<int>(line.size()), line.data());
        }
    }
    if (!haveFormat)
        return fail("the header has no format line");
    return true;
}

// The least bytes each element takes, times its count, must fit in what follows the
// header: a hostile count fails here, before anything is reserved for it.
bool PlyReader::checkCounts() {
    long long least = 0;
    for (const Element& e : elements) {
        long long bytes = 0;
        // A list may be empty, so only its count is sure to be there: a face with just "list uchar
        // int" adds 1 byte, while x, y and z as floats add 12. In text, a property is reckoned as
        // a digit and a separator.
        for (const Property& p : e.properties)
            bytes += ascii ? 2 : sizeOf(p.list ? p.countType : p.type);
        // An element without properties would otherwise divide by zero below.
        bytes = std::max(bytes, 1LL);
        // Dividing the bound avoids overflow in the test itself. At 12 bytes an item, counts up to
        // 91625968981 pass, and the product below stays within 2^40.
        if (e.count > (1LL << 40) / bytes)
            return fail("element %s announces %lld items", e.name.c_str(), e.count);
        least += e.count * bytes;
    }
    if (fileSize >= 0 && least > fileSize - headerBytes)
        return fail("the elements announced need at least %lld bytes; the file has %lld after "
                    "its header",
                    least, fileSize - headerBytes);
    if (fileSize < 0) {
        // A pipe shows its length only at its end: it is held until it has brought the
        // bytes the counts need (or has ended), so that no count sizes an array beyond
        // what arrived.
        if (!file.readAll(static_cast<std::size_t>(least)))
            return fail("the file could not be read");
        // The cursor stands just after the header, so this is the data that arrived, without the
        // header's bytes.
        const long long held = file.limit() - file.cursor();
        if (least > held)
            return fail("the elements announced need at least %lld bytes; the stream has %lld "
                        "after its header",
                        least, held);
    }
    return true;
}

} // namespace IFS_Ply
