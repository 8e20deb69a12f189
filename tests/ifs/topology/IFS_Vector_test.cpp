// The vector routines: triangle and polygon normals, centroids and normalisation.
#include "ifs/topology/IFS_Vector.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks the IFS_Vector routines on five points, packed as x, y, z triples, and on single vectors.
// Unnormalised normals carry twice the area as their length, so the triangle of area 2 gives 4 and
// the square of area 4 gives 8. Reversing the corner order flips the sign.
TEST(VectorRoutines, ComputesNormalsAndCentroids) {
    const float coord[] = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 0, 0, 3};
    float out[3];
    IFS_Vector::triangleNormal(&coord[0], &coord[3], &coord[9], out, false);
    EXPECT_EQ(out[2], 4.0f);
    IFS_Vector::triangleNormal(&coord[0], &coord[3], &coord[9], out, true);
    EXPECT_EQ(out[2], 1.0f);

    const int square[] = {0, 1, 2, 3};
    IFS_Vector::polygonNormal(coord, 4, square, out, false);
    EXPECT_FLOAT_EQ(out[2], 8.0f); // twice the area
    const int reversed[] = {3, 2, 1, 0};
    IFS_Vector::polygonNormal(coord, 4, reversed, out, true);
    EXPECT_FLOAT_EQ(out[2], -1.0f);
    out[0] = out[1] = out[2] = 7.0f;
    IFS_Vector::polygonNormal(coord, 2, square, out, true); // fewer than 3: untouched
    EXPECT_EQ(out[0], 7.0f);

    // Points (0,0,0), (2,0,0) and (0,0,3) average to x = 2/3 and z = 1. With a count of 0 the
    // result is NaN.
    const int corners[] = {0, 1, 4};
    IFS_Vector::centroid(coord, 3, corners, out);
    EXPECT_FLOAT_EQ(out[0], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(out[2], 1.0f);
    IFS_Vector::centroid(coord, 0, corners, out);
    EXPECT_TRUE(std::isnan(out[0]));
}

TEST(VectorRoutines, NormalizesOnlyNonZeroVectors) {
    float v[] = {3, 0, 4};
    IFS_Vector::normalize(v);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
    float zero[] = {0, 0, 0};
    IFS_Vector::normalize(zero);
    EXPECT_EQ(zero[0], 0.0f);
    float tiny[] = {1e-30f, 0, 0}; // its square underflows a float, not a double
    IFS_Vector::normalize(tiny);
    EXPECT_FLOAT_EQ(tiny[0], 1.0f);
}
