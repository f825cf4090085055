#pragma once
// The VGA screen, the four off-screen pages and the whole-frame primitives. A page is a 64 KB block
// addressed by 16-bit offsets, so every address wraps inside the block and nothing lands outside it.
#include <array>
#include <cstdint>

#include "platform/display.h"

// Cache-line aligned: block copies between pages run several times faster when source and
// destination share their alignment.
struct alignas(64) Page {
    std::array<std::uint8_t, 65536> bytes;

    std::uint8_t& operator[](std::uint16_t offset) { return bytes[offset]; }
    const std::uint8_t& operator[](std::uint16_t offset) const { return bytes[offset]; }
    std::uint8_t* data() { return bytes.data(); }
    const std::uint8_t* data() const { return bytes.data(); }
};

// The visible frame (mode 13h display memory).
extern Page Screen;
extern Page* PageA;
extern Page* PageB;
extern Page* PageC;
extern Page* PageD;

void SetGraphicsMode();  // also clears the screen
void SetTextMode();  // also clears the text screen

// A page that cannot be had ends the program with run-time error 203.
void AllocPageA();
void AllocPageB();
void AllocPageC();
void AllocPageD();
void FreePageA();
void FreePageB();
void FreePageC();
void FreePageD();
// The heap the pages (and other 64 KB blocks) come from. A block it cannot give ends the program with
// run-time error 203, as the run time's allocation does.
void AllocBlock(Page*& block);
void FreeBlock(Page*& block);
// A heap with a limit of blocks in use at once, so that exhaustion can be shown; 0 means no limit.
void SetHeapLimitBlocks(int blocks);
int BlocksInUse();

void ClearPage(Page& page, std::uint8_t colour);
void CopyPage(const Page& source, Page& dest);
void PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour, Page& page);
void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t colour,
              Page& page);
std::int16_t Sign(double r);
void SetDacColour(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// The mean of the four neighbours of each pixel of offsets 321..63680; source and dest are different pages.
void BlurInto(const Page& source, Page& dest);
// In place over the whole 64 KB, from offset 65535 down to 1: each byte becomes the mean of its four
// neighbours, two of them already blurred.
void Blur256(Page& map);
void BlurInPlace(Page& page);
