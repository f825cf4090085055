/*
 * Combines what the build contains, a processor query made once and a runtime switch into the
 * answer for each path.
 */
#include "parts/vector_paths.h"

#include "parts/x86/x86_passes.h"

namespace {
bool gAllowed = true;
}  // namespace

bool UseAvx2() {
    if constexpr (X86VectorsBuilt) {
        static const bool present = ProcessorHasAvx2();
        return present && gAllowed;
    }
    return false;
}

bool UseSse2() { return X86VectorsBuilt && gAllowed; }

void AllowVectors(bool allowed) { gAllowed = allowed; }
