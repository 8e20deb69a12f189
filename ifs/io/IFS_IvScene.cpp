// IFS_readIvScene and IFS_readInventor: an Inventor file read through its scene tree,
// and the .iv reader that falls back on it where the triangle reader refuses a file.
#include "ifs/io/IFS_IvScene.h"

#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Failure.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_SceneShapes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool fail(const std::string& why) {
    if (!IFS_sceneTracesMuted()) // a count that runs again what was read already
        IFS_failureTrace("Inventor scene reader: %s", why.c_str());
    return false;
}

} // namespace

namespace {

constexpr int kMaxIncludeDepth = 8;   // File nodes within included files
constexpr int kMaxIncludedFiles = 256; // of one scene, whatever their depth

bool parseOne(const std::string& fileName, IFS_IvScene& scene) {
    IFS_InputFile file(fileName.c_str());
    if (!file.isOpen())
        return fail("cannot open the file");
    if (!file.readAll() || file.hasError())
        return fail("cannot read the file");
    const char* begin = file.cursor();
    const char* end = file.limit();
    // "#Inventor V2.1 ascii" or "#Inventor V2.1 binary", the rest of the line free.
    const char* eol = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
    const std::string header(begin, eol ? eol : end);
    if (header.rfind("#Inventor V", 0) != 0)
        return fail("no Inventor header");
    const bool binary = header.find(" binary") != std::string::npos;
    if (!binary && header.find(" ascii") == std::string::npos)
        return fail("the header names neither ascii nor binary");
    const bool parsed = binary ? IFS_parseIvBinary(begin, end, scene)
                               : IFS_parseIvText(eol ? eol + 1 : end, end, scene);
    if (!parsed)
        return fail(scene.failure);
    return true;
}

// Where a File node's name points: beside the including file, or in a folder below it.
// A name is data from the file, so it never leads elsewhere: an absolute name, or one
// that climbs out with "..", is looked for beside the including file by its last part,
// as files moved from the machine that wrote them need anyway. "" when the name has no
// last part.
std::string includedName(const std::string& including, const std::string& name) {
    const std::size_t slash = including.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : including.substr(0, slash + 1);
    bool climbs = name.empty() || name[0] == '/';
    for (std::size_t at = 0; !climbs && at <= name.size();) {
        const std::size_t next = std::min(name.find('/', at), name.size());
        climbs = name.compare(at, next - at, "..") == 0;
        at = next + 1;
    }
    if (!climbs)
        return dir + name;
    const std::string last = name.substr(name.rfind('/') + 1);
    return last.empty() || last == ".." ? std::string() : dir + last;
}

// Moves the nodes of `from` to the end of `to`, renumbered; returns its roots' numbers.
std::vector<int> append(IFS_IvScene& to, IFS_IvScene& from) {
    const int offset = static_cast<int>(to.nodes.size());
    for (IFS_IvNode& n : from.nodes) {
        for (int& c : n.children)
            c += offset;
        for (IFS_IvField& f : n.fields) {
            for (int& id : f.nodes) {
                if (id >= 0)
                    id += offset;
            }
        }
    }
    std::vector<int> roots;
    for (int r : from.roots)
        roots.push_back(r + offset);
    std::move(from.nodes.begin(), from.nodes.end(), std::back_inserter(to.nodes));
    return roots;
}

// Parses `fileName` and, into the same scene, the files its File nodes name, which
// become those nodes' children. A file that cannot be included leaves its node empty.
bool parseWithIncludes(const std::string& fileName, IFS_IvScene& scene, int depth, int& included) {
    const std::size_t first = scene.nodes.size();
    IFS_IvScene own;
    if (!parseOne(fileName, own))
        return false;
    const std::vector<int> roots = append(scene, own);
    scene.roots.insert(scene.roots.end(), roots.begin(), roots.end());
    const std::size_t last = scene.nodes.size();
    for (std::size_t i = first; i < last; ++i) {
        if (scene.nodes[i].type != "File")
            continue;
        const IFS_IvField* name = scene.nodes[i].field("name");
        if (!name || name->words.empty())
            continue;
        if (depth >= kMaxIncludeDepth || ++included > kMaxIncludedFiles) {
            fail("File nodes nested too deep or too many");
            continue;
        }
        const std::string path = includedName(fileName, name->words[0]);
        IFS_IvScene sub;
        // Only regular files: a device or a pipe behind the name would never end.
        if (path.empty() || !IFS_InputFile::isRegularFile(path.c_str()) ||
            !parseWithIncludes(path, sub, depth + 1, included)) {
            fail("cannot include " + path);
            continue;
        }
        scene.nodes[i].children = append(scene, sub);
    }
    return true;
}

} // namespace

bool IFS_parseIvFile(const char* fileName, IFS_IvScene& scene) {
    int included = 0;
    return parseWithIncludes(fileName ? fileName : "", scene, 0, included);
}

bool IFS_readIvScene(IFS_Ifs& ifs, const char* fileName) {
    IFS_IvScene scene;
    if (!IFS_parseIvFile(fileName, scene))
        return false;
    IFS_Ifs built;
    int found = 0, read = 0;
    if (!IFS_buildIvScene(scene, built, found, read))
        return fail(found == 0 ? "no shape in the file" : "no shape with faces in the file");
    if (IFS_Ifs::debugLevel > 0 && !IFS_sceneTracesMuted())
        std::fprintf(stderr, "Inventor scene reader: %d of %d shapes read\n", read, found);
    ifs.swap(built);
    return true;
}

bool IFS_readInventor(IFS_Ifs& ifs, const char* fileName) {
    std::string messages;
    const bool ok = IFS_readIvKeepingMessages(ifs, fileName, messages);
    // Only a regular file can be read a second time.
    if (!ok && fileName && IFS_InputFile::isRegularFile(fileName)) {
        IFS_Ifs scene;
        if (IFS_readIvScene(scene, fileName)) {
            ifs.swap(scene);
            return true;
        }
    }
    std::fputs(messages.c_str(), stderr);
    std::fflush(stderr);
    return ok;
}
