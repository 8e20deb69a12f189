// IFS_Graph: smoothing, the Laplacian, polynomial filtering and average edge lengths of
// per-vertex value vectors over the edges of the graph.
#include "ifs/topology/IFS_Graph.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// The listed edges flattened once, so that iterated passes run over plain arrays.
// An edge whose number is not an edge number (a graph never numbered) has number -1:
// it weighs 1 and is no feature.
struct EdgeList {
    std::vector<int> a, b, number;
};

EdgeList listEdges(const IFS_Graph& graph) {
    EdgeList list;
    const int nV = graph.getNumberOfVertices();
    const int nE = graph.getNumberOfEdges();
    list.a.reserve(nE);
    list.b.reserve(nE);
    list.number.reserve(nE);
    for (int v = 0; v < nV; ++v) {
        for (const IFS_Edge* e = graph.getFirstEdge(v); e != nullptr; e = graph.getNextEdge(e)) {
            const int k = e->getNumber();
            list.a.push_back(e->getVertex(0));
            list.b.push_back(e->getVertex(1));
            list.number.push_back(k >= 0 && k < nE ? k : -1);
        }
    }
    return list;
}

float weightOf(const float* weights, int k) {
    return k >= 0 ? weights[k] : 1.0f;
}

// One edge of a smoothing pass: its ends, its weight and which ends it moves (bit 0 for
// a, bit 1 for b).
struct SmoothEdge {
    int a, b;
    float w;
    int moves;
};

// One umbrella step on `values` (nV·dim floats): every moving end goes `factor` of the
// way to the weighted mean of the neighbours it moves towards. D is dim when fixed at
// compile time (the common 3), else 0.
template <int D>
void smoothStep(const std::vector<SmoothEdge>& plan, const std::vector<float>& weightSum,
                float factor, int runtimeDim, float* values, float* delta) {
    const int dim = D > 0 ? D : runtimeDim;
    const int nV = static_cast<int>(weightSum.size());
    std::fill(delta, delta + static_cast<size_t>(nV) * dim, 0.0f);
    for (const SmoothEdge& e : plan) {
        const float* va = values + static_cast<size_t>(e.a) * dim;
        const float* vb = values + static_cast<size_t>(e.b) * dim;
        if (e.moves == 3) { // the common case, without per-end tests
            float* da = delta + static_cast<size_t>(e.a) * dim;
            float* db = delta + static_cast<size_t>(e.b) * dim;
            for (int c = 0; c < dim; ++c) {
                const float d = e.w * (vb[c] - va[c]);
                da[c] += d;
                db[c] -= d;
            }
            continue;
        }
        if (e.moves & 1) {
            float* da = delta + static_cast<size_t>(e.a) * dim;
            for (int c = 0; c < dim; ++c)
                da[c] += e.w * (vb[c] - va[c]);
        }
        if (e.moves & 2) {
            float* db = delta + static_cast<size_t>(e.b) * dim;
            for (int c = 0; c < dim; ++c)
                db[c] -= e.w * (vb[c] - va[c]);
        }
    }
    // All deltas come from the values before the step; only now do the values move. A
    // delta is divided by its weight sum only when that sum is above 0; a vertex without
    // moving edges has a zero delta and stays.
    for (int v = 0; v < nV; ++v) {
        const float* dv = delta + static_cast<size_t>(v) * dim;
        float* value = values + static_cast<size_t>(v) * dim;
        if (weightSum[v] > 0.0f) {
            for (int c = 0; c < dim; ++c)
                value[c] += factor * (dv[c] / weightSum[v]);
        } else {
            for (int c = 0; c < dim; ++c)
                value[c] += factor * dv[c];
        }
    }
}

} // namespace

