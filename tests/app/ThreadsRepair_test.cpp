// The whole -repair step on threads against one thread: a broken soup of a torus read from
// binary STL (so its faces carry normals, which every rewrite of the faces must carry
// along) is repaired in this process with pieces so small that every stage that runs in
// ranges is cut in many places, and the files written must be those of one thread.
#include "app/CommandLine.h"
#include "app/Run.h"
#include "ifs/io/IFS_Threads.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using testfiles::readFile;
using testfiles::ScratchDir;

namespace {

using Triangle = std::array<std::array<float, 3>, 3>;

// A closed torus of 2 * around * across triangles.
std::vector<Triangle> torus(int around, int across) {
    const auto point = [&](int i, int j) {
        const double u = 2 * M_PI * (i % around) / around;
        const double v = 2 * M_PI * (j % across) / across;
        const double r = 2.0 + 0.7 * std::cos(v);
        return std::array<float, 3>{static_cast<float>(r * std::cos(u)),
                                    static_cast<float>(r * std::sin(u)),
                                    static_cast<float>(0.7 * std::sin(v))};
    };
    std::vector<Triangle> out;
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < across; ++j) {
            out.push_back({point(i, j), point(i + 1, j), point(i + 1, j + 1)});
            out.push_back({point(i, j), point(i + 1, j + 1), point(i, j + 1)});
        }
    }
    return out;
}

// The torus broken as scans and exports break it: shuffled, every seventh triangle
// flipped, every ninth repeated, a few pairs missing (holes), a stray triangle
// and a sliver with a corner on its longest side.
std::vector<Triangle> brokenSoup() {
    std::vector<Triangle> faces = torus(48, 24);
    for (int f = static_cast<int>(faces.size()) - 2; f >= 0; f -= 301)
        faces.erase(faces.begin() + f, faces.begin() + f + 2);
    for (std::size_t f = 0; f < faces.size(); f += 9)
        faces.push_back(faces[f]);
    for (std::size_t f = 0; f < faces.size(); f += 7)
        std::swap(faces[f][1], faces[f][2]);
    faces.push_back({{{9, 9, 9}, {9.5f, 9, 9}, {9, 9.5f, 9}}});
    const Triangle& t = faces[5];
    const std::array<float, 3> middle = {(t[0][0] + t[1][0]) / 2, (t[0][1] + t[1][1]) / 2,
                                         (t[0][2] + t[1][2]) / 2};
    faces.push_back({t[0], t[1], middle});
    std::mt19937 random(11);
    std::shuffle(faces.begin(), faces.end(), random);
    return faces;
}

void writeBinaryStl(const std::string& name, const std::vector<Triangle>& faces) {
    std::string bytes(80, ' ');
    const auto put = [&bytes](const void* data, std::size_t n) {
        bytes.append(static_cast<const char*>(data), n);
    };
    const std::uint32_t count = static_cast<std::uint32_t>(faces.size());
    put(&count, 4);
    for (const Triangle& t : faces) {
        const float zero[3] = {0, 0, 0}; // the reader computes the normal
        put(zero, sizeof zero);
        for (const auto& corner : t)
            put(corner.data(), 12);
        const std::uint16_t attribute = 0;
        put(&attribute, 2);
    }
    std::ofstream(name, std::ios::binary) << bytes;
}

// Runs the tool's command line in this process; the error phrase, or "" on success.
std::string runInProcess(std::vector<std::string> args) {
    args.insert(args.begin(), "polymend");
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    RunSettings settings;
    if (parseCommandLine(static_cast<int>(argv.size()), argv.data(), settings).kind !=
        ParseResult::Run)
        return "parse";
    Run run(settings);
    const char* phrase = run.execute();
    return phrase ? phrase : "";
}

TEST(ThreadsRepair, BrokenSoupRepairsAsOnOneThread) {
    ScratchDir dir;
    const std::string in = dir.file("soup.stl");
    writeBinaryStl(in, brokenSoup());
    ASSERT_EQ("", runInProcess({"-threads", "1", "-repair", "-convert", in, dir.file("one.off")}));
    const std::string one = readFile(dir.file("one.off"));
    // The repair closed the torus and dropped the stray: its 48 * 24 vertices and the
    // sliver's corner, now on the surface, with twice as many triangles (V = F / 2, as on
    // a closed torus).
    ASSERT_EQ(0u, one.rfind("OFF\n1153 2306 ", 0)) << one.substr(0, 40);
    for (const int threads : {2, 3, 8}) {
        const std::string name = dir.file("many" + std::to_string(threads) + ".off");
        IFS_Threads::setChunkBytes(13); // no size below which one thread does the work
        const std::string phrase = runInProcess(
            {"-threads", std::to_string(threads), "-repair", "-convert", in, name});
        IFS_Threads::setChunkBytes(0);
        ASSERT_EQ("", phrase);
        EXPECT_EQ(one, readFile(name)) << threads << " threads";
    }
}

} // namespace
