// Html: the page's data (base64 buffers of each mesh and its overlays) and its text.
#include "app/Html.h"

#include "app/HtmlScripts.h"
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_OutputFile.h"
#include "ifs/edit/IFS_IfsEdit_decimate.h"
#include "ifs/edit/IFS_SelfIntersections.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// Turns one or two meshes into a single HTML document and writes it out. For each mesh,
// displayData picks the mesh itself or a reduced copy, meshData flattens it into plain arrays (fan
// triangles, colour bytes, overlay lines, component numbers), and meshJson packs those arrays as
// base64 strings in a JSON object. makeHtmlPage joins the objects with the title and the report
// into one script constant, which has to stand before the viewer's main script that follows it.
// writeHtmlPage builds the whole page in memory before it opens the output.
std::string base64(const void* data, std::size_t n) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes make one 24-bit number, cut into four 6-bit digits from the top. The bytes
        // 4d 61 6e give the digits 19, 22, 5 and 46, written "TWFu".
        const unsigned v = p[i] << 16 | p[i + 1] << 8 | p[i + 2];
        out += kDigits[v >> 18];
        out += kDigits[v >> 12 & 63];
        out += kDigits[v >> 6 & 63];
        out += kDigits[v & 63];
    }
    if (i < n) { // one or two bytes left: padded with '='
        // The missing bytes count as zero bits. A lone 4d gives the digits 19 and 16 and then
        // "==", so "TQ=="; 4d 61 gives "TWE=".
        const unsigned v = p[i] << 16 | (i + 1 < n ? p[i + 1] << 8 : 0);
        out += kDigits[v >> 18];
        out += kDigits[v >> 12 & 63];
        out += i + 1 < n ? kDigits[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// Encodes the elements' bytes as they lie in memory, so the byte order is that of the machine
// writing the page. An empty vector gives an empty string.
template <class T> std::string base64(const std::vector<T>& values) {
    return base64(values.data(), values.size() * sizeof(T));
}

// Text inside a <script> element must not close it.
std::string scriptSafe(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // In JSON a '<' can stand only inside a string, where the escape reads back as the same
        // character. The data keeps its meaning while "</script>" no longer appears in it.
        if (c == '<')
            out += "\\u003c";
        else
            out += c;
    }
    return out;
}

// For text placed in markup, here the <title> element. The same title inside the data goes through
// jsonString instead.
std::string htmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // Unsigned, because a plain char may be signed: the bytes of a UTF-8 character would then be
    // negative and fall under the control-character test below. As it is, they pass through
    // unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Disjoint sets of vertices, used to find connected components. Each vertex starts as its own
// root, and join hangs the larger root under the smaller, so a set's root is its smallest vertex.
struct Root {
    std::vector<int> parent;
    explicit Root(int n) : parent(static_cast<std::size_t>(n)) {
        std::iota(parent.begin(), parent.end(), 0);
    }
    int find(int v) {
        while (parent[v] != v) {
            // Each vertex passed is re-linked to its grandparent, which shortens later searches.
            // In the chain 3, 2, 1, 0, find(3) links 3 to 1, steps to 1 and then reaches 0.
            parent[v] = parent[parent[v]];
            v = parent[v];
        }
        return v;
    }
    void join(int a, int b) {
        a = find(a);
        b = find(b);
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    }
};

// What the page draws of one mesh.
struct MeshData {
    std::vector<float> position;        // 3 per vertex
    std::vector<std::uint32_t> index;   // 3 per triangle
    std::vector<std::uint8_t> vertexColor; // 3 per vertex, when colours are per vertex
    std::vector<std::uint8_t> faceColor;   // 3 per triangle, when colours are per face
    std::vector<std::uint32_t> component;  // per vertex: its connected component
    std::vector<float> boundary;  // 6 per edge of one face
    std::vector<float> singular;  // 6 per edge of more than two faces
    // The entries number triangles of index, not faces of the mesh: entry t means the corners at
    // index[3 * t] to index[3 * t + 2].
    std::vector<std::uint32_t> intersecting; // triangles of faces that pierce another
    int components = 0;
    int shownTriangles = 0;
    int meshTriangles = 0; // of the mesh before any display decimation
};

bool finitePoint(const std::vector<float>& coord, int v) {
    const std::size_t i = 3 * static_cast<std::size_t>(v);
    // The size test comes first, so a vertex number beyond the coordinates gives false before
    // anything is read.
    return i + 2 < coord.size() && std::isfinite(coord[i]) && std::isfinite(coord[i + 1]) &&
           std::isfinite(coord[i + 2]);
}

std::uint8_t colorByte(float c) {
    // Written as a negated test so that NaN, for which every comparison is false, also gives 0.
    if (!(c > 0))
        return 0;
    // Values of 1 and above are cut off first, which keeps the rounded result within a byte. 0.5
    // gives 127.5, which rounds to 128.
    return c >= 1 ? 255 : static_cast<std::uint8_t>(std::lround(c * 255));
}

int countTriangles(const IFS_Ifs& ifs) {
    long long n = 0;
    int corners = 0;
    for (int i : ifs.getCoordIndex()) {
        if (i >= 0) {
            ++corners;
        } else {
            // A face of n corners makes n - 2 fan triangles; one of fewer than 3 makes none
            // instead of lowering the sum.
            n += std::max(0, corners - 2);
            corners = 0;
        }
    }
    n += std::max(0, corners - 2);
    return static_cast<int>(std::min<long long>(n, std::numeric_limits<int>::max()));
}

void addEdgeLines(const std::vector<float>& coord, const std::vector<std::uint64_t>& edges,
                  MeshData& data) {
    // edges is sorted, so the faces of one edge stand together.
    for (std::size_t i = 0; i < edges.size();) {
        // Finds the end of the run of equal keys. For the keys 5 5 5 9 the first run has three
        // faces and goes to singular, and the second has one and goes to boundary. Edges of
        // exactly two faces are passed over.
        std::size_t j = i + 1;
        while (j < edges.size() && edges[j] == edges[i])
            ++j;
        const std::size_t faces = j - i;
        if (faces == 1 || faces > 2) {
            std::vector<float>& out = faces == 1 ? data.boundary : data.singular;
            // Undoes the packing done in closeFace, the smaller vertex in the high 32 bits and the
            // larger in the low, and appends both end points as six floats.
            for (const std::uint64_t v : {edges[i] >> 32, edges[i] & 0xffffffffu})
                out.insert(out.end(), coord.begin() + 3 * v, coord.begin() + 3 * v + 3);
        }
        i = j;
    }
}

MeshData meshData(const IFS_Ifs& ifs, int meshTriangles) {
    MeshData data;
    data.meshTriangles = meshTriangles;
    const std::vector<float>& coord = ifs.getCoord();
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    // Leftover floats that do not make a full point are dropped here, and position is cut to
    // match.
    const int nV = static_cast<int>(coord.size() / 3);
    data.position.assign(coord.begin(), coord.begin() + 3 * static_cast<std::size_t>(nV));
    for (float& x : data.position) {
        if (!std::isfinite(x))
            x = 0; // such vertices are in no face that is drawn
    }
    const IFS_Ifs::Binding colorBinding = ifs.getColorBinding();
    const std::vector<float>& color = ifs.getColor();
    const std::vector<int>& colorIndex = ifs.getColorIndex();
    // With fewer colours than vertices, vertexColor stays empty and meshJson leaves its key out.
    if (colorBinding == IFS_Ifs::PER_VERTEX && color.size() >= 3 * static_cast<std::size_t>(nV)) {
        data.vertexColor.resize(3 * static_cast<std::size_t>(nV));
        for (std::size_t i = 0; i < data.vertexColor.size(); ++i)
            data.vertexColor[i] = colorByte(color[i]);
    }
    const bool perFace = colorBinding == IFS_Ifs::PER_FACE;
    Root root(nV);
    std::vector<std::uint64_t> edges;
    std::vector<int> face;
    std::vector<int> triangleFace; // the face each drawn triangle comes from
    int faceNumber = 0;
    // Ends the face gathered so far. A face that cannot be drawn adds no edges, joins or
    // triangles, yet it still counts in faceNumber, because colorIndex and the intersection flags
    // are looked up by the face's place in the whole mesh.
    auto closeFace = [&]() {
        bool drawable = face.size() >= 3;
        for (int v : face)
            drawable = drawable && v < nV && finitePoint(coord, v);
        if (drawable) {
            for (std::size_t k = 0; k < face.size(); ++k) {
                const std::uint32_t a = face[k], b = face[(k + 1) % face.size()];
                // Smaller vertex first, so that both directions of an edge give one key: 7 to 2
                // and 2 to 7 both become 2 << 32 | 7. Only the face's outline is recorded, not the
                // diagonals of its fan.
                edges.push_back(std::uint64_t{std::min(a, b)} << 32 | std::max(a, b));
                root.join(static_cast<int>(a), static_cast<int>(b));
            }
            std::uint8_t rgb[3] = {178, 178, 178};
            if (perFace) {
                // Without a colorIndex, colours go by face number; with one, a negative entry
                // counts as 0, and a face past its end gets the largest size_t, which fails the
                // range test below and leaves the face grey.
                const std::size_t c =
                    colorIndex.empty() ? faceNumber
                    : faceNumber < static_cast<int>(colorIndex.size())
                        ? static_cast<std::size_t>(std::max(0, colorIndex[faceNumber]))
                        : std::numeric_limits<std::size_t>::max();
                if (c < color.size() / 3) {
                    for (int k = 0; k < 3; ++k)
                        rgb[k] = colorByte(color[3 * c + k]);
                }
            }
            // A quadrilateral 4 5 6 7 becomes the triangles 4 5 6 and 4 6 7. triangleFace gains
            // one entry per triangle, which keeps it in step with index.
            for (std::size_t k = 1; k + 1 < face.size(); ++k) {
                triangleFace.push_back(faceNumber);
                data.index.insert(data.index.end(),
                                  {static_cast<std::uint32_t>(face[0]),
                                   static_cast<std::uint32_t>(face[k]),
                                   static_cast<std::uint32_t>(face[k + 1])});
                if (perFace)
                    data.faceColor.insert(data.faceColor.end(), rgb, rgb + 3);
            }
        }
        face.clear();
        ++faceNumber;
    };
    for (int i : coordIndex) {
        if (i >= 0)
            face.push_back(i);
        else
            closeFace();
    }
    // Closes a last face that has no negative index after it.
    if (!face.empty())
        closeFace();
    data.shownTriangles = static_cast<int>(data.index.size() / 3);
    IFS_SelfIntersections crossing;
    IFS_findSelfIntersections(ifs, crossing);
    if (crossing.pairs > 0) {
        for (std::size_t t = 0; t < triangleFace.size(); ++t) {
            const std::size_t f = static_cast<std::size_t>(triangleFace[t]);
            // The flags are per face, so every triangle cut from a flagged face is listed.
            if (f < crossing.faceFlags.size() && crossing.faceFlags[f])
                data.intersecting.push_back(static_cast<std::uint32_t>(t));
        }
    }
    // addEdgeLines counts the faces of an edge as a run of equal neighbours, so the keys must be
    // sorted first.
    std::sort(edges.begin(), edges.end());
    addEdgeLines(coord, edges, data);
    // Components numbered in order of their smallest vertex; unused vertices count too,
    // as in the statistics report's topology, but the page only colours drawn faces.
    data.component.resize(static_cast<std::size_t>(nV));
    std::vector<int> number(static_cast<std::size_t>(nV), -1);
    for (int v = 0; v < nV; ++v) {
        // With the faces 0 2 4 and 1 3 5, vertex 0 meets a new root and gets number 0, vertex 1
        // gets 1, and the others repeat the number of their root: 0 1 0 1 0 1.
        const int r = root.find(v);
        if (number[r] < 0)
            number[r] = data.components++;
        data.component[v] = static_cast<std::uint32_t>(number[r]);
    }
    return data;
}

// The mesh as the page shows it: itself, or a decimated copy when it is too large to
// draw smoothly.
MeshData displayData(const IFS_Ifs& ifs) {
    const int triangles = countTriangles(ifs);
    if (triangles <= kHtmlDisplayTriangles)
        return meshData(ifs, triangles);
    IFS_Ifs copy;
    // Only positions, faces and per-vertex colours go into the copy, so the caller's mesh stays
    // untouched.
    copy.getCoord() = ifs.getCoord();
    copy.getCoordIndex() = ifs.getCoordIndex();
    if (ifs.getColorBinding() == IFS_Ifs::PER_VERTEX)
        copy.getColor() = ifs.getColor(); // per-face colours would keep seams: left out
    copy.setColorPerVertex(true);
    {
        IFS_IfsEdit edit(copy);
        // The count is above the limit here, so the ratio lies below 1 and the divisor is not 0;
        // 4000000 triangles give 0.25. With an infinite error bound only the ratio limits the
        // reduction. If decimation fails, the whole mesh is shown.
        const float ratio = static_cast<float>(kHtmlDisplayTriangles) / triangles;
        if (!IFS_decimate(edit, ratio, std::numeric_limits<float>::infinity()))
            return meshData(ifs, triangles);
    }
    return meshData(copy, triangles);
}

// `inward`: the faces wind clockwise seen from outside (the record's ccw is false).
std::string meshJson(const MeshData& d, bool inward) {
    // The base64 strings need no escaping, since their alphabet has no quote or backslash. Colour
    // and intersection keys are left out when empty, while boundary and singular are always
    // present, if need be as empty strings.
    std::string out = "{";
    out += "\"position\":\"" + base64(d.position) + "\"";
    out += ",\"index\":\"" + base64(d.index) + "\"";
    if (!d.vertexColor.empty())
        out += ",\"vertexColor\":\"" + base64(d.vertexColor) + "\"";
    if (!d.faceColor.empty())
        out += ",\"faceColor\":\"" + base64(d.faceColor) + "\"";
    out += ",\"component\":\"" + base64(d.component) + "\"";
    out += ",\"components\":" + std::to_string(d.components);
    out += ",\"boundary\":\"" + base64(d.boundary) + "\"";
    out += ",\"singular\":\"" + base64(d.singular) + "\"";
    if (!d.intersecting.empty())
        out += ",\"intersecting\":\"" + base64(d.intersecting) + "\"";
    out += ",\"triangles\":" + std::to_string(d.shownTriangles);
    out += ",\"meshTriangles\":" + std::to_string(d.meshTriangles);
    out += std::string(",\"inward\":") + (inward ? "true" : "false");
    return out + "}";
}

} // namespace

