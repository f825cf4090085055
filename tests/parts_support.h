#pragma once
// What the effects' tests share: a machine (see MachineTest) with the four pages and TextureBuffer
// allocated and cleared, a freshly initialised engine unit, RowOffset built for 320-wide pages, a
// display that lets the test act between frames, a kit that answers rows from a script, a font
// whose glyphs can be read back from a page, and everything the effects change (screen, palette,
// wave table, row offsets, engine settings) put back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/arithmetic.h"
#include "engine3d/engine.h"
#include "gfx/palette.h"
#include "gfx/vga.h"
#include "machine_fixture.h"
#include "parts/shared_tables.h"
#include "platform/clock.h"
#include "platform/dac.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/music_kit.h"
#include "platform/random.h"
#include "showdata/tables.h"
#include "sound/music.h"

namespace parts_test {

// Counts frames and lets the test act on each one (move the clock or the music, look at the screen).
class FrameHookDisplay : public platform::Display {
public:
    std::function<void(long frame)> onFrame;
    long frames = 0;
    void SetMode(platform::VideoMode) override {}
    void ShowFrame(const std::uint8_t*, const platform::Dac&) override {
        ++frames;
        if (onFrame) onFrame(frames);
    }
};

// A kit whose row answers follow a script, one per row query (the last one repeats).
class RowSequenceKit : public platform::ScriptedMusicKit {
public:
    std::vector<std::uint8_t> rows;
    std::size_t next = 0;
    std::uint8_t MusicRowQuery() override {
        ++queries;
        const std::uint8_t r = rows[std::min(next, rows.size() - 1)];
        ++next;
        return r;
    }
};

inline std::unique_ptr<Page> NewPage(std::uint8_t fill = 0) {
    auto page = std::make_unique<Page>();
    page->bytes.fill(fill);
    return page;
}

// The glyph of character code c has one ink pixel, at window column 2 + c mod 16 and window row
// 1 + 3 * (c div 16 - 3): with the 0..2 drop of every letter the row band still tells the code, and
// the ink stays clear of the neighbouring cells' windows.
inline void PutCodedGlyph(Page& font, int code) {
    int cx, cy;
    if (code >= 'A' && code <= 'J') {
        cx = 30 * (code - 65), cy = 0;
    } else if (code >= 'K' && code <= 'T') {
        cx = 30 * (code - 75), cy = 15;
    } else if (code >= 'U') {
        cx = 30 * (code - 85), cy = 33;
    } else {
        cx = 30 * (code - 48), cy = 49;
    }
    font[PageIndex((cy + 1 + 3 * (code / 16 - 3)) * 320 + cx + 2 + code % 16)] = 15;
}

inline std::unique_ptr<Page> NewCodedFont() {
    auto font = NewPage();
    for (int c = '0'; c <= '9'; ++c) PutCodedGlyph(*font, c);
    for (int c = 'A'; c <= 'Z'; ++c) PutCodedGlyph(*font, c);
    return font;
}

// Reads back a line drawn with the coded font at (x0, y0) into a 320-wide page: one character per
// 18-pixel step, '?' where two different codes were found, ' ' where nothing was drawn.
inline std::string ReadCodedLine(const Page& page, int x0, int y0, std::uint8_t ink) {
    std::string line;
    for (int y = y0 + 1; y < y0 + 13 && y < 200; ++y) {
        for (int x = x0 + 2; x < 320; ++x) {
            if (x < 0 || page[PageIndex(y * 320 + x)] != ink) continue;
            const int step = (x - x0 - 2) / 18;
            const int code = ((y - y0 - 1) / 3 + 3) * 16 + (x - x0 - 2) % 18;
            if (static_cast<int>(line.size()) <= step) line.resize(step + 1, ' ');
            char& c = line[step];
            c = (c == ' ' || c == code) ? static_cast<char>(code) : '?';
        }
    }
    return line;
}

class PartTest : public MachineTest {
protected:
    FrameHookDisplay frames;

    void SetUp() override {
        MachineTest::SetUp();
        UninstallEngine();
        InitEngineUnit();
        parts.display = &frames;
        Reinstall();
        AllocPageD();
        AllocPageC();
        AllocPageB();
        AllocPageA();
        AllocTextureBuffer(TextureBuffer);
        for (Page* page : {PageA, PageB, PageC, PageD, TextureBuffer}) page->bytes.fill(0);
        savedScreen_ = Screen;
        savedWave_ = WaveTable;
        savedRows_ = RowOffset;
        for (int i = 0; i < 256; ++i) RowOffset[i] = static_cast<std::uint16_t>(i * 320);
        savedPaletteBuffer_ = PaletteBuffer;
        ReadPalette(savedDac_);
        platform::RandSeed(5);
    }

    void TearDown() override {
        Screen = savedScreen_;
        WaveTable = savedWave_;
        RowOffset = savedRows_;
        CreditsClockCarry = 0;
        PaletteBuffer = savedPaletteBuffer_;
        SetPaletteScaled(savedDac_, 64, 0, 255);
        UninstallEngine();
        InitEngineUnit();  // the culling settings back to their defaults
        FreeTextureBuffer(TextureBuffer);
        MachineTest::TearDown();
    }

    // Moves the virtual clock on by a whole number of ticks of rate n.
    void AdvanceTicks(int n, long ticks) {
        const long double ns = ticks * 257.0L * n * 1e9L / 1193182.0L;
        clock.Advance(static_cast<std::int64_t>(ns) + 1);
    }

    static std::array<int, 3> DacEntry(int i) {
        const auto& dac = platform::TheDac();
        return {dac.Component(i, 0), dac.Component(i, 1), dac.Component(i, 2)};
    }

    // A 256x256 map whose texel at (u, v) is f(u, v).
    template <typename F>
    static void FillMap(Page& map, F f) {
        for (int v = 0; v < 256; ++v) {
            for (int u = 0; u < 256; ++u) {
                map[PageIndex(v * 256 + u)] = static_cast<std::uint8_t>(f(u, v));
            }
        }
    }

    // Stores a page into a fresh extended-memory block and returns its handle.
    static std::uint16_t StoreBlock(const Page& page) {
        const std::uint16_t handle = AllocXms(65);
        CopyToXms(page.data(), 65536, handle, 0);
        return handle;
    }

private:
    Page savedScreen_{};
    std::array<std::uint8_t, 256> savedWave_{};
    std::array<std::uint16_t, 256> savedRows_{};
    Palette savedPaletteBuffer_{};
    Palette savedDac_{};
};

}  // namespace parts_test
