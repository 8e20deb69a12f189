// Tests of label indexing, the four comparisons and averaging by class.
#include "ifs/topology/IFS_Vector.h"
#include "tests/ifs/labels/LabelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using labeltest::captureStderr;

// Runs the labelling, comparison and averaging calls of IFS_Vector over small tables of inputs and
// expected arrays. A label is labels.size() / item count consecutive integers; equal labels form a
// class, and classes are numbered in ascending label order. Indexing also lists the items class by
// class, with the class boundaries in a second array, and averaging reads those two arrays to give
// one result per class. The comparisons depend on a label dimension held by the class itself, so
// it has to be set before they are called.
TEST(LabelIndexing, ClassesFollowLabelOrder) {
    struct Case {
        const char* name;
        int nVsrc;
        std::vector<int> labels;
        std::vector<int> index, labelDst, partStart, order;
    };
    // In the first row item 3 has label 1, items 1 and 4 have 3, and items 0 and 2 have 7. The
    // order is thus 3, then 1 4, then 0 2, with boundaries 0, 1, 3, 5. Seven labels for three
    // items give 7 / 3 = 2 values per label, so the last 0 is not read.
    const Case kCases[] = {
        {"one-value labels",
         5,
         {7, 3, 7, 1, 3},
         {2, 1, 2, 0, 1},
         {1, 3, 7},
         {0, 1, 3, 5},
         {3, 1, 4, 0, 2}},
        {"equal labels leave the heap out of insertion order",
         4,
         {6, 6, 6, 6},
         {0, 0, 0, 0},
         {6},
         {0, 4},
         {0, 2, 1, 3}},
        {"two-value labels compare lexicographically",
         2,
         {2, 0, 1, 9},
         {1, 0},
         {1, 9, 2, 0},
         {0, 1, 2},
         {1, 0}},
        {"values beyond the items are ignored",
         3,
         {4, 4, 1, 1, 4, 4, 0},
         {1, 0, 1},
         {1, 1, 4, 4},
         {0, 1, 3},
         {1, 0, 2}},
        {"negative labels", 3, {0, -5, 0}, {1, 0, 1}, {-5, 0}, {0, 1, 3}, {1, 0, 2}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The outputs start with a stray 9, so the exact comparisons below also show that old
        // content is replaced, not appended to.
        std::vector<int> index = {9}, labelDst = {9}, order = {9}, partStart = {9};
        EXPECT_TRUE(IFS_Vector::indexLabel(c.nVsrc, c.labels, index, labelDst, &order, &partStart));
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(labelDst, c.labelDst);
        EXPECT_EQ(partStart, c.partStart);
        EXPECT_EQ(order, c.order);
    }
}

TEST(LabelIndexing, PrintsWhateverTheDebugSwitch) {
    std::vector<int> index, labelDst, partStart;
    const std::string text = captureStderr([&] {
        EXPECT_TRUE(IFS_Vector::indexLabel(3, {5, 5, 2}, index, labelDst, nullptr, &partStart));
    });
    EXPECT_EQ(text, "IFS_Vector::indexLabel {\nnVsrc    = 3\ndimLabel = 1\n0\n1\n2\n"
                    "v_partStart.size()-1 = 2\nindx.size() = 3\nnVdst    = 2\n}\n");
    // Both optional outputs may be null. Without a part array the line giving its size is left out
    // of the text.
    const std::string withoutParts = captureStderr(
        [&] { EXPECT_TRUE(IFS_Vector::indexLabel(1, {5}, index, labelDst, nullptr, nullptr)); });
    EXPECT_EQ(withoutParts, "IFS_Vector::indexLabel {\nnVsrc    = 1\ndimLabel = 1\n0\n1\n2\n"
                            "indx.size() = 1\nnVdst    = 1\n}\n");
}

TEST(LabelIndexing, FailsWithoutTouchingOutputs) {
    struct Case {
        const char* name;
        int nVsrc;
        std::vector<int> labels;
    };
    // Two labels for three items would give 2 / 3 = 0 values per label, so that row is refused
    // like a count of zero or below.
    const Case kCases[] = {{"no items", 0, {1, 2}},
                           {"negative count", -2, {1}},
                           {"fewer labels than items", 3, {1, 2}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<int> index = {9}, labelDst = {8}, order = {7}, partStart = {6};
        std::string text = captureStderr([&] {
            EXPECT_FALSE(
                IFS_Vector::indexLabel(c.nVsrc, c.labels, index, labelDst, &order, &partStart));
        });
        // The text ends after the opening line, with neither the item count nor the closing brace,
        // because the call returns before it prints them.
        EXPECT_EQ(text, "IFS_Vector::indexLabel {\n");
        EXPECT_EQ(index, std::vector<int>{9});
        EXPECT_EQ(labelDst, std::vector<int>{8});
        EXPECT_EQ(order, std::vector<int>{7});
        EXPECT_EQ(partStart, std::vector<int>{6});
    }
}

TEST(LabelComparisons, IntegersAndFloats) {
    // The comparisons take bare pointers and no length, so each array passed must hold at least
    // this many values.
    IFS_Vector::setLabelDimension(2);
    const int a[] = {1, 9}, b[] = {2, 0}, c[] = {1, 9};
    EXPECT_TRUE(IFS_Vector::labelLessOrEqual(a, b));
    EXPECT_FALSE(IFS_Vector::labelLessOrEqual(b, a));
    EXPECT_TRUE(IFS_Vector::labelLessOrEqual(a, c));
    EXPECT_TRUE(IFS_Vector::labelEqual(a, c));
    EXPECT_FALSE(IFS_Vector::labelEqual(a, b));

    // With equal first values the second decides: 5 against 2 puts x after y.
    const float x[] = {1.0f, 5.0f}, y[] = {1.0f, 2.0f}, n[] = {NAN, 0.0f};
    EXPECT_FALSE(IFS_Vector::valueLessOrEqual(x, y));
    EXPECT_TRUE(IFS_Vector::valueLessOrEqual(y, x));
    EXPECT_TRUE(IFS_Vector::valueLessOrEqual(x, x));
    // An unordered pair decides "in order" at once, and counts as equal.
    EXPECT_TRUE(IFS_Vector::valueLessOrEqual(n, x));
    EXPECT_TRUE(IFS_Vector::valueLessOrEqual(x, n));
    EXPECT_FALSE(IFS_Vector::valueEqual(x, y));
    const float m[] = {NAN, 5.0f};
    EXPECT_TRUE(IFS_Vector::valueEqual(m, x));
    IFS_Vector::setLabelDimension(1);
    EXPECT_EQ(IFS_Vector::getLabelDimension(), 1);
    EXPECT_TRUE(IFS_Vector::valueEqual(x, y)); // only the first value is compared now
}

TEST(AveragePartitions, MeanOrClosestMember) {
    struct Case {
        const char* name;
        std::vector<int> order, partStart;
        std::vector<float> data;
        unsigned char closest;
        std::vector<float> out;
    };
    // The parts are order[partStart[k]] up to, not including, order[partStart[k + 1]]. In the
    // two-value row part 0 holds items 2 and 0, that is (4, 2) and (0, 0), with mean (2, 1). In
    // the last row the mean is 11 / 3, about 3.67, and member 1 is nearer to it than 0 or 10.
    const Case kCases[] = {
        {"means", {0, 1, 2}, {0, 2, 3}, {1, 3, 8}, 0, {2, 8}},
        {"closest takes the first of two equally near", {0, 1, 2}, {0, 2, 3}, {1, 3, 8}, 1, {1, 8}},
        {"closest flag other than 1 is the mean", {0, 1, 2}, {0, 2, 3}, {1, 3, 8}, 2, {2, 8}},
        {"two-value data follows v_order",
         {2, 0, 1},
         {0, 2, 3},
         {0, 0, 9, 9, 4, 2},
         0,
         {2, 1, 9, 9}},
        {"closest picks a real member", {0, 1, 2}, {0, 3}, {0, 1, 10}, 1, {1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out;
        EXPECT_TRUE(IFS_Vector::averagePartitions(c.order, c.partStart, c.data, out, c.closest));
        EXPECT_EQ(out, c.out);
    }
    // The output may be the data array itself: three values go in and the same vector comes back
    // with two.
    std::vector<float> inPlace = {1, 3, 8};
    EXPECT_TRUE(IFS_Vector::averagePartitions({0, 1, 2}, {0, 2, 3}, inPlace, inPlace, 0));
    EXPECT_EQ(inPlace, (std::vector<float>{2, 8}));
}

TEST(AveragePartitions, RejectsBadArrays) {
    struct Case {
        const char* name;
        std::vector<int> order, partStart;
        std::vector<float> data;
    };
    // Each row breaks one condition on the arrays. A lone start bounds no part, one value for two
    // items leaves zero values per item, and a start of 3 runs past an order of two items.
    const Case kCases[] = {
        {"empty order", {}, {0}, {1}},
        {"no part", {0}, {0}, {1}},
        {"more parts than items", {0}, {0, 0, 1}, {1}},
        {"too little data", {0, 1}, {0, 2}, {1}},
        {"part beyond the order", {0, 1}, {0, 3}, {1, 2}},
        {"decreasing starts", {0, 1}, {0, 2, 1}, {1, 2}},
        {"member outside the data", {0, 5}, {0, 2}, {1, 2}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out = {7};
        EXPECT_FALSE(IFS_Vector::averagePartitions(c.order, c.partStart, c.data, out, 0));
        EXPECT_EQ(out, std::vector<float>{7});
    }
}

TEST(AverageByLabel, IndexesThenAverages) {
    std::vector<int> index;
    std::vector<float> out;
    // Indexing prints to standard error, so the capture here just keeps the test log quiet. Label
    // 1 becomes class 0 with mean (10 + 20) / 2 = 15, and label 3 becomes class 1 with mean (0 +
    // 4) / 2 = 2.
    captureStderr([&] {
        EXPECT_TRUE(IFS_Vector::averageByLabel(4, {3, 1, 3, 1}, index, {0, 10, 4, 20}, out, 0));
    });
    EXPECT_EQ(index, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(out, (std::vector<float>{15, 2}));
    captureStderr([&] {
        EXPECT_FALSE(IFS_Vector::averageByLabel(0, {1}, index, {1}, out, 0));
        // Here the labels are sufficient but the data is not: two values cannot cover three items.
        EXPECT_FALSE(IFS_Vector::averageByLabel(3, {1, 2, 3}, index, {1, 2}, out, 0));
        EXPECT_FALSE(IFS_Vector::averageByLabel(3, {1, 2}, index, {1, 2, 3}, out, 0));
    });
}
