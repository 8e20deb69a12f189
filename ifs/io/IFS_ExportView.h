// IFS_ExportView: what the OFF and PLY writers take from a record. Whole vertices, the
// faces with an unterminated last one closed (in the view, not in the record), and the
// properties whose binding these formats hold: values per vertex, and per-face values
// looked up through their index. A property with too few values is left out.
#pragma once

#include <cstddef>
#include <vector>

class IFS_Ifs;

struct IFS_ExportView {
    int nV = 0;
    int nF = 0;
    std::size_t corners = 0; // the record's coordIndex entries, terminators included
    // Ranges of whole faces, cut where the corners lie (a few for each worker thread, one
    // when one thread does the work): range r is coordIndex[rangeAt[r], rangeAt[r + 1]),
    // whose first face is number rangeFace[r]. The range that ends at the array's end may
    // end in an unterminated face.
    std::vector<std::size_t> rangeAt;
    std::vector<int> rangeFace;
    int threads = 1;
    int maxFaceSize = 0;
    const float* vertexNormal = nullptr;   // 3 per vertex, or null
    const float* vertexColor = nullptr;    // 3 per vertex, or null
    const float* vertexTexCoord = nullptr; // 2 per vertex, or null
    std::vector<float> faceNormal;         // 3 per face, or empty
    std::vector<float> faceColor;          // 3 per face, or empty

    int getNumberOfFaces() const { return nF; }
    std::size_t numberOfRanges() const { return rangeAt.size() - 1; }
    // Calls visit(f, start, size) for the faces of range r in order: face f is
    // coordIndex[start .. start + size) (its terminator excluded).
    template <typename Visit>
    void forFaces(const int* coordIndex, std::size_t r, Visit visit) const {
        int f = rangeFace[r];
        for (std::size_t p = rangeAt[r], end = rangeAt[r + 1]; p < end; ++f) {
            std::size_t q = p;
            while (q < end && coordIndex[q] >= 0)
                ++q;
            visit(f, static_cast<int>(p), static_cast<int>(q - p));
            p = q + 1;
        }
    }
};

// Fills `view` from `ifs`. False, with the reason at the library debug level, when a
// face names a vertex without coordinates or a value that would be written is not
// finite: no format this serves has a word for those, and its reader would refuse them.
bool IFS_makeExportView(const IFS_Ifs& ifs, const char* format, IFS_ExportView& view);
