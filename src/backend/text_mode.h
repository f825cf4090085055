#pragma once
// The text screen as a VGA shows mode 3: 80x25 cells of 9x16 pixels, 720x400, light grey on black,
// in the console font; the cursor is the VGA's underline (scan lines 14 and 15 of its cell).
#include <cstdint>

#include "platform/console.h"

namespace backend {

inline constexpr int TextModeWidth = platform::TextScreen::Columns * 9;
inline constexpr int TextModeHeight = platform::TextScreen::Rows * 16;

// The VGA's cursor blinks at one sixteenth of its 70 Hz refresh: 8 frames on, 8 off.
inline constexpr std::int64_t CursorBlinkNs = 8 * 1000000000LL / 70;

// Draws the whole screen into pixels (TextModeWidth x TextModeHeight, 0xAARRGGBB).
void DrawTextMode(const platform::TextScreen& screen, bool cursorShown, std::uint32_t* pixels);

}  // namespace backend
