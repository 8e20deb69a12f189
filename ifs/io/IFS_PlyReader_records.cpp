// IFS_Ply::PlyReader: vertex elements of fixed-size binary records, in one thread's
// read buffer or on threads at their places in the file.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_PlyReader.h"
#include "ifs/io/IFS_Threads.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace IFS_Ply {

// Vertices whose properties all have a fixed size: each element is one block of bytes,
// and each wanted property sits at a fixed offset in it.
int PlyReader::vertexSlots(const Element& e, IFS_Ifs& ifs, std::vector<Slot>& slots) const {
    int size = 0;
    for (const Property& p : e.properties) {
        float* to = nullptr;
        int stride = 3;
        switch (p.target) {
        case X:
        case Y:
        case Z:
            to = ifs.getCoord().data() + (p.target - X);
            break;
        case NX:
        case NY:
        case NZ:
            to = vertexNormals ? ifs.getNormal().data() + (p.target - NX) : nullptr;
            break;
        case Red:
        case Green:
        case Blue:
            to = vertexColours ? ifs.getColor().data() + (p.target - Red) : nullptr;
            break;
        case S:
        case T:
            to = vertexTex ? ifs.getTexCoord().data() + (p.target - S) : nullptr;
            stride = 2;
            break;
        default:
            break;
        }
        if (to) {
            const bool colour = p.target == Red || p.target == Green || p.target == Blue;
            slots.push_back({size, p.type, to, stride, colour ? colourScale(p.type) : 1.0, colour});
        }
        size += sizeOf(p.type);
    }
    return size;
}

bool PlyReader::readFixedVertices(const Element& e, IFS_Ifs& ifs) {
    if (e.count == 0)
        return true; // the arrays have no storage to point into
    std::vector<Slot> slots;
    const int size = vertexSlots(e, ifs, slots);
    const bool onlyCoord = size == 12 && slots.size() == 3 && slots[0].type == Type::Float32 &&
                           slots[1].type == Type::Float32 && slots[2].type == Type::Float32 &&
                           slots[0].offset == 0 && slots[1].offset == 4 && slots[2].offset == 8;
    for (long long i = 0; i < e.count;) {
        if (onlyCoord) { // x y z as floats and nothing else: the bytes are the array
            const char* p = file.cursor();
            const long long whole = std::min<long long>(e.count - i, (file.limit() - p) / 12);
            if (whole > 0) {
                std::memcpy(ifs.getCoord().data() + 3 * i, p, static_cast<std::size_t>(12 * whole));
                file.advance(p + 12 * whole);
                i += whole;
                continue;
            }
        }
        const char* bytes = take(static_cast<std::size_t>(size));
        if (!bytes)
            return fail("the file ends inside vertex %lld", i);
        for (const Slot& s : slots) {
            float v;
            if (s.type == Type::Float32)
                std::memcpy(&v, bytes + s.offset, sizeof v);
            else
                v = static_cast<float>(decode(bytes + s.offset, s.type, false) * s.scale);
            s.destination[i * s.stride] = v;
        }
        ++i;
    }
    return true;
}

// A fixed-size vertex element on threads, in either byte order: pieces of vertices read
// from the file at their places and decoded into their places, each value as the way
// one thread takes would decode it (in this machine's order readFixedVertices, in the
// other the loop of readElement). A file that ends inside the element keeps the
// vertices before it, as one thread would.
bool PlyReader::readVerticesOnThreads(const Element& e, IFS_Ifs& ifs, int threads) {
    if (e.count == 0)
        return true; // the arrays have no storage to point into
    std::vector<Slot> slots;
    const std::size_t size = static_cast<std::size_t>(vertexSlots(e, ifs, slots));
    const std::size_t n = static_cast<std::size_t>(e.count);
    const bool onlyCoord = !swap && size == 12 && slots.size() == 3 &&
                           slots[0].type == Type::Float32 && slots[1].type == Type::Float32 &&
                           slots[2].type == Type::Float32 && slots[0].offset == 0 &&
                           slots[1].offset == 4 && slots[2].offset == 8;
    const std::size_t perPiece = std::max<std::size_t>(1, IFS_Threads::chunkBytes() / size);
    const std::size_t nPieces = (n + perPiece - 1) / perPiece;
    std::vector<std::size_t> whole(nPieces, 0);
    std::atomic<std::size_t> next{0};
    IFS_Threads::run(static_cast<std::size_t>(threads), threads, [&](std::size_t) {
        std::vector<char> buffer(onlyCoord ? 0 : size * std::min(perPiece, n));
        for (std::size_t k; (k = next.fetch_add(1)) < nPieces;) {
            const std::size_t first = k * perPiece, count = std::min(perPiece, n - first);
            if (onlyCoord) { // the bytes are the array
                char* to = reinterpret_cast<char*>(ifs.getCoord().data() + 3 * first);
                const long long got = file.copyAhead(12 * first, to, 12 * count);
                whole[k] = got < 0 ? 0 : static_cast<std::size_t>(got) / 12;
                if (whole[k] < count) // a vertex cut short stays as one thread leaves it
                    std::memset(to + 12 * whole[k], 0, 12 * (count - whole[k]));
                continue;
            }
            const long long got = file.copyAhead(size * first, buffer.data(), size * count);
            const std::size_t items = got < 0 ? 0 : static_cast<std::size_t>(got) / size;
            for (std::size_t j = 0; j < items; ++j) {
                const char* bytes = buffer.data() + size * j;
                const std::size_t i = first + j;
                for (const Slot& s : slots) {
                    float v;
                    if (swap) {
                        double d = decode(bytes + s.offset, s.type, true);
                        if (s.colour)
                            d *= s.scale;
                        v = static_cast<float>(d);
                    } else if (s.type == Type::Float32) {
                        std::memcpy(&v, bytes + s.offset, sizeof v);
                    } else {
                        v = static_cast<float>(decode(bytes + s.offset, s.type, false) * s.scale);
                    }
                    s.destination[i * s.stride] = v;
                }
            }
            whole[k] = items;
        }
    });
    std::size_t done = 0;
    for (std::size_t k = 0; k < nPieces; ++k) {
        done += whole[k];
        if (whole[k] < std::min(perPiece, n - k * perPiece))
            break;
    }
    if (done == n) {
        file.skipAhead(size * n);
        return true;
    }
    // Whatever a later piece found lies past the end one thread would have stopped at.
    for (const Slot& s : slots) {
        for (std::size_t i = done; i < n; ++i)
            s.destination[i * s.stride] = 0;
    }
    const long long i = static_cast<long long>(done);
    if (swap)
        return fail("the file ends inside element %s %lld", e.name.c_str(), i);
    return fail("the file ends inside vertex %lld", i);
}

} // namespace IFS_Ply
