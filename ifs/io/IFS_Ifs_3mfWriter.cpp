// IFS_write3mf: the record as a 3MF file through lib3mf: one mesh object of the fan
// triangles of its faces (or, on request, one per connected component), each placed by
// a build item without a transform. Colours become triangle colours: a single colour
// where the three corners agree (per-face colours always do), else a gradient.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Failure.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_Lib3mf.h"
#include "ifs/io/IFS_OutputFile.h"
#include "ifs/io/IFS_TriangleCorners.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

namespace {

bool fail(const char* why) {
    IFS_failureTrace("3MF writer: %s", why);
    return false;
}

BYTE toByte(float c) {
    return static_cast<BYTE>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

// Component number (0, 1, ... in order of first triangle) of every triangle: triangles
// sharing a vertex belong together.
std::vector<int> triangleComponents(const IFS_TriangleCorners& t, int nV) {
    std::vector<int> parent(static_cast<std::size_t>(nV));
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&parent](int v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    const int nT = t.getNumberOfTriangles();
    for (int k = 0; k < 3 * nT; k += 3) {
        const int a = root(t.vertex[k]);
        for (const int v : {t.vertex[k + 1], t.vertex[k + 2]})
            parent[root(v)] = a;
    }
    std::vector<int> number(static_cast<std::size_t>(nV), -1), component(nT);
    int components = 0;
    for (int k = 0; k < nT; ++k) {
        int& n = number[root(t.vertex[3 * k])];
        if (n < 0)
            n = components++;
        component[k] = n;
    }
    return component;
}

std::uint64_t little(const std::vector<BYTE>& b, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + i];
    return v;
}

void putLittle(std::vector<BYTE>& b, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// lib3mf writes every entry of its zip package in the 64-bit form, with a zero date,
// which some readers of 3MF do not take. Rewrites the package as a plain zip of the same
// entries, their compressed data copied as they are. False (leaving `zip` alone) when
// the package is not as expected or needs the 64-bit form.
bool plainZip(std::vector<BYTE>& zip) {
    const std::size_t n = zip.size();
    std::size_t end = n >= 22 ? n - 22 : 0;
    while (end > 0 && little(zip, end, 4) != 0x06054b50)
        --end;
    if (n < 22 || little(zip, end, 4) != 0x06054b50)
        return false;
    std::size_t entries = little(zip, end + 10, 2), at = little(zip, end + 16, 4);
    // lib3mf also writes the 64-bit end record, found through the locator before the
    // plain one.
    if (at == 0xffffffffu && end >= 20 && little(zip, end - 20, 4) == 0x07064b50) {
        const std::uint64_t record = little(zip, end - 12, 8);
        if (record + 56 > n || little(zip, record, 4) != 0x06064b50)
            return false;
        entries = little(zip, record + 32, 8);
        at = little(zip, record + 48, 8);
    }
    std::vector<BYTE> out, directory;
    for (std::size_t e = 0; e < entries; ++e) {
        if (at + 46 > n || little(zip, at, 4) != 0x02014b50)
            return false;
        const std::size_t nameLength = little(zip, at + 28, 2),
                          extraLength = little(zip, at + 30, 2);
        const std::size_t next = at + 46 + nameLength + extraLength + little(zip, at + 32, 2);
        if (next > n)
            return false;
        const std::uint32_t crc = static_cast<std::uint32_t>(little(zip, at + 16, 4));
        std::uint64_t compressed = little(zip, at + 20, 4), size = little(zip, at + 24, 4),
                      local = little(zip, at + 42, 4);
        // The 64-bit values stand in the extra field, in this order, for those given as ~0.
        for (std::size_t x = at + 46 + nameLength; x + 4 <= at + 46 + nameLength + extraLength;) {
            const std::size_t id = little(zip, x, 2), length = little(zip, x + 2, 2);
            std::size_t v = x + 4;
            if (id == 1) {
                for (std::uint64_t* field : {&size, &compressed, &local}) {
                    if (*field == 0xffffffffu && v + 8 <= x + 4 + length) {
                        *field = little(zip, v, 8);
                        v += 8;
                    }
                }
            }
            x += 4 + length;
        }
        if (local + 30 > n || little(zip, local, 4) != 0x04034b50)
            return false;
        const std::size_t data =
            local + 30 + little(zip, local + 26, 2) + little(zip, local + 28, 2);
        if (data > n || compressed > n - data || size >= 0xffffffffu ||
            out.size() + compressed + nameLength + 30 >= 0xffffffffu)
            return false;
        const std::size_t method = little(zip, at + 10, 2);
        const std::uint64_t offset = out.size();
        // The same fields open the local header and the directory entry.
        const auto common = [&](std::vector<BYTE>& b) {
            putLittle(b, 20, 2);     // version needed: 2.0
            putLittle(b, 0, 2);      // flags
            putLittle(b, method, 2); // as lib3mf compressed it
            putLittle(b, 0, 2);      // time 00:00
            putLittle(b, 0x21, 2);   // date 1980-01-01
            putLittle(b, crc, 4);
            putLittle(b, compressed, 4);
            putLittle(b, size, 4);
            putLittle(b, nameLength, 2);
            putLittle(b, 0, 2); // no extra field
        };
        putLittle(out, 0x04034b50, 4);
        common(out);
        out.insert(out.end(), zip.begin() + at + 46, zip.begin() + at + 46 + nameLength);
        out.insert(out.end(), zip.begin() + data, zip.begin() + data + compressed);
        putLittle(directory, 0x02014b50, 4);
        putLittle(directory, 20, 2); // made by: 2.0
        common(directory);
        putLittle(directory, 0, 2); // comment
        putLittle(directory, 0, 2); // disk
        putLittle(directory, 0, 2); // internal attributes
        putLittle(directory, 0, 4); // external attributes
        putLittle(directory, offset, 4);
        directory.insert(directory.end(), zip.begin() + at + 46,
                         zip.begin() + at + 46 + nameLength);
        at = next;
    }
    const std::uint64_t directoryStart = out.size();
    if (directoryStart + directory.size() >= 0xffffffffu || entries >= 0xffff)
        return false;
    out.insert(out.end(), directory.begin(), directory.end());
    putLittle(out, 0x06054b50, 4);
    putLittle(out, 0, 4); // this disk, the directory's disk
    putLittle(out, entries, 2);
    putLittle(out, entries, 2);
    putLittle(out, directory.size(), 4);
    putLittle(out, directoryStart, 4);
    putLittle(out, 0, 2); // comment
    zip.swap(out);
    return true;
}

// The UUIDs the writer gives its objects, build items and build: numbered rather than
// random, so that a record is written as the same bytes every time.
std::string uuid(unsigned number) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012x", number);
    return text;
}

// Adds one mesh object of the triangles `chosen` and a build item for it.
bool addObject(NMR::PLib3MFModel* model, const IFS_Ifs& ifs, const IFS_TriangleCorners& t,
               const std::vector<int>& chosen, int number) {
    std::vector<int> newNumber(static_cast<std::size_t>(ifs.getNumberOfVertices()), -1);
    std::vector<NMR::MODELMESHVERTEX> vertices;
    std::vector<NMR::MODELMESHTRIANGLE> triangles(chosen.size());
    const float* coord = ifs.getCoord().data();
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        for (int c = 0; c < 3; ++c) {
            const int v = t.vertex[3 * chosen[k] + c];
            if (newNumber[v] < 0) {
                newNumber[v] = static_cast<int>(vertices.size());
                vertices.push_back({{coord[3 * v], coord[3 * v + 1], coord[3 * v + 2]}});
            }
            triangles[k].m_nIndices[c] = static_cast<DWORD>(newNumber[v]);
        }
    }
    IFS_Lib3mfHandle mesh, item;
    if (IFS_LIB3MF(lib3mf_model_addmeshobject)(model, mesh.out()) != LIB3MF_OK ||
        IFS_LIB3MF(lib3mf_meshobject_setgeometry)(
            mesh.get(), vertices.data(), static_cast<DWORD>(vertices.size()), triangles.data(),
            static_cast<DWORD>(triangles.size())) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF writer", "mesh", model);
    if (!t.color.empty()) {
        // A mesh with triangle colours needs an object colour too: the first corner's.
        IFS_Lib3mfHandle handler, defaultHandler;
        const float* first = t.color[3 * chosen[0]];
        if (IFS_LIB3MF(lib3mf_object_createdefaultpropertyhandler)(
                mesh.get(), defaultHandler.out()) != LIB3MF_OK ||
            IFS_LIB3MF(lib3mf_defaultpropertyhandler_setcolorrgb)(
                defaultHandler.get(), toByte(first[0]), toByte(first[1]), toByte(first[2])) !=
                LIB3MF_OK ||
            IFS_LIB3MF(lib3mf_meshobject_createpropertyhandler)(mesh.get(), handler.out()) !=
                LIB3MF_OK)
            return IFS_lib3mfFailure("3MF writer", "colours", mesh.get());
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            NMR::MODELMESH_TRIANGLECOLOR_SRGB colours;
            for (int c = 0; c < 3; ++c) {
                const float* rgb = t.color[3 * chosen[k] + c];
                colours.m_Colors[c] = {toByte(rgb[0]), toByte(rgb[1]), toByte(rgb[2]), 255};
            }
            const auto same = [](const NMR::MODELMESHCOLOR_SRGB& a,
                                 const NMR::MODELMESHCOLOR_SRGB& b) {
                return a.m_Red == b.m_Red && a.m_Green == b.m_Green && a.m_Blue == b.m_Blue;
            };
            const NMR::MODELMESHCOLOR_SRGB* c = colours.m_Colors;
            const DWORD index = static_cast<DWORD>(k);
            const bool set = same(c[0], c[1]) && same(c[0], c[2])
                                 ? IFS_LIB3MF(lib3mf_propertyhandler_setsinglecolor)(
                                       handler.get(), index, &colours.m_Colors[0]) == LIB3MF_OK
                                 : IFS_LIB3MF(lib3mf_propertyhandler_setgradientcolor)(
                                       handler.get(), index, &colours) == LIB3MF_OK;
            if (!set)
                return IFS_lib3mfFailure("3MF writer", "colours", handler.get());
        }
    }
    const unsigned object = 2 * static_cast<unsigned>(number) + 1;
    if (IFS_LIB3MF(lib3mf_object_setuuidutf8)(mesh.get(), uuid(object).c_str()) != LIB3MF_OK ||
        IFS_LIB3MF(lib3mf_model_addbuilditem)(model, mesh.get(), nullptr, item.out()) !=
            LIB3MF_OK ||
        IFS_LIB3MF(lib3mf_builditem_setuuidutf8)(item.get(), uuid(object + 1).c_str()) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF writer", "build item", model);
    return true;
}

} // namespace

