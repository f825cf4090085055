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

// The screen's two colours by their VGA numbers: attribute 07h, light grey on black.
inline constexpr std::uint8_t TextPaper = 0, TextInk = 7;

// Draws the whole screen into pixels (TextModeWidth x TextModeHeight, a colour number each).
void DrawTextMode(const platform::TextScreen& screen, bool cursorShown, std::uint8_t* pixels);

// What the colour numbers look like, as 256 entries 0xAARRGGBB (the others black).
const std::uint32_t* TextModeColours();

}  // namespace backend
