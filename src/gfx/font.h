#pragma once
// Text from the font picture (320x80 in a page): glyphs cut from fixed cells, each letter dropped
// by a random 0..2 pixels, advancing 18 pixels per character.
#include <cstdint>
#include <string>

#include "gfx/vga.h"

void DrawText(std::string s, std::int16_t x, std::int16_t y, const Page& fontPage, Page& destPage,
              std::uint8_t colour);
// Into a 256x256 buffer.
void DrawTextSquare(std::string s, std::int16_t x, std::int16_t y, const Page& fontPage, Page& destSeg,
                    std::uint8_t colour);
// Adds the ink to the page, saturating at 127.
void AddText(std::string s, std::int16_t x, std::int16_t y, const Page& fontPage, Page& destPage);
