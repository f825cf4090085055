/*
 * Projects a tube of 15 rings by 16 spokes whose radius swells and shrinks, then paints its panels
 * into PageD and its fog into PageC and subtracts one from the other onto the Screen.
 * BuildTubeWave and BuildTubeMatrix must run before BuildPulseVertices, which reads TubeWave
 * directly and TubeMatrix through ProjectTubeVertex. The words are drawn with the font in PageB,
 * which EnterPulsingTube does not load, so it must already be there.
 */
#include "parts/pulsing_tube_part.h"

#include <string>

#include "common/arithmetic.h"
#include "engine3d/engine.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "gfx/partclock.h"
#include "gfx/vga.h"
#include "parts/part_end.h"
#include "parts/parts.h"
#include "showdata/blocks.h"
#include "sound/music.h"
#include "xms/xms.h"

std::array<TubeSpoke, 16> PulseVertices{};

const std::array<std::string_view, 11> TubeWords = {
    "Olvo",        "had an",      "Dj KaP", "balllongen", "delte seg i to", "geitemarken",
    "den var god", "FenQ7Z",      "TamQ7Z", "GuBo77",     "FenQ7Z",
};

namespace {
constexpr std::int32_t RingSpacing = 600;

// Level 63 on row 0 of each pattern down to 21 on row 63.
void DimWithRow() {
    SetPaletteScaled(PaletteBuffer, static_cast<std::uint16_t>(63 - (2 * GetMusicRow()) / 3), 0, 255);
}

// A corner's radius factor, swelling between 1 and 2 as the phase runs round the table.
Extended Breath(std::uint32_t phase) { return Extended(SinTable[(2 * phase) % 2048]) / 2 + Extended(1.5); }

void AddTubeWord() {
    const std::string word{TubeWords[TubeWordIndex(GetMusicRow())]};
    AddText(word, 0, 180, *PageB, *PageD);
}
}  // namespace

TubeAngles PulsingTubeAngles(std::int32_t t) {
    // The unsigned product may wrap freely: only its low 16 bits count, one full turn every 2048
    // ticks.
    return {static_cast<std::uint16_t>(32u * static_cast<std::uint32_t>(t)), RoundAngle(900 * Sin(Pi * t / 512)),
            RoundAngle(3512 * Cos(Pi * t / 2024))};
}

void BuildPulseVertices(std::int32_t t, std::int32_t offset) {
    const auto tick = static_cast<std::uint32_t>(t);
    // Ring 14 is the last one needed, as the farthest panels join rings 13 and 14.
    for (int q = 14; q >= 0; --q) {
        for (int p = 15; p >= 0; --p) {
            const auto z = static_cast<std::int16_t>((q - 4) * RingSpacing + offset);
            // The phase advances 15 per ring here but 25 for y, so the two axes swell out of step
            // and the rings turn oval.
            const std::int32_t x = Round((RingTable[16 * p] + TubeWave[q]) * Breath(tick + 15 * q + 4 * p));
            const std::int32_t y = Round(RingTable[(16 * p + 64) % 256] * Breath(tick + 4 * p + 25 * q));
            PulseVertices[p][q] = ProjectTubeVertex(x, y, z);
        }
    }
}

// Row 16 gives 2.5, which ties to even and picks word 2; row 63 gives 9.84 and picks 10, the last
// word.
int TubeWordIndex(std::uint16_t row) { return Round(Extended(5) * row / 32); }

void PulsingTubeFrame(std::int32_t t) {
    DimWithRow();
    ClearPage(*PageD, 0);
    ClearPage(*PageC, 0);
    const RingTravel travel = TubeRingTravel(t, RingSpacing);
    BuildTubeWave(travel.step);
    BuildTubeMatrix(PulsingTubeAngles(t));
    BuildPulseVertices(t, travel.offset);
    DrawTubePanels(PulseVertices, *TextureBuffer, *PageD);
    DrawTubeFog(PulseVertices, *PageC);
    // Added before the compose, so the fog is subtracted from the word as well.
    AddTubeWord();
    ComposeTube(*PageD, *PageC, Screen);
}

void EnterPulsingTube() {
    ClearPage(Screen, 0);
    SetTimerRate(20);
    ResetPartClock();
    CopyFromXms(NoiseTextureBlock, 0, 65536, TextureBuffer->data());
    SetGreenRamp(0);
    FillRingTable();
    // Has to follow the ramp: DimWithRow scales this copy of the colours on every frame.
    ReadPalette(PaletteBuffer);
}

void PulsingTubePart(std::int16_t endOrder) {
    EnterPulsingTube();
    RunFrames(endOrder, [] { PulsingTubeFrame(static_cast<std::int32_t>(PartTicks())); });
}
