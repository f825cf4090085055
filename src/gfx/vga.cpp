#include "gfx/vga.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/arithmetic.h"
#include "platform/console.h"
#include "platform/dac.h"
#include "platform/display.h"

Page Screen{};
Page* PageA = nullptr;
Page* PageB = nullptr;
Page* PageC = nullptr;
Page* PageD = nullptr;

namespace {
int gHeapLimit = 0;
int gBlocksInUse = 0;
}  // namespace

namespace {
// The sixteen colours the video BIOS's mode set loads first into the DAC, those of the text
// screen: what the teletype's text is drawn in.
constexpr std::uint8_t TextColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},   {42, 0, 0},   {42, 0, 42},   {42, 21, 0},   {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};
}  // namespace

// The mode set clears the display memory and loads the text colours, as the video BIOS does;
// text written from then on is drawn on the screen.
void SetGraphicsMode() {
    Screen.bytes.fill(0);
    for (int i = 0; i < 16; ++i)
        SetDacColour(static_cast<std::uint8_t>(i), TextColours[i][0], TextColours[i][1], TextColours[i][2]);
    platform::TheConsole().DrawOnGraphicsScreen(Screen.data());
    platform::TheDisplay().SetMode(platform::VideoMode::Graphics);
}

void SetTextMode() {
    platform::TheConsole().DrawOnGraphicsScreen(nullptr);
    platform::TheDisplay().SetMode(platform::VideoMode::Text);
    platform::TheConsole().Clear();
}

void AllocBlock(Page*& block) {
    // Zeroed: a frame must not depend on what the heap held.
    // Out of memory is reported once the program has given its memory back (the report and the
    // window's redraw of it need some), as for every other allocation.
    if (gHeapLimit > 0 && gBlocksInUse >= gHeapLimit) throw std::bad_alloc();
    block = new Page{};
    ++gBlocksInUse;
}

void FreeBlock(Page*& block) {
    if (!block) return;
    delete block;
    block = nullptr;
    --gBlocksInUse;
}

void SetHeapLimitBlocks(int blocks) { gHeapLimit = blocks; }
int BlocksInUse() { return gBlocksInUse; }

void AllocPageA() { AllocBlock(PageA); }
void AllocPageB() { AllocBlock(PageB); }
void AllocPageC() { AllocBlock(PageC); }
void AllocPageD() { AllocBlock(PageD); }
void FreePageA() { FreeBlock(PageA); }
void FreePageB() { FreeBlock(PageB); }
void FreePageC() { FreeBlock(PageC); }
void FreePageD() { FreeBlock(PageD); }

void ClearPage(Page& page, std::uint8_t colour) { std::memset(page.data(), colour, FrameBytes); }

void CopyPage(const Page& source, Page& dest) {
    std::memmove(dest.data(), source.data(), FrameBytes);
}

void PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour, Page& page) {
    page[PageIndex(y * 256 + y * 64 + x)] = colour;
}

std::int16_t Sign(double r) { return r > 0 ? 1 : (r < 0 ? -1 : 0); }

void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t colour,
              Page& page) {
    const std::int16_t dx = static_cast<std::int16_t>(x2 - x1);
    const std::int16_t dy = static_cast<std::int16_t>(y2 - y1);
    const std::int16_t d1x = Sign(dx), d1y = Sign(dy);
    std::int16_t d2x = Sign(dx), d2y = 0;
    std::int16_t longest = static_cast<std::int16_t>(dx < 0 ? -dx : dx);
    std::int16_t shortest = static_cast<std::int16_t>(dy < 0 ? -dy : dy);
    if (!(longest > shortest)) {
        d2x = 0;
        d2y = Sign(dy);
        std::swap(longest, shortest);
    }
    std::int16_t acc = static_cast<std::int16_t>(longest >> 1);
    std::int16_t x = x1, y = y1;
    for (std::int32_t i = 0; i <= longest; ++i) {
        PutPixel(x, y, colour, page);
        acc = static_cast<std::int16_t>(acc + shortest);
        if (acc >= longest) {
            acc = static_cast<std::int16_t>(acc - longest);
            x = static_cast<std::int16_t>(x + d1x);
            y = static_cast<std::int16_t>(y + d1y);
        } else {
            x = static_cast<std::int16_t>(x + d2x);
            y = static_cast<std::int16_t>(y + d2y);
        }
    }
}

