/*
 * Composes each frame in PageD in two layers: the zoomed logo goes in first, the tunnel then fills
 * what is still 0, and the result is copied to the Screen. LogoTunnelPart itself only sets the
 * clock, so PageA (angles), PageB (depths), PageC (logo), TextureBuffer and PaletteBuffer must be
 * filled before it is called. WaveTable links two of the steps: MakeLogoWave has to rebuild it
 * before DrawLogoTunnel reads it.
 */
#include "parts/logo_tunnel_part.h"

#include <algorithm>

#include "common/arithmetic.h"
#include "engine3d/engine.h"
#include "gfx/palette.h"
#include "gfx/partclock.h"
#include "parts/part_end.h"
#include "parts/parts.h"
#include "parts/shared_tables.h"
#include "parts/tunnel_common.h"
#include "parts/vector_paths.h"
#include "parts/x86/x86_passes.h"
#include "showdata/tables.h"
#include "sound/music.h"

void SetLogoPalette(std::int32_t t) {
    // Runs 63, 62 .. 1 for t = 0..62; at t = 63 it reaches 0 and the pulse takes over.
    const auto flash = static_cast<std::int16_t>(63 - t);
    if (flash > 0)
        SetPaletteBrightened(PaletteBuffer, flash, 0, 255);
    else
        SetPaletteScaled(PaletteBuffer, TunnelPulseLevel(t), 0, 255);
}

std::uint16_t LogoZoomStep(std::int32_t t) {
    int v = 200 + RoundSin(70, t, 128);
    const std::uint16_t row1 = GetMusicRow();
    const std::uint16_t row2 = GetMusicRow();
    // Holds when the first row is a multiple of four and the second is still in its group: reading
    // 8 and 8, or 8 and 9, gives 74 / 2 = 37, while 9 and 9 fails.
    if ((row2 & ~3u) == row1) v = 74;
    return static_cast<std::uint16_t>(std::clamp(v, 0, 511) / 2);
}

void ZoomLogoMirrored(const Page& logo, Page& frame, std::uint16_t s) {
    // 6 fractional bits; the strict tests leave row 0 and column 0 of the logo unsampled.
    for (int j = 0; j <= 99; ++j) {
        // A step of 64 would be life size. With s = 135, j = 46 samples row 199 and j = 47 would
        // sample 201, so the logo ends there and the rest stays 0 for the tunnel.
        const int yy = (6400 + (j + 1) * s) >> 6;
        if (!(0 < yy && yy < 200)) continue;
        const std::uint16_t lower = RowOffset[yy];
        const std::uint16_t upper = RowOffset[200 - yy];
        // The upper mirror row of j = 99 is row -1: it wraps into the page tail.
        const auto below = PageIndex((99 + j) * 320);
        const auto above = PageIndex((98 - j) * 320);
        for (int i = 0; i <= 159; ++i) {
            const int xx = (10240 + (i + 1) * s) >> 6;
            if (!(0 < xx && xx < 320)) continue;
            const auto right = PageIndex(160 + i);
            const auto left = PageIndex(159 - i);
            frame[below + right] = logo[lower + xx];
            frame[below + left] = logo[lower + 319 - xx];
            frame[PageIndex(above + right)] = logo[upper + xx];
            frame[PageIndex(above + left)] = logo[upper + 319 - xx];
        }
    }
}

void MakeLogoWave(std::int32_t t) {
    MakeTunnelWave(static_cast<std::uint8_t>(7 + RoundCos(5, t, 63)),
                   static_cast<std::uint8_t>(3 + RoundSin(2, t, 63)));
}

void DrawLogoTunnel(const Page& angle, const Page& depth, const Page& texture, Page& frame,
                    std::int32_t t) {
    const auto u = static_cast<std::uint8_t>(RoundCos(6, t, 63));
    const auto w = static_cast<std::uint8_t>(-(t / 3));
    const auto tl = static_cast<std::uint8_t>(t);
    // Row u, column w, added to row R, column A in one 16-bit sum: a column carry moves the row.
    const auto shift = PageIndex(u << 8 | w);
    if constexpr (X86VectorsBuilt) {
        if (UseAvx2()) return DrawLogoTunnelAvx2(angle, depth, texture, frame, tl, shift);
    }
    for (int o = FrameBytes - 1; o >= 1; --o) {
        if (frame.bytes[o] != 0) continue;
        const std::uint8_t a = angle.bytes[o];
        const std::uint8_t ripple = WaveTable[static_cast<std::uint8_t>(a + tl)];
        const auto r = static_cast<std::uint8_t>(depth.bytes[o] + ripple);
        // With r = 10, a = 250 and shift = 10 the sum is 2560 + 250 + 10 = 2820, which is row 11,
        // column 4.
        frame.bytes[o] = texture[PageIndex((r << 8 | a) + shift)];
    }
}

void LogoTunnelFrame() {
    const auto t = static_cast<std::int32_t>(PartTicks());
    // Without this, the nonzero tunnel pixels of the previous frame would be kept as if they were
    // logo.
    ClearPage(*PageD, 0);
    SetLogoPalette(t);
    ZoomLogoMirrored(*PageC, *PageD, LogoZoomStep(t));
    MakeLogoWave(t);
    DrawLogoTunnel(*PageA, *PageB, *TextureBuffer, *PageD, t);
    CopyPage(*PageD, Screen);
}

void LogoTunnelPart(std::int16_t endOrder) {
    SetTimerRate(40);
    ResetPartClock();
    RunFrames(endOrder, LogoTunnelFrame);
}
