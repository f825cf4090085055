/*
 * Flies over a height map by marching one ray per screen column from near to far, so nearer ground
 * hides what lies behind it. EnterLandscape loads the font, palette and maps and fills ColumnScale
 * once. Each frame then takes the camera from the tick, rebuilds ColumnTilt, marches into PageD,
 * may add a text and copies the page to the Screen. The march reads both column tables, so they
 * must be filled before a column is drawn.
 */
#include "parts/landscape_part.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "common/arithmetic.h"
#include "engine3d/engine.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "gfx/partclock.h"
#include "gfx/vga.h"
#include "parts/beat_flash.h"
#include "parts/glow_font.h"
#include "parts/landscape_march.h"
#include "parts/part_end.h"
#include "parts/parts.h"
#include "parts/vector_paths.h"
#include "parts/x86/x86_passes.h"
#include "platform/random.h"
#include "showdata/blocks.h"
#include "showdata/settings.h"
#include "showdata/tables.h"
#include "sound/music.h"
#include "xms/xms.h"

std::array<std::uint16_t, 320> ColumnScale{};
std::array<std::int16_t, 320> ColumnTilt{};

namespace {
// The highest row after each step, a running maximum, and the steps that raise it listed in order.
void FindRising(ColumnMarch& m) {
    // reach[0] = 0 never beats the starting height, so j - 1 is a real step. Reaches 0, 5, 3, 9
    // become 0, 5, 5, 9 with steps 0 and 2 listed; an equal row paints nothing.
    m.count = 0;
    std::int32_t highest = 0;
    for (int j = 0; j < MarchPadded; ++j) {
        if (m.reach[j] > highest) m.rising[m.count++] = j - 1;
        highest = m.reach[j] = std::max(m.reach[j], highest);
    }
}

// Marches column x: rows[n] for the rows painted, n below the returned count, bottom up; what lies
// above them is left undefined. Each step's sample rises to y = num / den + tilt, and paints from
// the highest row so far up to min(y, 199) when that is higher, in the step's fogged shade.
int MarchRows(int x, const LandscapeCamera& camera, const std::uint8_t* __restrict height,
              const std::uint8_t* __restrict shade, std::uint8_t* __restrict rows) {
    if constexpr (X86VectorsBuilt) {
        if (UseAvx2()) return MarchRowsAvx2(x, camera, height, shade, rows);
        if (UseSse2()) return MarchRowsSse2(x, camera, height, shade, rows);
    }
    ColumnMarch m;
    MarchReach(x, camera, height, m);
    FindRising(m);
    return PaintRising(m, shade, rows);
}

// Sixteen marched columns (rows 0..198 each) into frame rows 199..1 at columns x0..x0+15.
void StoreColumns(const ColumnRows* columns, int x0, std::uint8_t* frame) {
    if constexpr (X86VectorsBuilt) {
        if (UseSse2()) return StoreColumnsSse2(columns, x0, frame);
    }
    StoreColumnRows(columns, x0, 0, frame);
}
}  // namespace

void FillColumnScale() {
    for (int x = 0; x < 320; ++x) {
        // Column 159 lands on entry 2560 % 2048 = 512, a quarter of the way round the table, and
        // column 319 on 752, so the depth gained per step shrinks towards the sides.
        const int i = Round(Extended(1.5) * (x - 159) + 2048 + 512) % 2048;
        ColumnScale[x] = static_cast<std::uint16_t>(std::abs(Round(64 * SinTable[i])));
    }
}

LandscapeCamera LandscapeCameraAt(std::int32_t t) {
    const auto tick = static_cast<std::uint32_t>(t);
    LandscapeCamera camera;
    camera.height = static_cast<std::int16_t>(Round(30 * SinTable[(8 * tick + 1024) % 2048] + 5) + 100);
    camera.heading = static_cast<std::uint16_t>((3 * tick) % 2048);
    // One map row is 128 position units, so the camera advances a row per tick and comes round the
    // map after 256 ticks.
    camera.y = static_cast<std::uint16_t>(128 * tick);
    camera.x = static_cast<std::uint16_t>(Round(4096 * Cos(Pi * t / 127)));
    return camera;
}

void BuildColumnTilt(std::int32_t t) {
    const Extended roll = SinTable[(8 * static_cast<std::uint32_t>(t)) % 2048];
    for (int x = 0; x < 320; ++x) {
        // Rounding down keeps the steps even across the centre: at full roll column 0 gets -159 /
        // 8 = -20 and column 319 gets 20.
        ColumnTilt[x] = static_cast<std::int16_t>(FloorDiv(Round((x - 159) * roll), 8));
    }
}

void MarchColumn(int x, const LandscapeCamera& camera) {
    ColumnRows rows;
    const int painted = MarchRows(x, camera, TextureBuffer->data(), PageC->data(), rows.data());
    for (int n = 0; n < painted; ++n) (*PageD)[PageIndex((LowestRow - n) * ScreenWidth + x)] = rows[n];
}

void DrawLandscape(const LandscapeCamera& camera) {
    const std::uint8_t* height = TextureBuffer->data();
    const std::uint8_t* shade = PageC->data();
    for (int x0 = 0; x0 < ScreenWidth; x0 += MarchGroup) {
        ColumnRows columns[MarchGroup];
        for (int j = 0; j < MarchGroup; ++j) {
            const int painted = MarchRows(x0 + j, camera, height, shade, columns[j].data());
            // The 16-byte stores spill past the painted rows and the rest is uninitialised, yet
            // StoreColumns copies all of rows 0..198, so the sky must be zeroed here.
            std::memset(columns[j].data() + painted, 0, static_cast<std::size_t>(RunBytes + LowestRow - painted));
        }
        StoreColumns(columns, x0, PageD->data());
    }
}

void AddBeatText() {
    const std::uint16_t r1 = GetMusicRow();
    const std::uint16_t r2 = GetMusicRow();
    // When both reads agree this passes while bit 3 is clear, the first eight rows of each
    // sixteen: row 20 compares 16 with 16, row 28 compares 16 with 24.
    if ((r2 & 0xFFF0) != (r1 & 0xFFF8)) return;
    AddText(MachineNames[Random(11)], 0, 0, *PageB, *PageD);
}

void LandscapeFrame(std::int32_t t) {
    SetBeatFlashPalette();
    const LandscapeCamera camera = LandscapeCameraAt(t);
    BuildColumnTilt(t);
    // The columns cover screen rows 199 to 1, so this clear is what keeps earlier pixels out of
    // row 0.
    ClearPage(*PageD, 0);
    DrawLandscape(camera);
    AddBeatText();
    CopyPage(*PageD, Screen);
}

void EnterLandscape() {
    SetTimerRate(60);
    ResetPartClock();
    LoadGlowFont(*PageB);
    SetRedRamp(0);
    SetBlueRamp(127);
    // Read after both ramps are set, because the flash brightens this snapshot.
    ReadPalette(PaletteBuffer);
    CopyFromXms(LandscapeShadeBlock, 0, 65536, PageC->data());
    CopyFromXms(LandscapeHeightBlock, 0, 65536, TextureBuffer->data());
    FillColumnScale();
}

void LandscapePart(std::int16_t endOrder) {
    EnterLandscape();
    RunFrames(endOrder, [] { LandscapeFrame(static_cast<std::int32_t>(PartTicks())); });
}