bool IFS_write3mf(const IFS_Ifs& ifs, const char* fileName, const IFS_WriteOptions& options) {
    IFS_TriangleCorners t;
    if (!IFS_makeTriangleCorners(ifs, "3MF", t))
        return false;
    const int nT = t.getNumberOfTriangles();
    if (nT == 0)
        return fail("no faces to write");
    IFS_Lib3mfHandle model;
    if (IFS_LIB3MF(lib3mf_createmodel)(model.out()) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF writer", "set-up", nullptr);
    if (options.objectPerComponent) {
        const std::vector<int> component = triangleComponents(t, ifs.getNumberOfVertices());
        const int n = nT > 0 ? *std::max_element(component.begin(), component.end()) + 1 : 0;
        std::vector<std::vector<int>> chosen(static_cast<std::size_t>(n));
        for (int k = 0; k < nT; ++k)
            chosen[component[k]].push_back(k);
        for (int k = 0; k < n; ++k) {
            if (!addObject(model.get(), ifs, t, chosen[k], k))
                return false;
        }
    } else {
        std::vector<int> all(static_cast<std::size_t>(nT));
        std::iota(all.begin(), all.end(), 0);
        if (!addObject(model.get(), ifs, t, all, 0))
            return false;
    }
    if (IFS_LIB3MF(lib3mf_model_setbuilduuidutf8)(model.get(), uuid(0).c_str()) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF writer", "build", model.get());
    IFS_Lib3mfHandle writer;
    ULONG64 size = 0;
    if (IFS_LIB3MF(lib3mf_model_querywriter)(model.get(), "3mf", writer.out()) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF writer", "writing", model.get());
    if (IFS_LIB3MF(lib3mf_writer_getstreamsize)(writer.get(), &size) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF writer", "writing", writer.get());
    std::vector<BYTE> bytes(static_cast<std::size_t>(size));
    if (IFS_LIB3MF(lib3mf_writer_writetobuffer)(writer.get(), bytes.data(), size) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF writer", "writing", writer.get());
    if (!plainZip(bytes) && IFS_Ifs::debugLevel > 0)
        std::fprintf(stderr, "3MF writer: the package stays in lib3mf's 64-bit zip form\n");
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return out.commit();
}
