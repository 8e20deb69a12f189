// The record: defaults, counts, bindings, clearing, copy and exchange.
#include "ifs/IFS_Ifs.h"

#include <gtest/gtest.h>

TEST(Record, NewRecordIsEmpty) {
    IFS_Ifs ifs;
    EXPECT_EQ(ifs.getNumberOfVertices(), 0);
    EXPECT_EQ(ifs.getNumberOfFaces(), 0);
    EXPECT_EQ(ifs.getCoordBinding(), IFS_Ifs::PER_VERTEX);
    EXPECT_EQ(ifs.getNormalBinding(), IFS_Ifs::NONE);
    EXPECT_EQ(ifs.getColorBinding(), IFS_Ifs::NONE);
    EXPECT_EQ(ifs.getTexCoordBinding(), IFS_Ifs::NONE);
    EXPECT_STREQ(ifs.getTexFname(), "");
}
