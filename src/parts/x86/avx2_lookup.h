#pragma once
// What the map-lookup passes share to run 32 pixels at a time with AVX2: a 256-byte table looked
// up in registers, pairs of bytes made page addresses, and 32 bytes loaded and stored at once.
#include <immintrin.h>

#include <array>
#include <cstdint>

#include "parts/byte_lookup.h"
#include "parts/vector_paths.h"

// A 256-byte table as its sixteen 16-byte rows, each in both halves of a vector.
struct ByteTable {
    __m256i rows[16];
};

// Entry a is table[(a + by) mod 256] + add, as a byte.
DEMO_AVX2 inline ByteTable LoadByteTable(const std::array<std::uint8_t, 256>& table,
                                                               std::uint8_t by = 0, std::uint8_t add = 0) {
    std::uint8_t moved[256];
    for (int a = 0; a < 256; ++a) moved[a] = static_cast<std::uint8_t>(table[(a + by) & 255] + add);
    ByteTable t;
    for (int k = 0; k < 16; ++k) {
        t.rows[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(moved + 16 * k)));
    }
    return t;
}

// table[index] for each of the 32 bytes: the low nibble picks within a row, the high one the row.
DEMO_AVX2 inline __m256i Lookup(const ByteTable& t, __m256i index) {
    const __m256i nibble = _mm256_set1_epi8(15);
    const __m256i column = _mm256_and_si256(index, nibble);
    const __m256i row = _mm256_and_si256(_mm256_srli_epi16(index, 4), nibble);
    __m256i result = _mm256_setzero_si256();
    for (int k = 0; k < 16; ++k) {
        const __m256i hit = _mm256_cmpeq_epi8(row, _mm256_set1_epi8(static_cast<char>(k)));
        result = _mm256_blendv_epi8(result, _mm256_shuffle_epi8(t.rows[k], column), hit);
    }
    return result;
}

// address[k] = (high[k] << 8 | low[k]) + offset, wrapped to 16 bits, for the 32 bytes in order.
DEMO_AVX2 inline void StoreAddresses(__m256i low, __m256i high, std::uint16_t offset,
                                                           std::uint16_t* address) {
    // The interleaves work within 128-bit halves: put bytes 0..7 and 16..23 in the low half first.
    const __m256i l = _mm256_permute4x64_epi64(low, 0xD8);
    const __m256i h = _mm256_permute4x64_epi64(high, 0xD8);
    const __m256i add = _mm256_set1_epi16(static_cast<short>(offset));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(address), _mm256_add_epi16(_mm256_unpacklo_epi8(l, h), add));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(address + 16), _mm256_add_epi16(_mm256_unpackhi_epi8(l, h), add));
}

DEMO_AVX2 inline __m256i Load32(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
DEMO_AVX2 inline void Store32(std::uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The tunnels' texel addresses for a block at offset o: row depth + ripple[angle], column angle,
// and the 16-bit offset added to both at once.
DEMO_AVX2 inline void TunnelAddresses(const std::uint8_t* angle, const std::uint8_t* depth,
                                                            const ByteTable& ripple, std::uint16_t offset, int o,
                                                            std::uint16_t* address) {
    for (int k = 0; k < LookupBlock; k += 32) {
        const __m256i a = Load32(angle + o + k);
        StoreAddresses(a, _mm256_add_epi8(Load32(depth + o + k), Lookup(ripple, a)), offset, address + k);
    }
}