void SetDacColour(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto& dac = platform::TheDac();
    dac.WriteIndex(index);
    dac.WriteData(r);
    dac.WriteData(g);
    dac.WriteData(b);
}

namespace {
// Source and destination are different pages, so every output byte depends on input bytes only
// and the loop runs sixteen pixels at a time.
void BlurPixels(const std::uint8_t* __restrict s, std::uint8_t* __restrict d) {
    for (int i = 321; i <= 63680; ++i) {
        const unsigned sum = s[i - 1] + s[i + 1] + s[i - 320] + s[i + 320];
        d[i] = static_cast<std::uint8_t>(sum >> 2);
    }
}
}  // namespace

void BlurInto(const Page& source, Page& dest) { BlurPixels(source.data(), dest.data()); }

namespace {
// BlurInPlace works down the frame in blocks of at most 319 pixels, so that every pixel's
// neighbours from the row below (i + 319, i + 320) are final before its block starts, and those
// to the left and above (i - 1, i - 2, i - 319, i - 320) are still the old ones.
constexpr int InPlaceBlock = 318;

// The six neighbours of pixels lo..hi that do not depend on the block's own results.
void SumOtherNeighbours(const std::uint8_t* p, int lo, int hi, std::uint16_t* others) {
    for (int i = lo; i <= hi; ++i) {
        others[i - lo] = static_cast<std::uint16_t>(p[i - 1] + p[i - 320] + p[i + 320] + p[i - 2] + p[i + 319] +
                                                    p[i - 319]);
    }
}
}  // namespace

void Blur256(Page& map) {
    std::uint8_t* m = map.data();
    auto blur = [m](std::uint16_t p) {
        const unsigned sum = m[PageIndex(p - 256)] + m[PageIndex(p + 256)] +
                             m[PageIndex(p - 1)] + m[PageIndex(p + 1)];
        m[p] = static_cast<std::uint8_t>(sum / 4);
    };
    // The last row and the first reach across the ends of the map.
    for (unsigned o = 65535; o >= 65280; --o) blur(PageIndex(o));
    // Between them no offset wraps; the byte just written is the right-hand neighbour of the next,
    // so it is carried in a register instead of being read back.
    unsigned right = m[65280];
    for (unsigned o = 65279; o >= 256; --o) {
        right = (m[o - 256] + m[o + 256] + m[o - 1] + right) / 4;
        m[o] = static_cast<std::uint8_t>(right);
    }
    for (unsigned o = 255; o >= 1; --o) blur(PageIndex(o));
}

void BlurInPlace(Page& page) {
    std::uint8_t* p = page.data();
    // Each pixel needs the two computed just before it (i + 1, i + 2): one serial chain,
    // n[i] = (o[i] + n[i + 2] + n[i + 1]) >> 3 with o the other six neighbours. Two pixels are
    // taken at once: with floor((a + floor(b / 8)) / 8) = floor((8a + b) / 64),
    // n[i - 1] = (8 o[i - 1] + o[i] + 9 n[i + 1] + n[i + 2]) >> 6 needs no n[i], which halves the
    // chain.
    unsigned right1 = p[63681], right2 = p[63682];
    std::uint16_t others[InPlaceBlock];
    for (int hi = 63680; hi >= 321; hi -= InPlaceBlock) {
        const int lo = std::max(321, hi - InPlaceBlock + 1);
        SumOtherNeighbours(p, lo, hi, others);
        int i = hi;
        for (; i - 1 >= lo; i -= 2) {
            const unsigned o0 = others[i - lo], o1 = others[i - 1 - lo];
            // Grouped so that each new value is two adds and a shift from the last two: the empty
            // statements keep the compiler from regrouping the sums along the chain.
            unsigned c1 = 8 * o1 + o0;
            asm("" : "+r"(c1));
            unsigned s0 = o0 + right2, s1 = c1 + right2;
            asm("" : "+r"(s0), "+r"(s1));
            const unsigned n0 = (s0 + right1) >> 3;
            const unsigned n1 = (s1 + 9 * right1) >> 6;
            p[i] = static_cast<std::uint8_t>(n0);
            p[i - 1] = static_cast<std::uint8_t>(n1);
            right2 = n0;
            right1 = n1;
        }
        if (i == lo) {
            const unsigned n0 = (others[0] + right2 + right1) >> 3;
            p[i] = static_cast<std::uint8_t>(n0);
            right2 = right1;
            right1 = n0;
        }
    }
}
