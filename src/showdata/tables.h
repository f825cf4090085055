#pragma once
// Tables the program body builds once at start and keeps for the whole run.
#include <array>
#include <cstdint>

// Row starts of a 320-wide page: entry i = i*320 modulo 65536.
extern std::array<std::uint16_t, 256> RowOffset;
// Round(128 * sine) and Round(128 * cosine) over 2048 steps per turn, from SinTable.
extern std::array<std::int16_t, 2048> ScaledSin;
extern std::array<std::int16_t, 2048> ScaledCos;

// table[i] := i*width, low 16 bits.
void MakeRowOffsets(std::array<std::uint16_t, 256>& table, std::uint16_t width);
// ScaledSin and ScaledCos from the single-precision SinTable.
void FillScaledSines();
