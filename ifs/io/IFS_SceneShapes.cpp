// IFS_countSceneShapes: the scene readers run once more, silently, to count shapes.
#include "ifs/io/IFS_SceneShapes.h"

#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_IvScene.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

thread_local bool muted = false;

struct Mute {
    Mute() : was(muted) { muted = true; }
    ~Mute() { muted = was; }
    bool was;
};

std::string lowerExtension(const char* fileName) {
    const std::string name(fileName);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return std::string();
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

// How often `word` occurs in the file, comments and strings included; -1 when it cannot
// be read. Block by block, so that a large file is not held in memory a second time.
int occurrences(const char* fileName, std::string_view word) {
    IFS_InputFile file(fileName);
    if (!file.isOpen())
        return -1;
    int n = 0;
    std::string carry; // the last bytes of the block before, for a word across blocks
    while (file.cursor() < file.limit() || file.refill()) {
        const std::string_view block(file.cursor(), static_cast<std::size_t>(file.limit() - file.cursor()));
        const std::string across = carry + std::string(block.substr(0, word.size() - 1));
        for (std::size_t at = across.find(word); at != std::string::npos; at = across.find(word, at + 1))
            ++n;
        for (std::size_t at = block.find(word); at != std::string_view::npos; at = block.find(word, at + 1))
            ++n;
        carry.assign(block.substr(block.size() > word.size() - 1 ? block.size() - (word.size() - 1) : 0));
        file.advance(file.limit());
    }
    return file.hasError() ? -1 : n;
}

} // namespace

bool IFS_sceneTracesMuted() { return muted; }

bool IFS_countSceneShapes(const char* fileName, bool allShapes, IFS_SceneShapes& shapes) {
    shapes = IFS_SceneShapes();
    if (!fileName)
        return false;
    const std::string ext = lowerExtension(fileName);
    const Mute mute;
    IFS_Ifs scratch;
    if (ext == "wrl") {
        // A file that names IndexedFaceSet at most once, and copies nothing, is read whole
        // by the table's reader: no walk is needed to say so.
        if (const int named = occurrences(fileName, "IndexedFaceSet"); named >= 0 && named <= 1 &&
                                                                       occurrences(fileName, "USE") == 0) {
            shapes.found = shapes.read = named;
            return true;
        }
        int walked = 0;
        if (!IFS_readWrlSceneCounting(scratch, fileName, walked))
            return false;
        shapes.found = walked;
        shapes.read = allShapes ? walked : 1; // the table's reader takes the first set
        return true;
    }
    if (ext != "iv")
        return false;
    IFS_IvScene scene;
    if (!IFS_parseIvFile(fileName, scene))
        return false;
    int found = 0, read = 0;
    IFS_buildIvScene(scene, scratch, found, read);
    shapes.found = found;
    shapes.read = read;
    std::string messages;
    IFS_Ifs triangles;
    if (allShapes || !IFS_readIvKeepingMessages(triangles, fileName, messages))
        return true; // the scene reader took the file
    // The triangle reader takes the indexed face and strip sets, untransformed.
    shapes.read = 0;
    for (const IFS_IvNode& n : scene.nodes) {
        if (n.type == "IndexedFaceSet" || n.type == "IndexedTriangleStripSet")
            ++shapes.read;
    }
    shapes.read = std::min(shapes.read, shapes.found); // a set a USE copies is one node
    return true;
}
