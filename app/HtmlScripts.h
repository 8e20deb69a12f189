// HtmlScripts: the viewer page's fixed parts, built into the tool from the three.js
// release the build found and the viewer's own files in app/html/.
#pragma once

#include <string_view>

std::string_view htmlViewerScripts(); // three.js and its orbit controls
std::string_view htmlViewerStyle();   // a <style> element
std::string_view htmlViewerBody();    // the page's elements
std::string_view htmlViewerMain();    // the viewer, run after the page's data
