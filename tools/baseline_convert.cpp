// baseline_convert: the yardstick for whole-process reading and writing. It maps the
// input, splits it at the five separators (blank, tab, newline, comma, carriage
// return), converts with std::from_chars and writes the writers' layouts with
// std::to_chars through one 1 MiB buffer, single-threaded.
//   baseline_convert in.wrl|in.iv|in.stl|in.off|in.ply|in.obj
//                    out.wrl|out.iv|out.obj|out.off|out.ply
// (OFF, PLY and OBJ in their text forms, coordinates and faces only; OBJ, OFF and PLY
// written with the shortest float text, as the tool writes them)
//   baseline_convert --merge a.wrl b.wrl out.wrl   (two reads, one topology build, a write)
#include "tools/MinimalTopology.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Both arrays are flat: vertex v lies at coord[3v] to coord[3v + 2], and each face in coordIndex
// is closed by a negative entry. The parsers append to them and the writers take the vertex count
// as coord.size() / 3. An empty `normal` tells writeWrl to leave the normals out.
struct Mesh {
    std::vector<float> coord;
    std::vector<int> coordIndex;
    std::vector<float> normal; // one per face (STL input only)
};

// Commas count as blanks, so "1, 2" and "1 2" split alike. Brackets do not separate, so the "["
// and "]" that readList looks for must stand apart from the values.
bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == ',' || c == '\r';
}

// Splits text in place without copying: every token is a view into the caller's memory, which must
// stay mapped while a token is in use.
class Tokens {
public:
    Tokens(const char* begin, const char* end) : p(begin), end(end) {}
    // Tokens are never empty, so callers may look at token[0] at once. False means the end of the
    // text.
    bool next(std::string_view& token) {
        for (;;) {
            while (p < end && isSeparator(*p))
                ++p;
            if (p == end)
                return false;
            const char* start = p;
            while (p < end && !isSeparator(*p))
                ++p;
            // Only a '#' that begins a token starts a comment; one inside a token stays part of
            // it. If the comment was a lone "#", p already stands on the newline and the skip
            // below stops at once, so the next line is still read.
            if (*start != '#') {
                token = std::string_view(start, p - start);
                return true;
            }
            while (p < end && *p != '\n') // a comment runs to the end of its line
                ++p;
        }
    }

private:
    const char* p;
    const char* end;
};

// Only the error code is checked, not where the number ended, so "12/5" converts to 12. On failure
// `value` keeps what it held.
template <typename T> bool convert(std::string_view token, T& value) {
    const char* first = token.data();
    // std::from_chars takes a leading '-' but no leading '+'.
    if (*first == '+')
        ++first;
    return std::from_chars(first, token.data() + token.size(), value).ec == std::errc();
}

// "[" values "]" after a field name; false on anything else.
template <typename T> bool readList(Tokens& tokens, std::vector<T>& out) {
    std::string_view token;
    if (!tokens.next(token) || token != "[")
        return false;
    T value;
    // Values go straight into `out`, so a list that fails halfway leaves its first values there;
    // the callers pass the failure on and main then stops.
    while (tokens.next(token)) {
        if (token == "]")
            return true;
        if (!convert(token, value))
            return false;
        out.push_back(value);
    }
    // The text ended before the closing "]".
    return false;
}

// Stops at the first missing or malformed number, when `v` may be partly overwritten.
bool readThree(Tokens& tokens, float* v) {
    std::string_view token;
    for (int i = 0; i < 3; ++i) {
        if (!tokens.next(token) || !convert(token, v[i]))
            return false;
    }
    return true;
}

