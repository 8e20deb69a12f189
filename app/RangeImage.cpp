// RangeImage: rasterising a mesh's triangles into a grid of smallest positive depths,
// the companion mesh of the filled cells, and the ".rng" text file.
#include "app/RangeImage.h"

#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Largest grid accepted: its buffer stays near 1 GiB, and even a fully filled companion
// mesh keeps its index array below 2^31 entries.
constexpr std::int64_t kMaxCells = std::int64_t(1) << 28;

// The grid's geometry; every quantity is a float, computed in double before it is stored.
// cw and ch come from opaqueFloat, so that every cell centre, of the raster and of the
// companion alike, is formed from those two floats in every build.
struct Grid {
    int width;
    int height;
    float dx;
    float dy;
    float cw; // cell width
    float ch; // cell height

    float centreX(int c) const { return static_cast<float>((c + 0.5) * cw - dx * 0.5); }
    float centreY(int r) const { return static_cast<float>((r + 0.5) * ch - dy * 0.5); }
    // Unrounded cell coordinates: the cell number is their integer part, truncated
    // toward zero. Infinite or NaN for coordinates that are.
    double column(float x) const { return (dx * 0.5 + x) / cw - 0.5; }
    double row(float y) const { return (dy * 0.5 + y) / ch - 0.5; }
};

// `value` rounded to a float that the optimiser cannot trace back to `value`. The cell
// sizes are made so: g++ 12 at -O2 and above otherwise vectorises the companion's centres
// with the double quotient in place of the float cell size it was rounded to, and the
// centres (and the bytes written) would differ between builds.
float opaqueFloat(double value) {
    volatile float stored = static_cast<float>(value);
    return stored;
}

// Truncated toward zero and clamped to [lo, hi] in floating point, so that NaN, infinite
// and huge values never reach a float-to-int conversion. NaN gives lo.
int clampedCell(double t, int lo, int hi) {
    if (!(t > lo))
        return lo;
    if (!(t < hi))
        return hi;
    return static_cast<int>(t);
}

// Whether `t` truncates to a cell number in [0, n): values between -1 and 0 give 0.
bool insideCells(double t, int n) {
    return t > -1.0 && t < n;
}

void offer(float& cell, float z) {
    if (cell < 0 || z < cell)
        cell = z;
}

// Offers the depths of triangle (p0, p1, p2), each pointing at x, y, z.
void rasterise(const Grid& g, const float* p0, const float* p1, const float* p2,
               std::vector<float>& depth) {
    for (const float* p : {p0, p1, p2}) {
        if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]))
            return; // fails every test below; also its centroid is no cell
    }
    // The centroid sample leaves the mark of a triangle smaller than a cell.
    const float cx = static_cast<float>((double(p0[0]) + p1[0] + p2[0]) / 3);
    const float cy = static_cast<float>((double(p0[1]) + p1[1] + p2[1]) / 3);
    const float cz = static_cast<float>((double(p0[2]) + p1[2] + p2[2]) / 3);
    const double ccol = g.column(cx), crow = g.row(cy);
    if (cz > 0 && insideCells(ccol, g.width) && insideCells(crow, g.height))
        offer(depth[static_cast<std::size_t>(static_cast<int>(crow)) * g.width +
                    static_cast<int>(ccol)],
              cz);

    const float e1x = static_cast<float>(double(p1[0]) - p0[0]);
    const float e1y = static_cast<float>(double(p1[1]) - p0[1]);
    const float e2x = static_cast<float>(double(p2[0]) - p0[0]);
    const float e2y = static_cast<float>(double(p2[1]) - p0[1]);
    const float det = static_cast<float>(double(e1x) * e2y - double(e1y) * e2x);
    if (det == 0 || std::isnan(det))
        return; // no barycentric quotient is finite: no cell passes the inside test

    const int c0 = std::max(0, clampedCell(g.column(std::min({p0[0], p1[0], p2[0]})), -1, g.width));
    const int c1 =
        std::min(g.width, clampedCell(g.column(std::max({p0[0], p1[0], p2[0]})), -1, g.width) + 1);
    const int r0 = std::max(0, clampedCell(g.row(std::min({p0[1], p1[1], p2[1]})), -1, g.height));
    const int r1 =
        std::min(g.height, clampedCell(g.row(std::max({p0[1], p1[1], p2[1]})), -1, g.height) + 1);
    for (int r = r0; r < r1; ++r) {
        const float qy = static_cast<float>(double(g.centreY(r)) - p0[1]);
        float* rowDepth = depth.data() + static_cast<std::size_t>(r) * g.width;
        for (int c = c0; c < c1; ++c) {
            const float qx = static_cast<float>(double(g.centreX(c)) - p0[0]);
            const float b1 = static_cast<float>((double(e2y) * qx - double(e2x) * qy) / det);
            const float b2 = static_cast<float>((double(e1x) * qy - double(e1y) * qx) / det);
            const float b0 = static_cast<float>(1.0 - b1 - b2);
            if (b0 >= 0 && b1 >= 0 && b2 >= 0) {
                const float z = static_cast<float>(double(b0) * p0[2] + double(b1) * p1[2] +
                                                   double(b2) * p2[2]);
                if (z > 0)
                    offer(rowDepth[c], z);
            }
        }
    }
}

