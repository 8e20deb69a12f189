// IFS_write3mf: the record as a 3MF file through lib3mf: one mesh object of the fan
// triangles of its faces (or, on request, one per connected component), each placed by
// a build item without a transform. Colours become triangle colours: a single colour
// where the three corners agree (per-face colours always do), else a gradient.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_Lib3mf.h"
#include "ifs/io/IFS_OutputFile.h"
#include "ifs/io/IFS_TriangleCorners.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

bool fail(const char* why) {
    if (IFS_Ifs::debugLevel > 0)
        std::fprintf(stderr, "3MF writer: %s\n", why);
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

// Adds one mesh object of the triangles `chosen` and a build item for it.
bool addObject(NMR::PLib3MFModel* model, const IFS_Ifs& ifs, const IFS_TriangleCorners& t,
               const std::vector<int>& chosen) {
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
    if (NMR::lib3mf_model_addmeshobject(model, mesh.out()) != LIB3MF_OK ||
        NMR::lib3mf_meshobject_setgeometry(mesh.get(), vertices.data(),
                                           static_cast<DWORD>(vertices.size()), triangles.data(),
                                           static_cast<DWORD>(triangles.size())) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF writer", "mesh", model);
    if (!t.color.empty()) {
        // A mesh with triangle colours needs an object colour too: the first corner's.
        IFS_Lib3mfHandle handler, defaultHandler;
        const float* first = t.color[3 * chosen[0]];
        if (NMR::lib3mf_object_createdefaultpropertyhandler(mesh.get(), defaultHandler.out()) !=
                LIB3MF_OK ||
            NMR::lib3mf_defaultpropertyhandler_setcolorrgb(defaultHandler.get(), toByte(first[0]),
                                                           toByte(first[1]),
                                                           toByte(first[2])) != LIB3MF_OK ||
            NMR::lib3mf_meshobject_createpropertyhandler(mesh.get(), handler.out()) != LIB3MF_OK)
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
                                 ? NMR::lib3mf_propertyhandler_setsinglecolor(
                                       handler.get(), index, &colours.m_Colors[0]) == LIB3MF_OK
                                 : NMR::lib3mf_propertyhandler_setgradientcolor(
                                       handler.get(), index, &colours) == LIB3MF_OK;
            if (!set)
                return IFS_lib3mfFailure("3MF writer", "colours", handler.get());
        }
    }
    if (NMR::lib3mf_model_addbuilditem(model, mesh.get(), nullptr, item.out()) != LIB3MF_OK)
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
    if (NMR::lib3mf_createmodel(model.out()) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF writer", "set-up", nullptr);
    if (options.objectPerComponent) {
        const std::vector<int> component = triangleComponents(t, ifs.getNumberOfVertices());
        const int n = nT > 0 ? *std::max_element(component.begin(), component.end()) + 1 : 0;
        std::vector<std::vector<int>> chosen(static_cast<std::size_t>(n));
        for (int k = 0; k < nT; ++k)
            chosen[component[k]].push_back(k);
        for (const std::vector<int>& triangles : chosen) {
            if (!addObject(model.get(), ifs, t, triangles))
                return false;
        }
    } else {
        std::vector<int> all(static_cast<std::size_t>(nT));
        std::iota(all.begin(), all.end(), 0);
        if (!addObject(model.get(), ifs, t, all))
            return false;
    }
    IFS_Lib3mfHandle writer;
    ULONG64 size = 0;
    if (NMR::lib3mf_model_querywriter(model.get(), "3mf", writer.out()) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF writer", "writing", model.get());
    if (NMR::lib3mf_writer_getstreamsize(writer.get(), &size) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF writer", "writing", writer.get());
    std::vector<BYTE> bytes(static_cast<std::size_t>(size));
    if (NMR::lib3mf_writer_writetobuffer(writer.get(), bytes.data(), size) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF writer", "writing", writer.get());
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return out.commit();
}
