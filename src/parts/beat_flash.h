#pragma once
// The white flash on the beat, shared by the landscape, the two-colour tunnel and the ball: four
// flashes per pattern (rows 4, 17, 40 and 53), each fading by 4 per row.
#include <cstdint>

// The brightening 0..63 for a pattern row 0..63.
std::int16_t BeatFlashLevel(std::uint16_t row);

// The flash of the current row over PaletteBuffer, into the whole DAC.
void SetBeatFlashPalette();
