// Views: the mesh drawn as a PNG picture and as the web page of -html, for notebooks.
#include "python/Views.h"

#include "app/Html.h"
#include "app/PngImage.h"
#include "app/Render.h"

#include <new>
#include <string>

namespace {

// The picture's size, and the height of the page's frame in a notebook.
constexpr int kPictureWidth = 480;
// The docstring of _repr_png_ states 480 x 360 as text, so it has to change along with these two
// constants.
constexpr int kPictureHeight = 360;
constexpr int kFrameHeight = 480;

// `text` as the value of an HTML attribute in double quotes.
std::string attributeText(const std::string& text) {
    std::string escaped;
    // An eighth of spare room, 900 characters for a text of 800, saves regrowing the string in
    // most cases; a text with more to escape still grows it.
    escaped.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        // Each input character is looked at once and the output never again, so the ampersand of
        // an entity written here is not escaped a second time: a&"b becomes a&amp;&quot;b.
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Called without the GIL, so it may use no Python object; the caller's guard keeps the counts
// steady.
std::string summary(const IFS_Ifs& ifs) {
    return "polymend.Mesh: " + std::to_string(ifs.getNumberOfVertices()) + " vertices, " +
           std::to_string(ifs.getNumberOfFaces()) + " faces";
}

} // namespace

void defineViews(py::class_<PyMesh>& mesh) {
    mesh.def(
        "_repr_png_",
        [](PyMesh& m) -> py::object {
            std::string bytes;
            {
                // Declared before the GIL's release and so destroyed after the GIL is back, on a
                // throw too: endReading changes the reader count, which only the GIL protects.
                ReadingGuard guard(m);
                if (m.record().getNumberOfFaces() == 0)
                    return py::none();
                py::gil_scoped_release nogil;
                PngImage image(PngImage::RGB8, kPictureWidth, kPictureHeight);
                renderMesh(m.record(), RenderOptions{}, image);
                if (!image.encodeBytes(bytes))
                    throw std::bad_alloc(); // the encoder fails only for want of memory
            }
            // Building a Python object needs the GIL, hence after the block; by then edits of the
            // mesh are allowed again.
            return py::bytes(bytes);
        },
        "The mesh drawn as the tool's -render draws it, 480 x 360, as PNG bytes; None for "
        "a mesh without faces. Notebooks show it.");
    mesh.def(
        "_repr_html_",
        [](PyMesh& m) -> py::object {
            std::string frame;
            {
                ReadingGuard guard(m);
                if (m.record().getNumberOfFaces() == 0)
                    return py::none();
                py::gil_scoped_release nogil;
                HtmlPage page;
                page.title = summary(m.record());
                // The whole page travels inside the srcdoc attribute, where a bare double quote
                // would end it early; the browser undoes the escaping and loads the page as a
                // document of its own.
                frame = "<iframe style=\"width: 100%; height: " + std::to_string(kFrameHeight) +
                        "px; border: 0\" srcdoc=\"" +
                        attributeText(makeHtmlPage(m.record(), page)) + "\"></iframe>";
            }
            return py::str(frame);
        },
        "The tool's -html page of the mesh in an iframe, to turn, pan and zoom in a "
        "notebook; None for a mesh without faces. Above a million triangles the page shows "
        "a decimated copy.");
}
