// The map-lookup passes 32 pixels at a time with AVX2: the three tunnels and the credits' light.
#include "parts/vector_paths.h"

#if DEMO_X86_VECTORS
#include <algorithm>
#include <cstring>

#include "parts/shared_tables.h"
#include "parts/wave_tunnel_part.h"
#include "parts/x86/avx2_lookup.h"
#include "parts/x86/x86_passes.h"

// The pass 32 pixels at a time: the ripple moved by the clock and the row shift added in one
// table, so that a pixel's row is its depth plus one lookup. The pages are different.
DEMO_AVX2 void DrawStripeTunnelAvx2(const Page& angle, const Page& depth, const Page& texture, Page& frame,
                                    std::uint8_t tl, std::uint8_t u) {
    const ByteTable ripple = LoadByteTable(WaveTable, tl, u);
    const std::uint8_t first = frame.bytes[0];
    for (int block = 0; block < FrameBytes; block += LookupBlock) {
        std::uint16_t address[LookupBlock];
        TunnelAddresses(angle.data(), depth.data(), ripple, 0, block, address);
        FetchBytes(texture.data(), address, frame.data() + block);
    }
    frame.bytes[0] = first;
}

// The pass 32 pixels at a time, every texel fetched and the logo's pixels kept where they are
// not 0. The pages are different.
DEMO_AVX2 void DrawLogoTunnelAvx2(const Page& angle, const Page& depth, const Page& texture, Page& frame,
                                  std::uint8_t tl, std::uint16_t shift) {
    const ByteTable ripple = LoadByteTable(WaveTable, tl);
    const std::uint8_t first = frame.bytes[0];
    for (int block = 0; block < FrameBytes; block += LookupBlock) {
        std::uint16_t address[LookupBlock];
        TunnelAddresses(angle.data(), depth.data(), ripple, shift, block, address);
        std::uint8_t texel[LookupBlock];
        FetchBytes(texture.data(), address, texel);
        for (int k = 0; k < LookupBlock; k += 32) {
            const __m256i logo = Load32(frame.data() + block + k);
            const __m256i hole = _mm256_cmpeq_epi8(logo, _mm256_setzero_si256());
            Store32(frame.data() + block + k, _mm256_blendv_epi8(logo, Load32(texel + k), hole));
        }
    }
    frame.bytes[0] = first;
}

// The pass 32 pixels at a time over offsets 0..63999, the bytes it does not own put back after.
DEMO_AVX2 void DrawWaveTunnelAvx2(const Page& angles, const Page& distances, const Page& mask, const Page& texture,
                                  Page& screen, std::uint8_t swing, std::uint8_t drift) {
    const ByteTable ripple = LoadByteTable(WaveTable, 0, drift);
    const std::uint8_t first = screen.bytes[0];
    std::uint8_t last[FrameBytes - 1 - LastPixel];
    std::memcpy(last, screen.data() + LastPixel + 1, sizeof last);
    const __m256i shade = _mm256_set1_epi8(127);
    for (int block = 0; block < FrameBytes; block += LookupBlock) {
        std::uint16_t address[LookupBlock];
        TunnelAddresses(angles.data(), distances.data(), ripple, swing, block, address);
        std::uint8_t texel[LookupBlock];
        FetchBytes(texture.data(), address, texel);
        for (int k = 0; k < LookupBlock; k += 32) {
            // MaskedTexel: the shade less half the mask, not below 0, the palette half kept.
            const __m256i t = Load32(texel + k);
            const __m256i half = _mm256_and_si256(_mm256_srli_epi16(Load32(mask.data() + block + k), 1), shade);
            const __m256i darker = _mm256_subs_epu8(_mm256_and_si256(t, shade), half);
            Store32(screen.data() + block + k, _mm256_or_si256(darker, _mm256_andnot_si256(shade, t)));
        }
    }
    screen.bytes[0] = first;
    std::memcpy(screen.data() + LastPixel + 1, last, sizeof last);
}

