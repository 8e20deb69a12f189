// The step forms of the transform and colour operations: the same change as the
// operation, at their place among the steps.
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testfiles::readFile;
using testfiles::run;
using testfiles::RunResult;
using testfiles::ScratchDir;

struct Form {
    std::vector<std::string> step;      // the step form, before -convert
    std::vector<std::string> operation; // the operation with the same values
};

// Each step after -center gives the bytes of -center alone followed by the operation.
TEST(StepForms, ChangeTheMeshAsTheirOperationAtTheirPlace) {
    const std::vector<Form> forms = {
        {{"-move", "0", "0", "2"}, {"-translate", "0", "0", "2"}},
        {{"-turn", "0", "0.5", "0"}, {"-rotate", "0", "0.5", "0"}},
        {{"-turn-move", "0.6", "0", "0", "1", "-2", "3"},
         {"-transform", "0.6", "0", "0", "1", "-2", "3"}},
        {{"-paint", "1", "0.5", "0"}, {"-color", "1", "0.5", "0"}},
    };
    ScratchDir dir;
    const std::string in = testfiles::dataFile("edit/non-manifold.wrl");
    const std::string centred = dir.file("centred.wrl");
    ASSERT_EQ(run(POLYMEND_BINARY, {"-center", "-convert", in, centred}).status, 0);
    for (const Form& f : forms) {
        std::vector<std::string> chain = {"-center"};
        chain.insert(chain.end(), f.step.begin(), f.step.end());
        chain.insert(chain.end(), {"-convert", in, dir.file("chain.wrl")});
        const RunResult r = run(POLYMEND_BINARY, chain);
        ASSERT_EQ(r.status, 0) << f.step[0] << r.errorOutput;
        EXPECT_EQ(r.errorOutput, "");
        std::vector<std::string> twoRuns = f.operation;
        twoRuns.insert(twoRuns.end(), {centred, dir.file("two.wrl")});
        ASSERT_EQ(run(POLYMEND_BINARY, twoRuns).status, 0) << f.operation[0];
        EXPECT_EQ(readFile(dir.file("chain.wrl")), readFile(dir.file("two.wrl"))) << f.step[0];
    }
}

TEST(StepForms, RefuseARotationVectorLongerThanOne) {
    ScratchDir dir;
    const RunResult r = run(POLYMEND_BINARY, {"-turn", "1", "1", "0", "-convert",
                                              testfiles::dataFile("edit/non-manifold.wrl"),
                                              dir.file("out.wrl")});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.errorOutput, "error : srx*srx+sry*sry+srz*srz>1\n");
    EXPECT_FALSE(testfiles::exists(dir.file("out.wrl")));
}

} // namespace
