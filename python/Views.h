// Views: how a notebook shows a polymend.Mesh: the tool's -render picture and its -html
// page.
#pragma once

#include "python/PyMesh.h"

// Defines Mesh._repr_png_ and Mesh._repr_html_.
void defineViews(py::class_<PyMesh>& mesh);
