// IFS_Graph: splitting the vertices into classes of equal labels joined by edges.
#include "ifs/topology/IFS_Graph.h"
#include "ifs/topology/IFS_Partition.h"

#include <cstdio>

// Groups vertices into connected regions of one label and gives each region a class number and one
// copy of its label. Each vertex starts as its own set, and an edge joins the sets of its ends
// when all dimLabel components agree. Equal labels without a connecting path of equal labels stay
// apart: on the path 0-1-2-3 with labels 4 4 9 4 the classes are {0,1}, {2} and {3}. The sets then
// fill v_index, which in turn places the labels in v_labelDst. A false return leaves both outputs
// untouched.
bool IFS_Graph::factorizeVertexLabel(const std::vector<int>& v_label, std::vector<int>& v_index,
                                     std::vector<int>& v_labelDst) const {
    const int nV = getNumberOfVertices();
    const int nLabel = static_cast<int>(v_label.size());
    // Integer division drops leftovers: 7 values for 3 vertices give 2 per vertex and the last is
    // ignored. Fewer values than vertices give 0 and the call fails.
    const int dimLabel = nV > 0 ? nLabel / nV : 0;
    std::fprintf(stderr, "IFS_Graph::factorizeVertexLabel {");
    std::fprintf(stderr, " nVsrc          = %d\n", nV);
    std::fprintf(stderr, " v_label.size() = %d\n", nLabel);
    std::fprintf(stderr, " dimLabel       = %d\n", dimLabel);
    if (nV == 0 || dimLabel < 1)
        return false;

    IFS_Partition partition(nV);
    for (int v = 0; v < nV; ++v) {
        for (const IFS_Edge* e = getFirstEdge(v); e != nullptr; e = getNextEdge(e)) {
            const int a = e->getVertex(0), b = e->getVertex(1);
            // Ends already in one set are linked by a chain of equal labels, so comparing them
            // again could change nothing.
            if (partition.find(a) == partition.find(b))
                continue;
            const int* la = &v_label[static_cast<size_t>(a) * dimLabel];
            const int* lb = &v_label[static_cast<size_t>(b) * dimLabel];
            bool equal = true;
            for (int i = 0; i < dimLabel && equal; ++i)
                equal = la[i] == lb[i];
            if (equal)
                partition.join(a, b);
        }
    }
    partition.makeSetLists();
    const int nClasses = partition.getNumberOfSets();

    // v_label is still read below, so it must not be the same vector as either output.
    v_index.assign(nV, -1);
    for (int k = 0; k < nClasses; ++k) {
        int count = 0;
        const int* members = nullptr;
        partition.getSet(k, count, members);
        for (int i = 0; i < count; ++i)
            v_index[members[i]] = k;
    }
    v_labelDst.assign(static_cast<size_t>(nClasses) * dimLabel, -1);
    // The first vertex of every class writes its label; the others carry the same one.
    std::vector<unsigned char> written(nClasses, 0);
    for (int v = 0; v < nV; ++v) {
        const int k = v_index[v];
        if (written[k])
            continue;
        written[k] = 1;
        for (int i = 0; i < dimLabel; ++i)
            v_labelDst[static_cast<size_t>(k) * dimLabel + i] =
                v_label[static_cast<size_t>(v) * dimLabel + i];
    }
    std::fprintf(stderr, "}");
    return true;
}
