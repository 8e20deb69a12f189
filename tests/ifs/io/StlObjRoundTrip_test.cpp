// Every fixture that loads goes through the STL writer (both forms) and the OBJ writer
// and back: STL keeps the fan triangles' corners bit for bit, OBJ the vertices and the
// faces (empty faces, which OBJ cannot say, excepted).
#include "ifs/IFS_Ifs.h"
#include "ifs/io/IFS_Formats.h"
#include "tests/support/RecordText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> fixturesThatLoad() {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(testfiles::dataFile(""))) {
        IFS_Ifs ifs;
        if (entry.is_regular_file() && ifs.load(entry.path().c_str()))
            names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The corners of the fan triangles of every face, in order.
std::vector<float> fanCorners(const IFS_Ifs& ifs) {
    std::vector<float> corners;
    const std::vector<int>& index = ifs.getCoordIndex();
    const std::vector<float>& c = ifs.getCoord();
    for (std::size_t start = 0; start < index.size();) {
        std::size_t stop = start;
        while (stop < index.size() && index[stop] >= 0)
            ++stop;
        for (std::size_t k = start + 1; k + 1 < stop; ++k) {
            for (const int v : {index[start], index[k], index[k + 1]})
                corners.insert(corners.end(), c.begin() + 3 * v, c.begin() + 3 * v + 3);
        }
        start = stop + 1;
    }
    return corners;
}

TEST(StlObjRoundTrip, EveryFixtureThroughEveryForm) {
    const std::vector<std::string> fixtures = fixturesThatLoad();
    ASSERT_GT(fixtures.size(), 10u);
    for (const std::string& name : fixtures) {
        SCOPED_TRACE(name);
        IFS_Ifs source;
        ASSERT_TRUE(source.load(name.c_str()));
        testfiles::ScratchDir dir;
        for (const bool ascii : {false, true}) {
            IFS_WriteOptions options;
            options.ascii = ascii;
            const std::string path = dir.file("out.stl");
            if (!source.save(path.c_str(), options))
                continue; // non-finite values or corners that name no vertex
            IFS_Ifs back;
            ASSERT_TRUE(back.load(path.c_str())) << ascii;
            EXPECT_EQ(back.getCoord(), fanCorners(source)) << ascii;
            EXPECT_EQ(back.getNumberOfNormals(), back.getNumberOfFaces());
            EXPECT_TRUE(testfiles::isConsistent(back));
        }
        const std::string path = dir.file("out.obj");
        if (!source.save(path.c_str()))
            continue;
        IFS_Ifs back;
        ASSERT_TRUE(back.load(path.c_str()));
        EXPECT_EQ(back.getCoord(), source.getCoord());
        std::vector<int> faces; // the source's faces, closed, without empty ones
        for (const int v : source.getCoordIndex()) {
            if (v >= 0 || (!faces.empty() && faces.back() >= 0))
                faces.push_back(v >= 0 ? v : -1);
        }
        if (!faces.empty() && faces.back() >= 0)
            faces.push_back(-1);
        EXPECT_EQ(back.getCoordIndex(), faces);
        EXPECT_TRUE(testfiles::isConsistent(back));
    }
}

} // namespace
