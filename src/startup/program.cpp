#include "startup/program.h"

int RunDemo(int, char**) { return 0; }
