/*
 * Draws the text lines into a cleared PageC with the font held in PageD, blurs them there and
 * copies the result to the Screen at a small random offset. One drift value per frame moves the
 * lines together, and the music row decides which middle line is on top. TitlePart sets only the
 * clock, so the font must already be in PageD.
 */
#include "parts/title_part.h"

#include <algorithm>

#include "gfx/font.h"
#include "gfx/partclock.h"
#include "parts/part_end.h"
#include "parts/parts.h"
#include "parts/tunnel_common.h"
#include "platform/random.h"
#include "sound/music.h"

namespace {
constexpr std::uint8_t kInk = 127;

void DrawTwice(const char* text, std::int16_t x, std::int16_t y, const Page& font, Page& dest) {
    DrawText(text, x, y, font, dest, kInk);
    DrawText(text, x, y, font, dest, kInk);
}

std::int16_t At(std::int16_t drift, int offset) { return static_cast<std::int16_t>(drift + offset); }
}  // namespace

TextDrift TitleDrift(std::int32_t t) {
    // The divisors 60 and 55 differ, so the two axes slip out of step and the path keeps changing
    // shape.
    return {static_cast<std::int16_t>(RoundSin(30, t, 60)), static_cast<std::int16_t>(RoundCos(30, t, 55))};
}

void DrawTitleFrameLines(TextDrift drift, const Page& font, Page& dest) {
    DrawTwice("INTRO", At(drift.dx, 106), At(drift.dy, 10), font, dest);
    DrawTwice("Q7Zk", At(drift.dx, 115), At(drift.dy, 170), font, dest);
}

TitleLayout ChooseTitleLayout() {
    const std::uint16_t row1 = GetMusicRow();
    const std::uint16_t row2 = GetMusicRow();
    // With both reads equal this tests bit 3 of the row: row 5 gives 0 and 0 and holds, row 13
    // gives 8 and 0 and fails.
    if ((row1 & ~7u) == (row2 & ~15u) && GetMusicOrder() > 0) return TitleLayout::HollowgrindAbove;
    return TitleLayout::QuarzicAbove;
}

void DrawTitleMiddleLines(TextDrift drift, TitleLayout layout, const Page& font, Page& dest) {
    for (int pass = 0; pass < 2; ++pass) {
        if (layout == TitleLayout::QuarzicAbove) {
            DrawText("  QUARZIC", At(drift.dx, 61), At(drift.dy, 80), font, dest, kInk);
            DrawText("HOLLOWGRIND", At(drift.dx, 61), At(drift.dy, 100), font, dest, kInk);
        } else {
            DrawText("  QUARZIC", At(drift.dx, 61), At(drift.dy, 100), font, dest, kInk);
            DrawText("HOLLOWGRIND 77", At(drift.dx, 43), At(drift.dy, 80), font, dest, kInk);
        }
    }
}

std::uint16_t TitleShake() {
    // Separate statements fix the order of the draws; inside one sum the compiler could make them
    // either way round.
    const std::uint16_t rows = Random(4);
    const std::uint16_t columns = Random(3);
    return static_cast<std::uint16_t>(320 * rows + columns);
}

void ShakenCopy(const Page& source, Page& screen, std::uint16_t r) {
    // Source and screen are different pages, so copying from the top down is a plain move.
    std::copy_backward(source.data() + r + 1, source.data() + FrameBytes, screen.data() + FrameBytes - r);
}

void TitleFrame() {
    ClearPage(*PageC, 0);
    const TextDrift drift = TitleDrift(static_cast<std::int32_t>(PartTicks()));
    DrawTitleFrameLines(drift, *PageD, *PageC);
    DrawTitleMiddleLines(drift, ChooseTitleLayout(), *PageD, *PageC);
    BlurInPlace(*PageC);
    ShakenCopy(*PageC, Screen, TitleShake());
}

void TitlePart(std::int16_t endOrder) {
    SetTimerRate(80);
    ResetPartClock();
    RunFrames(endOrder, TitleFrame);
}
