/*
 * Turns 256-entry palettes held in memory into DAC colours, and reads the DAC back into memory.
 * Scaling and brightening compute each entry on the fly and send it straight to the DAC, leaving
 * the caller's palette unchanged. Blending only fills another palette in memory, so nothing shows
 * until that result is sent. The ramps need no palette: they compute 128 consecutive entries from
 * a base index.
 */
#include "gfx/palette.h"

#include "common/arithmetic.h"
#include "gfx/vga.h"
#include "platform/dac.h"

Palette PaletteBuffer{};

namespace {
// Index loops run first..last inclusive; last = 255 ends there without wrapping.
template <typename F>
void ForEntries(std::uint8_t first, std::uint8_t last, F f) {
    for (int i = first; i <= last; ++i) f(i);
}

enum class Lifted { Red, Green, Blue };

// The lifted channel gets the mean of a linear ramp and a sine, the other two the linear ramp
// alone. At i = 64, h is 32 and s is 45, so boost is 38. The index wraps modulo 256.
void SetSineRamp(std::uint8_t base, Lifted channel) {
    for (int i = 1; i <= 127; ++i) {
        int s = Round(63 * Sin(i * Pi / 255));
        if (s > 63) s = 63;
        const auto h = static_cast<std::uint8_t>(i / 2);
        const auto boost = static_cast<std::uint8_t>((h + s) / 2);
        const auto index = static_cast<std::uint8_t>(base + i);
        switch (channel) {
            case Lifted::Red: SetDacColour(index, boost, h, h); break;
            case Lifted::Green: SetDacColour(index, h, boost, h); break;
            case Lifted::Blue: SetDacColour(index, h, h, boost); break;
        }
    }
    SetDacColour(base, 0, 0, 0);
}
}  // namespace

// A level of 64 leaves the colours as they are and 0 gives black; 40 at level 32 becomes 20.
void SetPaletteScaled(Palette palette, std::uint16_t level, std::uint8_t first, std::uint8_t last) {
    ForEntries(first, last, [&](int i) {
        std::uint8_t c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(palette[3 * i + k] * level) / 64);
        SetDacColour(static_cast<std::uint8_t>(i), c[0], c[1], c[2]);
    });
}

void SetPaletteBrightened(Palette palette, std::int16_t add, std::uint8_t first, std::uint8_t last) {
    ForEntries(first, last, [&](int i) {
        std::uint8_t c[3];
        for (int k = 0; k < 3; ++k) {
            const int v = palette[3 * i + k] + add;
            c[k] = static_cast<std::uint8_t>(v > 63 ? 63 : v);
        }
        SetDacColour(static_cast<std::uint8_t>(i), c[0], c[1], c[2]);
    });
}

// t runs from 0 (all b) to 64 (all a). Each product is truncated separately, so two equal values
// of 63 blend to 62 at t = 32. Since each component is read before it is written, out may be a or
// b itself.
void BlendPalettes(const Palette& a, const Palette& b, Palette& out, std::uint16_t t, std::uint8_t first,
                   std::uint8_t last) {
    ForEntries(first, last, [&](int i) {
        for (int k = 3 * i; k < 3 * i + 3; ++k) {
            const auto wa = static_cast<std::uint16_t>(a[k] * t);
            const auto wb = static_cast<std::uint16_t>(b[k] * (64 - t));
            out[k] = static_cast<std::uint8_t>(wa / 64 + wb / 64);
        }
    });
}

void ReadPalette(Palette& buffer) {
    auto& dac = platform::TheDac();
    for (int i = 0; i < 256; ++i) {
        // The three reads that follow depend on this index and arrive as red, green, blue.
        dac.ReadIndex(static_cast<std::uint8_t>(i));
        buffer[3 * i] = dac.ReadData();
        buffer[3 * i + 1] = dac.ReadData();
        buffer[3 * i + 2] = dac.ReadData();
    }
}

void SetGreenRamp(std::uint8_t base) { SetSineRamp(base, Lifted::Green); }
void SetRedRamp(std::uint8_t base) { SetSineRamp(base, Lifted::Red); }
void SetBlueRamp(std::uint8_t base) { SetSineRamp(base, Lifted::Blue); }

void SetEmberRamp(std::uint8_t base) {
    for (int i = 0; i <= 127; ++i) {
        int s = Round(63 * Sin(Extended(i) / 127));
        s = s < 0 ? 0 : (s > 63 ? 63 : s);
        // Blue stays at zero for the lower half, then climbs by one per entry; the last entry
        // comes to 53, 55, 63.
        const int d = i >= 64 ? i - 64 : 0;
        SetDacColour(static_cast<std::uint8_t>(base + i), static_cast<std::uint8_t>(s),
                     static_cast<std::uint8_t>((3 * s + d) / 4), static_cast<std::uint8_t>(d));
    }
    SetDacColour(base, 0, 0, 0);
}
