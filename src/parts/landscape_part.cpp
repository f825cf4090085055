#include "parts/landscape_part.h"

#include <emmintrin.h>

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
constexpr int MarchSteps = 169;
constexpr int LowestRow = 199;
// Rows are painted with fixed 16-byte stores, rarely more: a column's rows from the bottom (row 0
// is screen row 199) and room above the last row for one such store.
constexpr int RunBytes = 16;
using ColumnRows = std::array<std::uint8_t, LowestRow + RunBytes>;
constexpr int Group = 16;  // columns marched side by side, then turned into screen rows

// The ray directions span 640 of 2048 units across the screen; taken round the turn.
std::uint16_t ColumnDirection(int x, std::uint16_t heading) {
    return static_cast<std::uint16_t>((2 * (x - 159) + heading) & 2047);
}

// max(a, b) in each 32-bit lane.
__m128i Max32(__m128i a, __m128i b) {
    const __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
}

// Marches column x: rows[n] for the rows painted, n below the returned count, bottom up; what lies
// above them is left undefined. Each step's sample rises to y = num / den + tilt, and paints from
// the highest row so far up to min(y, 199) when that is higher, in the step's fogged shade. The
// terrain decides at every step whether it paints, so the march avoids branching on it: the cells
// and rows of all 169 steps first, four at a time where they do not depend on the map, then the
// steps that rise gathered into a list, then only those painted.
__attribute__((target_clones("avx2", "default"))) int MarchRows(int x, const LandscapeCamera& camera, const std::uint8_t* __restrict height,
              const std::uint8_t* __restrict shade, std::uint8_t* __restrict rows) {
    constexpr int Padded = 176;  // whole vectors for steps 0..168 and for reach[0..169]
    const std::uint16_t k = ColumnDirection(x, camera.heading);
    const int dx = ScaledSin[k];
    const int dy = ScaledCos[k];
    // Only bits 7..14 of the 16-bit map position pick the cell, so 32-bit sums give the same cells.
    const auto px = static_cast<unsigned>(camera.x + 8 * dx);
    const auto py = static_cast<unsigned>(camera.y + 8 * dy);
    alignas(16) std::int32_t cell[Padded];
    unsigned u = px, v = py;
    for (int i = 0; i < Padded; ++i) {
        u += static_cast<unsigned>(dx);
        v += static_cast<unsigned>(dy);
        cell[i] = static_cast<std::int32_t>(((v << 1) & 0xFF00) | ((u >> 7) & 0xFF));
    }
    alignas(16) std::int32_t sample[Padded];
    for (int i = 0; i < Padded; ++i) sample[i] = height[cell[i]];
    const int scale = ColumnScale[x];
    const int tilt = ColumnTilt[x];
    const int ground = camera.height;
    // reach[i + 1]: the row step i rises to; reach[0] = 0, the bottom; past the last step, rows
    // below everything, which never rise.
    alignas(16) std::int32_t reach[Padded];
    reach[0] = 0;
    int z = 1;
    for (int i = 0; i < Padded - 1; ++i) {
        z += scale;
        const int num = (sample[i] - ground + 2 * (z >> 6)) * 32;
        const int den = (z >> 7) + 10;
        reach[i + 1] = std::min(MarchQuotient(num, den) + tilt, LowestRow);
    }
    for (int j = MarchSteps + 1; j < Padded; ++j) reach[j] = std::numeric_limits<std::int32_t>::min();
    // The highest row after each step, a running maximum four steps at a time, and the steps that
    // raise it listed in order: step j - 1 rises when reach[j] passes reach[j - 1].
    static constexpr std::array<std::array<std::int32_t, 4>, 16> RisingLanes = [] {
        std::array<std::array<std::int32_t, 4>, 16> lanes{};
        for (int m = 0; m < 16; ++m) {
            int n = 0;
            for (int l = 0; l < 4; ++l) {
                if (m & (1 << l)) lanes[m][n++] = l;
            }
        }
        return lanes;
    }();
    int rising[Padded + 4];
    int count = 0;
    __m128i highest = _mm_setzero_si128();
    for (int j = 0; j < Padded; j += 4) {
        __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(reach + j));
        v = Max32(v, _mm_slli_si128(v, 4));
        v = Max32(v, _mm_slli_si128(v, 8));
        v = Max32(v, highest);
        _mm_store_si128(reinterpret_cast<__m128i*>(reach + j), v);
        const __m128i before = _mm_or_si128(_mm_slli_si128(v, 4), _mm_srli_si128(highest, 12));
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, before)));
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(RisingLanes[mask].data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rising + count), _mm_add_epi32(lanes, _mm_set1_epi32(j - 1)));
        count += __builtin_popcount(static_cast<unsigned>(mask));
        highest = _mm_shuffle_epi32(v, 0xFF);
    }
    for (int e = 0; e < count; ++e) {
        const int i = rising[e];
        const int top = reach[i];
        const std::uint8_t colour = LandscapeFog(shade[cell[i]], i + 1);
        const std::uint64_t run = colour * 0x0101010101010101ull;
        std::memcpy(rows + top, &run, 8);
        std::memcpy(rows + top + 8, &run, 8);
        const int rise = reach[i + 1] - top;
        if (rise > RunBytes) std::memset(rows + top, colour, static_cast<std::size_t>(rise));
    }
    return reach[MarchSteps];
}