std::string makeHtmlPage(const IFS_Ifs& after, const HtmlPage& page) {
    std::string data = "{\"title\":" + jsonString(page.title);
    MeshData shown = displayData(after);
    data += ",\"after\":" + meshJson(shown, !after.getCcw());
    if (page.before) {
        MeshData was = displayData(*page.before);
        data += ",\"before\":" + meshJson(was, !page.before->getCcw());
    }
    // The report is inserted as it is, not as a string, so it must be a JSON value itself; an
    // empty one becomes null to keep the object well formed.
    data += ",\"report\":" + (page.reportJson.empty() ? std::string("null") : page.reportJson);
    data += "}";

    std::string html;
    // Only a starting size: the string still grows if the fixed parts or the escapes need more.
    html.reserve(data.size() + htmlViewerScripts().size() + 16384);
    html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Nothing but what the page holds: no request may leave it.
    html += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">\n";
    html += "<title>" + htmlEscaped(page.title) + "</title>\n";
    html += htmlViewerStyle();
    html += "</head>\n<body>\n";
    html += htmlViewerBody();
    html += "<script>\n";
    html += htmlViewerScripts();
    // The constant gets a script element of its own, after the library and before the main script.
    // Top-level constants are visible to the later scripts of a page.
    html += "\n</script>\n<script>\nconst POLYMEND_DATA = ";
    html += scriptSafe(data);
    html += ";\n</script>\n<script>\n";
    html += htmlViewerMain();
    html += "\n</script>\n</body>\n</html>\n";
    return html;
}

bool writeHtmlPage(const char* fileName, const IFS_Ifs& after, const HtmlPage& page) {
    const std::string html = makeHtmlPage(after, page);
    IFS_OutputFile file(fileName);
    if (!file.isOpen())
        return false;
    file.write(html);
    // True only when the commit succeeds; a file that did not open has already returned false
    // above.
    return file.commit();
}
