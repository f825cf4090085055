/*
 * Flies along an eight-sided tube: the rings are placed and projected, the panels go to PageD, the
 * depth fog to PageC, and their difference to the Screen. TubeWave and TubeMatrix are rebuilt from
 * the tick before BuildTubeVertices uses them. EnterTubeFlight must run first, as it fills the
 * texture, font, ring table and palette the frames read.
 */
#include "parts/tube_flight_part.h"

#include "common/arithmetic.h"
#include "engine3d/engine.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "gfx/partclock.h"
#include "gfx/vga.h"
#include "parts/glow_font.h"
#include "parts/part_end.h"
#include "parts/parts.h"
#include "showdata/blocks.h"
#include "sound/music.h"
#include "xms/xms.h"

std::array<TubeSpoke, 8> TubeVertices{};

namespace {
constexpr std::int32_t RingSpacing = 800;

// Full brightness on row 0 of each pattern, black on row 63.
void FadeWithRow() { SetPaletteScaled(PaletteBuffer, static_cast<std::uint16_t>(63 - GetMusicRow()), 0, 255); }
}  // namespace

TubeAngles TubeFlightAngles(std::int32_t t) {
    return {static_cast<std::uint16_t>(8u * static_cast<std::uint32_t>(t)), RoundAngle(900 * Sin(Pi * t / 512)),
            RoundAngle(512 * Cos(Pi * t / 256))};
}

void BuildTubeVertices(std::int32_t offset) {
    for (int r = 14; r >= 0; --r) {
        for (int s = 7; s >= 0; --s) {
            // Rings 0..3 start behind the viewer; ProjectTubeVertex raises their depth to at least
            // 1, and panels whose first corner is no deeper than 100 are not drawn.
            const std::int32_t z = (r - 4) * RingSpacing + offset;
            const std::int32_t x = RingTable[(32 * s) % 256] + TubeWave[r];
            // A quarter turn ahead is the cosine: spoke 7 reads entry 288 % 256 = 32.
            const std::int32_t y = RingTable[(32 * s + 64) % 256];
            TubeVertices[s][r] = ProjectTubeVertex(x, y, z);
        }
    }
}

void TubeFlightFrame(std::int32_t t) {
    FadeWithRow();
    ClearPage(*PageD, 0);
    ClearPage(*PageC, 0);
    // The rings move 4 units a tick, so after 200 ticks the offset returns to 0 and the step
    // carries the wave one ring on.
    const RingTravel travel = TubeRingTravel(t, RingSpacing);
    BuildTubeWave(travel.step);
    BuildTubeMatrix(TubeFlightAngles(t));
    BuildTubeVertices(travel.offset);
    DrawTubePanels(TubeVertices, *TextureBuffer, *PageD);
    DrawTubeFog(TubeVertices, *PageC);
    AddText("VeMbRy Q7Z", 140, 180, *PageB, *PageD);
    ComposeTube(*PageD, *PageC, Screen);
}

void EnterTubeFlight() {
    ClearPage(Screen, 0);
    SetTimerRate(10);
    ResetPartClock();
    CopyFromXms(NoiseTextureBlock, 0, 65536, TextureBuffer->data());
    LoadGlowFont(*PageB);
    SetBlueRamp(0);
    FillRingTable();
    ReadPalette(PaletteBuffer);
}

void TubeFlightPart(std::int16_t endOrder) {
    EnterTubeFlight();
    RunFrames(endOrder, [] { TubeFlightFrame(static_cast<std::int32_t>(PartTicks())); });
}
