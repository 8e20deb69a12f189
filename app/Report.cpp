// Report: the facts of a mesh that the statistics report shows, and both its forms.
#include "app/Report.h"

#include "ifs/IFS_Ifs.h"
#include "ifs/edit/IFS_SelfIntersections.h"
#include "ifs/io/IFS_SceneShapes.h"
#include "ifs/topology/IFS_Mesh.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>

namespace {

// Both flags start true, so classifyComponent only has to clear them; a component without faces is
// cleared in gatherFacts instead. The volume is summed for open components too, but it is read
// only where both flags are still true, since an open surface's sum depends on where the origin
// lies.
struct ComponentFacts {
    int V = 0, E = 0, F = 0, T = 0;
    bool closed = true;   // every edge of its faces has exactly two faces
    bool oriented = true; // and they run it in opposite directions
    double volume = 0;    // signed, from the faces' winding; meaningful when closed and oriented
};

// Filled once by gatherFacts and only read afterwards, so the text and the JSON form print the
// same numbers. The optional members tell "nothing to measure" apart from a measured zero: JSON
// writes null for them and the text leaves the line out.
struct MeshFacts {
    bool orientedManifold = false;
    int vertices = 0, edges = 0, faces = 0;
    // The record's vertices when the topology counts fewer (none, for a record without
    // faces: a point cloud); 0 when it counts them all.
    int points = 0;
    int isolatedVertices = 0, regularVertices = 0, singularVertices = 0;
    int isolatedEdges = 0, boundaryEdges = 0, regularEdges = 0, singularEdges = 0;
    std::vector<ComponentFacts> components;
    int boundaryLoops = 0;
    std::optional<std::array<float, 6>> box; // min x y z, max x y z; none without vertices
    double area = 0;
    std::optional<double> volume; // over the closed oriented components, when there are any
    long long selfIntersections = 0; // face pairs that intersect
    // Normal, colour and texture coordinate, in the order of kBindingNames, because both writers
    // pair the two arrays by index.
    const char* bindings[3] = {};
};

using Point = std::array<double, 3>;

// Widens to double so that the products in addFaceGeometry are not rounded to float. There is no
// range check: v must lie in 0 to vertices - 1.
Point pointAt(const std::vector<float>& coord, int v) {
    const std::size_t i = 3 * static_cast<std::size_t>(v);
    return {coord[i], coord[i + 1], coord[i + 2]};
}

Point cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Area and signed volume of every face (a fan from its first corner) into its component.
void addFaceGeometry(const IFS_Ifs& ifs, const std::vector<int>& faceComponent,
                     MeshFacts& facts) {
    const std::vector<float>& coord = ifs.getCoord();
    const std::vector<int>& coordIndex = ifs.getCoordIndex();
    // Only the volume takes this sign. Area is a length and stays the same whichever way the
    // corners run.
    const double winding = ifs.getCcw() ? 1.0 : -1.0;
    std::size_t start = 0;
    int f = 0;
    // A negative entry ends a face, so the work is done at the separators and the corners are
    // coordIndex[start] to coordIndex[p - 1]. The face number f must advance at every separator,
    // also after a face too short to have an area, or faceComponent would be read for the wrong
    // face.
    for (std::size_t p = 0; p < coordIndex.size(); ++p) {
        if (coordIndex[p] >= 0)
            continue;
        const std::size_t n = p - start;
        // A face without a component still counts in the total area; only its volume has nowhere
        // to go.
        ComponentFacts* component =
            f < static_cast<int>(faceComponent.size()) && faceComponent[f] >= 0
                ? &facts.components[faceComponent[f]]
                : nullptr;
        // A face of n corners gives n - 2 triangles: for n = 4, j = 1 and 2 give corners (0, 1, 2)
        // and (0, 2, 3). The bound is written j + 1 < n because n is unsigned and n - 1 would wrap
        // for an empty face.
        for (std::size_t j = 1; j + 1 < n; ++j) {
            const Point a = pointAt(coord, coordIndex[start]);
            const Point b = pointAt(coord, coordIndex[start + j]);
            const Point c = pointAt(coord, coordIndex[start + j + 1]);
            const Point ab = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const Point ac = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const Point normal = cross(ab, ac);
            facts.area += 0.5 * std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] +
                                          normal[2] * normal[2]);
            if (component) {
                const Point bc = cross(b, c);
                // Signed volume of the tetrahedron from the origin to the triangle, a . (b x c) /
                // 6. For a = (1,0,0), b = (0,1,0), c = (0,0,1), b x c is (1,0,0) and the term is
                // 1/6. Over a closed, consistently oriented surface the parts outside it cancel,
                // so the position of the origin does not matter.
                component->volume += winding * (a[0] * bc[0] + a[1] * bc[1] + a[2] * bc[2]) / 6;
            }
        }
        start = p + 1;
        ++f;
    }
}

