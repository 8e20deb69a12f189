// The line after a failed run's error line that names the file and the cause: on every
// command line that uses the tool's own options, and at -verbose; none on the original
// command lines.
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testfiles::causeOf;
using testfiles::errorLine;
using testfiles::run;
using testfiles::RunResult;
using testfiles::ScratchDir;

// A binary STL header announcing 1000 facets in a file of 30000 bytes of no text.
std::string shortBinaryStl() {
    std::string bytes(30000, '\x01');
    bytes.replace(0, 5, "model");
    bytes[80] = static_cast<char>(1000 & 255);
    bytes[81] = static_cast<char>(1000 >> 8);
    bytes[82] = bytes[83] = '\0';
    return bytes;
}

struct Case {
    std::vector<std::string> args; // "IN" stands for the fixture, "DIR" for the folder
    std::string error;
    std::string cause; // the cause line's text after the file name
};

TEST(Causes, FollowTheErrorLineNamingFileAndCause) {
    ScratchDir dir;
    dir.write("scan.stl", shortBinaryStl());
    dir.write("bad.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n");
    dir.write("tet.off", "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n");
    const std::string d = dir.path();
    const std::vector<Case> cases = {
        {{"-convert", d + "/scan.stl", d + "/out.wrl"}, "reading input file",
         d + "/scan.stl: binary STL: 30000 bytes, but 1000 facets need 50084"},
        {{"-info", d + "/missing.stl"}, "reading input file",
         d + "/missing.stl: No such file or directory"},
        {{"-info", d}, "reading input file", d + ": is a folder, not a mesh file"},
        {{"-info", d + "/bad.off"}, "reading input file",
         d + "/bad.off: OFF reader: line 6: face 0 names vertex 3 of 3"},
        {{"-convert", d + "/tet.off", d + "/out.xyz"}, "saving output file",
         d + "/out.xyz: no format writes files of this name's extension"},
        {{"-convert", d + "/tet.off", d}, "saving output file", d + ": is a folder, not a mesh file"},
        {{"-convert", d + "/tet.off", d + "/no/out.wrl"}, "saving output file",
         d + "/no/out.wrl: the folder " + d + "/no/ does not exist"},
        {{"-fill-hole", "3", "-convert", "a.wrl", "b.wrl"}, "unknown option",
         "-fill-hole: no such option (did you mean -fill-holes?); polymend --help lists them"},
        {{"-simplify", "99", "-info", "a.wrl"}, "bits argument",
         "-simplify bits: 99 is not a whole number from 1 to 30"},
        {{"-view", "top", "-render", "8", "8", "a.wrl", "b.png"}, "view argument",
         "-view view: top is not one of x, y, z, iso"},
        // The original operations say their cause at -verbose.
        {{"-verbose", "0", "-translate", "0", "0", "0", d + "/missing.stl", d + "/o.wrl"},
         "reading input file", d + "/missing.stl: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult r = run(POLYMEND_BINARY, c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(errorLine(r.errorOutput), "error : " + c.error + "\n");
        EXPECT_EQ(causeOf(r.errorOutput), c.cause);
    }
}

TEST(Causes, TheOriginalCommandLinesKeepTheirOneLine) {
    ScratchDir dir;
    const std::vector<std::vector<std::string>> lines = {
        {"-translate", "0", "0", "0", dir.file("missing.wrl"), dir.file("o.wrl")},
        {"-foo", "-translate", "0", "0", "0", "a.wrl", "b.wrl"},
        {"-rotate", "0", "x", "0", "a.wrl", "b.wrl"},
        {"-merge", "a.wrl", "b.wrl", "c.wrl", "d.wrl"},
    };
    for (const auto& args : lines) {
        const RunResult r = run(POLYMEND_BINARY, args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.errorOutput, errorLine(r.errorOutput)) << args[0];
    }
}

} // namespace