bool IFS_Graph::smooth(const std::vector<float>& in, std::vector<float>& out, float lambda,
                       float mu, int iterations, std::vector<float>* weights,
                       std::vector<unsigned char>* features,
                       std::vector<unsigned char>* fixed) const {
    const int nV = getNumberOfVertices();
    if (nV == 0)
        return false;
    const int dim = static_cast<int>(in.size() / nV);
    if (dim < 1)
        return false;
    const int nE = getNumberOfEdges();
    // Short caller arrays are padded in place: the caller sees the added entries.
    if (weights != nullptr && static_cast<int>(weights->size()) < nE)
        weights->resize(nE, 1.0f);
    if (features != nullptr && static_cast<int>(features->size()) < nE)
        features->resize(nE, 0);
    if (fixed != nullptr && static_cast<int>(fixed->size()) < nV)
        fixed->resize(nV, 0);

    const EdgeList edges = listEdges(*this);
    const int nListed = static_cast<int>(edges.a.size());
    // A vertex at the end of a feature edge moves only along feature edges.
    std::vector<unsigned char> onFeature(nV, 0);
    std::vector<unsigned char> isFeature(nListed, 0);
    for (int i = 0; i < nListed; ++i) {
        const int k = edges.number[i];
        if (features != nullptr && k >= 0 && (*features)[k] == 1) {
            isFeature[i] = 1;
            onFeature[edges.a[i]] = onFeature[edges.b[i]] = 1;
        }
    }
    std::vector<float> edgeWeight(nListed, 1.0f);
    if (weights != nullptr) {
        for (int i = 0; i < nListed; ++i)
            edgeWeight[i] = weightOf(weights->data(), edges.number[i]);
    }

    const size_t nValues = static_cast<size_t>(nV) * dim;
    if (&out != &in)
        out.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(nValues));
    if (iterations <= 0)
        return false;
    iterations -= iterations % 2; // every lambda step gets its mu step

    // Which ends move along which edge, and so every weight sum, stay the same in every
    // iteration: work them out once.
    std::vector<SmoothEdge> plan(nListed);
    std::vector<float> weightSum(nV, 0.0f);
    for (int i = 0; i < nListed; ++i) {
        const int a = edges.a[i], b = edges.b[i];
        const bool feature = isFeature[i] != 0;
        SmoothEdge& e = plan[i];
        e.a = a;
        e.b = b;
        e.w = edgeWeight[i];
        e.moves = 0;
        if ((fixed == nullptr || (*fixed)[a] == 0) && (feature || !onFeature[a])) {
            e.moves |= 1;
            weightSum[a] += e.w;
        }
        if ((fixed == nullptr || (*fixed)[b] == 0) && (feature || !onFeature[b])) {
            e.moves |= 2;
            weightSum[b] += e.w;
        }
    }
    std::vector<float> delta(nValues);
    float factor = lambda;
    for (int it = 0; it < iterations; ++it) {
        if (dim == 3)
            smoothStep<3>(plan, weightSum, factor, 3, out.data(), delta.data());
        else
            smoothStep<0>(plan, weightSum, factor, dim, out.data(), delta.data());
        factor = factor != lambda ? lambda : mu;
    }
    return true;
}

bool IFS_Graph::smoothVertexLabel(const std::vector<float>& in, std::vector<float>& out,
                                  float lambda, float mu, int iterations,
                                  const std::vector<int>& labels, float x,
                                  std::vector<unsigned char>* features,
                                  std::vector<unsigned char>* fixed) const {
    const int nV = getNumberOfVertices();
    if (nV == 0 || static_cast<int>(in.size() / nV) < 1)
        return false;
    const int dimLabel = static_cast<int>(labels.size() / nV);
    if (dimLabel < 1 || !(x > 0.0f && x < 1.0f))
        return false;
    const int nE = getNumberOfEdges();
    std::vector<float> weights(nE, 0.0f); // numbers that no listed edge carries keep 0
    for (int v = 0; v < nV; ++v) {
        for (const IFS_Edge* e = getFirstEdge(v); e != nullptr; e = getNextEdge(e)) {
            const int k = e->getNumber();
            if (k < 0 || k >= nE)
                continue;
            const int* la = &labels[static_cast<size_t>(e->getVertex(0)) * dimLabel];
            const int* lb = &labels[static_cast<size_t>(e->getVertex(1)) * dimLabel];
            bool equal = true;
            for (int i = 0; i < dimLabel && equal; ++i)
                equal = la[i] == lb[i];
            weights[k] = equal ? x : 1.0f - x;
        }
    }
    return smooth(in, out, lambda, mu, iterations, &weights, features, fixed);
}