// The faces' triangles (V0, V1, Vk), k = 2 .. n-1: all share the face's first two
// corners. A face using a vertex that does not exist is left out whole; entries after
// the last terminator form no face.
void rasteriseFaces(const Grid& g, const IFS_Ifs& mesh, std::vector<float>& depth) {
    const std::vector<float>& coord = mesh.getCoord();
    const std::vector<int>& coordIndex = mesh.getCoordIndex();
    const int nV = mesh.getNumberOfVertices();
    const int n = static_cast<int>(coordIndex.size());
    int start = 0;
    for (int i = 0; i < n; ++i) {
        if (coordIndex[i] >= 0)
            continue;
        bool valid = true;
        for (int k = start; k < i; ++k)
            valid = valid && coordIndex[k] < nV;
        if (valid) {
            for (int k = start + 2; k < i; ++k)
                rasterise(g, &coord[3 * static_cast<std::size_t>(coordIndex[start])],
                          &coord[3 * static_cast<std::size_t>(coordIndex[start + 1])],
                          &coord[3 * static_cast<std::size_t>(coordIndex[k])], depth);
        }
        start = i + 1;
    }
}

// Traces the bounding box of the vertices and the translation that centres the mesh over
// the grid with its lowest point at z = 0. A mesh without vertices shows zeros.
void traceBoundingBox(const IFS_Ifs& mesh) {
    const std::vector<float>& coord = mesh.getCoord();
    const int nV = mesh.getNumberOfVertices();
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int v = 0; v < nV; ++v) {
        for (int k = 0; k < 3; ++k) {
            const float value = coord[3 * static_cast<std::size_t>(v) + k];
            if (v == 0)
                lo[k] = hi[k] = value;
            else if (value < lo[k])
                lo[k] = value;
            else if (value > hi[k])
                hi[k] = value;
        }
    }
    std::fprintf(stderr, "xmin=%12.6f\n", lo[0]);
    std::fprintf(stderr, "xmax=%12.6f\n", hi[0]);
    std::fprintf(stderr, "ymin=%12.6f\n", lo[1]);
    std::fprintf(stderr, "ymax=%12.6f\n", hi[1]);
    std::fprintf(stderr, "zmin=%12.6f\n", lo[2]);
    std::fprintf(stderr, "zmax=%12.6f\n", hi[2]);
    std::fprintf(stderr, "\n");
    if (nV == 0) {
        std::fprintf(stderr, "polymend -translate %12.6f %12.6f %12.6f \n", 0.0, 0.0, 0.0);
        return;
    }
    std::fprintf(stderr, "polymend -translate %12.6f %12.6f %12.6f \n", -(hi[0] + lo[0]) / 2.0,
                 -(hi[1] + lo[1]) / 2.0, -lo[2]);
}

const char* const kCompanion = "rng.wrl";

// A copy of the regular file `from` at the new name `to`, with the given permission bits.
bool copyFile(const std::string& from, const std::string& to, mode_t mode) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    bool ok = out >= 0 && ::fchmod(out, mode) == 0;
    char buffer[1 << 16];
    for (ssize_t n; ok && (n = ::read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t written = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            ok = written > 0 || (written < 0 && errno == EINTR);
            done += written > 0 ? written : 0;
        }
    }
    ::close(in);
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    if (!ok && out >= 0)
        ::unlink(to.c_str());
    return ok;
}

// Keeps the entry at `target` (the file a save replaces, links followed) under a name
// beside it, so that its old contents survive the save and can be put back: a hard link
// (to the file, or to the last link of a chain that does not end), else a copy of a
// regular file. "" when nothing is there, when it is something a save does not replace
// (a folder, a device) or when it cannot be kept.
std::string keepOldEntry(const std::string& target) {
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
        return "";
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string backup =
        folder + "." + base.substr(0, 200) + ".old-" + std::to_string(::getpid());
    ::unlink(backup.c_str());
    if (::linkat(AT_FDCWD, target.c_str(), AT_FDCWD, backup.c_str(), 0) == 0)
        return backup;
    return S_ISREG(info.st_mode) && copyFile(target, backup, info.st_mode & 07777) ? backup : "";
}

