/*
 * Zero-filled storage for the shared lookup tables; nothing is computed here.
 */
#include "startup/tables.h"

std::array<std::uint16_t, 256> RowOffset{};
std::array<std::int16_t, 2048> ScaledSin{};
std::array<std::int16_t, 2048> ScaledCos{};