// Whether the sides of component k's faces are all regular edges run both ways.
void classifyComponent(IFS_Mesh& mesh, int k, ComponentFacts& c) {
    for (int i = 0; i < c.F; ++i) {
        const int f = mesh.getComponentFace(k, i);
        const int n = mesh.getFaceSize(f);
        for (int j = 0; j < n; ++j) {
            const int a = mesh.getFaceVertex(f, j);
            // The modulus closes the polygon: for n = 3 the sides are 0-1, 1-2 and 2-0.
            const int b = mesh.getFaceVertex(f, (j + 1) % n);
            const IFS_Edge* e = mesh.getEdge(a, b);
            // One side that is not a regular edge settles both answers, as nothing later sets a
            // flag back to true, so the search ends here.
            if (!e || !mesh.isRegularEdge(e)) {
                c.closed = false;
                c.oriented = false;
                return;
            }
            // This face runs the side from a to b, so its neighbour has to run it from b to a.
            // When no face does, the two disagree in winding. The loop goes on because a later
            // side may still show that the component is not closed.
            if (mesh.getDirectedEdgeFace(b, a) < 0)
                c.oriented = false;
        }
    }
}

// Takes the mesh as non-const because its topology may be built further by these queries. The
// order inside matters as well: components are sized and faceComponent is filled before
// addFaceGeometry adds to them, and the volumes are summed only after that.
MeshFacts gatherFacts(const IFS_Ifs& ifs, IFS_Mesh& mesh) {
    MeshFacts facts;
    // The same calls, in the same order, as the library's summary.
    facts.orientedManifold = mesh.isOrientedManifold();
    facts.vertices = mesh.getNumberOfVertices();
    facts.edges = mesh.getNumberOfEdges();
    facts.faces = mesh.getNumberOfFaces();
    const int nComponents = mesh.getNumberOfConnectedComponents();
    facts.isolatedVertices = mesh.getNumberOfIsolatedVertices();
    facts.regularVertices = mesh.getNumberOfRegularVertices();
    facts.singularVertices = mesh.getNumberOfSingularVertices();
    facts.isolatedEdges = mesh.getNumberOfIsolatedEdges();
    facts.boundaryEdges = mesh.getNumberOfBoundaryEdges();
    facts.regularEdges = mesh.getNumberOfRegularEdges();
    facts.singularEdges = mesh.getNumberOfSingularEdges();

    // The inverse of getComponentFace: from a face number to its component, with -1 for a face
    // that no component claims.
    std::vector<int> faceComponent(facts.faces, -1);
    facts.components.resize(nComponents);
    for (int k = 0; k < nComponents; ++k) {
        ComponentFacts& c = facts.components[k];
        c.V = mesh.getNumberOfComponentVertices(k);
        c.E = mesh.getNumberOfComponentEdges(k);
        c.F = mesh.getNumberOfComponentFaces(k);
        c.T = mesh.getNumberOfComponentTriangles(k);
        for (int i = 0; i < c.F; ++i)
            faceComponent[mesh.getComponentFace(k, i)] = k;
        // Without this case the loop in classifyComponent would run zero times and leave both
        // flags true.
        if (c.F == 0)
            c.closed = c.oriented = false; // a lone vertex encloses nothing
        else
            classifyComponent(mesh, k, c);
    }
    addFaceGeometry(ifs, faceComponent, facts);
    // The total stays unset until the first closed and oriented component, so a mesh of open
    // sheets reports no volume instead of 0. The terms are signed: a shell wound inwards lowers
    // the sum.
    for (const ComponentFacts& c : facts.components) {
        if (c.closed && c.oriented)
            facts.volume = facts.volume.value_or(0.0) + c.volume;
    }

    IFS_SelfIntersections intersections;
    IFS_findSelfIntersections(ifs, intersections);
    facts.selfIntersections = intersections.pairs;

    std::vector<int> loops;
    // Without a graph the list stays empty and the count is 0. Otherwise the negative entries are
    // counted as the ends of loops: 4 5 6 -1 9 8 7 -1 gives 2.
    if (mesh.getGraph())
        mesh.boundaryLoops(loops);
    for (const int v : loops)
        facts.boundaryLoops += v < 0;

    const std::vector<float>& coord = ifs.getCoord();
    const int nV = ifs.getNumberOfVertices();
    if (nV > facts.vertices)
        facts.points = nV;
    // Runs over the record's vertices, not the topology's, so a point cloud gets a box and points
    // that no face uses widen it.
    for (int v = 0; v < nV; ++v) {
        // The box starts at the first vertex and not at zero, which would pull the origin into it.
        // Reading coord[0] to coord[2] is valid here because the loop body runs only when there is
        // a vertex.
        if (!facts.box)
            facts.box = {coord[0], coord[1], coord[2], coord[0], coord[1], coord[2]};
        std::array<float, 6>& b = *facts.box;
        for (int a = 0; a < 3; ++a) {
            b[a] = std::min(b[a], coord[3 * v + a]);
            b[3 + a] = std::max(b[3 + a], coord[3 * v + a]);
        }
    }
    facts.bindings[0] = IFS_Ifs::getBindingName(ifs.getNormalBinding(),
                                                !ifs.getNormalIndex().empty());
    facts.bindings[1] =
        IFS_Ifs::getBindingName(ifs.getColorBinding(), !ifs.getColorIndex().empty());
    facts.bindings[2] = IFS_Ifs::getBindingName(ifs.getTexCoordBinding(),
                                                !ifs.getTexCoordIndex().empty());
    return facts;
}

