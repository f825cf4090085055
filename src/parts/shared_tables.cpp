/*
 * Gives the shared working data its storage, zero until an effect writes it.
 */
#include "parts/shared_tables.h"

std::array<std::uint8_t, 256> WaveTable{};
std::uint32_t CreditsClockCarry = 0;
