/*
 * Holds the lookup tables, zero until the two fill functions have run; the scaled sines need
 * SinTable filled first.
 */
#include "showdata/tables.h"

#include "common/arithmetic.h"
#include "engine3d/engine.h"

std::array<std::uint16_t, 256> RowOffset{};
std::array<std::int16_t, 2048> ScaledSin{};
std::array<std::int16_t, 2048> ScaledCos{};

void MakeRowOffsets(std::array<std::uint16_t, 256>& table, std::uint16_t width) {
    // With width 320, entry 205 is 65600 - 65536 = 64.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = PageIndex(i * width);
}

void FillScaledSines() {
    for (std::size_t i = 0; i < 2048; ++i) {
        ScaledSin[i] = static_cast<std::int16_t>(Round(Extended(128) * SinTable[i]));
        // A quarter turn is 512 of 2048 steps, so the cosine is the sine read 512 ahead; the
        // modulo wraps step 1536 to entry 0.
        ScaledCos[i] = static_cast<std::int16_t>(Round(Extended(128) * SinTable[(i + 512) % 2048]));
    }
}
