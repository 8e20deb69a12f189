// IFS_read3mf: a 3MF file through lib3mf. Every build item places its object by its
// transform; a components object places its parts by theirs, nested; each mesh object
// so reached adds its triangles, moved into the build's space, to one record. Base
// materials and colour groups give every triangle a colour (the mean of its three
// corners' colours), kept as per-face colours when any triangle has one.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_3mfPlacements.h"
#include "ifs/io/IFS_Failure.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_Lib3mf.h"

#include <array>
#include <climits>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using Transform = std::array<double, 12>; // rows of a 3 x 4 matrix: x' = M (x, 1)
// Components objects nest no deeper in the files people have; a deeper chain is taken
// for a cycle.
constexpr int kMaxNesting = 64;
// Components may share parts, so a small file can place an object exponentially often;
// past this many placements the walk stops instead of running on for ever.
constexpr long long kMaxPlacements = 1 << 22;
// Faces without a colour of their own, in a mesh where others have one.
constexpr float kNoColour[3] = {0.8f, 0.8f, 0.8f};

bool fail(const char* why) {
    IFS_failureTrace("3MF reader: %s", why);
    return false;
}

Transform fromLib3mf(const NMR::MODELTRANSFORM& t) {
    Transform m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c)
            m[4 * r + c] = t.m_fFields[r][c];
    }
    return m;
}

// outer after inner: the transform that applies `inner` first.
Transform compose(const Transform& outer, const Transform& inner) {
    Transform m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = c == 3 ? outer[4 * r + 3] : 0.0;
            for (int k = 0; k < 3; ++k)
                sum += outer[4 * r + k] * inner[4 * k + c];
            m[4 * r + c] = sum;
        }
    }
    return m;
}

class Reader {
public:
    Reader(NMR::PLib3MFModel* model, IFS_Ifs& ifs) : model(model), ifs(ifs) {}

    bool readBuild();
    // Per-face colours when any triangle has one, grey for those that have none.
    void keepColours();

private:
    bool place(NMR::PLib3MFModelObjectResource* object, const Transform& m, int depth);
    bool addMesh(NMR::PLib3MFModelMeshObject* mesh, const Transform& m);
    bool triangleColour(NMR::PLib3MFPropertyHandler* handler, DWORD t, float* rgb);
    bool materialColour(DWORD group, DWORD index, float* rgb);

    NMR::PLib3MFModel* model;
    IFS_Ifs& ifs;
    std::vector<float> faceColour; // 3 per face, kNoColour where the face has none
    bool anyColour = false;
    long long placements = 0; // objects placed so far, components objects included
    std::map<DWORD, IFS_Lib3mfHandle> materials; // base material groups by id
};

