#include "parts/credits_part.h"

#include <algorithm>
#include <array>

#include "engine3d/engine.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "gfx/partclock.h"
#include "parts/byte_lookup.h"
#include "parts/part_end.h"
#include "parts/parts.h"
#include "parts/shared_tables.h"
#include "parts/tunnel_common.h"

namespace {
constexpr std::uint8_t Ink = 127;

struct TextLine {
    const char* text;
    std::int16_t x;
    std::int16_t y;
};

// Line 1 (drawn twice) and lines 2 to 5, per member.
const std::array<std::array<TextLine, 5>, 3> MemberLines = {{
    {{{"GUBO77", 106, 10}, {"  THE EVIL", 52, 60}, {"SCUM SUCKING", 52, 80}, {"  zingos", 61, 100},
      {" BAT HACKER", 52, 120}}},
    {{{"FENQ7Z", 106, 10}, {"THE ULTIMATE", 52, 60}, {"ZINGOS elite", 52, 80}, {" multimedia", 52, 100},
      {"   coder", 56, 120}}},
    {{{"MOLE77", 106, 10}, {" the zingos", 52, 60}, {"pcx and mcga", 52, 80}, {"   master", 52, 100},
      {" ai ai ai", 56, 120}}},
}};

void DrawTextLine(const TextLine& line, TextDrift drift, const Page& font, Page& dest) {
    DrawText(line.text, static_cast<std::int16_t>(drift.dx + line.x),
             static_cast<std::int16_t>(drift.dy + line.y), font, dest, Ink);
}
}  // namespace

void MakeRippleTable(std::uint32_t T) {
    // cos(pi n / 16) for every n = phase + k the table can ask for, worked out once.
    static const std::array<Extended, 511> ringCos = [] {
        std::array<Extended, 511> c{};
        for (int n = 0; n < 511; ++n) c[n] = Cos(Pi * n / 16);
        return c;
    }();
    const auto phase = static_cast<std::uint8_t>(255 - (T >> 2));
    for (int k = 0; k < 256; ++k) {
        const int ring = Round(ringCos[phase + k] * (Extended(k) / 6 + 6));
        WaveTable[k] = static_cast<std::uint8_t>(ring + 32);
    }
}

LightPosition CreditsLight(std::uint32_t T) {
    const Extended time = T;
    return {static_cast<std::int16_t>(RoundCos(40, time, 128) - 160),
            static_cast<std::int16_t>(RoundSin(40, time, 128) + 100)};
}

namespace {
// The light seen at row r, column c (o = 320 r + c, at least 3).
std::uint8_t RippledPixel(const Page& distance, const Page& bump, const Page& spot, LightPosition light, int r,
                          int c) {
    const int o = r * ScreenWidth + c;
    const std::uint8_t b = bump.bytes[o - 3];
    const auto bent = static_cast<std::uint8_t>(WaveTable[distance.bytes[o]] + b);
    const auto u = static_cast<std::int16_t>(bent + (c - 3) + light.xo);
    const int v = b + light.yo - (199 - r);
    // Without a branch: where the light's texture ends changes from pixel to pixel.
    const unsigned outside = (static_cast<unsigned>(u) | static_cast<unsigned>(v)) >> 8;
    const std::uint8_t texel = spot.bytes[(v & 255) * 256 + (u & 255)];
    return static_cast<std::uint8_t>(outside ? 0 : texel);
}

// The pass a row at a time, 32 pixels to a step; the first 32 pixels of row 0, whose bump reads
// start before the page, one by one. The pages are different.
__attribute__((target("avx2"))) void DrawRippledLightAvx2(const Page& distance, const Page& bump, const Page& spot,
                                                          Page& frame, LightPosition light) {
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
}  // namespace

void DrawRippledLight(const Page& distance, const Page& bump, const Page& spot, Page& frame,
                      LightPosition light) {
    if (UseAvx2()) return DrawRippledLightAvx2(distance, bump, spot, frame, light);
    for (int r = ScreenHeight - 1; r >= 0; --r) {
        const int firstColumn = r == 0 ? 4 : 0;  // offsets 0..3 are left as they are
        for (int c = ScreenWidth - 1; c >= firstColumn; --c) {
            frame.bytes[r * ScreenWidth + c] = RippledPixel(distance, bump, spot, light, r, c);
        }
    }
}

void SetCreditsPalette(std::int32_t t) {
    const auto flash = static_cast<std::int16_t>(63 - 2 * t);
    if (flash > 0)
        SetPaletteBrightened(PaletteBuffer, flash, 0, 255);
    else
        SetPaletteScaled(PaletteBuffer, 63, 0, 255);
}

void DrawMemberTexts(std::int16_t member, TextDrift drift, const Page& font, Page& dest) {
    if (member < 1 || member > 3) return;
    const auto& lines = MemberLines[member - 1];
    DrawTextLine(lines[0], drift, font, dest);
    for (const TextLine& line : lines) DrawTextLine(line, drift, font, dest);
}

void CreditsFrame(std::int16_t member, std::int32_t t) {
    const std::uint32_t T = static_cast<std::uint32_t>(t) + CreditsClockCarry;
    ClearPage(*PageA, 0);
    MakeRippleTable(T);
    DrawRippledLight(*PageD, *PageC, *TextureBuffer, *PageA, CreditsLight(T));
    SetCreditsPalette(t);
    DrawMemberTexts(member, TitleDrift(t), *PageB, *PageA);
    BlurInPlace(*PageA);
    CopyPage(*PageA, Screen);
}

void CreditsPart(std::int16_t endOrder, std::int16_t member) {
    SetTimerRate(90);
    ResetPartClock();
    ReadPalette(PaletteBuffer);
    std::int32_t t = 0;
    RunFrames(endOrder, [&] {
        t = static_cast<std::int32_t>(PartTicks());
        CreditsFrame(member, t);
    });
    CreditsClockCarry = static_cast<std::uint32_t>(t);
}
