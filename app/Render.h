// Render: a shaded picture of a mesh, seen orthographically from a fixed direction and
// fitted to the image, with a depth buffer and one light from the viewer's side.
#pragma once

class IFS_Ifs;
class PngImage;

enum class View {
    Iso, // three-quarter view: from +x and +z at 45 degrees, 30 degrees above, y up
    X,   // from +x: y up, -z to the right
    Y,   // from +y, looking down: x to the right, -z up
    Z    // from +z: x to the right, y up
};

struct RenderOptions {
    View view = View::Iso;
    bool showBoundary = false; // edges of exactly one face, drawn in a contrasting colour
};

// Largest picture accepted, in pixels: the same bound as the range grid's cells.
bool isRenderSizeValid(int width, int height);

// Draws `mesh` into `image` (RGB8, any size): the background first, then every face of
// at least three corners whose vertices exist and have finite coordinates (others are
// left out of the fit and the picture). The visible faces' vertices are fitted into
// the image with a margin of min(width, height) / 20 pixels. Each face is lit by its
// own normal (flipped when the record's ccw is false); a face seen from behind gets a
// darker shade. Colours come from the record when bound, grey otherwise. The result
// depends only on the mesh, the options and the size. O(vertices + corners + pixels
// covered), plus the edge graph when boundaries are shown.
void renderMesh(const IFS_Ifs& mesh, const RenderOptions& options, PngImage& image);