// OBJ: "v x y z" and "f a b c ...", where a face runs to the next keyword; the vertex
// number is what precedes a '/'.
bool parseObj(const char* begin, const char* end, Mesh& mesh) {
    Tokens tokens(begin, end);
    std::string_view token;
    float v[3];
    bool inFace = false;
    while (tokens.next(token)) {
        const char c = token[0];
        // Line ends are not seen here, so the first character decides: within a face, a digit or
        // '-' means another corner, and anything else ends the face.
        if (inFace && ((c >= '0' && c <= '9') || c == '-')) {
            int i = 0;
            const std::from_chars_result r =
                std::from_chars(token.data(), token.data() + token.size(), i);
            // OBJ numbers vertices from 1 and Mesh from 0, so "7/2/5" reads as 7 and is stored as
            // 6. Zero and negative (relative) numbers make the whole read fail.
            if (r.ec != std::errc() || i < 1)
                return false;
            mesh.coordIndex.push_back(i - 1);
            continue;
        }
        // "f 1 2 3 f 3 2 4" becomes 0 1 2 -1 2 1 3 -1: the second "f" closes the first face before
        // it opens its own.
        if (inFace)
            mesh.coordIndex.push_back(-1);
        inFace = token == "f";
        // Numbers after the third, and those of "vn" or "vt" lines, come back through the loop as
        // unknown tokens and are dropped, because inFace is false by then.
        if (token == "v" && !readThree(tokens, v))
            return false;
        if (token == "v")
            mesh.coord.insert(mesh.coord.end(), v, v + 3);
    }
    // No keyword follows a face at the end of the file, so it is closed here.
    if (inFace)
        mesh.coordIndex.push_back(-1);
    return true;
}

// Looks only for a few keywords and passes over every other token, with no regard to nesting. With
// `stl` set these are "normal" and "vertex", otherwise "coordIndex" and "point", which serve both
// VRML and Inventor text.
bool parse(const char* begin, const char* end, bool stl, Mesh& mesh) {
    Tokens tokens(begin, end);
    std::string_view token;
    float v[3];
    int corners = 0;
    while (tokens.next(token)) {
        if (stl) {
            if (token == "normal") {
                if (!readThree(tokens, v))
                    return false;
                // Unit length, as the STL reader keeps normals.
                const double sum = double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2];
                // A zero normal gets length 0 and is stored unchanged below, which avoids a
                // division by zero. For (0, 3, 4) the sum is 25 and the length 5, giving (0, 0.6,
                // 0.8).
                const float len = sum > 0 ? static_cast<float>(std::sqrt(sum)) : 0.0f;
                for (int i = 0; i < 3; ++i)
                    mesh.normal.push_back(len > 0 ? static_cast<float>(v[i] / double(len)) : v[i]);
            } else if (token == "vertex") {
                if (!readThree(tokens, v))
                    return false;
                mesh.coord.insert(mesh.coord.end(), v, v + 3);
                // Every third vertex makes a triangle, whatever loop keywords stand between.
                // Corners are not shared: k is 0 for the first triangle and 3 for the second,
                // which becomes 3 4 5 -1.
                if (++corners == 3) {
                    const int k = static_cast<int>(mesh.coord.size() / 3) - 3;
                    mesh.coordIndex.insert(mesh.coordIndex.end(), {k, k + 1, k + 2, -1});
                    corners = 0;
                }
            }
        } else if (token == "coordIndex") {
            if (!readList(tokens, mesh.coordIndex))
                return false;
        } else if (token == "point") {
            if (!readList(tokens, mesh.coord))
                return false;
        }
    }
    return true;
}

// OFF and text PLY after their headers: nV points, then nF faces as a count and indices.
bool parseFaceList(Tokens& tokens, long long nV, long long nF, Mesh& mesh) {
    std::string_view token;
    float v[3];
    for (long long i = 0; i < nV; ++i) {
        if (!readThree(tokens, v))
            return false;
        mesh.coord.insert(mesh.coord.end(), v, v + 3);
    }
    // "3 0 1 2" becomes 0 1 2 -1. Records are told apart by their count and not by line, so a face
    // may carry nothing after its indices. A count of 0 leaves a lone -1, which faceCount and
    // writeFaceLines pass over.
    for (long long f = 0; f < nF; ++f) {
        int n = 0, x = 0;
        if (!tokens.next(token) || !convert(token, n))
            return false;
        for (int k = 0; k < n; ++k) {
            if (!tokens.next(token) || !convert(token, x))
                return false;
            mesh.coordIndex.push_back(x);
        }
        mesh.coordIndex.push_back(-1);
    }
    return true;
}

