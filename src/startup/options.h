#pragma once
// The command line: the temporary directory and whether the sound kit detects the hardware itself.
#include <string>
#include <vector>

#include "showdata/settings.h"

// Creates fileName and deletes it again; true when both worked and the name is not empty. A file the
// user keeps under that name is left alone: the probe then uses a fresh name of its own beside it.
bool DirectoryWritable(const std::string& fileName);

// The start of the body: TempDir unset, AutoDetectSound on, the start line (the argument count).
void StartBody(std::size_t argumentCount);
// The option loop over the arguments (without the program name); may end the program.
void ReadOptions(const std::vector<std::string>& args);
