// RangeImage: the "-range" operation of the tool: a grid of the smallest positive
// depths that the mesh's triangles give over each cell, written as a ".rng" text file,
// and at a debug level above 0 the "rng.wrl" companion mesh.
#pragma once

#include <string>
#include <vector>

class IFS_Ifs;

class RangeImage {
public:
    // How write stores the grid: the ".rng" text, or a 16-bit grey PNG.
    enum Format { TEXT, PNG };

    RangeImage(int width, int height, float dx, float dy);

    // Checks the grid size, traces the bounding box (debug level not 0), rasterises
    // `mesh` and, at a debug level above 0, builds and saves the companion mesh in
    // `companion` (which is empty), setting `status` to that save's result. Returns the
    // phrase of an error exit ("range image size"), or nullptr.
    const char* compute(const IFS_Ifs& mesh, IFS_Ifs& companion, int debugLevel, bool& status);
    // Writes the ".rng" file, or the PNG picture of the grid; returns the phrase of an
    // error exit ("opening output file" for a ".rng" file that cannot be created,
    // "saving output file"), or nullptr. On failure the "rng.wrl" that compute saved is
    // taken back: the old one returns, or the new one goes.
    const char* write(const char* fileName, Format format = TEXT);

    const std::vector<float>& getDepths() const { return depth; }

private:
    const char* writeGrid(const char* fileName) const;
    // The grid as a picture: row 0 at the bottom, empty cells 0, the smallest depth
    // 65535 and the largest 1, the scale in text entries (app/RangeImagePng.cpp).
    const char* writePngGrid(const char* fileName) const;

    int width;
    int height;
    float dx;
    float dy;
    std::vector<float> depth; // row-major, -1 for an empty cell
    // Set by compute when it saved "rng.wrl", so that a failed write can leave every file
    // as it was: the entry that the save replaced or created (links followed), whether
    // something was there, and the name under which the old entry is kept ("" when none).
    bool companionSaved = false;
    bool companionExisted = false;
    std::string companionTarget;
    std::string companionBackup;
};
