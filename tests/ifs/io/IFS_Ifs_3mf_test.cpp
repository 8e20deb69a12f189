// The 3MF reader and writer: build items and nested components with their transforms,
// colours from base materials and colour groups, round trips (one object or one per
// component), what the writer refuses, and every prefix of a written file.
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string withDebug(const std::function<void()>& action) {
    const int old = IFS_Ifs::debugLevel;
    IFS_Ifs::debugLevel = 1;
    const std::string text = testfiles::captureStandardError(action);
    IFS_Ifs::debugLevel = old;
    return text;
}

TEST(ThreeMfReader, BuildItemsComponentsAndColours) {
    // One red triangle (its object's base material) placed by a components object of
    // two parts, one moved by (10, 0, 0), whose build item lifts it by 5; the same
    // triangle scaled by 2; and a square of three coloured triangles turned a quarter
    // about z.
    IFS_Ifs ifs;
    ASSERT_TRUE(ifs.load(testfiles::dataFile("3mf/components-and-colours.3mf").c_str()));
    EXPECT_EQ(ifs.getCoord(), (std::vector<float>{10, 0, 5, 11, 0, 5, 10, 1, 5, // part 1
                                                  0,  0, 5, 1,  0, 5, 0,  1, 5, // part 2
                                                  0,  0, 0, 2,  0, 0, 0,  2, 0, // scaled
                                                  0,  0, 0, 0,  1, 0, -1, 1, 0, -1, 0, 0}));
    EXPECT_EQ(ifs.getCoordIndex(), (std::vector<int>{0, 1,  2,  -1, 3, 4,  5,  -1, 6, 7,  8,  -1,
                                                     9, 10, 11, -1, 9, 11, 12, -1, 9, 12, 10, -1}));
    ASSERT_EQ(ifs.getColorBinding(), IFS_Ifs::PER_FACE);
    // Base material red thrice; a colour group's green; the mean of its black and two
    // whites; the blue base material.
    const std::vector<float> expected = {1, 0, 0, 1,        0,        0,        1, 0, 0,
                                         0, 1, 0, 2 / 3.0f, 2 / 3.0f, 2 / 3.0f, 0, 0, 1};
    ASSERT_EQ(ifs.getColor().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(ifs.getColor()[i], expected[i], 1e-6) << i;
    EXPECT_TRUE(testfiles::isConsistent(ifs));
}

// Two separate quads with per-face colours.
void makeTwoQuads(IFS_Ifs& ifs) {
    ifs.getCoord() = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 5, 0, 1, 6, 0, 1, 6, 1, 2, 5, 1, 2};
    ifs.getCoordIndex() = {0, 1, 2, 3, -1, 4, 5, 6, 7, -1};
    ifs.getColor() = {1, 0, 0, 0.2f, 0.4f, 0.6f};
    ifs.setColorPerVertex(false);
}

TEST(ThreeMfWriter, RoundTripsOneObjectOrOnePerComponent) {
    for (const bool perComponent : {false, true}) {
        SCOPED_TRACE(perComponent ? "one object per component" : "one object");
        IFS_Ifs source;
        makeTwoQuads(source);
        testfiles::ScratchDir dir;
        const std::string path = dir.file("quads.3mf"), again = dir.file("again.3mf");
        IFS_WriteOptions options;
        options.objectPerComponent = perComponent;
        ASSERT_TRUE(source.save(path.c_str(), options));
        IFS_Ifs back;
        ASSERT_TRUE(back.load(path.c_str()));
        // The fans of both quads, on the same vertices (each object numbers its own).
        EXPECT_EQ(back.getCoord(), source.getCoord());
        EXPECT_EQ(back.getCoordIndex(),
                  (std::vector<int>{0, 1, 2, -1, 0, 2, 3, -1, 4, 5, 6, -1, 4, 6, 7, -1}));
        ASSERT_EQ(back.getColorBinding(), IFS_Ifs::PER_FACE);
        const std::vector<float> colours = {1, 0, 0, 1, 0, 0, 0.2f, 0.4f, 0.6f, 0.2f, 0.4f, 0.6f};
        for (std::size_t i = 0; i < colours.size(); ++i)
            EXPECT_NEAR(back.getColor()[i], colours[i], 0.5 / 255) << i;
        // The same record writes the same bytes.
        ASSERT_TRUE(source.save(again.c_str(), options));
        EXPECT_EQ(testfiles::readFile(path), testfiles::readFile(again));
        EXPECT_TRUE(testfiles::isConsistent(back));
    }
}

