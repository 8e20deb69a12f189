// Disjoint sets: joins by size, normalisation and the canonical set lists.
#include "ifs/topology/IFS_Partition.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every set as its member list, after makeSetLists.
std::vector<std::vector<int>> setLists(const IFS_Partition& p) {
    std::vector<std::vector<int>> sets;
    for (int k = 0; k < p.getNumberOfSets(); ++k) {
        int count = 0;
        const int* members = nullptr;
        p.getSet(k, count, members);
        sets.emplace_back(members, members + count);
    }
    return sets;
}

} // namespace

TEST(Partition, JoinsBySizeAndListsSetsBySmallestMember) {
    IFS_Partition p(5);
    EXPECT_EQ(p.join(3, 1), 3); // equal sizes: the first argument's representative stays
    EXPECT_EQ(p.join(1, 4), 3); // 3's set is the larger one
    EXPECT_EQ(p.getNumberOfSets(), 3);
    EXPECT_EQ(p.find(4), 3);
    EXPECT_EQ(p.getSetSize(3), 3);
    EXPECT_EQ(p.getSetSize(1), 0);
    p.makeSetLists();
    EXPECT_EQ(setLists(p), (std::vector<std::vector<int>>{{0}, {1, 3, 4}, {2}}));
    EXPECT_EQ(p.find(3), 1);
    EXPECT_EQ(p.find(4), 1);
    EXPECT_EQ(p.getSetSize(1), 3);
    EXPECT_EQ(p.getSetSize(3), 0);
}

TEST(Partition, KeepsTheRepresentativeOfTheLargerOrFirstSet) {
    IFS_Partition p(4);
    EXPECT_EQ(p.join(0, 1), 0);
    EXPECT_EQ(p.join(2, 0), 0); // sizes 1 and 2: the larger set's representative
    EXPECT_EQ(p.join(1, 2), 0); // already one set: unchanged count
    EXPECT_EQ(p.getNumberOfSets(), 2);
    EXPECT_EQ(p.getNumberOfElements(), 4);
    p.reset(4);
    EXPECT_EQ(p.getNumberOfSets(), 4);
    EXPECT_EQ(p.find(1), 1);
    p.reset(9); // beyond the capacity: ignored
    EXPECT_EQ(p.getNumberOfElements(), 4);
    p.reset(2);
    EXPECT_EQ(p.getNumberOfElements(), 2);
    EXPECT_EQ(p.getNumberOfSets(), 2);
}

TEST(Partition, NormalizesLongChains) {
    const int n = 100000;
    IFS_Partition p(n);
    for (int i = n - 1; i > 0; --i)
        p.join(i, i - 1);
    EXPECT_EQ(p.getNumberOfSets(), 1);
    p.normalize();
    EXPECT_EQ(p.find(n - 1), 0);
    EXPECT_EQ(p.getSetSize(0), n);
    p.makeSetLists();
    int count = 0;
    const int* members = nullptr;
    p.getSet(0, count, members);
    ASSERT_EQ(count, n);
    EXPECT_EQ(members[0], 0);
    EXPECT_EQ(members[n - 1], n - 1);
}

TEST(Partition, AnswersNothingOutsideItsSets) {
    IFS_Partition p(3);
    int count = 7;
    const int* members = nullptr;
    p.getSet(0, count, members); // no set lists yet
    EXPECT_EQ(count, 0);
    p.makeSetLists();
    for (int k : {-1, 3}) {
        count = 7;
        p.getSet(k, count, members);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(members, nullptr);
    }
    for (int n : {0, -4}) {
        IFS_Partition empty(n);
        EXPECT_EQ(empty.getNumberOfElements(), 0);
        EXPECT_EQ(empty.getNumberOfSets(), 0);
        empty.makeSetLists();
        empty.getSet(0, count, members);
        EXPECT_EQ(count, 0);
        empty.reset(1); // no capacity: ignored
        EXPECT_EQ(empty.getNumberOfElements(), 0);
    }
}
