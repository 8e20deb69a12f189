// IFS_Vector: small routines on float triples (normals, centroids) and on arrays of
// per-item values, gathered as class-wide functions.
#pragma once

class IFS_Vector {
public:
    IFS_Vector() = delete;

    // out = (p1 - p0) x (p2 - p0), each difference rounded to a float first; made unit
    // length when `normalize` is set.
    static void triangleNormal(const float* p0, const float* p1, const float* p2, float* out,
                               bool normalize);
    // out = the average of the n points coord[3 * corners[i]]; n = 0 gives NaN.
    static void centroid(const float* coord, int n, const int* corners, float* out);
    // n = 3: the triangle normal of the corners; n >= 4: the sum of the triangle normals
    // (centroid, corner i, corner i+1) around the polygon, whose length is twice the area
    // of a planar polygon; unit length when `normalize` is set. n < 3 leaves out alone.
    static void polygonNormal(const float* coord, int n, const int* corners, float* out,
                              bool normalize);
    // Divides the triple by its length when that is above 0; otherwise leaves it.
    static void normalize(float* v);

    // Label indexing (ifs/labels/)
};
