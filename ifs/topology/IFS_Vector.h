// IFS_Vector: small routines on float triples (normals, centroids) and on arrays of
// per-item values, gathered as class-wide functions.
#pragma once

#include <vector>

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

    // Numbers the distinct labels of nVsrc items (v_label: d = size / nVsrc values each,
    // extra values ignored) 0, 1, ... in increasing lexicographic order. v_index gets the
    // class of every item, v_labelDst the label of every class; when given, v_order the
    // items class by class and v_partStart the first v_order position of every class,
    // then nVsrc. Prints its progress to standard error whatever the debug switch, unless
    // `quiet`. False, outputs untouched, when nVsrc <= 0 or d < 1. Sets the label
    // dimension to d. O(nVsrc log nVsrc · d).
    static bool indexLabel(int nVsrc, const std::vector<int>& v_label, std::vector<int>& v_index,
                           std::vector<int>& v_labelDst, std::vector<int>* v_order = nullptr,
                           std::vector<int>* v_partStart = nullptr, bool quiet = false);
    // v_out becomes one data vector per part (v_data: size / items values per item): the
    // mean of the part's members, or with closest == 1 an exact copy of the first member
    // nearest to it. v_out may be v_data. False, v_out untouched, on an empty order, fewer
    // than 1 or more parts than items, too little data, or parts and members that do not
    // lie inside the arrays.
    static bool averagePartitions(const std::vector<int>& v_order,
                                  const std::vector<int>& v_partStart,
                                  const std::vector<float>& v_data, std::vector<float>& v_out,
                                  unsigned char closest);
    // indexLabel, then averagePartitions of v_data over its classes.
    static bool averageByLabel(int nVsrc, const std::vector<int>& v_label,
                               std::vector<int>& v_index, const std::vector<float>& v_data,
                               std::vector<float>& v_out, unsigned char closest);

    // Heap callbacks over the label dimension's values at two item addresses: ints for
    // the label pair, floats for the value pair. Both less-or-equal functions are true
    // for equal items; an unordered float pair counts as in order and as equal.
    static bool labelLessOrEqual(const void* a, const void* b);
    static bool labelEqual(const void* a, const void* b);
    static bool valueLessOrEqual(const void* a, const void* b);
    static bool valueEqual(const void* a, const void* b);
    static void setLabelDimension(int d) { labelDimension = d; }
    static int getLabelDimension() { return labelDimension; }

private:
    // Number of values the comparisons read. The heap hands its callbacks two item
    // addresses and nothing else, so indexLabel and the merging of equal value vectors
    // set it immediately before they fill a heap; only one such sort runs at a time on
    // each thread (the value is per thread, so threads labelling different meshes do not
    // meet).
    static thread_local int labelDimension;
};
