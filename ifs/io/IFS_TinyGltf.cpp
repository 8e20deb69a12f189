// IFS_TinyGltf: the one compilation of tinygltf's implementation.
#define TINYGLTF_IMPLEMENTATION
#include "ifs/io/IFS_TinyGltf.h"
