// IFS_readWrlScene: every IndexedFaceSet of a VRML 2.0 file, each moved by the Transform
// nodes around it, merged into one record. The file is parsed into a small tree of
// nodes and fields (brackets and braces may touch their neighbours, DEF and USE are
// followed, PROTO and ROUTE are passed over), which is then walked from the top.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Failure.h"
#include "ifs/io/IFS_Formats.h"
#include "ifs/io/IFS_InputFile.h"
#include "ifs/io/IFS_SceneShapes.h"
#include "ifs/io/IFS_String.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kMaxDepth = 256; // nested nodes; deeper files are refused, not overflowed

struct Field {
    std::string name;
    std::vector<double> numbers;
    std::vector<int> nodes; // into the scene's node list; -1 for NULL
    std::string word;       // the first word of the value (TRUE, FALSE, ...)
};

struct Node {
    std::string type;
    std::vector<Field> fields;
    const Field* field(std::string_view name) const {
        for (const Field& f : fields) {
            if (f.name == name)
                return &f;
        }
        return nullptr;
    }
};

bool fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool fail(const char* format, ...) {
    if (IFS_sceneTracesMuted()) // a count that runs again what was read already
        return false;
    va_list args;
    va_start(args, format);
    IFS_failureTraceV("VRML scene reader: ", format, args);
    va_end(args);
    return false;
}

bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Tokens with brackets and braces cut out of words and a quoted string (which may hold
// separators and brackets) kept as one token; any number of tokens of lookahead.
class SceneTokens {
public:
    explicit SceneTokens(IFS_InputFile& file) : file(file) {}
    bool next(std::string& t) {
        if (!fill(1))
            return false;
        t = std::move(ahead.front());
        ahead.pop_front();
        return true;
    }
    // The token k places ahead (0 the next), or "" at the end of the file.
    const std::string& peek(std::size_t k = 0) {
        static const std::string none;
        return fill(k + 1) ? ahead[k] : none;
    }

private:
    bool fill(std::size_t n) {
        while (ahead.size() < n) {
            if (!token.readToken(file, true))
                return false;
            cut(token.view());
        }
        return true;
    }
    void cut(std::string_view w) {
        while (!w.empty()) {
            if (inString) {
                // Up to the closing quote that no backslash escapes.
                std::size_t i = 0;
                for (; i < w.size(); ++i) {
                    if (w[i] == '\\')
                        ++i;
                    else if (w[i] == '"')
                        break;
                }
                if (i >= w.size())
                    return; // the string goes on in the next word
                inString = false;
                ahead.push_back("\"\"");
                w.remove_prefix(i + 1);
            } else if (w[0] == '"') {
                inString = true;
                w.remove_prefix(1);
            } else if (w[0] == '[' || w[0] == ']' || w[0] == '{' || w[0] == '}') {
                ahead.emplace_back(1, w[0]);
                w.remove_prefix(1);
            } else {
                const std::size_t n = std::min(w.find_first_of("[]{}\""), w.size());
                ahead.emplace_back(w.substr(0, n));
                w.remove_prefix(n);
            }
        }
    }

    IFS_InputFile& file;
    IFS_String token;
    std::deque<std::string> ahead;
    bool inString = false;
};

class SceneParser {
public:
    explicit SceneParser(IFS_InputFile& file) : in(file) {}
    bool parse();
    std::vector<Node> nodes;
    std::vector<int> roots;

private:
    bool statement(std::vector<int>& out, int depth);
    bool nodeOrReference(std::string first, int& id, int depth);
    bool body(int id, int depth);
    bool value(Field& field, int depth);
    bool skipBalanced(const char* open, const char* close);
    bool skipPrototype(bool external);

    SceneTokens in;
    std::map<std::string, int> defined;
};

bool SceneParser::parse() {
    while (!in.peek().empty()) {
        if (!statement(roots, 0))
            return false;
    }
    return true;
}

// One top-level or list entry: a node, DEF, USE, ROUTE or a prototype; other words
// are passed over.
bool SceneParser::statement(std::vector<int>& out, int depth) {
    std::string t;
    in.next(t);
    if (t == "ROUTE") {
        std::string skip;
        return in.next(skip) && in.next(skip) && in.next(skip);
    }
    if (t == "PROTO" || t == "EXTERNPROTO")
        return skipPrototype(t == "EXTERNPROTO");
    if (t == "DEF" || t == "USE" || t == "NULL" || (isIdentifierStart(t[0]) && in.peek() == "{")) {
        int id = -1;
        if (!nodeOrReference(t, id, depth))
            return false;
        if (id >= 0)
            out.push_back(id);
    }
    return true;
}

bool SceneParser::nodeOrReference(std::string first, int& id, int depth) {
    id = -1;
    if (depth > kMaxDepth)
        return fail("nodes nested more than %d deep", kMaxDepth);
    if (first == "NULL")
        return true;
    if (first == "USE") {
        std::string name;
        if (!in.next(name))
            return fail("USE at the end of the file");
        const auto found = defined.find(name);
        if (found != defined.end())
            id = found->second; // an unknown name is no node
        return true;
    }
    std::string name;
    if (first == "DEF" && (!in.next(name) || !in.next(first)))
        return fail("DEF at the end of the file");
    std::string open;
    if (!in.next(open) || open != "{")
        return fail("node %s without its opening brace", first.c_str());
    id = static_cast<int>(nodes.size());
    nodes.push_back(Node{first, {}});
    if (!body(id, depth + 1))
        return false;
    if (!name.empty())
        defined[name] = id; // after the body: a node cannot use itself
    return true;
}

bool SceneParser::body(int id, int depth) {
    for (;;) {
        std::string t;
        if (!in.next(t))
            return fail("the file ends inside a %s node", nodes[id].type.c_str());
        if (t == "}")
            return true;
        if (t == "ROUTE") {
            std::string skip;
            in.next(skip), in.next(skip), in.next(skip);
            continue;
        }
        if (t == "PROTO" || t == "EXTERNPROTO") {
            if (!skipPrototype(t == "EXTERNPROTO"))
                return false;
            continue;
        }
        Field field;
        field.name = t;
        if (!value(field, depth))
            return false;
        nodes[id].fields.push_back(std::move(field));
    }
}

// A field's value: a list, a node or reference, or the numbers and words up to the next
// field name.
bool SceneParser::value(Field& field, int depth) {
    const std::string& t = in.peek();
    if (t == "[") {
        std::string skip;
        in.next(skip);
        for (;;) {
            std::string v;
            if (!in.next(v))
                return fail("the file ends inside the list of %s", field.name.c_str());
            if (v == "]")
                return true;
            double x;
            float f;
            if (IFS_String::convertFloat(v, f) &&
                v.find_first_not_of("+-0123456789.eE") == std::string::npos) {
                x = std::strtod(v.c_str(), nullptr);
                field.numbers.push_back(x);
            } else if (v == "DEF" || v == "USE" || v == "NULL" ||
                       (isIdentifierStart(v[0]) && in.peek() == "{")) {
                int id = -1;
                if (!nodeOrReference(v, id, depth))
                    return false;
                field.nodes.push_back(id);
            } else if (v == "{" || v == "}" || v == "[") {
                return fail("a stray \"%s\" in the list of %s", v.c_str(), field.name.c_str());
            }
        }
    }
    if (t == "DEF" || t == "USE" || t == "NULL" ||
        (!t.empty() && isIdentifierStart(t[0]) && in.peek(1) == "{")) {
        std::string first;
        in.next(first);
        int id = -1;
        if (!nodeOrReference(first, id, depth))
            return false;
        field.nodes.push_back(id);
        return true;
    }
    for (;;) { // numbers, strings, TRUE and FALSE
        const std::string& v = in.peek();
        float f;
        const bool number = IFS_String::convertFloat(v, f);
        if (!(number || v == "\"\"" || v == "TRUE" || v == "FALSE"))
            return true;
        std::string w;
        in.next(w);
        if (number)
            field.numbers.push_back(std::strtod(w.c_str(), nullptr));
        else if (field.word.empty())
            field.word = w;
    }
}

bool SceneParser::skipBalanced(const char* open, const char* close) {
    std::string t;
    int level = 0;
    do {
        if (!in.next(t))
            return fail("the file ends inside a prototype");
        if (t == open)
            ++level;
        else if (t == close)
            --level;
    } while (level > 0);
    return true;
}

// PROTO name [ interface ] { body }, or EXTERNPROTO name [ interface ] url(s).
bool SceneParser::skipPrototype(bool external) {
    std::string name;
    if (!in.next(name) || in.peek() != "[" || !skipBalanced("[", "]"))
        return fail("a prototype without its interface");
    if (!external)
        return in.peek() == "{" ? skipBalanced("{", "}") : fail("a prototype without a body");
    if (in.peek() == "[")
        return skipBalanced("[", "]");
    std::string url;
    in.next(url);
    return true;
}

// An affine map: the linear part l (rows) and the translation t.
struct Affine {
    double l[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double t[3] = {0, 0, 0};
    Affine then(const Affine& inner) const { // this after inner
        Affine r;
        for (int i = 0; i < 3; ++i) {
            r.t[i] = t[i];
            for (int j = 0; j < 3; ++j) {
                r.l[i][j] = 0;
                for (int k = 0; k < 3; ++k)
                    r.l[i][j] += l[i][k] * inner.l[k][j];
                r.t[i] += l[i][j] * inner.t[j];
            }
        }
        return r;
    }
    double determinant() const {
        return l[0][0] * (l[1][1] * l[2][2] - l[1][2] * l[2][1]) -
               l[0][1] * (l[1][0] * l[2][2] - l[1][2] * l[2][0]) +
               l[0][2] * (l[1][0] * l[2][1] - l[1][1] * l[2][0]);
    }
};

Affine translation(const double* v, double sign = 1) {
    Affine a;
    for (int i = 0; i < 3; ++i)
        a.t[i] = sign * v[i];
    return a;
}

// Rotation about the axis v[0..2] by the angle v[3] (radians).
Affine rotation(const double* v, double sign = 1) {
    Affine a;
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(len > 0))
        return a;
    const double x = v[0] / len, y = v[1] / len, z = v[2] / len, angle = sign * v[3];
    const double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    const double m[3][3] = {{c + x * x * k, x * y * k - z * s, x * z * k + y * s},
                            {y * x * k + z * s, c + y * y * k, y * z * k - x * s},
                            {z * x * k - y * s, z * y * k + x * s, c + z * z * k}};
    std::copy(&m[0][0], &m[0][0] + 9, &a.l[0][0]);
    return a;
}

// T * C * R * SR * S * -SR * -C, with VRML's defaults for fields not given.
Affine transformOf(const Node& n) {
    auto values = [&n](const char* name, std::vector<double> fallback) {
        const Field* f = n.field(name);
        if (f && f->numbers.size() == fallback.size())
            return f->numbers;
        return fallback;
    };
    const std::vector<double> t = values("translation", {0, 0, 0});
    const std::vector<double> c = values("center", {0, 0, 0});
    const std::vector<double> r = values("rotation", {0, 0, 1, 0});
    const std::vector<double> s = values("scale", {1, 1, 1});
    const std::vector<double> so = values("scaleOrientation", {0, 0, 1, 0});
    Affine scale;
    for (int i = 0; i < 3; ++i)
        scale.l[i][i] = s[i];
    return translation(t.data())
        .then(translation(c.data()))
        .then(rotation(r.data()))
        .then(rotation(so.data()))
        .then(scale)
        .then(rotation(so.data(), -1))
        .then(translation(c.data(), -1));
}

class SceneWalker {
public:
    SceneWalker(const std::vector<Node>& nodes, IFS_Ifs& out, long long budget)
        : nodes(nodes), out(out), budget(budget), expanded(nodes.size(), -1) {}
    bool walk(int id, const Affine& m, int depth);
    // The values the walk from `id` would merge, copies included, capped just above the
    // budget; computed once per node, so that a file of many USE copies is refused
    // before any of them is made.
    long long size(int id);
    int shapes = 0;

private:
    // The children that are drawn: the chosen one of a Switch, the first level of a LOD,
    // every node of every other field but a Collision's stand-in.
    std::vector<int> drawnChildren(const Node& n) const;
    bool emit(const Node& n, const Affine& m);
    const std::vector<Node>& nodes;
    IFS_Ifs& out;
    long long budget; // values the merged record may still take
    std::vector<long long> expanded;
};

std::vector<int> SceneWalker::drawnChildren(const Node& n) const {
    std::vector<int> children;
    if (n.type == "Switch") {
        const Field* which = n.field("whichChoice");
        const Field* choice = n.field("choice") ? n.field("choice") : n.field("children");
        const double k = which && !which->numbers.empty() ? which->numbers[0] : -1;
        if (choice && k >= 0 && k < static_cast<double>(choice->nodes.size()))
            children.push_back(choice->nodes[static_cast<std::size_t>(k)]);
    } else if (n.type == "LOD") {
        const Field* level = n.field("level") ? n.field("level") : n.field("children");
        if (level && !level->nodes.empty())
            children.push_back(level->nodes[0]);
    } else {
        for (const Field& f : n.fields) {
            if (f.name != "proxy")
                children.insert(children.end(), f.nodes.begin(), f.nodes.end());
        }
    }
    return children;
}

bool SceneWalker::walk(int id, const Affine& m, int depth) {
    if (id < 0)
        return true;
    if (depth > kMaxDepth)
        return fail("nodes used more than %d deep", kMaxDepth);
    const Node& n = nodes[id];
    if (n.type == "IndexedFaceSet")
        return emit(n, m);
    const Affine inner = n.type == "Transform" ? m.then(transformOf(n)) : m;
    for (const int child : drawnChildren(n)) {
        if (!walk(child, inner, depth + 1))
            return false;
    }
    return true;
}

// The numbers of field `name` of the node that field `nodeField` of `n` names.
const std::vector<double>* nodeValues(const std::vector<Node>& nodes, const Node& n,
                                      const char* nodeField, const char* name) {
    const Field* f = n.field(nodeField);
    if (!f || f->nodes.empty() || f->nodes[0] < 0)
        return nullptr;
    const Field* values = nodes[f->nodes[0]].field(name);
    return values ? &values->numbers : nullptr;
}

bool toIndices(const Field* f, std::vector<int>& out) {
    out.clear();
    if (!f)
        return true;
    for (const double x : f->numbers) {
        if (!(x == std::floor(x) && x >= -2147483648.0 && x <= 2147483647.0))
            return false;
        out.push_back(static_cast<int>(x));
    }
    return true;
}

void reverseFaces(std::vector<int>& index) {
    auto start = index.begin();
    for (auto it = index.begin(); it != index.end(); ++it) {
        if (*it < 0) {
            std::reverse(start, it);
            start = it + 1;
        }
    }
    std::reverse(start, index.end());
}

// Appends `values` and `index` of another record as merging two records does: indices
// shifted by the values already held, every terminator written as -1.
void appendIndexed(std::vector<float>& values, std::vector<int>& index,
                   const std::vector<float>& more, const std::vector<int>& moreIndex, int k) {
    const int offset = static_cast<int>(values.size()) / k;
    values.insert(values.end(), more.begin(), more.end());
    if (index.empty() || moreIndex.empty())
        return;
    if (index.back() >= 0)
        index.push_back(-1);
    for (const int i : moreIndex)
        index.push_back(i < 0 ? -1 : i + offset);
    if (index.back() >= 0)
        index.push_back(-1);
}

long long SceneWalker::size(int id) {
    if (id < 0)
        return 0;
    if (expanded[id] >= 0)
        return expanded[id];
    const Node& n = nodes[id];
    long long total = 0;
    if (n.type == "IndexedFaceSet") {
        for (const Field& f : n.fields) {
            total += static_cast<long long>(f.numbers.size());
            for (const int child : f.nodes) // coord, normal, color, texCoord
                if (child >= 0)
                    for (const Field& g : nodes[child].fields)
                        total += static_cast<long long>(g.numbers.size());
        }
    } else {
        // Children were parsed before their parent, so the recursion only goes down.
        for (const int child : drawnChildren(n))
            total = std::min(total + size(child), budget + 1);
    }
    return expanded[id] = std::min(total, budget + 1);
}

bool SceneWalker::emit(const Node& n, const Affine& m) {
    IFS_Ifs s;
    auto flag = [&n](const char* name, bool fallback) {
        const Field* f = n.field(name);
        return f && (f->word == "TRUE" || f->word == "FALSE") ? f->word == "TRUE" : fallback;
    };
    if (!toIndices(n.field("coordIndex"), s.getCoordIndex()) ||
        !toIndices(n.field("normalIndex"), s.getNormalIndex()) ||
        !toIndices(n.field("colorIndex"), s.getColorIndex()) ||
        !toIndices(n.field("texCoordIndex"), s.getTexCoordIndex()))
        return fail("an index of IndexedFaceSet %d is no integer", shapes);
    if (s.getCoordIndex().empty())
        return true; // no faces: nothing to draw, and nothing to merge faces into
    const struct {
        const char* field;
        const char* node;
        std::vector<float>& to;
    } arrays[] = {{"coord", "point", s.getCoord()},
                  {"normal", "vector", s.getNormal()},
                  {"color", "color", s.getColor()},
                  {"texCoord", "point", s.getTexCoord()}};
    long long size = static_cast<long long>(s.getCoordIndex().size());
    for (const auto& a : arrays) {
        if (const std::vector<double>* v = nodeValues(nodes, n, a.field, a.node)) {
            a.to.assign(v->begin(), v->end());
            size += static_cast<long long>(v->size());
        }
    }
    if ((budget -= size) < 0)
        return fail("the shapes, with their copies, hold more values than the file can justify");
    const int nV = s.getNumberOfVertices();
    for (const int v : s.getCoordIndex()) {
        if (v >= nV)
            return fail("IndexedFaceSet %d names vertex %d of %d", shapes, v, nV);
    }
    s.setNormalPerVertex(flag("normalPerVertex", true));
    s.setColorPerVertex(flag("colorPerVertex", true));
    // Move the points; normals go by the inverse transpose, then back to unit length.
    std::vector<float>& coord = s.getCoord();
    for (std::size_t i = 0; i + 2 < coord.size(); i += 3) {
        const double p[3] = {coord[i], coord[i + 1], coord[i + 2]};
        for (int r = 0; r < 3; ++r)
            coord[i + r] =
                static_cast<float>(m.l[r][0] * p[0] + m.l[r][1] * p[1] + m.l[r][2] * p[2] + m.t[r]);
    }
    const double det = m.determinant();
    std::vector<float>& normal = s.getNormal();
    for (std::size_t i = 0; det != 0 && i + 2 < normal.size(); i += 3) {
        const double v[3] = {normal[i], normal[i + 1], normal[i + 2]};
        double w[3];
        for (int r = 0; r < 3; ++r) { // cofactor rows: the inverse transpose times det
            const int a = (r + 1) % 3, b = (r + 2) % 3;
            double c[3];
            for (int j = 0; j < 3; ++j) {
                const int p = (j + 1) % 3, q = (j + 2) % 3;
                c[j] = m.l[a][p] * m.l[b][q] - m.l[a][q] * m.l[b][p];
            }
            w[r] = c[0] * v[0] + c[1] * v[1] + c[2] * v[2];
        }
        const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        const double sign = det < 0 ? -1 : 1;
        for (int r = 0; r < 3; ++r)
            normal[i + r] = static_cast<float>(len > 0 ? sign * w[r] / len : 0);
    }
    // A mirroring transform turns the faces over; faces are kept in the orientation of
    // the first shape.
    const bool ccw = flag("ccw", true) != (det < 0);
    if (shapes == 0) {
        out.swap(s);
        out.setCcw(ccw);
        out.setConvex(flag("convex", true));
        out.setSolid(flag("solid", true));
        const Field* crease = n.field("creaseAngle");
        out.setCreaseAngle(crease && !crease->numbers.empty() && crease->numbers[0] > 0
                               ? static_cast<float>(crease->numbers[0])
                               : 0.0f);
        ++shapes;
        return true;
    }
    if (ccw != out.getCcw()) {
        reverseFaces(s.getCoordIndex());
        for (std::vector<int>* index :
             {&s.getNormalIndex(), &s.getColorIndex(), &s.getTexCoordIndex()})
            if (index->size() == s.getCoordIndex().size())
                reverseFaces(*index);
    }
    appendIndexed(out.getCoord(), out.getCoordIndex(), s.getCoord(), s.getCoordIndex(), 3);
    if (out.getNormalBinding() != s.getNormalBinding())
        out.clearNormal();
    else if (out.getNormalBinding() != IFS_Ifs::NONE)
        appendIndexed(out.getNormal(), out.getNormalIndex(), s.getNormal(), s.getNormalIndex(), 3);
    if (out.getColorBinding() != s.getColorBinding())
        out.clearColor();
    else if (out.getColorBinding() != IFS_Ifs::NONE)
        appendIndexed(out.getColor(), out.getColorIndex(), s.getColor(), s.getColorIndex(), 3);
    if (out.getTexCoordBinding() != s.getTexCoordBinding())
        out.clearTexCoord();
    else if (out.getTexCoordBinding() != IFS_Ifs::NONE)
        appendIndexed(out.getTexCoord(), out.getTexCoordIndex(), s.getTexCoord(),
                      s.getTexCoordIndex(), 2);
    ++shapes;
    return true;
}

} // namespace