// The shortest decimal that reads back as the same float, so that JSON shows 0.1 and not
// the double nearest to the float 0.1.
double shortest(double value) {
    // Infinities and NaN skip the round trip through text; the JSON library writes them as null.
    if (!std::isfinite(value))
        return value;
    char text[32];
    // The cast to float comes first, so a sum kept in double, such as the area, is also cut to
    // float precision. The float 0.1 is 0.10000000149... as a double; its shortest text is "0.1",
    // and strtod turns that into the double that JSON prints as 0.1. The buffer has room to spare
    // for the terminator, which to_chars does not write.
    const auto end = std::to_chars(text, text + sizeof text, static_cast<float>(value)).ptr;
    *end = '\0';
    return std::strtod(text, nullptr);
}

const char* const kBindingNames[] = {"normal", "color", "texCoord"};

// The components a report lists one by one: all of them, or the largest by faces (ties
// in component order), in component order.
std::vector<std::size_t> listedComponents(const std::vector<ComponentFacts>& components,
                                          bool all) {
    std::vector<std::size_t> order(components.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    if (all || components.size() <= static_cast<std::size_t>(kListedComponents))
        return order;
    // With faces 5, 9, 12 and two to list, the sort gives 2, 1, 0, the cut leaves 2, 1 and the
    // second sort restores 1, 2. The sort has to be stable so that equal sizes keep the lower
    // component number.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return components[a].F > components[b].F;
    });
    order.resize(kListedComponents);
    std::sort(order.begin(), order.end());
    return order;
}