TEST(ThreeMfWriter, ObjectPerComponentWritesOneBuildItemEach) {
    IFS_Ifs source;
    makeTwoQuads(source);
    testfiles::ScratchDir dir;
    const std::string one = dir.file("one.3mf"), two = dir.file("two.3mf");
    IFS_WriteOptions options;
    ASSERT_TRUE(source.save(one.c_str(), options));
    options.objectPerComponent = true;
    ASSERT_TRUE(source.save(two.c_str(), options));
    // The entries are stored compressed; unzip tells their contents apart.
    const auto items = [&](const std::string& path) {
        const testfiles::RunResult r =
            testfiles::run("/usr/bin/unzip", {"-p", path, "3D/3dmodel.model"});
        int n = 0;
        for (std::size_t at = 0; (at = r.output.find("<item ", at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    if (!testfiles::exists("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is not installed";
    EXPECT_EQ(items(one), 1);
    EXPECT_EQ(items(two), 2);
}

TEST(ThreeMfWriter, PerVertexColoursComeBackPerFace) {
    IFS_Ifs source;
    source.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    source.getCoordIndex() = {0, 1, 2, -1};
    source.getColor() = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    testfiles::ScratchDir dir;
    const std::string path = dir.file("gradient.3mf");
    ASSERT_TRUE(source.save(path.c_str()));
    IFS_Ifs back;
    ASSERT_TRUE(back.load(path.c_str()));
    ASSERT_EQ(back.getColorBinding(), IFS_Ifs::PER_FACE);
    for (const float c : back.getColor())
        EXPECT_NEAR(c, 1 / 3.0f, 1e-6);
}

TEST(ThreeMfWriter, RefusesWithItsReason) {
    IFS_Ifs points, edges, infinite;
    points.getCoord() = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    edges.getCoord() = points.getCoord();
    edges.getCoordIndex() = {0, 1, -1, 1, 2, -1};
    makeTwoQuads(infinite);
    infinite.getCoord()[1] = std::nanf("");
    const struct {
        IFS_Ifs* ifs;
        const char* reason;
    } cases[] = {{&points, "no faces to write"},
                 {&edges, "no faces to write"},
                 {&infinite, "a coordinate is not finite"}};
    testfiles::ScratchDir dir;
    const std::string path = dir.file("refused.3mf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        bool saved = true;
        const std::string trace = withDebug([&] { saved = c.ifs->save(path.c_str()); });
        EXPECT_FALSE(saved);
        EXPECT_FALSE(testfiles::exists(path));
        EXPECT_NE(trace.find(std::string("3MF writer: ") + c.reason), std::string::npos) << trace;
    }
}

TEST(ThreeMfReader, EveryPrefixOfAWrittenFileFailsAndSoDoesGarbage) {
    IFS_Ifs source;
    makeTwoQuads(source);
    testfiles::ScratchDir dir;
    const std::string path = dir.file("good.3mf");
    ASSERT_TRUE(source.save(path.c_str()));
    const std::string good = testfiles::readFile(path);
    IFS_Ifs ifs;
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::string prefix = dir.write("prefix.3mf", good.substr(0, n));
        ASSERT_FALSE(ifs.load(prefix.c_str())) << n;
    }
    // A zip whose compressed model is damaged, and a text file.
    std::string damaged = good;
    for (std::size_t i = 60; i < 120 && i < damaged.size(); ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
    for (const std::string& text : {damaged, std::string("solid x\nendsolid x\n")}) {
        const std::string bad = dir.write("bad.3mf", text);
        EXPECT_FALSE(ifs.load(bad.c_str()));
    }
}

TEST(ThreeMfReader, RefusesComponentGraphsThatNeverEnd) {
    // Object k holds object k - 1 twice, 40 times over; two objects holding each other.
    for (const char* name : {"3mf/exponential-components.3mf", "3mf/cyclic-components.3mf"}) {
        SCOPED_TRACE(name);
        IFS_Ifs ifs;
        bool loaded = true;
        const std::string trace =
            withDebug([&] { loaded = ifs.load(testfiles::dataFile(name).c_str()); });
        EXPECT_FALSE(loaded);
        EXPECT_NE(trace.find("places objects too often"), std::string::npos) << trace;
    }
}

} // namespace
