/*
 * Builds each credits frame in PageA: a rippled, bump-bent spot of light, then the member's
 * drifting texts, blurred together and copied to the Screen. Two clocks drive it: the screen's own
 * tick t times the flash and the text drift, while T, which is t plus CreditsClockCarry, moves the
 * ripples and the light. CreditsPart fills none of its maps, so PageB (font), PageC (bumps), PageD
 * (distances) and TextureBuffer (spot) must be ready on entry.
 */
#include "parts/credits_part.h"

#include <algorithm>
#include <array>

#include "engine3d/engine.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "gfx/partclock.h"
#include "parts/part_end.h"
#include "parts/parts.h"
#include "parts/shared_tables.h"
#include "parts/tunnel_common.h"
#include "parts/vector_paths.h"
#include "parts/x86/x86_passes.h"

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
    // The phase drops by one every four ticks, so a crest moves to a larger k. Both terms are at
    // most 255, so the sum ends at 510, the last entry of ringCos.
    const auto phase = static_cast<std::uint8_t>(255 - (T >> 2));
    for (int k = 0; k < 256; ++k) {
        // The swing grows from 6 at k = 0 to about 48 at k = 255. A trough at k = 252 gives -48 +
        // 32 = -16, stored as 240, which the byte addition in RippledPixel takes as -16 again.
        const int ring = Round(ringCos[phase + k] * (Extended(k) / 6 + 6));
        WaveTable[k] = static_cast<std::uint8_t>(ring + 32);
    }
}

LightPosition CreditsLight(std::uint32_t T) {
    const Extended time = T;
    return {static_cast<std::int16_t>(RoundCos(40, time, 128) - 160),
            static_cast<std::int16_t>(RoundSin(40, time, 128) + 100)};
}

std::uint8_t RippledPixel(const Page& distance, const Page& bump, const Page& spot, LightPosition light, int r,
                          int c) {
    const int o = r * ScreenWidth + c;
    const std::uint8_t b = bump.bytes[o - 3];
    const auto bent = static_cast<std::uint8_t>(WaveTable[distance.bytes[o]] + b);
    const auto u = static_cast<std::int16_t>(bent + (c - 3) + light.xo);
    const int v = b + light.yo - (199 - r);
    // Without a branch: where the light's texture ends changes from pixel to pixel.
    const unsigned outside = (static_cast<unsigned>(u) | static_cast<unsigned>(v)) >> 8;
    // The masks keep the read inside the page even when u or v has left 0..255. A negative value
    // has its high bits set as unsigned, so outside catches both ends.
    const std::uint8_t texel = spot.bytes[(v & 255) * 256 + (u & 255)];
    return static_cast<std::uint8_t>(outside ? 0 : texel);
}

void DrawRippledLight(const Page& distance, const Page& bump, const Page& spot, Page& frame,
                      LightPosition light) {
    if constexpr (X86VectorsBuilt) {
        if (UseAvx2()) return DrawRippledLightAvx2(distance, bump, spot, frame, light);
    }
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
    // The light pass leaves offsets 0..3 and the bytes past the frame alone, so they need this
    // clear.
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
    // The snapshot must precede the first frame: SetCreditsPalette computes each flash from it,
    // and a later read could pick up colours already brightened.
    ReadPalette(PaletteBuffer);
    // Declared outside the lambda so that the last frame's tick outlives the loop and can become
    // the carry.
    std::int32_t t = 0;
    RunFrames(endOrder, [&] {
        t = static_cast<std::int32_t>(PartTicks());
        CreditsFrame(member, t);
    });
    CreditsClockCarry = static_cast<std::uint32_t>(t);
}