// How many components have each number of faces.
std::map<int, int> componentsBySize(const std::vector<ComponentFacts>& components,
                                    const std::vector<bool>* leaveOut = nullptr) {
    // When leaveOut is given it must hold one flag for each component. The map keeps the sizes
    // ascending, which is the order both reports print.
    std::map<int, int> bySize;
    for (std::size_t k = 0; k < components.size(); ++k) {
        if (!leaveOut || !(*leaveOut)[k])
            ++bySize[components[k].F];
    }
    return bySize;
}

void writeJson(std::FILE* out, const char* title, const MeshFacts& m,
               const std::vector<StepChange>& changes, bool allComponents,
               const IFS_SceneShapes* shapes) {
    // The ordered type keeps keys in the order of insertion, so the order of the assignments below
    // is the order of the output. Moving one changes the report's bytes.
    nlohmann::ordered_json j;
    j["report"] = title;
    j["orientedManifold"] = m.orientedManifold;
    j["vertices"] = m.vertices;
    if (m.points > 0)
        j["points"] = m.points;
    j["edges"] = m.edges;
    j["faces"] = m.faces;
    j["connectedComponents"] = m.components.size();
    j["vertexClasses"] = {{"isolated", m.isolatedVertices},
                          {"regular", m.regularVertices},
                          {"singular", m.singularVertices}};
    j["edgeClasses"] = {{"isolated", m.isolatedEdges},
                        {"boundary", m.boundaryEdges},
                        {"regular", m.regularEdges},
                        {"singular", m.singularEdges}};
    nlohmann::ordered_json components = nlohmann::ordered_json::array();
    for (const std::size_t k : listedComponents(m.components, allComponents)) {
        const ComponentFacts& c = m.components[k];
        // The Euler number is V - E + F; a closed cube of six quads has 8 - 12 + 6 = 2.
        nlohmann::ordered_json one = {{"V", c.V},         {"E", c.E},
                                      {"F", c.F},         {"euler", c.V - c.E + c.F},
                                      {"triangles", c.T}, {"closed", c.closed},
                                      {"oriented", c.oriented}};
        one["volume"] = c.closed && c.oriented ? nlohmann::ordered_json(shortest(c.volume))
                                               : nlohmann::ordered_json(nullptr);
        components.push_back(std::move(one));
    }
    j["components"] = std::move(components);
    nlohmann::ordered_json bySize = nlohmann::ordered_json::object();
    // JSON keys are strings, but they are inserted in the map's numeric order, so "9" comes before
    // "10".
    for (const auto& [faces, count] : componentsBySize(m.components))
        bySize[std::to_string(faces)] = count;
    j["componentsBySize"] = std::move(bySize);
    j["boundaryLoops"] = m.boundaryLoops;
    if (m.box) {
        const std::array<float, 6>& b = *m.box;
        j["boundingBox"] = {{"min", {shortest(b[0]), shortest(b[1]), shortest(b[2])}},
                            {"max", {shortest(b[3]), shortest(b[4]), shortest(b[5])}}};
    } else {
        j["boundingBox"] = nullptr;
    }
    j["area"] = shortest(m.area);
    j["volume"] = m.volume ? nlohmann::ordered_json(shortest(*m.volume))
                           : nlohmann::ordered_json(nullptr);
    j["selfIntersections"] = m.selfIntersections;
    for (int p = 0; p < 3; ++p)
        j["bindings"][kBindingNames[p]] = m.bindings[p];
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const StepChange& s : changes) {
        nlohmann::ordered_json step = {{"step", s.step},
                                       {"vertices", {s.verticesBefore, s.verticesAfter}},
                                       {"faces", {s.facesBefore, s.facesAfter}}};
        // A single number is written plain and a before and after pair as an array. Counts, sizes
        // and notes share one object with the fixed keys, so a repeated name replaces the earlier
        // value.
        for (const StepChange::Count& c : s.counts)
            step[c.name] = c.values.size() == 1 ? nlohmann::ordered_json(c.values[0])
                                                : nlohmann::ordered_json(c.values);
        for (const StepChange::Sizes& c : s.sizes) {
            nlohmann::ordered_json bySize = nlohmann::ordered_json::object();
            for (const auto& [size, count] : c.bySize)
                bySize[std::to_string(size)] = count;
            step[c.name] = std::move(bySize);
        }
        for (const StepChange::Notes& n : s.notes)
            step[n.name] = n.lines;
        steps.push_back(std::move(step));
    }
    j["steps"] = std::move(steps);
    if (shapes && shapes->found > 1) { // a scene of one shape reads whole either way
        j["shapesFound"] = shapes->found;
        j["shapesRead"] = shapes->read;
    }
    std::fprintf(out, "%s\n", j.dump().c_str());
}