void IFS_Graph::laplacian(int dim, const float* values, float* out, const float* weights,
                          float* sums) const {
    const int nV = getNumberOfVertices();
    const int nE = getNumberOfEdges();
    std::fill(out, out + static_cast<size_t>(nV) * dim, 0.0f);
    std::fill(sums, sums + nV, 0.0f);
    for (int v = 0; v < nV; ++v) {
        for (const IFS_Edge* e = getFirstEdge(v); e != nullptr; e = getNextEdge(e)) {
            const int k = e->getNumber();
            const float w = weightOf(weights, k >= 0 && k < nE ? k : -1);
            const int a = e->getVertex(0), b = e->getVertex(1);
            const float* va = values + static_cast<size_t>(a) * dim;
            const float* vb = values + static_cast<size_t>(b) * dim;
            float* oa = out + static_cast<size_t>(a) * dim;
            float* ob = out + static_cast<size_t>(b) * dim;
            sums[a] += w;
            for (int c = 0; c < dim; ++c)
                oa[c] -= (vb[c] - va[c]) * w;
            if (oriented)
                continue;
            sums[b] += w;
            for (int c = 0; c < dim; ++c)
                ob[c] += (vb[c] - va[c]) * w;
        }
    }
    for (int v = 0; v < nV; ++v) {
        if (!(sums[v] > 0.0f))
            continue;
        float* ov = out + static_cast<size_t>(v) * dim;
        for (int c = 0; c < dim; ++c)
            ov[c] /= sums[v];
    }
}

bool IFS_Graph::polynomialFilter(const std::vector<float>& in, std::vector<float>& out,
                                 const std::vector<float>& c, int count) const {
    const int nV = getNumberOfVertices();
    if (nV == 0)
        return false;
    const int dim = static_cast<int>(in.size() / nV);
    if (dim < 1)
        return false;
    const size_t n = static_cast<size_t>(nV) * dim;
    if (&out != &in)
        out.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
    // The polynomial of degree count needs count + 1 coefficients.
    if (count <= 0 || static_cast<int>(c.size()) <= count)
        return false;

    const std::vector<float> weights(getNumberOfEdges(), 1.0f);
    std::vector<float> sums(nV);
    std::vector<float> q(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<float> r(n), s(n);
    // T1 = K(T0), K being half a step towards the neighbour mean.
    laplacian(dim, q.data(), r.data(), weights.data(), sums.data());
    for (size_t i = 0; i < n; ++i)
        r[i] = q[i] - 0.5f * r[i];
    for (size_t i = 0; i < n; ++i)
        out[i] = c[0] * q[i] + c[1] * r[i];
    // T(i) = 2·K(T(i-1)) - T(i-2); K(x) = x - L(x)/2, so 2·K(r) = 2·r - L(r).
    for (int k = 2; k <= count; ++k) {
        laplacian(dim, r.data(), s.data(), weights.data(), sums.data());
        for (size_t i = 0; i < n; ++i) {
            s[i] = 2.0f * r[i] - s[i] - q[i];
            out[i] += c[k] * s[i];
        }
        q.swap(r); // q <- T(k-1)
        r.swap(s); // r <- T(k); s now holds T(k-2), overwritten next round
    }
    return true;
}

void IFS_Graph::averageEdgeLength(int dim, const float* values, float* out, const float* weights,
                                  float* sums) const {
    const int nV = getNumberOfVertices();
    const int nE = getNumberOfEdges();
    std::fill(out, out + nV, 0.0f);
    std::fill(sums, sums + nV, 0.0f);
    for (int v = 0; v < nV; ++v) {
        for (const IFS_Edge* e = getFirstEdge(v); e != nullptr; e = getNextEdge(e)) {
            const int k = e->getNumber();
            const float w = weightOf(weights, k >= 0 && k < nE ? k : -1);
            const int a = e->getVertex(0), b = e->getVertex(1);
            const float* va = values + static_cast<size_t>(a) * dim;
            const float* vb = values + static_cast<size_t>(b) * dim;
            float squared = 0.0f;
            for (int c = 0; c < dim; ++c) {
                const float d = vb[c] - va[c];
                squared += d * d;
            }
            const float length = squared > 0.0f ? std::sqrt(squared) : 0.0f;
            sums[a] += w;
            out[a] += length * w;
            if (oriented)
                continue;
            sums[b] += w;
            out[b] += length * w;
        }
    }
    for (int v = 0; v < nV; ++v) {
        if (sums[v] > 0.0f)
            out[v] /= sums[v];
    }
}
