/*
 * Draws a tunnel by looking up an angle and a distance for each pixel and turning the two into a
 * texture address. EnterWaveTunnel must run first, as it loads those maps, the texture and the
 * darkening mask into the pages that DrawWaveTunnel reads. Each frame then takes a swing from the
 * clock and, past a starting tick, rebuilds WaveTable, through which the angle shifts the
 * distance. The pixels go straight to Screen.
 */
#include "parts/wave_tunnel_part.h"

#include <array>
#include <cstring>

#include "common/arithmetic.h"
#include "engine3d/engine.h"
#include "gfx/palette.h"
#include "gfx/partclock.h"
#include "gfx/vga.h"
#include "parts/beat_flash.h"
#include "parts/part_end.h"
#include "parts/parts.h"
#include "parts/shared_tables.h"
#include "parts/vector_paths.h"
#include "parts/x86/x86_passes.h"
#include "showdata/blocks.h"
#include "xms/xms.h"

namespace {
constexpr std::int32_t RippleStart = 256;

// cos(pi w / divisor) for w = 0..510, one table per divisor of the ripple shapes; worked out once,
// since 256 extended-precision cosines a frame cost more than the whole pixel loop.
using RippleCosines = std::array<Extended, 511>;
RippleCosines CosinesOver(Extended divisor) {
    RippleCosines table{};
    for (int w = 0; w < 511; ++w) table[w] = Cos(Pi * w / divisor);
    return table;
}

// The ripple at angle offset w (0..510) for amplitude a, in the shape of phase ph (0..383).
std::int32_t RippleDepth(std::int32_t ph, std::int32_t a, int w) {
    // Built on the first call and kept. The index reaches 510 because the caller adds a swing of
    // up to 255 to a k of up to 255 without wrapping.
    static const RippleCosines over42 = CosinesOver(42.5), over16 = CosinesOver(16), over32 = CosinesOver(32),
                               over64 = CosinesOver(64);
    if (ph < 128) return a > 0 ? Round(2 * a * over42[w]) : Round(a * over16[w]);
    if (ph < 256) return a > 0 ? Round(Abs(2 * a * over42[w])) : Round(a * over32[w]);
    return a > 0 ? Round(-Abs(a * over32[w])) : Round(2 * a * over64[w]);
}
}  // namespace

std::uint8_t TunnelSwing(std::int32_t t) { return static_cast<std::uint8_t>(Round(100 * Cos(Pi * t / 510))); }

void BuildTunnelRipple(std::int32_t t, std::uint8_t swing) {
    if (t <= RippleStart) return;
    // Each shape lasts 256 ticks and the cycle 768; t = 257 gives 128, so the second shape comes
    // first.
    const std::int32_t ph = (t / 2) % 384;
    // One full sine per shape: the amplitude is 0 at multiples of 128 ticks, so both the shape and
    // the sign branch in RippleDepth change while the ripple is flat.
    const auto a = static_cast<std::int16_t>(Round(40 * Sin(Pi * t / 128)));
    for (int k = 0; k < 256; ++k) WaveTable[k] = static_cast<std::uint8_t>(RippleDepth(ph, a, swing + k));
}

std::uint8_t MaskedTexel(std::uint8_t texel, std::uint8_t mask) {
    // For texel 200 and mask 100 the shade is 72 - 50 = 22, and the kept high bit makes it 150.
    int shade = (texel & 127) - (mask >> 1);
    if (shade < 0) shade = 0;
    if (shade > 127) shade = 127;
    return static_cast<std::uint8_t>(shade + (texel & 128));
}

void DrawWaveTunnel(std::uint8_t swing, std::uint8_t drift) {
    const Page& angles = *PageC;
    const Page& distances = *PageB;
    const Page& mask = *PageA;
    const Page& texture = *TextureBuffer;
    if constexpr (X86VectorsBuilt) {
        if (UseAvx2()) return DrawWaveTunnelAvx2(angles, distances, mask, texture, Screen, swing, drift);
    }
    // The row is ripple + distance + drift, the column angle + swing; a carry out of the column
    // moves one row on.
    for (int o = LastPixel; o >= 1; --o) {
        const std::uint8_t angle = angles.bytes[o];
        const auto row = static_cast<std::uint8_t>(WaveTable[angle] + distances.bytes[o] + drift);
        // With 255 in all three bytes the sum is 65790, past the 65536 texels, hence PageIndex.
        const auto i = PageIndex(row * 256 + angle + swing);
        Screen.bytes[o] = MaskedTexel(texture[i], mask.bytes[o]);
    }
}

void WaveTunnelFrame(std::int32_t t) {
    SetBeatFlashPalette();
    const std::uint8_t swing = TunnelSwing(t);
    BuildTunnelRipple(t, swing);
    // The drift is the clock's low byte; rows count modulo 256, so its wrap causes no jump.
    DrawWaveTunnel(swing, static_cast<std::uint8_t>(PartTicks()));
}

void EnterWaveTunnel() {
    ResetPartClock();
    SetTimerRate(40);
    SetGreenRamp(0);
    SetRedRamp(128);
    CopyFromXms(PatternTextureBlock, 0, 65536, TextureBuffer->data());
    CopyFromXms(RadialRampBlock, 0, 64000, PageA->data());
    CopyFromXms(AngleMapBlock, 0, 64000, PageC->data());
    CopyFromXms(WavyDistanceBlock, 0, 64000, PageB->data());
    ReadPalette(PaletteBuffer);
    ClearPage(*PageD, 0);
}

void WaveTunnelPart(std::int16_t endOrder) {
    EnterWaveTunnel();
    RunFrames(endOrder, [] { WaveTunnelFrame(static_cast<std::int32_t>(PartTicks())); });
}
