// IFS_Ifs: the summary of a record and the check of its arrays against their bindings.
#include "ifs/IFS_Ifs.h"

#include <algorithm>
#include <cstdarg>

namespace {

// The lines under which one property is reported, by property kind.
struct PropertyLines {
    // These three strings are passed to fprintf as the format itself: the binding line must hold
    // one %s, the two count lines one %d.
    const char* bindingLine;
    const char* valueCountLine;
    const char* indexCountLine;
};

// Indexed by the numeric value of the property kind, so the rows must stay in the order of the
// kind enumerators; a swapped row would print one property's numbers under another's label.
const PropertyLines kPropertyLines[] = {
    {"  normal binding   = %s\n", "    nNormal        = %d\n", "    nNormalIndex   = %d\n"},
    {"  color binding    = %s\n", "    nColor         = %d\n", "    nColorIndex    = %d\n"},
    {"  texCoord binding = %s\n", "    nTexCoord      = %d\n", "    nTexCoordIndex = %d\n"},
};

const char* boolText(bool value) {
    return value ? "TRUE" : "FALSE";
}

// The attribute has the compiler check the arguments of each call against its format string, as it
// does for printf.
__attribute__((format(printf, 2, 3))) void addProblem(std::vector<std::string>& problems,
                                                      const char* format, ...) {
    char text[160]; // the longest message holds two names and three numbers
    std::va_list arguments;
    va_start(arguments, format);
    // A message that does not fit is cut to 159 characters and the terminator.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    problems.emplace_back(text);
}

// The first vertex number that has no coordinates, if any.
void checkCoordIndex(const std::vector<int>& coordIndex, int nVertices,
                     std::vector<std::string>& problems) {
    const int nPositions = static_cast<int>(coordIndex.size());
    for (int p = 0; p < nPositions; ++p) {
        // Negative entries pass, since they end faces. With 4 vertices, {0, 1, 4, -1} is reported
        // at position 2 because 4 is one past the last vertex.
        if (coordIndex[p] >= nVertices) {
            addProblem(problems, "coordIndex[%d]=%d>=nV=%d", p, coordIndex[p], nVertices);
            return;
        }
    }
}

// At most one size and one entry problem for one property over `coordIndex`.
void checkProperty(const IFS_Ifs::ConstProperty& property, const std::vector<int>& coordIndex,
                   int nVertices, int nFaces, std::vector<std::string>& problems) {
    const char* valueName = IFS_Ifs::getPropertyName(property.kind);
    const char* indexName = IFS_Ifs::getPropertyIndexName(property.kind);
    const std::vector<int>& index = property.index;
    const int n = property.getNumberOfValues();
    const int m = static_cast<int>(index.size());
    const int nPositions = static_cast<int>(coordIndex.size());
    switch (property.binding) {
    // Leftover values are tolerated here; a leftover index is not.
    case IFS_Ifs::NONE:
        if (m != 0)
            addProblem(problems, "%s.size()=%d!=0", indexName, m);
        break;
    // Values are matched to vertices by number, so the size of the index is not looked at.
    case IFS_Ifs::PER_VERTEX:
        if (n != nVertices)
            addProblem(problems, "%s.size()=%d!=nVertices", valueName, n);
        break;
    case IFS_Ifs::PER_FACE:
        // Without an index, face f takes value f directly, so there must be exactly one value per
        // face.
        if (m == 0) {
            if (n != nFaces)
                addProblem(problems, "%s.size()=%d!=nFaces", valueName, n);
            break;
        }
        if (m != nFaces)
            addProblem(problems, "%s.size()=%d!=nFaces", indexName, m);
        // A wrong size does not end the check: the entries that both sides have are still tested,
        // and the bound keeps the loop inside the shorter one.
        for (int f = 0; f < std::min(m, nFaces); ++f) {
            // A per-face index has no face ends, so here a negative entry is an error too.
            if (index[f] < 0 || index[f] >= n) {
                addProblem(problems, "in %s", indexName);
                break;
            }
        }
        break;
    case IFS_Ifs::PER_CORNER:
        // The index runs parallel to coordIndex, face ends included: two triangles need 6 corners
        // + 2 ends = 8 entries.
        if (m != nPositions)
            addProblem(problems, "%s.size()=%d!=nFaces+nCorners", indexName, m);
        // With coordIndex {0, 1, 2, -1} and three values, the index {0, 1, -1, 2} fails at p = 2,
        // where it ends the face one corner early.
        for (int p = 0; p < std::min(m, nPositions); ++p) {
            // Face ends must line up with those of coordIndex.
            if ((index[p] < 0) != (coordIndex[p] < 0) || index[p] >= n) {
                addProblem(problems, "in %s", indexName);
                break;
            }
        }
        break;
    }
}

void printProblems(std::FILE* out, const std::vector<std::string>& problems) {
    for (const std::string& problem : problems)
        std::fprintf(out, "  ERROR : %s\n", problem.c_str());
}

} // namespace

bool IFS_Ifs::check(std::vector<std::string>& problems) const {
    // The list may already hold messages from the caller; the result depends on whether this call
    // adds to it.
    const size_t before = problems.size();
    const int nVertices = getNumberOfVertices();
    const int nFaces = getNumberOfFaces();
    checkCoordIndex(coordIndex, nVertices, problems);
    for (const ConstProperty& property : properties())
        checkProperty(property, coordIndex, nVertices, nFaces, problems);
    return problems.size() == before;
}

// Runs the same two helpers as check(), but one at a time, so that messages can be printed between
// the summary lines.
void IFS_Ifs::dump(std::FILE* out) const {
    const int nVertices = getNumberOfVertices();
    const int nPositions = static_cast<int>(coordIndex.size());
    const int nFaces = getNumberOfFaces();
    // Takes one closing entry per face off the array's length: 8 positions in 2 faces leave 6
    // corners.
    const int nCorners = nPositions - nFaces;
    std::fprintf(out, "IFS_Ifs {\n");
    std::fprintf(out, "  ccw              = %s\n", boolText(ccw));
    std::fprintf(out, "  convex           = %s\n", boolText(convex));
    std::fprintf(out, "  solid            = %s\n", boolText(solid));
    std::fprintf(out, "  creaseAngle      = %12.6f\n", creaseAngle);
    std::fprintf(out, "  nVertices        = %d\n", nVertices);
    std::fprintf(out, "  nFaces           = %d\n", nFaces);
    std::fprintf(out, "  nCorners         = %d\n", nCorners);
    std::vector<std::string> problems;
    checkCoordIndex(coordIndex, nVertices, problems);
    printProblems(out, problems);
    // Each property's messages follow its binding and count lines.
    for (const ConstProperty& property : properties()) {
        const PropertyLines& lines = kPropertyLines[static_cast<int>(property.kind)];
        const int m = static_cast<int>(property.index.size());
        std::fprintf(out, lines.bindingLine, getBindingName(property.binding, m > 0));
        // An unbound property gets no count lines; an index it still holds shows up as an error
        // below.
        if (property.binding != NONE) {
            std::fprintf(out, lines.valueCountLine, property.getNumberOfValues());
            std::fprintf(out, lines.indexCountLine, m);
        }
        // The list is reused, so without this the messages already printed would appear again
        // under this property.
        problems.clear();
        checkProperty(property, coordIndex, nVertices, nFaces, problems);
        printProblems(out, problems);
    }
    std::fprintf(out, "}\n");
}