bool parseOff(const char* begin, const char* end, Mesh& mesh) {
    Tokens tokens(begin, end);
    std::string_view token;
    long long counts[3];
    if (!tokens.next(token) || token != "OFF")
        return false;
    // The third count, the edges, has to be there but is not used.
    for (long long& c : counts) {
        if (!tokens.next(token) || !convert(token, c))
            return false;
    }
    return parseFaceList(tokens, counts[0], counts[1], mesh);
}

bool parsePly(const char* begin, const char* end, Mesh& mesh) {
    long long nV = 0, nF = 0;
    const char* p = begin;
    // The header is taken by whole lines, because its end is marked by a line and the data starts
    // right after it. Property lines are skipped unread, so each vertex must be exactly three
    // numbers.
    for (;;) { // header lines
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!nl)
            return false;
        const std::string_view line(p, nl - p);
        p = nl + 1;
        // substr cuts short lines without throwing, and the count is taken only once the 15
        // characters of the prefix have matched.
        if (line.substr(0, 15) == "element vertex ")
            convert(line.substr(15), nV);
        else if (line.substr(0, 13) == "element face ")
            convert(line.substr(13), nF);
        else if (line == "end_header")
            break;
    }
    Tokens tokens(p, end);
    return parseFaceList(tokens, nV, nF, mesh);
}

