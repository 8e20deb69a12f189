// IFS_SceneShapes: how many shapes a VRML or Inventor scene holds and how many of them
// the reader of its extension takes, so that a file read in part can say so.
#pragma once

class IFS_Ifs;

struct IFS_SceneShapes {
    int found = 0; // shapes of the scene: IndexedFaceSets of VRML, every shape of Inventor
    int read = 0;  // shapes the reader takes
};

// Counts the shapes of `fileName` (by its extension, "wrl" or "iv" in any case, also
// compressed: ".wrl.gz", ".wrz", ".iv.gz") as read
// without -all-shapes (`allShapes` false: VRML's first IndexedFaceSet, Inventor's face and
// strip sets where the triangle reader takes the file) or with it (every shape read).
// False for other names and for files whose scene does not parse. Reads the file again
// and prints no trace. O(bytes).
bool IFS_countSceneShapes(const char* fileName, bool allShapes, IFS_SceneShapes& shapes);

// False when the bytes of `fileName` show that a count could find at most one shape and
// that whichever reader takes the file reads it: a VRML file naming IndexedFaceSet at
// most once and USE nowhere, or an Inventor text file naming IndexedFaceSet at most once,
// no other shape and no node that repeats or brings in others (USE, File, MultipleCopy,
// Array, kits). Comments and strings count too; a compressed file is inflated first, as
// the count inflates it. True otherwise, and for names, files and streams it cannot look
// at so (binary Inventor, not a regular file). Scans the file once through a mapping, on
// the threads of IFS_Threads::forBytes.
bool IFS_sceneMayHoldSeveralShapes(const char* fileName);

// IFS_readWrlScene that also hands back how many IndexedFaceSets it merged.
bool IFS_readWrlSceneCounting(IFS_Ifs& ifs, const char* fileName, int& shapes);

// True while a count runs on this thread: the scene readers' traces stay silent.
bool IFS_sceneTracesMuted();
