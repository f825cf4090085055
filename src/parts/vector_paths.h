#pragma once
// Which vector paths this build has, and whether the passes take them. The x86-64 paths (SSE2,
// AVX2) live in parts/x86/ and compile to nothing for any other processor. Beside each of them the
// pass has its portable loop, which gives the same bytes and runs wherever a path is missing or
// turned off.
#if defined(__x86_64__)
#define DEMO_X86_VECTORS 1
#else
#define DEMO_X86_VECTORS 0
#endif

// Whether the x86-64 paths are compiled in: the passes call them only under
// `if constexpr (X86VectorsBuilt)`, so that no other build refers to them.
inline constexpr bool X86VectorsBuilt = DEMO_X86_VECTORS;

// The mark of a function compiled for processors with AVX2, on its declaration and its definition.
#if DEMO_X86_VECTORS
#define DEMO_AVX2 __attribute__((target("avx2")))
#else
#define DEMO_AVX2
#endif

// The x86-64 paths built, allowed, and (for AVX2) on this processor. SSE2 comes with every x86-64.
bool UseAvx2();
bool UseSse2();
// Vector paths allowed (the default) or not: a checker or a test runs the portable loops with false.
void AllowVectors(bool allowed);