// Sixteen marched columns (rows 0..198 each) into frame rows 199..1 at columns x0..x0+15.
void StoreColumns(const ColumnRows* columns, int x0, std::uint8_t* frame) {
    constexpr int Blocks = LowestRow / 16;  // 16 rows at a time, turned by four interleaves
    for (int b = 0; b < Blocks; ++b) {
        __m128i m[16];
        for (int j = 0; j < 16; ++j) m[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns[j].data() + 16 * b));
        for (int pass = 0; pass < 4; ++pass) {
            __m128i t[16];
            for (int i = 0; i < 8; ++i) {
                t[2 * i] = _mm_unpacklo_epi8(m[i], m[i + 8]);
                t[2 * i + 1] = _mm_unpackhi_epi8(m[i], m[i + 8]);
            }
            for (int j = 0; j < 16; ++j) m[j] = t[j];
        }
        for (int n = 0; n < 16; ++n) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + (LowestRow - 16 * b - n) * ScreenWidth + x0), m[n]);
        }
    }
    for (int n = 16 * Blocks; n < LowestRow; ++n) {
        for (int j = 0; j < 16; ++j) frame[(LowestRow - n) * ScreenWidth + x0 + j] = columns[j][n];
    }
}
}  // namespace

void FillColumnScale() {
    for (int x = 0; x < 320; ++x) {
        const int i = Round(Extended(1.5) * (x - 159) + 2048 + 512) % 2048;
        ColumnScale[x] = static_cast<std::uint16_t>(std::abs(Round(64 * SinTable[i])));
    }
}

LandscapeCamera LandscapeCameraAt(std::int32_t t) {
    const auto tick = static_cast<std::uint32_t>(t);
    LandscapeCamera camera;
    camera.height = static_cast<std::int16_t>(Round(30 * SinTable[(8 * tick + 1024) % 2048] + 5) + 100);
    camera.heading = static_cast<std::uint16_t>((3 * tick) % 2048);
    camera.y = static_cast<std::uint16_t>(128 * tick);
    camera.x = static_cast<std::uint16_t>(Round(4096 * Cos(Pi * t / 127)));
    return camera;
}

void BuildColumnTilt(std::int32_t t) {
    const Extended roll = SinTable[(8 * static_cast<std::uint32_t>(t)) % 2048];
    for (int x = 0; x < 320; ++x) {
        ColumnTilt[x] = static_cast<std::int16_t>(FloorDiv(Round((x - 159) * roll), 8));
    }
}

std::uint8_t LandscapeFog(std::uint8_t colour, int step) {
    // The shade within the palette half scaled by f / 64, the half kept; f = 64 leaves it as it is.
    const int f = std::min(170 - step, 64);
    return static_cast<std::uint8_t>((((colour & 127) * f) >> 6) | (colour & 128));
}

void MarchColumn(int x, const LandscapeCamera& camera) {
    ColumnRows rows;
    const int painted = MarchRows(x, camera, TextureBuffer->data(), PageC->data(), rows.data());
    for (int n = 0; n < painted; ++n) (*PageD)[PageIndex((LowestRow - n) * ScreenWidth + x)] = rows[n];
}

void DrawLandscape(const LandscapeCamera& camera) {
    const std::uint8_t* height = TextureBuffer->data();
    const std::uint8_t* shade = PageC->data();
    for (int x0 = 0; x0 < ScreenWidth; x0 += Group) {
        ColumnRows columns[Group];
        for (int j = 0; j < Group; ++j) {
            const int painted = MarchRows(x0 + j, camera, height, shade, columns[j].data());
            std::memset(columns[j].data() + painted, 0, static_cast<std::size_t>(RunBytes + LowestRow - painted));
        }
        StoreColumns(columns, x0, PageD->data());
    }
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
    ReadPalette(PaletteBuffer);
    CopyFromXms(LandscapeShadeBlock, 0, 65536, PageC->data());
    CopyFromXms(LandscapeHeightBlock, 0, 65536, TextureBuffer->data());
    FillColumnScale();
}

void LandscapePart(std::int16_t endOrder) {
    EnterLandscape();
    RunFrames(endOrder, [] { LandscapeFrame(static_cast<std::int32_t>(PartTicks())); });
}
