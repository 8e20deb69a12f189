// Placeholders for the formats whose readers and writers are not written yet: they
// report failure, so load and save fail for these extensions.
#include "ifs/IFS_Ifs.h"

bool IFS_Ifs::writeIV(const char*) {
    return false;
}