// The pass a row at a time, 32 pixels to a step; the first 32 pixels of row 0, whose bump reads
// start before the page, one by one. The pages are different.
DEMO_AVX2 void DrawRippledLightAvx2(const Page& distance, const Page& bump, const Page& spot, Page& frame,
                                    LightPosition light) {
    const ByteTable ripple = LoadByteTable(WaveTable);
    const __m256i ones = _mm256_set1_epi8(-1);
    // Per block of 32 columns, the same on every row: the column term k = c - 3 + xo of each lane
    // as a 16-bit number, split into its low byte and whether its high byte is 0 or 255. Then
    // u = bent + k lies in 0..255 exactly when the high byte is 0 and bent + low byte does not
    // carry, or it is 255 and the sum carries.
    constexpr int Blocks = ScreenWidth / 32;
    __m256i columnLow[Blocks], highZero[Blocks], highFull[Blocks];
    for (int block = 0; block < Blocks; ++block) {
        alignas(32) std::uint8_t low[32], zero[32], full[32];
        for (int l = 0; l < 32; ++l) {
            const auto k = static_cast<std::uint16_t>(32 * block + l - 3 + light.xo);
            low[l] = static_cast<std::uint8_t>(k);
            zero[l] = k >> 8 == 0 ? 255 : 0;
            full[l] = k >> 8 == 255 ? 255 : 0;
        }
        columnLow[block] = Load32(low);
        highZero[block] = Load32(zero);
        highFull[block] = Load32(full);
    }
    for (int c = 4; c < 32; ++c) frame.bytes[c] = RippledPixel(distance, bump, spot, light, 0, c);
    for (int r = 0; r < ScreenHeight; ++r) {
        // v = b + rowTerm lies in 0..255 for b in lowest..highest.
        const int rowTerm = light.yo - (199 - r);
        const int lowest = std::max(0, -rowTerm), highest = std::min(255, 255 - rowTerm);
        const bool rowOutside = lowest > highest;
        const __m256i low = _mm256_set1_epi8(static_cast<char>(rowOutside ? 255 : lowest));
        const __m256i top = _mm256_set1_epi8(static_cast<char>(rowOutside ? 0 : highest));
        const __m256i rowShift = _mm256_set1_epi8(static_cast<char>(rowTerm));
        const int firstColumn = r == 0 ? 32 : 0;
        std::uint16_t address[ScreenWidth];
        std::uint8_t outside[ScreenWidth];
        for (int c = firstColumn; c < ScreenWidth; c += 32) {
            const int o = r * ScreenWidth + c;
            const int block = c / 32;
            const __m256i b = Load32(bump.data() + o - 3);
            const __m256i bent = _mm256_add_epi8(Lookup(ripple, Load32(distance.data() + o)), b);
            const __m256i u = _mm256_add_epi8(bent, columnLow[block]);
            const __m256i noCarry = _mm256_cmpeq_epi8(_mm256_max_epu8(u, bent), u);
            const __m256i uIn = _mm256_blendv_epi8(highFull[block], highZero[block], noCarry);
            const __m256i vIn = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(b, low), b),
                                                 _mm256_cmpeq_epi8(_mm256_min_epu8(b, top), b));
            Store32(outside + c, _mm256_xor_si256(_mm256_and_si256(uIn, vIn), ones));
            // The texel at row v, column u, both as bytes.
            StoreAddresses(u, _mm256_add_epi8(b, rowShift), 0, address + c);
        }
        std::uint8_t texel[ScreenWidth];
        FetchBytes(spot.data(), address + firstColumn, texel + firstColumn, ScreenWidth - firstColumn);
        for (int c = firstColumn; c < ScreenWidth; c += 32) {
            Store32(frame.data() + r * ScreenWidth + c, _mm256_andnot_si256(Load32(outside + c), Load32(texel + c)));
        }
    }
}
#endif
