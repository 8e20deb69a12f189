// IFS_ExportView: what the OFF and PLY writers take from a record. Whole vertices, the
// faces with an unterminated last one closed (in the view, not in the record), and the
// properties whose binding these formats hold: values per vertex, and per-face values
// looked up through their index. A property with too few values is left out.
#pragma once

#include <vector>

class IFS_Ifs;

struct IFS_ExportView {
    int nV = 0;
    std::vector<int> faceStart; // face f is coordIndex[faceStart[f] .. faceStart[f+1]-1)
    int maxFaceSize = 0;
    const float* vertexNormal = nullptr;   // 3 per vertex, or null
    const float* vertexColor = nullptr;    // 3 per vertex, or null
    const float* vertexTexCoord = nullptr; // 2 per vertex, or null
    std::vector<float> faceNormal;         // 3 per face, or empty
    std::vector<float> faceColor;          // 3 per face, or empty

    int getNumberOfFaces() const { return static_cast<int>(faceStart.size()) - 1; }
    // Start and corner count of face f (its terminator excluded).
    int start(int f) const { return faceStart[f]; }
    int size(int f) const { return faceStart[f + 1] - faceStart[f] - 1; }
};

// Fills `view` from `ifs`. False, with the reason at the library debug level, when a
// face names a vertex without coordinates or a value that would be written is not
// finite: no format this serves has a word for those, and its reader would refuse them.
bool IFS_makeExportView(const IFS_Ifs& ifs, const char* format, IFS_ExportView& view);