void writeText(std::FILE* out, const MeshFacts& m, const std::vector<StepChange>& changes) {
    std::fprintf(out, "geometry {\n");
    if (m.points > 0)
        std::fprintf(out, "  NumberOfPoints              = %d\n", m.points);
    std::fprintf(out, "  NumberOfBoundaryLoops       = %d\n", m.boundaryLoops);
    if (m.box) {
        const std::array<float, 6>& b = *m.box;
        // %g rounds to six significant digits, so the text can show fewer digits than the JSON of
        // the same mesh.
        std::fprintf(out, "  BoundingBoxMin              = %g %g %g\n", b[0], b[1], b[2]);
        std::fprintf(out, "  BoundingBoxMax              = %g %g %g\n", b[3], b[4], b[5]);
    }
    std::fprintf(out, "  SurfaceArea                 = %g\n", m.area);
    if (m.volume)
        std::fprintf(out, "  EnclosedVolume              = %g\n", *m.volume);
    if (m.selfIntersections > 0) // a mesh clear of them shows the report it always did
        std::fprintf(out, "  IntersectingFacePairs       = %lld\n", m.selfIntersections);
    for (int p = 0; p < 3; ++p)
        std::fprintf(out, "  %-8s binding            = %s\n", kBindingNames[p], m.bindings[p]);
    std::fprintf(out, "}\n");
    if (changes.empty())
        return;
    std::fprintf(out, "steps {\n");
    for (const StepChange& s : changes) {
        std::fprintf(out, "  %-18s V=%d->%d F=%d->%d", s.step.c_str(), s.verticesBefore,
                     s.verticesAfter, s.facesBefore, s.facesAfter);
        for (const StepChange::Count& c : s.counts) {
            // A count that asks for silence is skipped only when all its values are 0: {0, 0} is
            // left out, while {3, 0} prints as "=3->0".
            if (!c.textWhenZero &&
                std::all_of(c.values.begin(), c.values.end(), [](int n) { return n == 0; }))
                continue;
            std::fprintf(out, " %s=", c.name.c_str());
            for (size_t k = 0; k < c.values.size(); ++k)
                std::fprintf(out, k == 0 ? "%d" : "->%d", c.values[k]);
        }
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "}\n");
}

} // namespace

