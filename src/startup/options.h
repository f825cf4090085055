#pragma once
// What the command line sets: the temporary directory and whether the sound kit detects the
// hardware itself.
#include <string>

// Always ends with '/' once the options have been read.
extern std::string TempDir;
extern bool AutoDetectSound;
