/*
 * Builds a stripe texture and two palettes once, then looks up each frame pixel in the texture by
 * its angle and rippled depth. The high nibble of a texel is its stripe and the low nibble its
 * shade, matching the palette groups of 16, so blending the palettes recolours whole stripes
 * without touching the texture. Each frame MakeStripeWave must refill WaveTable before
 * DrawStripeTunnel reads it.
 */
#include "parts/stripe_tunnel_part.h"

#include <algorithm>

#include "engine3d/engine.h"
#include "gfx/partclock.h"
#include "parts/part_end.h"
#include "parts/parts.h"
#include "parts/shared_tables.h"
#include "parts/tunnel_common.h"
#include "parts/vector_paths.h"
#include "parts/x86/x86_passes.h"
#include "platform/random.h"
#include "showdata/blocks.h"
#include "xms/xms.h"

Palette PaletteBufferB{};
Palette PaletteMix{};

namespace {
struct Rgb {
    int r, g, b;
};

// Shades 0..7 rise from black to the base colour, shades 8..15 from there towards white.
std::uint8_t ShadeComponent(int base, int shade) {
    // For base 63, shade 7 gives 55, shade 8 gives 63 itself and shade 15 gives 56, the value at
    // which all bases meet.
    if (shade <= 7) return static_cast<std::uint8_t>(base * shade / 8);
    return static_cast<std::uint8_t>(8 * (shade - 8) + base * (15 - shade) / 7);
}

// round(30 sin(pi i / divisor) + 31), the offset inside the rounding.
int SchemeBlue(int i, int divisor) { return Round(30 * Sin(Pi * i / divisor) + 31); }

void WriteGroup(int group, Rgb base) {
    for (int shade = 0; shade < 16; ++shade)
        SetDacColour(static_cast<std::uint8_t>(16 * group + shade), ShadeComponent(base.r, shade),
                     ShadeComponent(base.g, shade), ShadeComponent(base.b, shade));
}
}  // namespace

void MakeStripeTexture(Page& texture) {
    for (int i = 0; i < 256; ++i) {
        const int profile = RoundSin(17, i, 255);
        for (int j = 0; j < 256; ++j) {
            // The profile climbs to 17 and the draw adds -1..1, so the clamp keeps the shade from
            // spilling into the next stripe's nibble.
            const int shade = std::clamp(profile + Random(3) - 1, 0, 15);
            texture.bytes[i * 256 + j] = i <= 127 ? static_cast<std::uint8_t>((j & 0xF0) + shade) : 0;
        }
    }
}

void WriteSchemeA() {
    // Group 15 gets i = 0 here while scheme B gives it i = 15, so the hues run in opposite
    // directions. Components stay within 0..63.
    for (int i = 0; i < 16; ++i) WriteGroup(15 - i, {4 * i, 63 - 3 * i, SchemeBlue(i, 8)});
}

void WriteSchemeB() {
    for (int i = 0; i < 16; ++i) WriteGroup(i, {3 * i, 63 - 4 * i, SchemeBlue(i, 16)});
}

std::uint16_t StripeBlendWeight(std::int32_t t) {
    return static_cast<std::uint16_t>(Round(31 * Sin(Pi * t / 256) + 32));
}

void SetStripePalette(std::int32_t t) {
    BlendPalettes(PaletteBuffer, PaletteBufferB, PaletteMix, StripeBlendWeight(t), 0, 255);
    SetPaletteScaled(PaletteMix, TunnelPulseLevel(t), 0, 255);
}

void MakeStripeWave(std::int32_t t) {
    MakeTunnelWave(static_cast<std::uint8_t>(6 + RoundCos(5, t, 63)),
                   static_cast<std::uint8_t>(4 + RoundSin(4, t, 63)));
}

void DrawStripeTunnel(const Page& angle, const Page& depth, const Page& texture, Page& frame,
                      std::int32_t t) {
    // Lies between -15 and -5 and wraps to 241..251, which in the byte sum below is a step back.
    const auto u = static_cast<std::uint8_t>(RoundCos(5, t, 63) - 10);
    const auto tl = static_cast<std::uint8_t>(t);
    if constexpr (X86VectorsBuilt) {
        // The loop below is skipped on such machines, so a change made only there will not show on
        // them.
        if (UseAvx2()) return DrawStripeTunnelAvx2(angle, depth, texture, frame, tl, u);
    }
    for (int o = FrameBytes - 1; o >= 1; --o) {
        const std::uint8_t a = angle.bytes[o];
        const std::uint8_t ripple = WaveTable[static_cast<std::uint8_t>(a + tl)];
        const auto r = static_cast<std::uint8_t>(depth.bytes[o] + ripple + u);
        frame.bytes[o] = texture.bytes[r << 8 | a];
    }
}

void StripeTunnelFrame() {
    const auto t = static_cast<std::int32_t>(PartTicks());
    SetStripePalette(t);
    MakeStripeWave(t);
    // No clear is needed first, since the pixels are overwritten whatever they held.
    DrawStripeTunnel(*PageC, *PageB, *TextureBuffer, *PageD, t);
    CopyPage(*PageD, Screen);
}

void StripeTunnelPart(std::int16_t endOrder) {
    ResetPartClock();
    SetTimerRate(45);
    MakeStripeTexture(*TextureBuffer);
    WriteSchemeA();
    // The DAC serves as the workspace for both schemes, so A must be read back before B overwrites
    // it.
    ReadPalette(PaletteBuffer);
    WriteSchemeB();
    ReadPalette(PaletteBufferB);
    CopyFromXms(MirroredAngleBlock, 0, FrameBytes, PageC->data());
    CopyFromXms(DepthMapBlock, 0, FrameBytes, PageB->data());
    RunFrames(endOrder, StripeTunnelFrame);
}
