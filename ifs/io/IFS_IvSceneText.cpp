// IFS_parseIvText: the text form of an Inventor file as a tree of nodes and fields. Any
// node reads by its fields, so nodes this program does not know are passed over whole.
#include "ifs/io/IFS_IvScene.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

const IFS_IvField* IFS_IvNode::field(const char* name) const {
    for (const IFS_IvField& f : fields) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

namespace {

constexpr int kMaxDepth = 256; // nested nodes and lists; deeper files are refused

enum class Kind { End, Word, Number, String, Punct };

struct Token {
    Kind kind = Kind::End;
    std::string text; // a string's without its quotes, unescaped
    double number = 0;
};

class TextTokens {
public:
    TextTokens(const char* begin, const char* end) : p(begin), end(end) {}
    const Token& peek(int k = 0) {
        while (static_cast<int>(filled) <= k)
            read(ahead[filled++]);
        return ahead[k];
    }
    Token next() {
        peek();
        Token t = std::move(ahead[0]);
        ahead[0] = std::move(ahead[1]);
        --filled;
        return t;
    }
    bool failed() const { return bad; }

private:
    static bool isSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '\f' ||
               c == '\v' || c == '\0';
    }
    static bool isPunct(char c) {
        return c == '{' || c == '}' || c == '[' || c == ']' || c == '(' || c == ')' ||
               c == '|' || c == '~' || c == '=';
    }
    void read(Token& t) {
        t = Token();
        for (;;) {
            while (p < end && isSpace(*p))
                ++p;
            if (p < end && *p == '#') {
                while (p < end && *p != '\n')
                    ++p;
                continue;
            }
            break;
        }
        if (p >= end)
            return;
        const char* start = p;
        if (isPunct(*p)) {
            t.kind = Kind::Punct;
            t.text.push_back(*p++);
            return;
        }
        if (*p == '"') {
            ++p;
            while (p < end && *p != '"') {
                if (*p == '\\' && p + 1 < end)
                    ++p;
                t.text += *p++;
            }
            if (p >= end) {
                bad = true; // an unterminated string
                return;
            }
            ++p;
            t.kind = Kind::String;
            return;
        }
        while (p < end && !isSpace(*p) && !isPunct(*p) && *p != '"' && *p != '#')
            ++p;
        t.text.assign(start, static_cast<std::size_t>(p - start));
        t.kind = Kind::Word;
        const char c = *start;
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
            const std::string& word = t.text;
            char* stop = nullptr;
            errno = 0;
            double v = 0;
            if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
                v = static_cast<double>(std::strtoull(word.c_str(), &stop, 16));
            else
                v = std::strtod(word.c_str(), &stop);
            if (stop == word.c_str() + word.size()) {
                t.kind = Kind::Number;
                t.number = v;
            }
        }
    }

    const char* p;
    const char* end;
    Token ahead[2];
    std::size_t filled = 0;
    bool bad = false;
};

bool isWord(const Token& t, std::string_view w) { return t.kind == Kind::Word && t.text == w; }
bool isPunct(const Token& t, char c) {
    return t.kind == Kind::Punct && t.text.size() == 1 && t.text[0] == c;
}

// Where a finished node goes.
struct Target {
    enum Where { Root, Child, FieldValue, Nowhere } where = Root;
    int node = -1;
    int field = -1;
};

// One level of the parse: a node's body, or the bracketed list of a field's value.
struct Frame {
    bool list = false;
    int node = -1;
    int field = -1; // for lists
    Target target;  // for bodies
};

class Parser {
public:
    Parser(const char* begin, const char* end, IFS_IvScene& scene) : in(begin, end), scene(scene) {}
    bool run();

private:
    bool fail(const char* why, const std::string& what = "") {
        if (scene.failure.empty() && in.failed()) {
            scene.failure = "unterminated string"; // what the value's error comes from
        } else if (scene.failure.empty()) {
            scene.failure = why;
            scene.failure += what;
        }
        return false;
    }
    // A node starts at the next token (a type, DEF, USE or NULL): a reference or NULL
    // is placed at once, a new node's body is pushed.
    bool startNode(Target target);
    void place(const Target& target, int id);
    bool fieldValue(int node, const std::string& name);
    bool body(Frame& frame);
    bool list(Frame& frame);
    bool nodeAhead() {
        const Token& t = in.peek();
        if (t.kind != Kind::Word)
            return false;
        return t.text == "DEF" || t.text == "USE" || isPunct(in.peek(1), '{');
    }

    TextTokens in;
    IFS_IvScene& scene;
    std::vector<Frame> stack;
    std::map<std::string, int, std::less<>> defined;
};

void Parser::place(const Target& target, int id) {
    switch (target.where) {
    case Target::Root: scene.roots.push_back(id); break;
    case Target::Child: scene.nodes[target.node].children.push_back(id); break;
    case Target::FieldValue: scene.nodes[target.node].fields[target.field].nodes.push_back(id); break;
    case Target::Nowhere: break;
    }
}

