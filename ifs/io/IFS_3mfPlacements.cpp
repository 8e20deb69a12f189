// IFS_3mfPlacements: the zip directory, the model parts inflated with zlib, their
// object, component and item tags, and the placements counted over the component graph.
#include "ifs/io/IFS_3mfPlacements.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
#include <zlib.h>

namespace {

// Finds a zip package's central directory from its end, inflates each entry whose name ends in
// .model, and gathers the object, component and item tags of all of them into one Graph. Only when
// the whole directory has been walked are the placements counted, so a component may name an
// object from a model part read later. A malformed header or a failed inflation ends the walk with
// 0. Multi-byte numbers in the zip headers are read least significant byte first.
std::uint64_t little(const unsigned char* b, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[i];
    return v;
}

// The inflated bytes of the entry whose data starts at `data` (method 0 or 8); false
// when they cannot be had.
bool inflateEntry(const unsigned char* data, std::size_t compressed, unsigned method,
                  std::string& out) {
    out.clear();
    if (method == 0) {
        out.assign(reinterpret_cast<const char*>(data), compressed);
        return true;
    }
    if (method != 8)
        return false;
    z_stream z{};
    // Negative window bits select raw deflate, the form zip entries hold; zlib would otherwise
    // expect its own header and checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(data);
    std::size_t left = compressed; // not yet handed to zlib
    int status = Z_OK;
    char block[1 << 16];
    do { // until the stream ends, or stops making progress (Z_BUF_ERROR) or fails
        if (z.avail_in == 0 && left > 0) {
            // avail_in is narrower than size_t on 64-bit platforms, so input goes in slices of at
            // most 1 GiB: 2.5 GiB takes three.
            z.avail_in = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
            left -= z.avail_in;
        }
        z.next_out = reinterpret_cast<Bytef*>(block);
        z.avail_out = sizeof block;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(block, sizeof block - z.avail_out);
    } while (status == Z_OK);
    inflateEnd(&z);
    // Input that runs out early leaves Z_BUF_ERROR, so a truncated entry counts as a failure
    // although part of it was inflated.
    return status == Z_STREAM_END;
}

// The value of attribute `name` in the tag text `tag` (quotes of either kind), or "".
std::string_view attribute(std::string_view tag, std::string_view name) {
    for (std::size_t at = tag.find(name); at != std::string_view::npos;
         at = tag.find(name, at + 1)) {
        std::size_t p = at + name.size();
        // The name must follow white space: a search for id in `object pid="3" id="7"` hits the
        // end of pid first, passes over it and returns 7. The result is a view into the tag.
        const bool starts = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' ||
                                       tag[at - 1] == '\n' || tag[at - 1] == '\r');
        while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t'))
            ++p;
        if (!starts || p + 1 >= tag.size() || tag[p] != '=')
            continue;
        ++p;
        while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t'))
            ++p;
        if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\''))
            continue;
        const std::size_t end = tag.find(tag[p], p + 1);
        if (end == std::string_view::npos)
            return {};
        return tag.substr(p + 1, end - p - 1);
    }
    return {};
}

// Owns copies of the ids, since the text they are read from is overwritten by the next model part.
struct Graph {
    std::unordered_map<std::string, std::vector<std::string>> parts; // object -> parts
    std::vector<std::string> items;                                  // objects built
};

// Adds the object, component and item tags of one model part's text.
void scanModel(std::string_view text, Graph& g) {
    std::string object;
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        const std::size_t end = text.find('>', at);
        if (end == std::string_view::npos)
            return;
        std::string_view tag = text.substr(at + 1, end - at - 1);
        std::size_t nameEnd = 0;
        // Stopping at a slash leaves a closing tag such as /object with an empty name, which
        // matches nothing below.
        while (nameEnd < tag.size() && tag[nameEnd] != ' ' && tag[nameEnd] != '\t' &&
               tag[nameEnd] != '\n' && tag[nameEnd] != '\r' && tag[nameEnd] != '/')
            ++nameEnd;
        std::string_view name = tag.substr(0, nameEnd);
        // Drops a namespace prefix, so that m:object is read as object.
        if (const std::size_t colon = name.find(':'); colon != std::string_view::npos)
            name.remove_prefix(colon + 1);
        if (name == "object") {
            object = attribute(tag, "id");
            // Enters the object even when it has no components; the components that follow belong
            // to it until the next object tag.
            g.parts[object];
        } else if (name == "component") {
            g.parts[object].emplace_back(attribute(tag, "objectid"));
        } else if (name == "item") {
            g.items.emplace_back(attribute(tag, "objectid"));
        }
        at = end;
    }
}

