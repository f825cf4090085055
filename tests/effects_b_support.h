#pragma once
// What the tests of the last five effects share: the machine of MachineTest, the four pages and
// TextureBuffer allocated and cleared, a freshly initialised engine unit, and everything the effects
// change (screen, palette, wave table, engine settings) put back afterwards.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>

#include "common/arithmetic.h"
#include "engine3d/engine.h"
#include "gfx/palette.h"
#include "gfx/vga.h"
#include "machine_fixture.h"
#include "parts/shared_tables.h"
#include "platform/display.h"
#include "platform/random.h"
#include "startup/tables.h"

namespace effects_b {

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

class PartTest : public MachineTest {
protected:
    FrameHookDisplay frames;

    void SetUp() override {
        MachineTest::SetUp();
        UninstallEngine();
        InitEngineUnit();
        platform::SetDisplay(&frames);
        AllocPageD();
        AllocPageC();
        AllocPageB();
        AllocPageA();
        AllocTextureBuffer(TextureBuffer);
        for (Page* page : {PageA, PageB, PageC, PageD, TextureBuffer}) page->bytes.fill(0);
        savedScreen_ = Screen;
        savedWave_ = WaveTable;
        savedPaletteBuffer_ = PaletteBuffer;
        ReadPalette(savedDac_);
        platform::RandSeed(5);
    }

    void TearDown() override {
        Screen = savedScreen_;
        WaveTable = savedWave_;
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
    Palette savedPaletteBuffer_{};
    Palette savedDac_{};
};

}  // namespace effects_b
