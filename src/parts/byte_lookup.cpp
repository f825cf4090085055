/*
 * Allows the AVX2 passes only when both the processor and a run-time switch agree.
 */
#include "parts/byte_lookup.h"

namespace {
bool gAllowed = true;
}  // namespace

bool UseAvx2() {
    static const bool present = __builtin_cpu_supports("avx2");
    return present && gAllowed;
}

void AllowAvx2(bool allowed) { gAllowed = allowed; }