bool readMesh(const char* name, Mesh& mesh) {
    const int fd = open(name, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st;
    // An empty file is refused here, since mmap does not accept a length of zero.
    if (fstat(fd, &st) != 0 || st.st_size == 0) {
        close(fd);
        return false;
    }
    void* map = mmap(nullptr, st.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (map == MAP_FAILED)
        return false;
    // Only a hint to the kernel, so its result is not checked.
    madvise(map, st.st_size, MADV_SEQUENTIAL);
    const char* begin = static_cast<const char*>(map);
    const std::size_t len = std::strlen(name);
    const bool stl = len > 4 && std::strcmp(name + len - 4, ".stl") == 0;
    // Address space only: no value takes fewer than two bytes of text, and pages that are
    // never written are never touched.
    const std::size_t most = static_cast<std::size_t>(st.st_size) / 2;
    mesh.coord.reserve(mesh.coord.size() + most);
    mesh.coordIndex.reserve(mesh.coordIndex.size() + (stl ? most / 3 : most));
    if (stl)
        mesh.normal.reserve(most / 3);
    const bool off = len > 4 && std::strcmp(name + len - 4, ".off") == 0;
    const bool ply = len > 4 && std::strcmp(name + len - 4, ".ply") == 0;
    const bool obj = len > 4 && std::strcmp(name + len - 4, ".obj") == 0;
    // Mapped text has no terminating zero, so the parsers are given an end pointer to stop at.
    const char* end = begin + st.st_size;
    const bool ok = off   ? parseOff(begin, end, mesh)
                    : ply ? parsePly(begin, end, mesh)
                    : obj ? parseObj(begin, end, mesh)
                          : parse(begin, end, stl, mesh);
    // The mesh holds converted numbers and no views into the text, so the mapping can go. It also
    // means that the output may later be written over an input file.
    munmap(map, st.st_size);
    return ok;
}

// Collects text in a buffer and writes it out when the next piece does not fit. A failed write is
// only remembered, so callers check isOpen() once, write freely, and learn the outcome from
// finish(), which they must call: it writes the rest and closes the file.
class Output {
public:
    explicit Output(const char* name)
        : fd(open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644)), buffer(1 << 20) {}
    bool isOpen() const { return fd >= 0; }
    // One flush has to make enough room, so `s` must not be longer than the buffer.
    void text(std::string_view s) {
        if (used + s.size() > buffer.size())
            flush();
        std::memcpy(buffer.data() + used, s.data(), s.size());
        used += s.size();
    }
    void put(char c) {
        if (used == buffer.size())
            flush();
        buffer[used++] = c;
    }
    // printf("%*d", width, value)
    void integer(int value, int width) {
        // An int takes at most 11 characters, so 16 cover the digits and the padding as long as
        // `width` is at most 16; the callers use 0 and 6.
        reserve(16);
        if (width == 0) {
            used = std::to_chars(buffer.data() + used, buffer.data() + used + 16, value).ptr -
                   buffer.data();
            return;
        }
        char tmp[16];
        const int n = static_cast<int>(std::to_chars(tmp, tmp + 16, value).ptr - tmp);
        // 42 at width 6 gets four blanks; 1234567 gives pad(-1), which adds nothing, and is
        // written in full.
        pad(width - n);
        std::memcpy(buffer.data() + used, tmp, n);
        used += n;
    }
    // printf("%8.4f", value)
    void fixed8(float value) {
        // The largest float has 39 digits before the point, so sign, point and four decimals bring
        // it to 45 characters. -1.5 becomes "-1.5000" with one blank in front.
        reserve(64);
        char tmp[64];
        const int n = static_cast<int>(
            std::to_chars(tmp, tmp + 64, value, std::chars_format::fixed, 4).ptr - tmp);
        pad(8 - n);
        std::memcpy(buffer.data() + used, tmp, n);
        used += n;
    }
    // std::to_chars(value): the shortest text that reads back to it
    void shortest(float value) {
        reserve(64);
        used = std::to_chars(buffer.data() + used, buffer.data() + used + 64, value).ptr -
               buffer.data();
    }
    bool finish() {
        flush();
        // Closing is a step of its own, so that the descriptor is released even when a write has
        // failed.
        const bool closed = close(fd) == 0;
        return !failed && closed;
    }

private:
    // After this call, n characters can be stored without further checks; pad and the number
    // writers rely on it.
    void reserve(std::size_t n) {
        if (used + n > buffer.size())
            flush();
    }
    void pad(int n) {
        for (; n > 0; --n)
            buffer[used++] = ' ';
    }
    void flush() {
        std::size_t done = 0;
        // write may take fewer bytes than it was offered, so the loop goes on from where it
        // stopped.
        while (done < used) {
            const ssize_t w = ::write(fd, buffer.data() + done, used - done);
            if (w <= 0) {
                failed = true;
                break;
            }
            done += w;
        }
        // The buffer is emptied even after an error, so later calls still find room; finish()
        // reports the loss.
        used = 0;
    }
    int fd;
    bool failed = false;
    std::vector<char> buffer;
    std::size_t used = 0;
};

void writeValues(Output& out, const std::vector<float>& values) {
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i) {
        out.fixed8(values[i]);
        out.put(' ');
        if (i % 3 == 2)
            out.put('\n');
    }
}

bool writeWrl(const char* name, const Mesh& mesh) {
    Output out(name);
    if (!out.isOpen())
        return false;
    out.text("#VRML V2.0 utf8\nShape {\n appearance Appearance {\n  material Material {\n"
             "   ambientIntensity  0.5\n   diffuseColor      0.7 0.7 0.7\n  }\n }\n"
             " geometry IndexedFaceSet {\n  coordIndex [\n");
    for (const int i : mesh.coordIndex) {
        out.integer(i, 0);
        out.put(' ');
        // The -1 that closes a face also ends its line.
        if (i < 0)
            out.put('\n');
    }
    out.text("    ]\n  coord Coordinate {\n   point [\n");
    writeValues(out, mesh.coord);
    out.text("    ]\n  }\n");
    // Only STL input fills the normals. They were stored in facet order, which is the order of the
    // faces, as normalPerVertex FALSE needs.
    if (!mesh.normal.empty()) {
        out.text("  normalPerVertex FALSE\n  normal Normal {\n   vector [\n");
        writeValues(out, mesh.normal);
        out.text("    ]\n  }\n");
    }
    out.text(" }\n}\n");
    return out.finish();
}

