// IFS_IvScene: an Inventor file as a tree of nodes and fields, read from its text form
// (V1.0, V2.0, V2.1) or its binary form, and the walk that gathers every shape of the
// tree, moved by the transforms above it, into one record.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class IFS_Ifs;

struct IFS_IvField {
    std::string name;
    std::vector<double> numbers; // every number of the value, in order
    std::vector<std::string> words; // the words of the value (enum names, strings)
    std::vector<int> nodes;         // node values (SFNode, MFNode); -1 for NULL
};

struct IFS_IvNode {
    std::string type;
    std::vector<IFS_IvField> fields;
    std::vector<int> children; // into the scene's nodes
    const IFS_IvField* field(const char* name) const;
};

struct IFS_IvScene {
    std::vector<IFS_IvNode> nodes; // a USE names the node its DEF made
    std::vector<int> roots;
    std::string failure; // why a parse failed, for the -verbose trace
};

// Parses the text form after its header line: nodes, DEF and USE, fields of any value
// (numbers, words, strings, bit masks, node values, lists), "fields [...]" declarations
// of unknown nodes read as fields. False, with scene.failure, on a malformed file.
// O(bytes); no recursion.
bool IFS_parseIvText(const char* begin, const char* end, IFS_IvScene& scene);
// Parses the binary form from the start of the file, its header line included,
// big-endian, for versions 1.0, 2.0 and 2.1. False, with scene.failure, on a malformed
// file, on a field connected to an engine, or on a field whose type it cannot tell.
bool IFS_parseIvBinary(const char* begin, const char* end, IFS_IvScene& scene);

// Reads and parses a whole Inventor file, text or binary by its header. False, with the
// reason at a debug level above 0, when it cannot be read or does not parse.
bool IFS_parseIvFile(const char* fileName, IFS_IvScene& scene);

// Appends every shape of the scene to `ifs`: face sets, strip sets, quad meshes, NURBS
// surfaces and the primitives Cube, Sphere, Cone and Cylinder (at the resolution a
// Complexity value gives: 20 sides, 15 slices by 14 bands, 8 steps per knot span by
// default), each through the transforms above it, with the normals, colours and texture
// coordinates the shapes give, bound as simply as their values allow. A Separator's
// state ends with it; a Group's and a Switch's go on (a Switch of -2 takes the choice of
// the one before); Array and MultipleCopy draw their children per copy; node kits draw
// their parts; File nodes draw the files parsed into them. Counts shapes found and read.
// False when nothing was read. O(values + visits), visits capped.
bool IFS_buildIvScene(const IFS_IvScene& scene, IFS_Ifs& ifs, int& shapesFound,
                      int& shapesRead);
