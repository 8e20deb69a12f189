// IFS_readWrl: the first IndexedFaceSet of a VRML 2.0 file, read with a fixed
// grammar; everything before it is passed over token by token. A file that does not
// read so is read once more with brackets and braces taken as tokens of their own
// wherever they stand ("0 1 0]", "[0", "]}"), as many exporters write them; a file that
// reads the first way never sees the second.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_String.h"
#include "ifs/io/IFS_Threads.h"
#include "ifs/io/IFS_TokenChunks.h"

#include <cstdarg>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

namespace {

bool isBracket(char c) {
    return c == '[' || c == ']' || c == '{' || c == '}';
}

// One reading of a file: the token string, the file and the trace switch together. The
// traces are collected, so that only those of the reading that decides are shown.
class WrlParser {
public:
    // `threads` above 1 when the file's rest is held in memory (IFS_InputFile::holdRest).
    WrlParser(IFS_InputFile& file, bool splitBrackets, int threads)
        : file(file), trace(IFS_Ifs::debugLevel > 0), split(splitBrackets), threads(threads) {}

    // The next token; with `split`, a bracket or brace inside a word is a token of its
    // own and cuts the word around it.
    bool next() {
        if (split && pendingAt < pending.size())
            return nextPiece();
        if (!token.readToken(file, true)) {
            current = {};
            return false;
        }
        current = token.view();
        if (split && current.find_first_of("[]{}") != std::string_view::npos &&
            current.size() > 1) {
            pending.assign(current);
            pendingAt = 0;
            return nextPiece();
        }
        return true;
    }
    bool is(const char* word) const { return current == word; }
    bool expect(const char* word) { return next() && is(word); }
    std::string_view view() const { return current; }

