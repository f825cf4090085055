// The light's pass over the bump ball's logo, compiled for processors with AVX2.
#include "parts/vector_paths.h"

#if DEMO_X86_VECTORS
#include "parts/emboss_blocks.h"
#include "parts/x86/x86_passes.h"

DEMO_AVX2 void EmbossBlocksAvx2(const std::uint8_t* __restrict height, const std::uint8_t* __restrict light,
                                std::uint8_t* __restrict lit, int first, int last, std::uint16_t lightOffset) {
    EmbossBlocks(height, light, lit, first, last, lightOffset);
}
#endif
