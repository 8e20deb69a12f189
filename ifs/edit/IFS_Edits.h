// Every editing and label operation: the edit context with its own operations, and the
// family headers of the operations that take it.
#pragma once

#include "ifs/edit/IFS_IfsEdit_decimate.h"
#include "ifs/edit/IFS_IfsEdit_fillHoles.h"
#include "ifs/edit/IFS_IfsEdit_orientFaces.h"
#include "ifs/edit/IFS_IfsEdit_removeDegenerate.h"
#include "ifs/edit/IFS_IfsEdit_triangulate.h"
#include "ifs/edit/IFS_IfsEdit_reorder.h"
#include "ifs/edit/IFS_IfsEdit_weld.h"
#include "ifs/edit/IFS_Repair.h"
#include "ifs/topology/IFS_IfsEdit.h"