    void say(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[64];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (n > 0)
            log.append(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
    }
    std::string log; // the traces so far

    // A "TRUE" or "FALSE" token into `flag`; anything else leaves it and fails.
    bool readFlag(bool& flag) {
        next();
        if (is("TRUE"))
            flag = true;
        else if (is("FALSE"))
            flag = false;
        else
            return false;
        return true;
    }

    // "[ values ]" for an index field; the traces show how far the list got.
    bool readIndexField(const char* name, std::vector<int>& values) {
        if (trace)
            say("parsing %s [\n", name);
        if (!expect("["))
            return false;
        readList(values, IFS_TokenChunks::decimalInts([](std::string_view t, int& v) {
                     return IFS_String::convertInt(t, v);
                 }));
        if (!is("]"))
            return false;
        if (trace)
            say("]\n");
        return true;
    }

    // [DEF name] Node { field [ values ] } for one of the four node fields.
    bool readNodeField(const char* name, const char* node, const char* field,
                       std::vector<float>& values) {
        if (trace)
            say("parsing %s {\n", name);
        next();
        if (is("DEF")) {
            next(); // the name, whatever it is
            next();
        }
        if (!is(node) || !expect("{") || !expect(field) || !expect("["))
            return false;
        readList(values, IFS_TokenChunks::decimalFloats(IFS_String::convertFloat));
        if (!is("]") || !expect("}"))
            return false;
        if (trace)
            say("}\n");
        return true;
    }

    bool readFields(IFS_Ifs& ifs);

private:
    bool nextPiece() {
        const std::string_view rest = std::string_view(pending).substr(pendingAt);
        std::size_t n = 1;
        if (!isBracket(rest[0])) {
            n = rest.find_first_of("[]{}");
            if (n == std::string_view::npos)
                n = rest.size();
        }
        current = rest.substr(0, n);
        pendingAt += n;
        return true;
    }

    // Gives back the pages of the file's parts parsed on the threads.
    auto release() const {
        return [this](const char* from, const char* to) { file.releaseHeld(from, to); };
    }

    // Room for as many values as the rest of the file could hold (each takes a byte
    // and a separator), so that the list does not grow by doubling and touch twice the
    // memory it keeps; the room is only reserved, and pages never written cost nothing.
    // Without a known size, or when the reservation fails, the list grows as it must.
    template <typename T> void reserveForRest(std::vector<T>& values) {
        const long long rest = file.unreadBytes();
        if (rest <= 0)
            return;
        const std::size_t most = static_cast<std::size_t>(rest) / 2 + 1;
        if (values.capacity() - values.size() >= most)
            return;
        try {
            values.reserve(values.size() + most);
        } catch (const std::exception&) {
        }
    }

    // Appends every token that converts; stops at the first that does not, which stays
    // in `token` for the caller to test.
    template <typename T, typename Convert> void readList(std::vector<T>& values, Convert convert) {
        int count = 0;
        T v{};
        reserveForRest(values);
        // A long list in a file held in memory: its values up to where the threads stop
        // are parsed at once; the loop below goes on from there as if it had read them.
        if (threads > 1 && !(split && pendingAt < pending.size())) {
            const std::size_t before = values.size();
            file.advance(IFS_TokenChunks::parse(file.cursor(), file.limit(), split, threads,
                                                convert, values, release()));
            const std::size_t taken = values.size() - before;
            if (trace) {
                for (std::size_t c = 10000; c <= taken; c += 10000) {
                    say("%8d ", static_cast<int>(c));
                    if (c % 80000 == 0)
                        say("\n");
                }
            }
            count = static_cast<int>(taken);
        }
        while (next() && convert(current, v)) {
            values.push_back(v);
            ++count;
            if (trace && count % 10000 == 0) {
                say("%8d ", count);
                if (count % 80000 == 0)
                    say("\n");
            }
        }
        if (trace)
            say("%8d \n", count);
    }

    IFS_InputFile& file;
    IFS_String token;
    const bool trace;
    const bool split;
    const int threads;
    std::string_view current; // the token, or the piece of it, last read
    std::string pending;      // a word being cut at its brackets
    std::size_t pendingAt = 0;
};

// The field loop: ends at the end of the file, at a token that names no field, or at
// the first field whose value breaks the grammar.
bool WrlParser::readFields(IFS_Ifs& ifs) {
    while (next()) {
        bool ok = false;
        bool flag = false;
        if (is("ccw") || is("convex") || is("solid") || is("colorPerVertex") ||
            is("normalPerVertex")) {
            const std::string name(view());
            ok = readFlag(flag);
            if (ok && name == "ccw")
                ifs.setCcw(flag);
            else if (ok && name == "convex")
                ifs.setConvex(flag);
            else if (ok && name == "solid")
                ifs.setSolid(flag);
            else if (ok && name == "colorPerVertex")
                ifs.setColorPerVertex(flag);
            else if (ok)
                ifs.setNormalPerVertex(flag);
        } else if (is("creaseAngle")) {
            float angle = 0.0f;
            ok = next() && IFS_String::convertFloat(view(), angle) && angle >= 0.0f;
            if (ok)
                ifs.setCreaseAngle(angle);
        } else if (is("coordIndex")) {
            ok = readIndexField("coordIndex", ifs.getCoordIndex());
        } else if (is("colorIndex")) {
            ok = readIndexField("colorIndex", ifs.getColorIndex());
        } else if (is("normalIndex")) {
            ok = readIndexField("normalIndex", ifs.getNormalIndex());
        } else if (is("texCoordIndex")) {
            ok = readIndexField("texCoordIndex", ifs.getTexCoordIndex());
        } else if (is("coord")) {
            ok = readNodeField("coord", "Coordinate", "point", ifs.getCoord());
        } else if (is("color")) {
            ok = readNodeField("color", "Color", "color", ifs.getColor());
        } else if (is("normal")) {
            ok = readNodeField("normal", "Normal", "vector", ifs.getNormal());
        } else if (is("texCoord")) {
            ok = readNodeField("texCoord", "TextureCoordinate", "point", ifs.getTexCoord());
        }
        if (!ok)
            return false;
    }
    return false;
}

} // namespace

namespace {

// One reading of the whole file into `ifs`; the traces go to `log`.
bool readOnce(IFS_Ifs& ifs, const char* fileName, bool splitBrackets, std::string& log,
              bool& headerRead) {
    IFS_InputFile file(fileName);
    if (!file.isOpen())
        return false;
    // The header is compared byte for byte before any token is read.
    static const char kHeader[] = "#VRML V2.0 utf8";
    for (const char* h = kHeader; *h; ++h) {
        if (file.get() != static_cast<unsigned char>(*h))
            return false;
    }
    headerRead = true;
    int threads =
        file.size() > 0 ? IFS_Threads::forBytes(static_cast<std::size_t>(file.size())) : 1;
    if (threads > 1 && !file.holdRest())
        threads = 1;
    WrlParser parser(file, splitBrackets, threads);
    while (!parser.is("IndexedFaceSet")) {
        if (!parser.next())
            return false;
    }
    const bool trace = IFS_Ifs::debugLevel > 0;
    if (trace)
        parser.say("parsing IndexedFaceSet {\n");
    bool closed = false;
    if (parser.expect("{")) {
        parser.readFields(ifs);
        // The loop has consumed the token that ended it; the next one must close the
        // node that holds the IndexedFaceSet (or the set itself, for a token that was
        // no field).
        closed = parser.expect("}");
        if (trace)
            parser.say("}\n");
    }
    log = std::move(parser.log);
    return closed && !file.hasError();
}

} // namespace

bool IFS_readWrl(IFS_Ifs& ifs, const char* fileName) {
    std::string log;
    bool headerRead = false;
    if (readOnce(ifs, fileName, false, log, headerRead)) {
        std::fputs(log.c_str(), stderr);
        return true;
    }
    // Only a regular file can be read twice: a pipe has gone by.
    if (headerRead && IFS_InputFile::isRegularFile(fileName)) {
        IFS_Ifs separated;
        std::string separatedLog;
        bool again = false;
        if (readOnce(separated, fileName, true, separatedLog, again)) {
            ifs.swap(separated); // every field but the texture name, which neither touches
            std::fputs(separatedLog.c_str(), stderr);
            return true;
        }
    }
    // Neither way read it: the record and the traces are those of the first.
    std::fputs(log.c_str(), stderr);
    return false;
}
