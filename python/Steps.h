// The tool's steps as methods of polymend.Mesh, and its statistics report as a dict.
#pragma once

#include "python/PyMesh.h"

// Defines the step methods and stats() on `mesh`, and module.STEPS: method name ->
// (option, example) for each step bound from the tool's option table.
void defineSteps(py::module_& module, py::class_<PyMesh>& mesh);
