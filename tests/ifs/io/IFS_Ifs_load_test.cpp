// File type dispatch: extensions, cleared records and the loadFrom traces.
#include "ifs/IFS_Ifs.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One triangle on three vertices, so a load that works leaves a vertex count of 3.
const std::string kMesh = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coordIndex [ 0 1 2 "
                          "-1 ] coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] } } }\n";

TEST(FileDispatch, ChoosesByExtension) {
    testfiles::ScratchDir dir;
    const struct {
        const char* name;
        bool loads;
    } cases[] = {{"a.b.wrl", true}, {".wrl", true},      {"mesh", false},
                 {"mesh.", false},  {"MESH.WRL", true}, {"dir.old/mesh", false}};
    // The last case writes into this directory. The dot in "dir.old" belongs to the directory, so
    // "mesh" inside it still has no extension.
    mkdir(dir.file("dir.old").c_str(), 0755);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is the same valid mesh in each case, which leaves the name as the only thing
        // that can decide the result.
        const std::string path = dir.write(c.name, kMesh);
        IFS_Ifs ifs;
        // Stale values go in first: a load that failed without clearing the record would still
        // report one vertex and a false solid flag.
        ifs.getCoord() = {9, 9, 9};
        ifs.setSolid(false);
        EXPECT_EQ(ifs.load(path.c_str()), c.loads);
        EXPECT_EQ(ifs.getNumberOfVertices(), c.loads ? 3 : 0); // cleared even on failure
        EXPECT_TRUE(ifs.getSolid());
    }
    IFS_Ifs ifs;
    EXPECT_FALSE(ifs.load(nullptr));
    EXPECT_FALSE(ifs.save(nullptr));
    // A refused save must also leave no file behind, hence the check on the path after the call.
    const std::string noFormat = dir.file("out." + testfiles::extensionNoFormatHas());
    EXPECT_FALSE(ifs.save(noFormat.c_str()));
    EXPECT_FALSE(testfiles::exists(noFormat));
    EXPECT_TRUE(ifs.save(dir.file("out.WRL").c_str()));
    EXPECT_TRUE(ifs.save(dir.file("out.wrl").c_str()));
}

using testfiles::captureStandardError;

TEST(FileDispatch, LoadFromBuildsThePathAndTraces) {
    testfiles::ScratchDir dir;
    dir.write("bunny.wrl", kMesh);
    IFS_Ifs ifs;
    bool ok = false;
    EXPECT_EQ(
        captureStandardError([&] { ok = ifs.loadFrom(dir.path().c_str(), "bunny", "wrl", 1); }),
        "reading input file \"" + dir.file("bunny.wrl") + "\" {\nOK }\n");
    EXPECT_TRUE(ok);
    EXPECT_EQ(captureStandardError([&] { ok = ifs.loadWrl(dir.path().c_str(), "missing", 1); }),
              "reading input file \"" + dir.file("missing.wrl") + "\" {\nERROR }\n");
    EXPECT_FALSE(ok);
    // A last argument of 0 keeps even a failing load silent, whereas 1 prints the path and then OK
    // or ERROR.
    EXPECT_EQ(
        captureStandardError([&] { ok = ifs.loadFrom(dir.path().c_str(), "bunny", "iv", 0); }), "");
    EXPECT_FALSE(ok);
    // The working directory belongs to the whole process, so it is put back before the test ends.
    // With "." as the directory the traced path is the bare file name.
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(captureStandardError([&] { ok = ifs.loadFrom(".", "bunny", "wrl", 1); }),
              "reading input file \"bunny.wrl\" {\nOK }\n");
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(ok);
}

TEST(FileDispatch, TextureNameTrace) {
    IFS_Ifs ifs;
    EXPECT_EQ(captureStandardError([&] { ifs.setTexFname("tex.rgb"); }), "texFname=\"tex.rgb\"\n");
    // A null name is stored and traced like an empty one.
    EXPECT_EQ(captureStandardError([&] { ifs.setTexFname(nullptr); }), "texFname=\"\"\n");
}

} // namespace