bool Parser::startNode(Target target) {
    Token t = in.next();
    if (isWord(t, "NULL")) {
        place(target, -1);
        return true;
    }
    if (isWord(t, "USE")) {
        const Token name = in.next();
        const auto it = defined.find(name.text);
        // Names may look like numbers: a binary file's "+0" written out as text.
        if ((name.kind != Kind::Word && name.kind != Kind::Number) || it == defined.end())
            return fail("USE of an undefined name");
        place(target, it->second);
        return true;
    }
    std::string defName;
    if (isWord(t, "DEF")) {
        const Token name = in.next();
        if (name.kind != Kind::Word && name.kind != Kind::Number)
            return fail("DEF without a name");
        defName = name.text;
        t = in.next();
    }
    if (t.kind != Kind::Word)
        return fail("a node type was expected");
    if (!isPunct(in.next(), '{'))
        return fail("'{' was expected after ", t.text);
    if (stack.size() >= kMaxDepth)
        return fail("nodes nested too deep");
    const int id = static_cast<int>(scene.nodes.size());
    scene.nodes.emplace_back();
    scene.nodes.back().type = t.text;
    if (!defName.empty())
        defined[defName] = id;
    place(target, id);
    Frame frame;
    frame.node = id;
    frame.target = target;
    stack.push_back(frame);
    return true;
}

// One field's value after its name; a node value or a list may push a frame.
bool Parser::fieldValue(int node, const std::string& name) {
    std::vector<IFS_IvField>& fields = scene.nodes[node].fields;
    fields.emplace_back();
    fields.back().name = name; // `fields` is not used once a node may have been added
    const int index = static_cast<int>(fields.size()) - 1;
    const Token& t = in.peek();
    if (isPunct(t, '[')) {
        in.next();
        if (stack.size() >= kMaxDepth)
            return fail("lists nested too deep");
        Frame frame;
        frame.list = true;
        frame.node = node;
        frame.field = index;
        stack.push_back(frame);
        return true;
    }
    if (nodeAhead() || isWord(t, "NULL"))
        return startNode({Target::FieldValue, node, index});
    if (isPunct(t, '~')) { // a value left at its default and ignored
        in.next();
        return true;
    }
    if (isPunct(t, '(')) { // a bit mask: (SIDES | TOP)
        in.next();
        for (Token w = in.next(); !isPunct(w, ')'); w = in.next()) {
            if (w.kind == Kind::End)
                return fail("unterminated bit mask");
            if (w.kind == Kind::Word)
                fields[index].words.emplace_back(w.text);
        }
        return true;
    }
    if (t.kind == Kind::Number) {
        while (in.peek().kind == Kind::Number)
            fields[index].numbers.push_back(in.next().number);
        return true;
    }
    if (t.kind == Kind::Word || t.kind == Kind::String) {
        fields[index].words.emplace_back(in.next().text);
        return true;
    }
    return fail("no value for the field ", name);
}

bool Parser::body(Frame& frame) {
    const int node = frame.node;
    const Token& t = in.peek();
    if (isPunct(t, '}')) {
        in.next();
        stack.pop_back();
        return true;
    }
    if (t.kind == Kind::End)
        return fail("the file ends inside ", scene.nodes[node].type);
    if (isPunct(t, '~') || isPunct(t, '|')) { // an ignored value's flag
        in.next();
        return true;
    }
    if (isPunct(t, '=')) { // a connection from an engine: its node goes nowhere
        in.next();
        if (!nodeAhead())
            return fail("a connection without an engine");
        return startNode({Target::Nowhere});
    }
    if (t.kind == Kind::Word && t.text.size() > 1 && t.text[0] == '.') { // .output of a connection
        in.next();
        return true;
    }
    if (nodeAhead())
        return startNode({Target::Child, node});
    if (t.kind != Kind::Word)
        return fail("a field name was expected in ", scene.nodes[node].type);
    const std::string name(in.next().text);
    return fieldValue(node, name);
}

bool Parser::list(Frame& frame) {
    const Token& t = in.peek();
    if (isPunct(t, ']')) {
        in.next();
        stack.pop_back();
        return true;
    }
    IFS_IvField& field = scene.nodes[frame.node].fields[frame.field];
    if (t.kind == Kind::End)
        return fail("the file ends inside the list of ", field.name);
    if (t.kind == Kind::Number) {
        field.numbers.push_back(in.next().number);
        return true;
    }
    if (nodeAhead() || isWord(t, "NULL"))
        return startNode({Target::FieldValue, frame.node, frame.field});
    if (t.kind == Kind::Word || t.kind == Kind::String) {
        field.words.emplace_back(in.next().text);
        return true;
    }
    in.next(); // punctuation inside a list (a bit mask's bar) carries nothing here
    return true;
}

bool Parser::run() {
    for (;;) {
        if (in.failed())
            return fail("unterminated string");
        if (stack.empty()) {
            const Token& t = in.peek();
            if (t.kind == Kind::End)
                return true;
            if (!startNode({Target::Root}))
                return false;
            continue;
        }
        Frame& top = stack.back();
        if (!(top.list ? list(top) : body(top)))
            return false;
    }
}

} // namespace

bool IFS_parseIvText(const char* begin, const char* end, IFS_IvScene& scene) {
    Parser parser(begin, end, scene);
    return parser.run();
}
