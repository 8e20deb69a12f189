// polymend_stubs: writes the Python module's type stubs, the option table's steps and
// reports as methods of Mesh in the template's @STEPS@ line, so that they follow the
// table. Usage: polymend_stubs template.pyi.in output.pyi
#include "app/Options.h"
#include "python/Names.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// The Python type of one value.
std::string typeOf(const ValueRule& v) {
    switch (v.kind) {
    case ValueKind::Float:
        return "float";
    case ValueKind::Int:
        return v.word ? std::string("int | Literal[\"") + v.word + "\"]" : "int";
    case ValueKind::Input:
    case ValueKind::Output:
        return "_Path";
    case ValueKind::Choice: {
        std::string type = "Literal[";
        for (int k = 0; v.choices && v.choices[k]; ++k)
            type += std::string(k ? ", " : "") + "\"" + v.choices[k] + "\"";
        return type + "]";
    }
    }
    return "Any";
}

// `text` as the body of a docstring: backslashes and quotes escaped, in lines of at most
// 88 columns indented by `indent`.
std::string docstring(const std::string& text, const std::string& indent) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    std::istringstream words(escaped);
    std::string word, lines, line = indent + "\"\"\"";
    while (words >> word) {
        if (line.size() + 1 + word.size() > 88 && line.size() > indent.size() + 3) {
            lines += line + "\n";
            line = indent;
        }
        line += (line.size() == indent.size() || line.back() == '"' ? "" : " ") + word;
    }
    return lines + line + "\"\"\"\n";
}

// The methods of every step and report row, in table order, each once.
std::string stepMethods() {
    std::string text;
    std::set<std::string> done;
    for (const OptionRow& row : optionTable()) {
        const std::string name = methodName(row);
        if ((row.kind != OptionKind::Step && row.kind != OptionKind::Report) ||
            !done.insert(name).second)
            continue;
        text += "    def " + name + "(self";
        bool defaulted = false; // every value after an optional one may be left out too
        for (const ValueRule& v : row.values) {
            defaulted = defaulted || v.optional;
            text += ", " + parameterName(v) + ": " + typeOf(v) + (defaulted ? " = ..." : "");
        }
        text += row.kind == OptionKind::Step ? ") -> dict[str, Any]:\n" : ") -> Any:\n";
        text += docstring(std::string("The tool's ") + row.name + ". " + row.help, "        ");
    }
    return text + "\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: polymend_stubs template.pyi.in output.pyi\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    const std::string marker = "@STEPS@\n";
    const std::size_t at = text.find(marker);
    if (!in || at == std::string::npos) {
        std::fprintf(stderr, "polymend_stubs: no %s line in %s\n", "@STEPS@", argv[1]);
        return 1;
    }
    text.replace(at, marker.size(), stepMethods());
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "polymend_stubs: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
