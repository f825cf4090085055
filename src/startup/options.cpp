#include "startup/options.h"

std::string TempDir;
bool AutoDetectSound = true;
