#pragma once
// The march of one landscape column, in the phases its paths share: the portable loops in
// landscape_part.cpp and the x86-64 ones in parts/x86/ take the same cells, rows and colours, and
// differ only in how they find the steps that rise. Each phase is inlined into the path that calls
// it, so that every path compiles all of it for its own instruction set.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "parts/landscape_part.h"
#include "platform/display.h"
#include "showdata/tables.h"

constexpr int MarchSteps = 169;
constexpr int LowestRow = 199;
// Rows are painted with fixed 16-byte stores, rarely more: a column's rows from the bottom (row 0
// is screen row 199) and room above the last row for one such store.
constexpr int RunBytes = 16;
using ColumnRows = std::array<std::uint8_t, LowestRow + RunBytes>;
constexpr int MarchGroup = 16;  // columns marched side by side, then turned into screen rows
constexpr int MarchPadded = 176;  // whole vectors for steps 0..168 and for reach[0..169]

// One column's march. reach[i + 1] is the row step i rises to and reach[0] = 0, the bottom; past
// the last step come rows below everything, which never rise. Once the rising steps are found,
// reach[j] is the highest row after step j - 1, and rising[0..count) the steps that raise it.
struct ColumnMarch {
    alignas(16) std::int32_t cell[MarchPadded];
    alignas(16) std::int32_t reach[MarchPadded];
    int rising[MarchPadded + 4];
    int count = 0;
};

// The ray directions span 640 of 2048 units across the screen; taken round the turn.
inline std::uint16_t ColumnDirection(int x, std::uint16_t heading) {
    return static_cast<std::uint16_t>((2 * (x - 159) + heading) & 2047);
}

// Each step's cell and the row its sample rises to, y = num / den + tilt, at most 199: none of it
// depends on the map but the sample, so the steps go side by side.
[[gnu::always_inline]] inline void MarchReach(int x, const LandscapeCamera& camera,
                                              const std::uint8_t* __restrict height, ColumnMarch& m) {
    const std::uint16_t k = ColumnDirection(x, camera.heading);
    const int dx = ScaledSin[k];
    const int dy = ScaledCos[k];
    // Only bits 7..14 of the 16-bit map position pick the cell, so 32-bit sums give the same cells.
    const auto px = static_cast<unsigned>(camera.x + 8 * dx);
    const auto py = static_cast<unsigned>(camera.y + 8 * dy);
    unsigned u = px, v = py;
    for (int i = 0; i < MarchPadded; ++i) {
        u += static_cast<unsigned>(dx);
        v += static_cast<unsigned>(dy);
        m.cell[i] = static_cast<std::int32_t>(((v << 1) & 0xFF00) | ((u >> 7) & 0xFF));
    }
    alignas(16) std::int32_t sample[MarchPadded];
    for (int i = 0; i < MarchPadded; ++i) sample[i] = height[m.cell[i]];
    const int scale = ColumnScale[x];
    const int tilt = ColumnTilt[x];
    const int ground = camera.height;
    m.reach[0] = 0;
    int z = 1;
    for (int i = 0; i < MarchPadded - 1; ++i) {
        z += scale;
        const int num = (sample[i] - ground + 2 * (z >> 6)) * 32;
        const int den = (z >> 7) + 10;
        m.reach[i + 1] = std::min(MarchQuotient(num, den) + tilt, LowestRow);
    }
    for (int j = MarchSteps + 1; j < MarchPadded; ++j) m.reach[j] = std::numeric_limits<std::int32_t>::min();
}

// Paints the rising steps into rows, bottom up, each from the highest row before it up to its own
// in the step's fogged shade; returns the rows painted. What lies above them is left undefined.
[[gnu::always_inline]] inline int PaintRising(const ColumnMarch& m, const std::uint8_t* __restrict shade,
                                               std::uint8_t* __restrict rows) {
    for (int e = 0; e < m.count; ++e) {
        const int i = m.rising[e];
        const int top = m.reach[i];
        const std::uint8_t colour = LandscapeFog(shade[m.cell[i]], i + 1);
        const std::uint64_t run = colour * 0x0101010101010101ull;
        std::memcpy(rows + top, &run, 8);
        std::memcpy(rows + top + 8, &run, 8);
        const int rise = m.reach[i + 1] - top;
        if (rise > RunBytes) std::memset(rows + top, colour, static_cast<std::size_t>(rise));
    }
    return m.reach[MarchSteps];
}

// Rows from..198 of sixteen marched columns into frame rows 199 - from..1 at columns x0..x0+15.
inline void StoreColumnRows(const ColumnRows* columns, int x0, int from, std::uint8_t* frame) {
    for (int n = from; n < LowestRow; ++n) {
        for (int j = 0; j < MarchGroup; ++j) frame[(LowestRow - n) * ScreenWidth + x0 + j] = columns[j][n];
    }
}