// One vertex per filled cell at its centre and depth, two counter-clockwise triangles
// for every 2 x 2 block whose cells are filled.
void buildCompanion(const Grid& g, const std::vector<float>& depth, IFS_Ifs& companion) {
    const int w = g.width, h = g.height;
    std::vector<int> vertexOf(depth.size(), -1);
    std::vector<float>& coord = companion.getCoord();
    int nV = 0;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const std::size_t cell = static_cast<std::size_t>(r) * w + c;
            if (depth[cell] >= 0) {
                coord.insert(coord.end(), {g.centreX(c), g.centreY(r), depth[cell]});
                vertexOf[cell] = nV++;
            }
        }
    }
    std::vector<int>& coordIndex = companion.getCoordIndex();
    for (int r = 0; r + 1 < h; ++r) {
        for (int c = 0; c + 1 < w; ++c) {
            const std::size_t cell = static_cast<std::size_t>(r) * w + c;
            const int a = vertexOf[cell], b = vertexOf[cell + 1];
            const int cc = vertexOf[cell + w], d = vertexOf[cell + w + 1];
            if (a >= 0 && b >= 0 && d >= 0)
                coordIndex.insert(coordIndex.end(), {a, b, d, -1});
            if (d >= 0 && cc >= 0 && a >= 0)
                coordIndex.insert(coordIndex.end(), {d, cc, a, -1});
        }
    }
}

} // namespace

RangeImage::RangeImage(int width, int height, float dx, float dy)
    : width(width), height(height), dx(dx), dy(dy) {}

const char* RangeImage::compute(const IFS_Ifs& mesh, IFS_Ifs& companion, int debugLevel,
                                bool& status) {
    if (width < 1 || height < 1 || std::int64_t(width) * height > kMaxCells)
        return "range image size";
    if (debugLevel != 0)
        traceBoundingBox(mesh);
    const Grid g{width,
                 height,
                 dx,
                 dy,
                 opaqueFloat(double(dx) / width),
                 opaqueFloat(double(dy) / height)};
    depth.assign(static_cast<std::size_t>(width) * height, -1.0f);
    rasteriseFaces(g, mesh, depth);
    if (debugLevel > 0) {
        buildCompanion(g, depth, companion);
        std::fprintf(stderr, "writing output file \"%s\" {\n", kCompanion);
        // The save follows links: what it may replace is the entry at their end.
        companionTarget = IFS_OutputFile::replacedPath(kCompanion);
        struct stat info;
        companionExisted = ::lstat(companionTarget.c_str(), &info) == 0;
        companionBackup = keepOldEntry(companionTarget);
        status = companion.save(kCompanion);
        std::fprintf(stderr, "%s }\n", status ? "OK" : "ERROR");
        companionSaved = status;
        if (!status && !companionBackup.empty()) {
            ::unlink(companionBackup.c_str()); // the old file was not replaced
            companionBackup.clear();
        }
    }
    return nullptr;
}

const char* RangeImage::write(const char* fileName, Format format) {
    const char* phrase = format == PNG ? writePngGrid(fileName) : writeGrid(fileName);
    if (companionSaved) {
        if (!companionBackup.empty() && phrase)
            ::rename(companionBackup.c_str(), companionTarget.c_str()); // the old entry returns
        else if (!companionBackup.empty())
            ::unlink(companionBackup.c_str());
        else if (phrase && !companionExisted)
            ::unlink(companionTarget.c_str()); // the new file goes; a link to it stays
    }
    companionSaved = false;
    companionBackup.clear();
    return phrase;
}

const char* RangeImage::writeGrid(const char* fileName) const {
    IFS_OutputFile out(fileName);
    if (!out.isOpen())
        return "opening output file";
    out.integer(width);
    out.put('\n');
    out.integer(height);
    out.put('\n');
    out.fixed(dx, 8, 2);
    out.put('\n');
    out.fixed(dy, 8, 2);
    out.put('\n');
    // The text has no word for an infinite extent or depth: such a grid is not written.
    bool finite = std::isfinite(dx) && std::isfinite(dy);
    // Before compute has filled the buffer every cell is empty.
    const bool filled = depth.size() == static_cast<std::size_t>(width) * height;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const float d = filled ? depth[static_cast<std::size_t>(r) * width + c] : -1.0f;
            finite = finite && std::isfinite(d);
            out.fixed(d, 6, 2);
            out.put(' ');
        }
        out.put('\n');
    }
    return (finite && out.commit()) ? nullptr : "saving output file";
}