namespace {

// The library's topology summary with its component lines cut to those listed and one
// line counting the others by their number of faces.
void writeTopology(std::FILE* out, IFS_Mesh& mesh, const MeshFacts& facts, bool all) {
    if (all || facts.components.size() <= static_cast<std::size_t>(kListedComponents)) {
        mesh.printStatistics(out, 0);
        return;
    }
    char* text = nullptr;
    std::size_t size = 0;
    // printStatistics writes only to a FILE, so the summary is caught in memory to be cut. The
    // text and size are reliable only after the fclose below, and the buffer then belongs to this
    // function, which copies and frees it.
    std::FILE* summary = ::open_memstream(&text, &size);
    if (!summary)
        throw std::bad_alloc();
    mesh.printStatistics(summary, 0);
    std::fclose(summary);
    const std::string whole(text, size);
    std::free(text);
    const std::string open = "  connected components {\n";
    const std::size_t start = whole.find(open);
    const std::size_t end = whole.find("\n  }\n", start);
    // The section is found by its exact text. If the summary's wording or indent changes, the
    // whole summary is printed uncut and nothing is lost.
    if (start == std::string::npos || end == std::string::npos) {
        std::fputs(whole.c_str(), out);
        return;
    }
    std::vector<std::string_view> lines; // one per component, in component order
    // `end` is the newline that closes the last component line. For that line eol equals end, so
    // `at` becomes end + 1 and the loop stops before the closing brace. The views point into
    // `whole`, which must outlive them.
    for (std::size_t at = start + open.size(); at <= end;) {
        const std::size_t eol = whole.find('\n', at);
        lines.emplace_back(whole.data() + at, eol - at);
        at = eol + 1;
    }
    std::fwrite(whole.data(), 1, start + open.size(), out);
    std::vector<bool> listed(facts.components.size(), false);
    for (const std::size_t k : listedComponents(facts.components, false)) {
        listed[k] = true;
        if (k < lines.size())
            std::fprintf(out, "%.*s\n", static_cast<int>(lines[k].size()), lines[k].data());
    }
    // Cannot wrap below zero: the early return above took every mesh with no more than
    // kListedComponents components.
    const std::size_t rest = facts.components.size() - kListedComponents;
    std::fprintf(out, "    ... %zu more by faces:", rest);
    int shown = 0;
    const std::map<int, int> bySize = componentsBySize(facts.components, &listed);
    for (const auto& [faces, count] : bySize) {
        // At most eight sizes are printed, smallest first, and a ninth becomes "...". For
        // components of 12, 80, 4, 4 and 20 faces, those with 80 and 20 are listed and the line
        // reads "3 more by faces: F=4 x2 F=12 x1".
        if (++shown > 8) {
            std::fprintf(out, " ...");
            break;
        }
        std::fprintf(out, " F=%d x%d", faces, count);
    }
    std::fprintf(out, " (-verbose lists all)\n");
    // Resumes one past the newline at `end`, because the line just written already ended with its
    // own.
    std::fputs(whole.c_str() + end + 1, out);
}

} // namespace

// The facts are gathered before anything is written, so the summary is printed from a mesh whose
// queries have already run. The title and the shapes reach only the JSON form.
void writeStatistics(std::FILE* out, bool json, const char* title, const IFS_Ifs& ifs,
                     IFS_Mesh& mesh, const std::vector<StepChange>& changes,
                     bool allComponents, const IFS_SceneShapes* shapes) {
    const MeshFacts facts = gatherFacts(ifs, mesh);
    if (json) {
        writeJson(out, title, facts, changes, allComponents, shapes);
        return;
    }
    writeTopology(out, mesh, facts, allComponents);
    writeText(out, facts, changes);
}

std::vector<std::string> consistencyProblems(const IFS_Ifs& ifs) {
    std::vector<std::string> problems;
    ifs.check(problems);
    for (std::string& problem : problems)
        problem = "ERROR : " + problem; // as the dump shows it, without the indent
    return problems;
}

// "consistent" depends on the problems alone, so a record can be consistent and still report
// intersecting faces. As text, a record without problems writes nothing, and the number of
// intersections is not shown.
void writeCheck(std::FILE* out, bool json, const std::vector<std::string>& problems,
                long long selfIntersections) {
    if (json) {
        nlohmann::ordered_json j = {
            {"report", "check"}, {"consistent", problems.empty()}, {"problems", problems}};
        if (selfIntersections > 0)
            j["selfIntersections"] = selfIntersections;
        std::fprintf(out, "%s\n", j.dump().c_str());
        return;
    }
    for (const std::string& p : problems)
        std::fprintf(out, "%s\n", p.c_str());
}
