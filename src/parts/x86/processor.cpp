/*
 * Asks the running processor for AVX2 through a compiler builtin.
 */
#include "parts/vector_paths.h"

#if DEMO_X86_VECTORS
#include "parts/x86/x86_passes.h"

bool ProcessorHasAvx2() { return __builtin_cpu_supports("avx2"); }
#endif
