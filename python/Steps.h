// The tool's steps as methods of polymend.Mesh, and its statistics report as a dict.
#pragma once

#include "python/PyMesh.h"

void defineSteps(py::class_<PyMesh>& mesh);