bool Reader::readBuild() {
    IFS_Lib3mfHandle items;
    if (IFS_LIB3MF(lib3mf_model_getbuilditems)(model, items.out()) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF reader", "build items", model);
    for (;;) {
        BOOL hasNext = false;
        if (IFS_LIB3MF(lib3mf_builditemiterator_movenext)(items.get(), &hasNext) != LIB3MF_OK)
            return IFS_lib3mfFailure("3MF reader", "build items", items.get());
        if (!hasNext)
            return true;
        IFS_Lib3mfHandle item, object;
        NMR::MODELTRANSFORM t;
        if (IFS_LIB3MF(lib3mf_builditemiterator_getcurrent)(items.get(), item.out()) != LIB3MF_OK ||
            IFS_LIB3MF(lib3mf_builditem_getobjectresource)(item.get(), object.out()) != LIB3MF_OK ||
            IFS_LIB3MF(lib3mf_builditem_getobjecttransform)(item.get(), &t) != LIB3MF_OK)
            return IFS_lib3mfFailure("3MF reader", "build item", item.get());
        if (!place(object.get(), fromLib3mf(t), 0))
            return false;
    }
}

bool Reader::place(NMR::PLib3MFModelObjectResource* object, const Transform& m, int depth) {
    if (depth > kMaxNesting)
        return fail("components nested too deeply");
    if (++placements > kMaxPlacements)
        return fail("the build places objects too often");
    BOOL isMesh = false, isComponents = false;
    if (IFS_LIB3MF(lib3mf_object_ismeshobject)(object, &isMesh) != LIB3MF_OK ||
        IFS_LIB3MF(lib3mf_object_iscomponentsobject)(object, &isComponents) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF reader", "object", object);
    if (isMesh)
        return addMesh(object, m);
    if (!isComponents)
        return true; // nothing this record can hold
    DWORD count = 0;
    if (IFS_LIB3MF(lib3mf_componentsobject_getcomponentcount)(object, &count) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF reader", "components", object);
    for (DWORD k = 0; k < count; ++k) {
        IFS_Lib3mfHandle component, part;
        NMR::MODELTRANSFORM t;
        if (IFS_LIB3MF(lib3mf_componentsobject_getcomponent)(object, k, component.out()) !=
                LIB3MF_OK ||
            IFS_LIB3MF(lib3mf_component_getobjectresource)(component.get(), part.out()) !=
                LIB3MF_OK ||
            IFS_LIB3MF(lib3mf_component_gettransform)(component.get(), &t) != LIB3MF_OK)
            return IFS_lib3mfFailure("3MF reader", "component", object);
        if (!place(part.get(), compose(m, fromLib3mf(t)), depth + 1))
            return false;
    }
    return true;
}

bool Reader::addMesh(NMR::PLib3MFModelMeshObject* mesh, const Transform& m) {
    DWORD nV = 0, nT = 0;
    if (IFS_LIB3MF(lib3mf_meshobject_getvertexcount)(mesh, &nV) != LIB3MF_OK ||
        IFS_LIB3MF(lib3mf_meshobject_gettrianglecount)(mesh, &nT) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF reader", "mesh", mesh);
    const long long first = ifs.getNumberOfVertices();
    // Instances repeat an object's vertices: the record's counts must stay ints.
    if (first + nV > INT_MAX / 3 || ifs.getCoordIndex().size() + 4ull * nT > INT_MAX)
        return fail("the build holds more vertices or triangles than a mesh can");
    std::vector<NMR::MODELMESHVERTEX> vertices(nV);
    std::vector<NMR::MODELMESHTRIANGLE> triangles(nT);
    if ((nV > 0 && IFS_LIB3MF(lib3mf_meshobject_getvertices)(mesh, vertices.data(), nV, nullptr) !=
                       LIB3MF_OK) ||
        (nT > 0 && IFS_LIB3MF(lib3mf_meshobject_gettriangleindices)(mesh, triangles.data(), nT,
                                                                    nullptr) != LIB3MF_OK))
        return IFS_lib3mfFailure("3MF reader", "mesh", mesh);
    std::vector<float>& coord = ifs.getCoord();
    for (const NMR::MODELMESHVERTEX& v : vertices) {
        const float* p = v.m_fPosition;
        for (int r = 0; r < 3; ++r)
            coord.push_back(static_cast<float>(m[4 * r] * p[0] + m[4 * r + 1] * p[1] +
                                               m[4 * r + 2] * p[2] + m[4 * r + 3]));
    }
    std::vector<int>& coordIndex = ifs.getCoordIndex();
    for (const NMR::MODELMESHTRIANGLE& t : triangles) {
        for (const DWORD i : t.m_nIndices) {
            if (i >= nV)
                return fail("a triangle names a vertex the mesh does not have");
            coordIndex.push_back(static_cast<int>(first + i));
        }
        coordIndex.push_back(-1);
    }
    IFS_Lib3mfHandle handler;
    if (IFS_LIB3MF(lib3mf_meshobject_createpropertyhandler)(mesh, handler.out()) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF reader", "properties", mesh);
    for (DWORD t = 0; t < nT; ++t) {
        float rgb[3] = {kNoColour[0], kNoColour[1], kNoColour[2]};
        anyColour = triangleColour(handler.get(), t, rgb) || anyColour;
        faceColour.insert(faceColour.end(), rgb, rgb + 3);
    }
    return true;
}

// True when triangle t has a colour, then in `rgb`.
bool Reader::triangleColour(NMR::PLib3MFPropertyHandler* handler, DWORD t, float* rgb) {
    NMR::eModelPropertyType type = NMR::MODELPROPERTYTYPE_NONE;
    if (IFS_LIB3MF(lib3mf_propertyhandler_getpropertytype)(handler, t, &type) != LIB3MF_OK)
        return false;
    if (type == NMR::MODELPROPERTYTYPE_BASEMATERIALS) {
        DWORD group = 0, index = 0;
        return IFS_LIB3MF(lib3mf_propertyhandler_getbasematerial)(handler, t, &group, &index) ==
                   LIB3MF_OK &&
               materialColour(group, index, rgb);
    }
    if (type != NMR::MODELPROPERTYTYPE_COLOR)
        return false;
    NMR::MODELMESH_TRIANGLECOLOR_SRGB colours;
    if (IFS_LIB3MF(lib3mf_propertyhandler_getcolor)(handler, t, &colours) != LIB3MF_OK)
        return false;
    const NMR::MODELMESHCOLOR_SRGB* c = colours.m_Colors;
    rgb[0] = (c[0].m_Red + c[1].m_Red + c[2].m_Red) / (3 * 255.0f);
    rgb[1] = (c[0].m_Green + c[1].m_Green + c[2].m_Green) / (3 * 255.0f);
    rgb[2] = (c[0].m_Blue + c[1].m_Blue + c[2].m_Blue) / (3 * 255.0f);
    return true;
}

bool Reader::materialColour(DWORD group, DWORD index, float* rgb) {
    auto found = materials.find(group);
    if (found == materials.end()) {
        IFS_Lib3mfHandle material;
        if (IFS_LIB3MF(lib3mf_model_getbasematerialbyid)(model, group, material.out()) != LIB3MF_OK)
            material.reset(); // remembered as missing
        found = materials.emplace(group, std::move(material)).first;
    }
    BYTE r, g, b, a;
    if (!found->second.get() || IFS_LIB3MF(lib3mf_basematerial_getdisplaycolor)(
                                    found->second.get(), index, &r, &g, &b, &a) != LIB3MF_OK)
        return false;
    rgb[0] = r / 255.0f;
    rgb[1] = g / 255.0f;
    rgb[2] = b / 255.0f;
    return true;
}

void Reader::keepColours() {
    if (!anyColour)
        return;
    ifs.setColorPerVertex(false);
    ifs.getColor().swap(faceColour);
}

} // namespace

bool IFS_lib3mfFailure(const char* who, const char* what, NMR::PLib3MFBase* instance) {
    DWORD code = 0;
    LPCSTR message = nullptr;
    if (!instance || IFS_LIB3MF(lib3mf_getlasterror)(instance, &code, &message) != LIB3MF_OK)
        message = nullptr;
    IFS_failureTrace("%s: %s: %s", who, what, message ? message : "failed");
    return false;
}

bool IFS_read3mf(IFS_Ifs& ifs, const char* fileName) {
    IFS_InputFile file(fileName);
    if (!file.isOpen() || !file.readAll() || file.hasError())
        return false;
    const std::size_t size = static_cast<std::size_t>(file.limit() - file.cursor());
    if (size == 0)
        return fail("empty file");
    // lib3mf itself walks every placement while it reads.
    if (IFS_count3mfPlacements(reinterpret_cast<const unsigned char*>(file.cursor()), size,
                               kMaxPlacements) > kMaxPlacements)
        return fail("the build places objects too often (or its components form a cycle)");
    IFS_Lib3mfHandle model, reader;
    if (IFS_LIB3MF(lib3mf_createmodel)(model.out()) != LIB3MF_OK ||
        IFS_LIB3MF(lib3mf_model_queryreader)(model.get(), "3mf", reader.out()) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF reader", "set-up", model.get());
    // The reader only reads the buffer; its interface takes it without const.
    BYTE* bytes = reinterpret_cast<BYTE*>(const_cast<char*>(file.cursor()));
    if (IFS_LIB3MF(lib3mf_reader_readfrombuffer)(reader.get(), bytes, size) != LIB3MF_OK)
        return IFS_lib3mfFailure("3MF reader", "not a readable 3MF file", reader.get());
    Reader build(model.get(), ifs);
    if (!build.readBuild())
        return false;
    build.keepColours();
    return true;
}

#if defined(__has_feature) // clang's way of saying it
#if __has_feature(address_sanitizer)
#define IFS_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(IFS_ADDRESS_SANITIZER)
// lib3mf 1.8.1 neither closes the zip entries it reads nor, on a damaged package, the
// zip source: small leaks that are the library's, not ours, allocated in libzip (which
// nothing else here uses; without frame pointers the stack ends there). Sanitized
// builds tell LeakSanitizer so, for every program that links the library.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libzip.so\nleak:NMR::COpcPackageReader::\n";
}
// Without the list of suppressions used, which would follow a run's error line.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif
