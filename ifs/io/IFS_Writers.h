// The mesh writers as free functions with their save options; the IFS_Ifs members of the
// same formats call them with the default options.
#pragma once

class IFS_Ifs;
struct IFS_SaveOptions;

// VRML 2.0: one grey Shape around the record's IndexedFaceSet.
[[nodiscard]] bool writeWrlFile(const IFS_Ifs& ifs, const char* fileName,
                                const IFS_SaveOptions& options);
// Inventor 2.0 ASCII of a triangle mesh; closes an unterminated last face of coordIndex.
[[nodiscard]] bool writeIvFile(IFS_Ifs& ifs, const char* fileName, const IFS_SaveOptions& options);
