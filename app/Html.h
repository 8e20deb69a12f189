// Html: a self-contained web page that shows a mesh in WebGL, to be turned and zoomed in
// any browser without network access, with switchable overlays of the mesh's faults and,
// after steps ran, the mesh as it was read beside the result and the run's report.
#pragma once

#include <string>

class IFS_Ifs;

struct HtmlPage {
    const IFS_Ifs* before = nullptr; // the mesh as read, when steps changed it; else null
    std::string title;               // shown in the page's heading
    std::string reportJson;          // a report object as -json prints it, or empty
};

// Above this many triangles a mesh is shown as a decimated copy of about this many,
// and the page says so. Keeps a page's drawing and its file size bounded.
constexpr int kHtmlDisplayTriangles = 1000000;

// The page for `after` (and page.before) as one HTML document: the viewer's scripts, then
// each mesh's positions, triangles (faces cut into fans from their first corner),
// colours, component numbers and overlay edges as base64 buffers. Faces naming vertices
// without finite coordinates are left out. About 30 bytes per triangle shown.
std::string makeHtmlPage(const IFS_Ifs& after, const HtmlPage& page);

// Writes makeHtmlPage to `fileName` through a temporary file renamed over it when every
// byte was written. False, leaving any old file, when it cannot be written.
bool writeHtmlPage(const char* fileName, const IFS_Ifs& after, const HtmlPage& page);
