// IFS_Lib3mf: lib3mf loaded when it is first needed.
#include "ifs/io/IFS_Lib3mf.h"

#include <dlfcn.h>

void* IFS_lib3mfSymbol(const char* name) {
    static void* const library = ::dlopen(IFS_LIB3MF_FILE, RTLD_NOW | RTLD_LOCAL);
    return library ? ::dlsym(library, name) : nullptr;
}