bool writeIv(const char* name, const Mesh& mesh) {
    Output out(name);
    if (!out.isOpen())
        return false;
    out.text("#Inventor V2.0 ascii\n\nSeparator {\n  Material {\n     ambientColor 0 0 0\n"
             "     diffuseColor 0.7 0.7 0.7\n     specularColor 0 0 0\n"
             "     shininess 0.1\n     transparency 0\n  }\n  Coordinate3 {\n    point [\n");
    const std::size_t nV = mesh.coord.size() / 3;
    for (std::size_t v = 0; v < nV; ++v) {
        out.text("     ");
        for (int k = 0; k < 3; ++k) {
            out.put(' ');
            out.fixed8(mesh.coord[3 * v + k]);
        }
        // Commas stand between points, with none after the last; the index list below does the
        // same.
        if (v + 1 < nV)
            out.put(',');
        out.put('\n');
    }
    out.text("    ]\n  }\n  IndexedFaceSet {\n    coordIndex [\n");
    const std::size_t n = mesh.coordIndex.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int x = mesh.coordIndex[i];
        out.put(' ');
        out.integer(x, 6);
        if (i + 1 < n)
            out.put(',');
        if (x < 0)
            out.put('\n');
    }
    out.text("    ]\n  }\n}\n");
    return out.finish();
}

// The faces as "<prefix>i j k\n" lines: `first` added to each index, the vertex count
// first when `counted`.
void writeFaceLines(Output& out, const Mesh& mesh, const char* prefix, int first, bool counted) {
    const std::size_t n = mesh.coordIndex.size();
    std::size_t start = 0;
    // Runs one step past the last entry, so that a final face without its closing -1 is written
    // too.
    for (std::size_t i = 0; i <= n; ++i) {
        if (i < n && mesh.coordIndex[i] >= 0)
            continue;
        // Entries start to i - 1 are one face; an empty one gives no line. 0 1 2 -1 becomes "f 1 2
        // 3" for OBJ and "3 0 1 2" for OFF and PLY.
        if (i > start) {
            out.text(prefix);
            if (counted) {
                out.integer(static_cast<int>(i - start), 0);
                out.put(' ');
            }
            for (std::size_t k = start; k < i; ++k) {
                out.integer(mesh.coordIndex[k] + first, 0);
                out.put(k + 1 < i ? ' ' : '\n');
            }
        }
        start = i + 1;
    }
}

void writeVertexLines(Output& out, const Mesh& mesh, const char* prefix) {
    const std::size_t n = mesh.coord.size();
    for (std::size_t i = 0; i < n; i += 3) {
        out.text(prefix);
        for (int k = 0; k < 3; ++k) {
            out.shortest(mesh.coord[i + k]);
            out.put(k < 2 ? ' ' : '\n');
        }
    }
}

// Counts by the rule writeFaceLines follows, so the number in an OFF or PLY header matches the
// lines after it: 0 1 2 -1 -1 3 4 5 gives 2, leaving out the empty face and counting the unclosed
// one.
std::size_t faceCount(const Mesh& mesh) {
    std::size_t faces = 0, inFace = 0;
    for (const int i : mesh.coordIndex) {
        if (i >= 0) {
            ++inFace;
        } else {
            faces += inFace > 0;
            inFace = 0;
        }
    }
    return faces + (inFace > 0);
}

