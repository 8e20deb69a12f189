// Reports of meshes of many components: the largest listed and the rest counted by size,
// every component on request, the JSON counting them all.
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using testfiles::run;
using testfiles::RunResult;
using testfiles::ScratchDir;

// Component lines of the text report ("    V=..." inside "connected components {").
std::vector<std::string> componentLines(const std::string& report) {
    std::vector<std::string> lines;
    const std::size_t start = report.find("  connected components {\n");
    const std::size_t end = report.find("\n  }\n", start);
    for (std::size_t at = report.find('\n', start) + 1; at < end;) {
        const std::size_t eol = report.find('\n', at);
        lines.push_back(report.substr(at, eol - at));
        at = eol + 1;
    }
    return lines;
}

// Four lone triangles, then a quad of two triangles, then a tetrahedron: six components.
std::string sixComponents() {
    std::string off = "OFF\n22 10 0\n";
    for (int t = 0; t < 4; ++t)
        off += std::to_string(10 * t) + " 0 0\n" + std::to_string(10 * t + 1) + " 0 0\n" +
               std::to_string(10 * t) + " 1 0\n";
    off += "0 5 0\n1 5 0\n1 6 0\n0 6 0\n0 9 0\n1 9 0\n0 10 0\n0 9 1\n"
           "50 50 50\n51 51 51\n"; // two vertices no face uses: components of their own
    for (int t = 0; t < 4; ++t)
        off += "3 " + std::to_string(3 * t) + " " + std::to_string(3 * t + 1) + " " +
               std::to_string(3 * t + 2) + "\n";
    off += "3 12 13 14\n3 12 14 15\n3 16 18 17\n3 16 17 19\n3 16 19 18\n3 17 18 19\n";
    return off;
}

TEST(ReportSummary, ListsTheLargestComponentsAndCountsTheRestBySize) {
    ScratchDir dir;
    const std::string in = dir.write("six.off", sixComponents());
    const RunResult text = run(POLYMEND_BINARY, {"-info", in});
    ASSERT_EQ(text.status, 0) << text.errorOutput;
    const std::vector<std::string> lines = componentLines(text.output);
    ASSERT_EQ(lines.size(), 3u) << text.output;
    // The quad (F=2) and the tetrahedron (F=4), the largest, in component order.
    EXPECT_NE(lines[0].find("F=     2"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("F=     4"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "    ... 6 more by faces: F=0 x2 F=1 x4 (-verbose lists all)");
    EXPECT_NE(text.output.find("NumberOfConnectedComponents = 8\n"), std::string::npos);

    for (const char* all : {"-all-components", "-verbose"}) {
        const RunResult full = run(POLYMEND_BINARY, {all, "-info", in});
        EXPECT_EQ(componentLines(full.output).size(), 8u) << all;
    }

    const RunResult json = run(POLYMEND_BINARY, {"-json", "-info", in});
    const nlohmann::json j = nlohmann::json::parse(json.output);
    EXPECT_EQ(j["connectedComponents"], 8);
    EXPECT_EQ(j["components"].size(), 2u);
    EXPECT_EQ(j["componentsBySize"], nlohmann::json::parse(R"({"0":2,"1":4,"2":1,"4":1})"));
    const RunResult jsonAll = run(POLYMEND_BINARY, {"-all-components", "-json", "-info", in});
    EXPECT_EQ(nlohmann::json::parse(jsonAll.output)["components"].size(), 8u);
}

} // namespace
