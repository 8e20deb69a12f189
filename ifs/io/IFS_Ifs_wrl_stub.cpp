/*
 * Reports failure for every WRL read or write, touching no file.
 */
#include "ifs/IFS_Ifs.h"
bool IFS_Ifs::readWRL(const char*) { return false; }
bool IFS_Ifs::writeWRL(const char*) const { return false; }