// Placements of every built object (itself and its parts, nested), saturated at
// limit + 1, without recursion.
long long countPlacements(const Graph& g, long long limit) {
    const long long over = limit + 1;
    std::unordered_map<std::string, long long> count; // -1 while being counted
    // Both operands are at most `over`, so capping after each addition keeps the sum from growing
    // with the depth of the graph.
    const auto add = [over](long long a, long long b) { return std::min(over, a + b); };
    long long total = 0;
    for (const std::string& item : g.items) {
        std::vector<std::pair<const std::string*, std::size_t>> stack{{&item, 0}};
        count.try_emplace(item, -1);
        while (!stack.empty()) {
            auto& [object, next] = stack.back();
            const auto found = g.parts.find(*object);
            const std::vector<std::string>* parts =
                found == g.parts.end() ? nullptr : &found->second;
            // An object shared by several parents or items is worked out once, which keeps the
            // walk linear in the tags however many placements there are.
            if (count[*object] >= 0) { // counted before
                stack.pop_back();
                continue;
            }
            if (parts && next < parts->size()) {
                const std::string& part = (*parts)[next++];
                const auto [it, added] = count.try_emplace(part, -1);
                // An entry of -1 is still on the stack, so meeting it again means the object
                // contains itself.
                if (!added && it->second < 0)
                    return over; // a cycle
                if (added)
                    stack.emplace_back(&part, 0);
                continue;
            }
            // Reached once all parts have counts. If A lists B twice and B lists C twice, C gets
            // 1, B 1 + 1 + 1 = 3 and A 1 + 3 + 3 = 7. An id without an object tag counts as 1.
            long long sum = 1;
            for (std::size_t k = 0; parts && k < parts->size(); ++k)
                sum = add(sum, count[(*parts)[k]]);
            count[*object] = sum;
            stack.pop_back();
        }
        total = add(total, count[item]);
    }
    return total;
}

} // namespace

long long IFS_count3mfPlacements(const unsigned char* data, std::size_t size, long long limit) {
    if (size < 22)
        return 0;
    std::size_t end = size - 22;
    // The end record is 22 bytes plus a comment whose length field has two bytes, so looking back
    // a little over 65535 bytes is enough.
    const std::size_t lowest = end > 65557 ? end - 65557 : 0;
    while (end > lowest && little(data + end, 4) != 0x06054b50)
        --end;
    if (little(data + end, 4) != 0x06054b50)
        return 0;
    std::uint64_t entries = little(data + end + 10, 2), at = little(data + end + 16, 4);
    // An offset of all ones says that the real one is in the zip64 end record, found through the
    // 20-byte locator just before this record.
    if (at == 0xffffffffu && end >= 20 && little(data + end - 20, 4) == 0x07064b50) {
        const std::uint64_t record = little(data + end - 12, 8);
        if (record > size - 56 || little(data + record, 4) != 0x06064b50)
            return 0;
        entries = little(data + record + 32, 8);
        at = little(data + record + 48, 8);
    }
    Graph g;
    std::string text;
    for (std::uint64_t e = 0; e < entries; ++e) {
        if (at > size || size - at < 46 || little(data + at, 4) != 0x02014b50)
            return 0;
        const std::size_t nameLength = little(data + at + 28, 2);
        const std::size_t extraLength = little(data + at + 30, 2);
        // Checked against the size before the name and extra field are read, as both lie below
        // `next`.
        const std::size_t next = at + 46 + nameLength + extraLength + little(data + at + 32, 2);
        if (next > size)
            return 0;
        std::uint64_t compressed = little(data + at + 20, 4), local = little(data + at + 42, 4);
        std::uint64_t inflated = little(data + at + 24, 4);
        for (std::size_t x = at + 46 + nameLength; x + 4 <= at + 46 + nameLength + extraLength;) {
            const std::size_t length = little(data + x + 2, 2);
            std::size_t v = x + 4;
            if (little(data + x, 2) == 1) {
                // The zip64 extra field holds only the values whose 32-bit field is all ones, in
                // this order. `inflated` is not used later, but its 8 bytes must be stepped over
                // to reach the others.
                for (std::uint64_t* field : {&inflated, &compressed, &local}) {
                    if (*field == 0xffffffffu && v + 8 <= x + 4 + length && v + 8 <= size) {
                        *field = little(data + v, 8);
                        v += 8;
                    }
                }
            }
            x += 4 + length;
        }
        std::string name(reinterpret_cast<const char*>(data + at + 46), nameLength);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".model") == 0) {
            if (local > size || size - local < 30 || little(data + local, 4) != 0x04034b50)
                return 0;
            // The local header has its own name and extra lengths, which may differ from the
            // directory's, so the data's start is worked out from these.
            const std::uint64_t start =
                local + 30 + little(data + local + 26, 2) + little(data + local + 28, 2);
            if (start > size || compressed > size - start ||
                !inflateEntry(data + start, compressed, little(data + at + 10, 2), text))
                return 0;
            scanModel(text, g);
        }
        at = next;
    }
    return countPlacements(g, limit);
}
