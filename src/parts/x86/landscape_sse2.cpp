// The landscape's march and row store with SSE2, and the march again for processors with AVX2,
// where its map-independent loops run eight steps to a vector.
#include "parts/vector_paths.h"

#if DEMO_X86_VECTORS
#include <emmintrin.h>

#include "parts/landscape_march.h"
#include "parts/x86/x86_passes.h"

namespace {
// max(a, b) in each 32-bit lane.
__m128i Max32(__m128i a, __m128i b) {
    const __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
}

// The highest row after each step, a running maximum four steps at a time, and the steps that
// raise it listed in order: step j - 1 rises when reach[j] passes reach[j - 1]. The terrain decides
// at every step whether it paints, so this avoids branching on it.
[[gnu::always_inline]] inline void FindRising(ColumnMarch& m) {
    static constexpr std::array<std::array<std::int32_t, 4>, 16> RisingLanes = [] {
        std::array<std::array<std::int32_t, 4>, 16> lanes{};
        for (int mask = 0; mask < 16; ++mask) {
            int n = 0;
            for (int l = 0; l < 4; ++l) {
                if (mask & (1 << l)) lanes[mask][n++] = l;
            }
        }
        return lanes;
    }();
    // Counted in a register: the vector stores into rising may alias anything, m.count too.
    int count = 0;
    __m128i highest = _mm_setzero_si128();
    for (int j = 0; j < MarchPadded; j += 4) {
        __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(m.reach + j));
        v = Max32(v, _mm_slli_si128(v, 4));
        v = Max32(v, _mm_slli_si128(v, 8));
        v = Max32(v, highest);
        _mm_store_si128(reinterpret_cast<__m128i*>(m.reach + j), v);
        const __m128i before = _mm_or_si128(_mm_slli_si128(v, 4), _mm_srli_si128(highest, 12));
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, before)));
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(RisingLanes[mask].data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m.rising + count), _mm_add_epi32(lanes, _mm_set1_epi32(j - 1)));
        count += __builtin_popcount(static_cast<unsigned>(mask));
        highest = _mm_shuffle_epi32(v, 0xFF);
    }
    m.count = count;
}

[[gnu::always_inline]] inline int MarchRowsX86(int x, const LandscapeCamera& camera,
                                                const std::uint8_t* __restrict height,
                                                const std::uint8_t* __restrict shade, std::uint8_t* __restrict rows) {
    ColumnMarch m;
    MarchReach(x, camera, height, m);
    FindRising(m);
    return PaintRising(m, shade, rows);
}
}  // namespace

int MarchRowsSse2(int x, const LandscapeCamera& camera, const std::uint8_t* __restrict height,
                  const std::uint8_t* __restrict shade, std::uint8_t* __restrict rows) {
    return MarchRowsX86(x, camera, height, shade, rows);
}

DEMO_AVX2 int MarchRowsAvx2(int x, const LandscapeCamera& camera, const std::uint8_t* __restrict height,
                            const std::uint8_t* __restrict shade, std::uint8_t* __restrict rows) {
    return MarchRowsX86(x, camera, height, shade, rows);
}

void StoreColumnsSse2(const ColumnRows* columns, int x0, std::uint8_t* frame) {
    constexpr int Blocks = LowestRow / 16;  // 16 rows at a time, turned by four interleaves
    for (int b = 0; b < Blocks; ++b) {
        __m128i m[16];
        for (int j = 0; j < 16; ++j) m[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns[j].data() + 16 * b));
        for (int pass = 0; pass < 4; ++pass) {
            __m128i t[16];
            for (int i = 0; i < 8; ++i) {
                t[2 * i] = _mm_unpacklo_epi8(m[i], m[i + 8]);
                t[2 * i + 1] = _mm_unpackhi_epi8(m[i], m[i + 8]);
            }
            for (int j = 0; j < 16; ++j) m[j] = t[j];
        }
        for (int n = 0; n < 16; ++n) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + (LowestRow - 16 * b - n) * ScreenWidth + x0), m[n]);
        }
    }
    StoreColumnRows(columns, x0, 16 * Blocks, frame);
}
#endif
