#include "backend/program_name.h"

#include <cstring>

namespace backend {
namespace {
// A fixed buffer, so that the endings can read it however the program ends.
char gName[64] = "demo";
}  // namespace

void NameProgram(const char* argv0, const char* fallback) {
    const char* name = fallback;
    if (argv0) {
        const char* slash = std::strrchr(argv0, '/');
        const char* last = slash ? slash + 1 : argv0;
        if (*last) name = last;
    }
    std::strncpy(gName, name, sizeof gName - 1);
    gName[sizeof gName - 1] = '\0';
}

const char* ProgramName() { return gName; }

}  // namespace backend
