// Render: fitting, flat-lit triangle rasterisation with a depth buffer, and boundary
// edges, all in one thread so that every pixel is the same on every run.
#include "app/Render.h"

#include "app/PngImage.h"
#include "ifs/IFS_Ifs.h"
#include "ifs/topology/IFS_Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The same bound as the range grid: the depth buffer and the picture stay near 2 GiB.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;

const unsigned char kBackground[3] = {255, 255, 255};
const unsigned char kBoundary[3] = {230, 30, 30};
const float kDefaultColour[3] = {0.8f, 0.8f, 0.8f};
constexpr double kAmbient = 0.2;
constexpr double kDiffuse = 0.8;
constexpr double kBackShade = 0.5; // a face seen from behind, relative to its front

struct Vec3 {
    double x, y, z;
};

double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 normalised(const Vec3& v) {
    const double length = std::sqrt(dot(v, v));
    return length > 0 ? Vec3{v.x / length, v.y / length, v.z / length} : Vec3{0, 0, 0};
}

// The viewer's frame: screen right, screen up and the direction towards the viewer, a
// right-handed orthonormal basis. Only square roots, so the same on every machine.
struct Camera {
    Vec3 right, up, back;
};

Camera cameraOf(View view) {
    switch (view) {
    case View::X:
        return {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    case View::Y:
        return {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    case View::Z:
        return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    case View::Iso:
        break;
    }
    const double s = std::sqrt(0.5), c30 = std::sqrt(0.75);
    return {{s, 0, -s}, {-0.5 * s, c30, -0.5 * s}, {c30 * s, 0.5, c30 * s}};
}

// The light, in the viewer's frame: from behind the viewer, a little above and to the
// left, so that faces turned differently get different shades even in the
// three-quarter view, where three faces of a cube meet the line of sight at one angle.
Vec3 lightDirection() {
    return normalised({-0.3, 0.4, 1.0});
}

// Which faces and vertices take part: faces of at least 3 corners whose vertices exist
// and are finite. `faceStart` gets each face's first coordIndex position, and one more
// entry after the last terminator.
struct Selection {
    std::vector<unsigned char> vertexUsed;
    std::vector<unsigned char> faceDrawn;
    std::vector<int> faceStart;
};

void selectFaces(const IFS_Ifs& mesh, Selection& s) {
    const std::vector<float>& coord = mesh.getCoord();
    const std::vector<int>& coordIndex = mesh.getCoordIndex();
    const int nV = mesh.getNumberOfVertices();
    std::vector<unsigned char> finite(static_cast<std::size_t>(nV));
    for (int v = 0; v < nV; ++v) {
        const float* p = &coord[3 * static_cast<std::size_t>(v)];
        finite[v] = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
    }
    s.vertexUsed.assign(static_cast<std::size_t>(nV), 0);
    const int nF = mesh.getNumberOfFaces();
    s.faceStart.reserve(static_cast<std::size_t>(nF) + 1);
    s.faceDrawn.reserve(static_cast<std::size_t>(nF));
    const int n = static_cast<int>(coordIndex.size());
    int start = 0;
    for (int i = 0; i < n; ++i) {
        if (coordIndex[i] >= 0)
            continue;
        bool drawn = i - start >= 3;
        for (int k = start; k < i && drawn; ++k)
            drawn = coordIndex[k] < nV && finite[coordIndex[k]];
        if (drawn) {
            for (int k = start; k < i; ++k)
                s.vertexUsed[coordIndex[k]] = 1;
        }
        s.faceStart.push_back(start);
        s.faceDrawn.push_back(drawn);
        start = i + 1;
    }
    s.faceStart.push_back(start);
}

// Screen position of every used vertex: x to the right and y down in pixels (pixel
// centres at half-integers), and the depth away from the viewer in model units.
struct Projection {
    std::vector<float> screen; // x, y, depth per vertex; meaningful for used vertices
    double scale = 1;          // pixels per model unit
    bool any = false;          // whether any vertex is used
};

void project(const IFS_Ifs& mesh, const Camera& cam, const Selection& s, int width, int height,
             Projection& out) {
    const std::vector<float>& coord = mesh.getCoord();
    const int nV = mesh.getNumberOfVertices();
    const double inf = std::numeric_limits<double>::infinity();
    double lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    auto frame = [&](int v) {
        const float* p = &coord[3 * static_cast<std::size_t>(v)];
        const Vec3 q{p[0], p[1], p[2]};
        return Vec3{dot(q, cam.right), dot(q, cam.up), -dot(q, cam.back)};
    };
    for (int v = 0; v < nV; ++v) {
        if (!s.vertexUsed[v])
            continue;
        const Vec3 f = frame(v);
        const double c[3] = {f.x, f.y, f.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    }
    out.any = lo[0] <= hi[0];
    if (!out.any)
        return;
    // The margin keeps the picture off the image's edges on every side.
    const int margin = std::min(width, height) / 20;
    const double spanX = hi[0] - lo[0], spanY = hi[1] - lo[1];
    const double roomX = width - 2 * margin, roomY = height - 2 * margin;
    double scale = inf;
    if (spanX > 0)
        scale = roomX / spanX;
    if (spanY > 0)
        scale = std::min(scale, roomY / spanY);
    if (!(scale < inf))
        scale = 1; // a single point: any scale puts it at the centre
    out.scale = scale;
    const double midX = 0.5 * (lo[0] + hi[0]), midY = 0.5 * (lo[1] + hi[1]);
    const double midDepth = 0.5 * (lo[2] + hi[2]);
    out.screen.assign(3 * static_cast<std::size_t>(nV), 0.0f);
    for (int v = 0; v < nV; ++v) {
        if (!s.vertexUsed[v])
            continue;
        const Vec3 f = frame(v);
        float* q = &out.screen[3 * static_cast<std::size_t>(v)];
        q[0] = static_cast<float>(0.5 * width + (f.x - midX) * scale);
        q[1] = static_cast<float>(0.5 * height - (f.y - midY) * scale);
        q[2] = static_cast<float>(f.z - midDepth);
    }
}

// The depth buffer and the picture it guards.
struct Raster {
    int width;
    int height;
    std::vector<float> depth; // +inf where nothing is drawn yet
    PngImage& image;
};

unsigned char toByte(double v) {
    if (!(v > 0))
        return 0;
    return v >= 1 ? 255 : static_cast<unsigned char>(v * 255 + 0.5);
}

// Fills the pixels whose centres lie inside triangle (a, b, c) or on its edges and
// nearer than what is there. Colours are per corner in [0, 1]; `flat` says all three
// are the same, so that a face keeps exactly one colour. O(rows + pixels covered).
void drawTriangle(Raster& r, const float* a, const float* b, const float* c, const float* ca,
                  const float* cb, const float* cc, bool flat) {
    double area = (double(b[0]) - a[0]) * (double(c[1]) - a[1]) -
                  (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
    if (!(area != 0))
        return; // no pixel centre lies strictly inside a degenerate triangle
    if (area < 0) {
        std::swap(b, c);
        std::swap(cb, cc);
        area = -area;
    }
    const double minX = std::min({a[0], b[0], c[0]}), maxX = std::max({a[0], b[0], c[0]});
    const double minY = std::min({a[1], b[1], c[1]}), maxY = std::max({a[1], b[1], c[1]});
    // Pixel i has its centre at i + 0.5; the fit keeps every used vertex in the image.
    const int x0 = std::max(0, static_cast<int>(std::ceil(minX - 0.5)));
    const int x1 = std::min(r.width - 1, static_cast<int>(std::floor(maxX - 0.5)));
    const int y0 = std::max(0, static_cast<int>(std::ceil(minY - 0.5)));
    const int y1 = std::min(r.height - 1, static_cast<int>(std::floor(maxY - 0.5)));
    const float* corners[3] = {a, b, c};
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5;
        // Only the stretch of the row between the edges is tested, so that a long thin
        // triangle costs its pixels, not its bounding box. One pixel more on each side
        // absorbs rounding; the edge tests below decide.
        double left = maxX, right = minX;
        for (int e = 0; e < 3; ++e) {
            const float* p = corners[e];
            const float* q = corners[(e + 1) % 3];
            const double lo = std::min(p[1], q[1]), hi = std::max(p[1], q[1]);
            if (py < lo || py > hi)
                continue;
            if (hi > lo) {
                const double x = p[0] + (py - p[1]) * (double(q[0]) - p[0]) / (double(q[1]) - p[1]);
                left = std::min(left, x);
                right = std::max(right, x);
            } else { // the row runs along this edge
                left = std::min({left, double(p[0]), double(q[0])});
                right = std::max({right, double(p[0]), double(q[0])});
            }
        }
        const int xs = std::max(x0, static_cast<int>(std::ceil(left - 0.5)) - 1);
        const int xe = std::min(x1, static_cast<int>(std::floor(right - 0.5)) + 1);
        for (int x = xs; x <= xe; ++x) {
            const double px = x + 0.5;
            // Twice the areas of the sub-triangles opposite a, b and c.
            const double wa =
                (double(c[0]) - b[0]) * (py - b[1]) - (double(c[1]) - b[1]) * (px - b[0]);
            const double wb =
                (double(a[0]) - c[0]) * (py - c[1]) - (double(a[1]) - c[1]) * (px - c[0]);
            const double wc =
                (double(b[0]) - a[0]) * (py - a[1]) - (double(b[1]) - a[1]) * (px - a[0]);
            if (wa < 0 || wb < 0 || wc < 0)
                continue;
            const float z = static_cast<float>((wa * a[2] + wb * b[2] + wc * c[2]) / area);
            float& there = r.depth[static_cast<std::size_t>(y) * r.width + x];
            if (!(z < there))
                continue;
            there = z;
            if (flat) {
                r.image.setRgb(x, y, toByte(ca[0]), toByte(ca[1]), toByte(ca[2]));
            } else {
                unsigned char rgb[3];
                for (int k = 0; k < 3; ++k)
                    rgb[k] = toByte((wa * ca[k] + wb * cb[k] + wc * cc[k]) / area);
                r.image.setRgb(x, y, rgb[0], rgb[1], rgb[2]);
            }
        }
    }
}

// The face's unit normal by Newell's sum over its corners, which also suits faces that
// are not quite planar; zero for a degenerate face.
Vec3 faceNormal(const std::vector<float>& coord, const std::vector<int>& coordIndex, int start,
                int end) {
    Vec3 n{0, 0, 0};
    for (int k = start; k < end; ++k) {
        const float* p = &coord[3 * static_cast<std::size_t>(coordIndex[k])];
        const int next = k + 1 < end ? k + 1 : start;
        const float* q = &coord[3 * static_cast<std::size_t>(coordIndex[next])];
        n.x += (double(p[1]) - q[1]) * (double(p[2]) + q[2]);
        n.y += (double(p[2]) - q[2]) * (double(p[0]) + q[0]);
        n.z += (double(p[0]) - q[0]) * (double(p[1]) + q[1]);
    }
    return normalised(n);
}

// Brightness of a face with unit normal n: lit by its front when it faces the viewer,
// by its back, darker, when it faces away.
double shadeOf(const Vec3& n, const Camera& cam, const Vec3& light) {
    const Vec3 seen{dot(n, cam.right), dot(n, cam.up), dot(n, cam.back)};
    const double lit = std::max(0.0, dot(seen, light));
    if (seen.z >= 0)
        return kAmbient + kDiffuse * lit;
    const double litBack = std::max(0.0, -dot(seen, light));
    return kBackShade * (kAmbient + kDiffuse * litBack);
}

// The colour that the record binds to corner position k of face f, or the default.
const float* colourAt(const IFS_Ifs& mesh, IFS_Ifs::Binding binding, int f, int k) {
    const float* c = nullptr;
    if (binding == IFS_Ifs::PER_FACE)
        c = mesh.colorAt(f);
    else if (binding == IFS_Ifs::PER_VERTEX)
        c = mesh.colorAt(mesh.getCoordIndex()[k]);
    else if (binding == IFS_Ifs::PER_CORNER)
        c = mesh.colorAt(k);
    return c ? c : kDefaultColour;
}

void shadedColour(const float* colour, double shade, float* out) {
    for (int k = 0; k < 3; ++k) {
        const double c = std::isfinite(colour[k]) ? std::clamp(double(colour[k]), 0.0, 1.0) : 0.0;
        out[k] = static_cast<float>(c * shade);
    }
}

// Every drawn face as a fan of triangles around its first corner.
void drawFaces(const IFS_Ifs& mesh, const Camera& cam, const Selection& s, const Projection& p,
               Raster& r) {
    const std::vector<float>& coord = mesh.getCoord();
    const std::vector<int>& coordIndex = mesh.getCoordIndex();
    const IFS_Ifs::Binding binding = mesh.getColorBinding();
    const bool flat = binding == IFS_Ifs::NONE || binding == IFS_Ifs::PER_FACE;
    const Vec3 light = lightDirection();
    const int nF = static_cast<int>(s.faceDrawn.size());
    std::vector<float> colours; // three shaded floats per corner of the current face
    for (int f = 0; f < nF; ++f) {
        if (!s.faceDrawn[f])
            continue;
        const int start = s.faceStart[f], end = s.faceStart[f + 1] - 1;
        Vec3 n = faceNormal(coord, coordIndex, start, end);
        if (!mesh.getCcw())
            n = {-n.x, -n.y, -n.z};
        const double shade = shadeOf(n, cam, light);
        colours.resize(3 * static_cast<std::size_t>(end - start));
        for (int k = start; k < end; ++k)
            shadedColour(colourAt(mesh, binding, f, k), shade, &colours[3 * (k - start)]);
        const float* a = &p.screen[3 * static_cast<std::size_t>(coordIndex[start])];
        for (int k = start + 1; k + 1 < end; ++k) {
            const float* b = &p.screen[3 * static_cast<std::size_t>(coordIndex[k])];
            const float* c = &p.screen[3 * static_cast<std::size_t>(coordIndex[k + 1])];
            const int j = k - start;
            drawTriangle(r, a, b, c, &colours[0], &colours[3 * j], &colours[3 * j + 3], flat);
        }
    }
}

// A line of `thickness` pixels from a to b, drawn over whatever lies no more than
// `tolerance` in front of it, so that edges on the surface show and hidden ones do not.
void drawLine(Raster& r, const float* a, const float* b, int thickness, float tolerance) {
    const double dx = double(b[0]) - a[0], dy = double(b[1]) - a[1];
    const int steps = 1 + static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    const int before = (thickness - 1) / 2;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const int cx = static_cast<int>(std::floor(a[0] + t * dx));
        const int cy = static_cast<int>(std::floor(a[1] + t * dy));
        const float z = static_cast<float>(a[2] + t * (double(b[2]) - a[2]));
        for (int y = cy - before; y < cy - before + thickness; ++y) {
            for (int x = cx - before; x < cx - before + thickness; ++x) {
                if (x < 0 || y < 0 || x >= r.width || y >= r.height)
                    continue;
                if (z <= r.depth[static_cast<std::size_t>(y) * r.width + x] + tolerance)
                    r.image.setRgb(x, y, kBoundary[0], kBoundary[1], kBoundary[2]);
            }
        }
    }
}

// The edges that exactly one face uses, where both ends take part in the picture.
void drawBoundary(const IFS_Ifs& mesh, const Selection& s, const Projection& p, Raster& r) {
    std::vector<int> index = mesh.getCoordIndex(); // the mesh may close its last face
    IFS_Mesh topology(index, mesh.getNumberOfVertices());
    const IFS_MeshGraph* graph = topology.getGraph();
    if (!graph)
        return;
    const int thickness = std::max(1, std::min(r.width, r.height) / 160);
    const float tolerance = static_cast<float>((thickness + 2) / p.scale);
    const int nV = std::min(graph->getNumberOfVertices(), mesh.getNumberOfVertices());
    for (int v = 0; v < nV; ++v) {
        for (const IFS_Edge* e = topology.getFirstEdge(v); e; e = topology.getNextEdge(e)) {
            const int a = e->getVertex(0), b = e->getVertex(1);
            if (!topology.isBoundaryEdge(e) || a >= nV || b >= nV || !s.vertexUsed[a] ||
                !s.vertexUsed[b])
                continue;
            drawLine(r, &p.screen[3 * static_cast<std::size_t>(a)],
                     &p.screen[3 * static_cast<std::size_t>(b)], thickness, tolerance);
        }
    }
}

} // namespace

bool isRenderSizeValid(int width, int height) {
    return width >= 1 && height >= 1 && std::int64_t(width) * height <= kMaxPixels;
}

void renderMesh(const IFS_Ifs& mesh, const RenderOptions& options, PngImage& image) {
    image.fill(kBackground[0], kBackground[1], kBackground[2]);
    const Camera cam = cameraOf(options.view);
    Selection s;
    selectFaces(mesh, s);
    Projection p;
    project(mesh, cam, s, image.getWidth(), image.getHeight(), p);
    if (!p.any)
        return; // nothing to draw: the background alone
    Raster r{image.getWidth(), image.getHeight(),
             std::vector<float>(static_cast<std::size_t>(image.getWidth()) * image.getHeight(),
                                std::numeric_limits<float>::infinity()),
             image};
    drawFaces(mesh, cam, s, p, r);
    if (options.showBoundary)
        drawBoundary(mesh, s, p, r);
}
