#include "parts/landscape_part.h"

#include <cmath>
#include <string>

#include "common/arithmetic.h"
#include "engine3d/engine.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "gfx/partclock.h"
#include "gfx/vga.h"
#include "parts/beat_flash.h"
#include "parts/glow_font.h"
#include "parts/part_end.h"
#include "parts/parts.h"
#include "platform/random.h"
#include "showdata/blocks.h"
#include "showdata/settings.h"
#include "showdata/tables.h"
#include "sound/music.h"
#include "xms/xms.h"

std::array<std::uint16_t, 320> ColumnScale{};
std::array<std::int16_t, 320> ColumnTilt{};

namespace {
constexpr int kMarchSteps = 169;
constexpr int kLowestRow = 199;

std::int32_t FloorDiv(std::int32_t a, std::int32_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The ray directions span 640 of 2048 units across the screen; taken round the turn.
std::uint16_t ColumnDirection(int x, std::uint16_t heading) {
    return static_cast<std::uint16_t>((2 * (x - 159) + heading) & 2047);
}

void PaintRun(int x, int top, int y, std::uint8_t colour) {
    std::uint8_t* pixel = PageD->data() + (kLowestRow - top) * ScreenWidth + x;
    for (int n = top; n < y; ++n, pixel -= ScreenWidth) *pixel = colour;
}
}  // namespace

void FillColumnScale() {
    for (int x = 0; x < 320; ++x) {
        const int i = Round(1.5L * (x - 159) + 2048 + 512) % 2048;
        ColumnScale[x] = static_cast<std::uint16_t>(std::abs(Round(64 * SinTable[i])));
    }
}

LandscapeCamera LandscapeCameraAt(std::int32_t t) {
    const auto tick = static_cast<std::uint32_t>(t);
    LandscapeCamera camera;
    camera.height = static_cast<std::int16_t>(Round(30 * SinTable[(8 * tick + 1024) % 2048] + 5) + 100);
    camera.heading = static_cast<std::uint16_t>((3 * tick) % 2048);
    camera.y = static_cast<std::uint16_t>(128 * tick);
    camera.x = static_cast<std::uint16_t>(Round(4096 * std::cos(Pi * t / 127)));
    return camera;
}

void BuildColumnTilt(std::int32_t t) {
    const long double roll = SinTable[(8 * static_cast<std::uint32_t>(t)) % 2048];
    for (int x = 0; x < 320; ++x) {
        ColumnTilt[x] = static_cast<std::int16_t>(FloorDiv(Round((x - 159) * roll), 8));
    }
}

std::uint8_t LandscapeFog(std::uint8_t colour, int step) {
    const int f = 170 - step;
    if (f >= 64) return colour;
    if (colour < 128) return static_cast<std::uint8_t>((colour * f) >> 6);
    return static_cast<std::uint8_t>((((colour - 128) * f) >> 6) + 128);
}

void MarchColumn(int x, const LandscapeCamera& camera) {
    const std::uint16_t k = ColumnDirection(x, camera.heading);
    const std::int16_t dx = ScaledSin[k];
    const std::int16_t dy = ScaledCos[k];
    auto px = static_cast<std::uint16_t>(camera.x + 8 * dx);
    auto py = static_cast<std::uint16_t>(camera.y + 8 * dy);
    const int scale = ColumnScale[x];
    const int tilt = ColumnTilt[x];
    int z = 1;
    int top = 0;
    for (int s = 1; s <= kMarchSteps && top < kLowestRow; ++s) {
        z += scale;
        px = static_cast<std::uint16_t>(px + dx);
        py = static_cast<std::uint16_t>(py + dy);
        const auto cell = static_cast<std::uint16_t>(((py >> 7) & 255) * 256 + ((px >> 7) & 255));
        const int num = ((*TextureBuffer)[cell] - camera.height + 2 * (z >> 6)) * 32;
        const int den = (z >> 7) + 10;
        if (!RisesAbove(num, den, top - tilt)) continue;
        int y = num / den + tilt;
        if (y >= kLowestRow) y = kLowestRow;
        PaintRun(x, top, y, LandscapeFog((*PageC)[cell], s));
        top = y;
    }
}

bool RisesAbove(int num, int den, int k) {
    // For den > 0: num / den truncated exceeds k exactly when num reaches (k + 1) den (k >= 0), or
    // passes k den (k < 0, where the quotient rounds up).
    return k >= 0 ? num >= (k + 1) * den : num > k * den;
}

void AddBeatText() {
    const std::uint16_t r1 = GetMusicRow();
    const std::uint16_t r2 = GetMusicRow();
    if ((r2 & 0xFFF0) != (r1 & 0xFFF8)) return;
    AddText(MachineNames[Random(11)], 0, 0, *PageB, *PageD);
}

void LandscapeFrame(std::int32_t t) {
    SetBeatFlashPalette();
    const LandscapeCamera camera = LandscapeCameraAt(t);
    BuildColumnTilt(t);
    ClearPage(*PageD, 0);
    for (int x = 0; x < 320; ++x) MarchColumn(x, camera);
    AddBeatText();
    CopyPage(*PageD, Screen);
}

void EnterLandscape() {
    SetTimerRate(60);
    ResetPartClock();
    LoadGlowFont(*PageB);
    SetRedRamp(0);
    SetBlueRamp(127);
    ReadPalette(PaletteBuffer);
    CopyFromXms(LandscapeShadeBlock, 0, 65536, PageC->data());
    CopyFromXms(LandscapeHeightBlock, 0, 65536, TextureBuffer->data());
    FillColumnScale();
}

void LandscapePart(std::int16_t endOrder) {
    EnterLandscape();
    RunFrames(endOrder, [] { LandscapeFrame(static_cast<std::int32_t>(PartTicks())); });
}