bool writeLines(const char* name, const Mesh& mesh, const char* format) {
    Output out(name);
    if (!out.isOpen())
        return false;
    // As a string_view, the format is compared by its text and not by its address.
    const std::string_view f(format);
    const std::string nV = std::to_string(mesh.coord.size() / 3);
    const std::string nF = std::to_string(faceCount(mesh));
    if (f == "obj") {
        writeVertexLines(out, mesh, "v ");
        writeFaceLines(out, mesh, "f ", 1, false);
    } else if (f == "off") {
        // The closing 0 stands for the edge count, which parseOff likewise reads and ignores.
        out.text("OFF\n" + nV + " " + nF + " 0\n");
        writeVertexLines(out, mesh, "");
        writeFaceLines(out, mesh, "", 0, true);
    } else {
        out.text("ply\nformat ascii 1.0\nelement vertex " + nV +
                 "\nproperty float x\nproperty float y\nproperty float z\nelement face " + nF +
                 "\nproperty list uchar int vertex_indices\nend_header\n");
        writeVertexLines(out, mesh, "");
        writeFaceLines(out, mesh, "", 0, true);
    }
    return out.finish();
}

bool endsWith(const char* name, const char* ext) {
    const std::size_t a = std::strlen(name), b = std::strlen(ext);
    // The length test comes first, because name + a - b would point before the string when the
    // name is shorter than the extension.
    return a >= b && std::strcmp(name + a - b, ext) == 0;
}

} // namespace

int main(int argc, char** argv) {
    Mesh mesh;
    const char* outName = nullptr;
    if (argc == 5 && std::strcmp(argv[1], "--merge") == 0) {
        Mesh other;
        if (!readMesh(argv[2], mesh) || !readMesh(argv[3], other)) {
            std::fprintf(stderr, "baseline_convert: cannot read the inputs\n");
            return 1;
        }
        // Taken before the second mesh is appended: with 4 vertices in the first, index 2 of the
        // second becomes 6. Face ends are negative and must not be shifted.
        const int offset = static_cast<int>(mesh.coord.size() / 3);
        mesh.coord.insert(mesh.coord.end(), other.coord.begin(), other.coord.end());
        mesh.coordIndex.reserve(mesh.coordIndex.size() + other.coordIndex.size());
        for (const int i : other.coordIndex)
            mesh.coordIndex.push_back(i < 0 ? -1 : i + offset);
        MinimalTopology topology;
        // The topology feeds only the message below and does not change what is written. Passing
        // the vertex count makes vertices that no face uses count as components too.
        buildMinimalTopology(mesh.coordIndex, static_cast<int>(mesh.coord.size() / 3), topology);
        std::fprintf(stderr, "edges %d components %d\n", topology.nEdges, topology.nComponents);
        outName = argv[4];
    } else if (argc == 3) {
        if (!readMesh(argv[1], mesh)) {
            std::fprintf(stderr, "baseline_convert: cannot read %s\n", argv[1]);
            return 1;
        }
        outName = argv[2];
    } else {
        std::fprintf(stderr, "usage: baseline_convert in.wrl|in.iv|in.stl|in.off|in.ply "
                             "out.wrl|out.iv|out.obj|out.off|out.ply\n"
                             "       baseline_convert --merge a.wrl b.wrl out.wrl\n");
        return 1;
    }
    // The extension of the output name alone picks the writer, whatever the input was; a name with
    // none of these four is written as VRML.
    const bool ok = endsWith(outName, ".iv")    ? writeIv(outName, mesh)
                    : endsWith(outName, ".obj") ? writeLines(outName, mesh, "obj")
                    : endsWith(outName, ".off") ? writeLines(outName, mesh, "off")
                    : endsWith(outName, ".ply") ? writeLines(outName, mesh, "ply")
                                                : writeWrl(outName, mesh);
    if (!ok) {
        std::fprintf(stderr, "baseline_convert: cannot write %s\n", outName);
        return 1;
    }
    return 0;
}
