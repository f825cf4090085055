#include "gfx/vga.h"

#include <cstring>
#include <new>

#include "common/arithmetic.h"
#include "platform/console.h"
#include "platform/dac.h"
#include "platform/display.h"
#include "platform/halt.h"

Page Screen{};
Page* PageA = nullptr;
Page* PageB = nullptr;
Page* PageC = nullptr;
Page* PageD = nullptr;

namespace {
int gHeapLimit = 0;
int gBlocksInUse = 0;
}  // namespace

// The mode set clears the display memory, as the video BIOS does.
void SetGraphicsMode() {
    Screen.bytes.fill(0);
    platform::TheDisplay().SetMode(platform::VideoMode::Graphics);
}

void SetTextMode() {
    platform::TheDisplay().SetMode(platform::VideoMode::Text);
    platform::Console().Clear();
}

void AllocBlock(Page*& block) {
    // Zeroed: a frame must not depend on what the heap held.
    block = gHeapLimit > 0 && gBlocksInUse >= gHeapLimit ? nullptr : new (std::nothrow) Page{};
    if (!block) platform::RunError(203);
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

void BlurInto(const Page& source, Page& dest) {
    const std::uint8_t* s = source.data();
    std::uint8_t* d = dest.data();
    for (int i = 63680; i >= 321; --i) {
        const unsigned sum = s[i - 1] + s[i + 1] + s[i - 320] + s[i + 320];
        d[i] = static_cast<std::uint8_t>(sum >> 2);
    }
}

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
    // Each pixel needs the one computed just before it (i + 1), so the loop is one serial chain.
    // The two right-hand neighbours stay in registers and are added last, which keeps the chain
    // to one add and one shift per pixel instead of a store, a reload and eight adds.
    unsigned right1 = p[63681], right2 = p[63682];
    for (int i = 63680; i >= 321; --i) {
        const unsigned others = p[i - 1] + p[i - 320] + p[i + 320] + p[i - 2] + p[i + 319] + p[i - 319];
        const unsigned sum = others + right2 + right1;
        right2 = right1;
        right1 = sum >> 3;
        p[i] = static_cast<std::uint8_t>(right1);
    }
}
