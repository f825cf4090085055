#pragma once
// The command line: the temporary directory and whether the sound kit detects the hardware itself.
#include <string>
#include <vector>

// Always ends with '/' once the options have been read and the files written (empty after the
// options when no directory option named one; the body then makes a private one).
extern std::string TempDir;
extern bool AutoDetectSound;

// Creates fileName and deletes it again; true when both worked and the name is not empty. A file the
// user keeps under that name is left alone: the probe then uses a fresh name of its own beside it.
bool DirectoryWritable(const std::string& fileName);

// The start of the body: TempDir unset, AutoDetectSound on, the start line (the argument count).
void StartBody(const std::vector<std::string>& args);
// The option loop over the arguments (without the program name); may end the program.
void ReadOptions(const std::vector<std::string>& args);
