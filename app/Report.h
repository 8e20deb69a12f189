// Report: the statistics report of "-stats" and "-info" (the library's topology summary
// followed by the geometry and the changes of the steps since the last report) and the
// consistency check of "-check", as text or as one JSON object per line.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class IFS_Ifs;
class IFS_Mesh;
struct IFS_SceneShapes;

// What one step did to the counts of the first record.
struct StepChange {
    std::string step; // the option's name without its '-'
    int verticesBefore = 0;
    int verticesAfter = 0;
    int facesBefore = 0;
    int facesAfter = 0;
    // What the step itself counted, in its order: one number, or a before and after pair.
    struct Count {
        std::string name; // "weldedVertices": the JSON key, and the text's "name="
        std::vector<int> values;
        bool textWhenZero = true; // false: the text line leaves out a value of 0
    };
    std::vector<Count> counts;
    // What the step counted by size, after the counts: holes filled by their number of
    // edges, say. Only the JSON report shows them, as an object from size to count, so
    // that the text line of a step that had no counts before stays as it was.
    struct Sizes {
        std::string name;
        std::map<int, int> bySize;
    };
    std::vector<Sizes> sizes;
    // Lines of text the step wrote about what it did, after the sizes; JSON only, as a
    // list under their name.
    struct Notes {
        std::string name;
        std::vector<std::string> lines;
    };
    std::vector<Notes> notes;
};

// Components listed one by one in a report unless every one is asked for; the others
// are counted by their number of faces.
constexpr int kListedComponents = 2;

// Writes the report of `ifs`, whose topology `mesh` is (it may be built further), to
// `out`. `title` names the report in JSON ("stats" or "info"). With more than
// kListedComponents components and `allComponents` false, the text lists the largest
// (by faces, ties in component order) and one line counting the rest by size, and the
// JSON `components` holds those largest; `componentsBySize` always counts every
// component by its faces. `shapes`, when given for a scene of more than one shape, adds
// the shapes found and read to the JSON report. O(corners + vertices), and the search for
// intersecting faces, O(n log n) in the triangles.
void writeStatistics(std::FILE* out, bool json, const char* title, const IFS_Ifs& ifs,
                     IFS_Mesh& mesh, const std::vector<StepChange>& changes,
                     bool allComponents = false, const IFS_SceneShapes* shapes = nullptr);

// The record's consistency problems (the dump's "ERROR" lines without their indent); none
// for a consistent record.
std::vector<std::string> consistencyProblems(const IFS_Ifs& ifs);
// Writes the check's result to `out`: in JSON always, as text only the problems.
// With json, a mesh whose faces intersect also gets "selfIntersections", the number of
// intersecting face pairs.
void writeCheck(std::FILE* out, bool json, const std::vector<std::string>& problems,
                long long selfIntersections = 0);
