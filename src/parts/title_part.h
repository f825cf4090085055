#pragma once
// The title screen: four drifting, trembling text lines in a blue glow, two of them swapping places
// on alternate groups of eight rows once the music has left its first order.
#include <cstdint>

#include "gfx/vga.h"

// The slow oval path the text lines share (the credits' texts follow it too).
struct TextDrift {
    std::int16_t dx;
    std::int16_t dy;
};
TextDrift TitleDrift(std::int32_t t);

enum class TitleLayout {
    QuarzicAbove,      // "  QUARZIC" over "HOLLOWGRIND"
    HollowgrindAbove,  // "HOLLOWGRIND 77" over "  QUARZIC"
};

// "INTRO" and "Q7Zk", each drawn twice.
void DrawTitleFrameLines(TextDrift drift, const Page& font, Page& dest);
// Reads the music row twice and, when the row test holds, the order.
TitleLayout ChooseTitleLayout();
// The two middle lines of the layout, the pair drawn twice.
void DrawTitleMiddleLines(TextDrift drift, TitleLayout layout, const Page& font, Page& dest);
// The shake: 0..3 rows and 0..2 columns, as one byte offset.
std::uint16_t TitleShake();
// Screen[i - r] := source[i] for i from 63999 down to r + 1; the rest of the screen keeps its bytes.
void ShakenCopy(const Page& source, Page& screen, std::uint16_t r);

// One frame into PageC, shaken onto the Screen.
void TitleFrame();
