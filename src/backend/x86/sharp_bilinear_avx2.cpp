// The scaler's vector path, compiled for processors with AVX2: rows mixed and pixels repeated 32
// bytes a register, and
// the widening to target widths that are no whole multiple of the source's, eight target columns
// picked out of eight source pixels in one register, each mixed with its neighbour as the portable
// loop mixes them.
#include "parts/vector_paths.h"

#if DEMO_X86_VECTORS
#include <immintrin.h>

#include "backend/scaler_rows.h"
#include "backend/x86/sharp_bilinear_x86.h"

namespace backend {
DEMO_AVX2 void BlendRowAvx2(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight, std::uint32_t* out,
                            int width) {
    BlendRow(a, b, weight, out, width);
}

DEMO_AVX2 void RepeatAvx2(const std::uint32_t* in, int count, int k, std::uint32_t* out) {
    RepeatPixels<8>(in, count, k, out);
}

DEMO_AVX2 void WidenAvx2(const std::uint32_t* in, const WideningBlock* blocks, int count, std::uint32_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i whole = _mm256_set1_epi16(256);
    for (int b = 0; b < count; ++b) {
        const WideningBlock& block = blocks[b];
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + block.first));
        // The permute reads only the low three bits of each lane: the first pixel's place.
        const __m256i picks = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(block.pick)));
        const __m256i first = _mm256_permutevar8x32_epi32(pixels, picks);
        const __m256i second = _mm256_permutevar8x32_epi32(pixels, _mm256_srli_epi32(picks, 4));
        // Each column's weight in both 16-bit halves of its lane, then over the four channels of
        // the pixels the byte unpacking puts side by side: (256 - w) * a + w * b, over 256.
        const __m256i weight32 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block.weight)));
        const __m256i weight = _mm256_or_si256(weight32, _mm256_slli_epi32(weight32, 16));
        const __m256i takeLow = _mm256_unpacklo_epi32(weight, weight);
        const __m256i takeHigh = _mm256_unpackhi_epi32(weight, weight);
        const __m256i low = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(first, zero), _mm256_sub_epi16(whole, takeLow)),
                             _mm256_mullo_epi16(_mm256_unpacklo_epi8(second, zero), takeLow)),
            8);
        const __m256i high = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(first, zero), _mm256_sub_epi16(whole, takeHigh)),
                             _mm256_mullo_epi16(_mm256_unpackhi_epi8(second, zero), takeHigh)),
            8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * b), _mm256_packus_epi16(low, high));
    }
}
}  // namespace backend
#endif
