// IFS_TinyGltf: tinygltf as the glTF reader and writer use it: no exceptions, and no
// image decoding or encoding (meshes need none of it). IFS_TinyGltf.cpp compiles its
// implementation once.
#pragma once

#define TINYGLTF_NOEXCEPTION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>