bool IFS_readWrlScene(IFS_Ifs& ifs, const char* fileName) {
    int shapes = 0;
    return IFS_readWrlSceneCounting(ifs, fileName, shapes);
}

bool IFS_readWrlSceneCounting(IFS_Ifs& ifs, const char* fileName, int& shapes) {
    shapes = 0;
    IFS_InputFile file(fileName);
    if (!file.isOpen())
        return false;
    static const char kHeader[] = "#VRML V2.0 utf8";
    for (const char* h = kHeader; *h; ++h) {
        if (file.get() != static_cast<unsigned char>(*h))
            return fail("no \"%s\" header", kHeader);
    }
    SceneParser parser(file);
    if (!parser.parse() || file.hasError())
        return false;
    // Copies made by USE may multiply what the file holds, but only so far.
    const long long size = std::max(0LL, file.size());
    SceneWalker walker(parser.nodes, ifs, std::max(64LL * size, 1LL << 24));
    long long total = 0;
    for (const int root : parser.roots)
        total += walker.size(root);
    if (total > std::max(64LL * size, 1LL << 24))
        return fail("the shapes, with their copies, hold more values than the file can justify");
    for (const int root : parser.roots) {
        if (!walker.walk(root, Affine(), 0))
            return false;
    }
    shapes = walker.shapes;
    if (walker.shapes == 0)
        return fail("no IndexedFaceSet with faces");
    return true;
}
