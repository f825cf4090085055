#pragma once
// What the tests of the last five effects share: pages of their own in place of the program's, and
// a music kit, clock, keyboard and display the test drives, all put back afterwards.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

#include "engine3d/engine.h"
#include "gfx/palette.h"
#include "gfx/vga.h"
#include "parts/shared_tables.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "sound/music.h"
#include "sound/music_kit.h"

namespace effects_b {

inline std::unique_ptr<Page> NewPage(std::uint8_t fill = 0) {
    auto page = std::make_unique<Page>();
    page->bytes.fill(fill);
    return page;
}

class PartTest : public ::testing::Test {
protected:
    std::unique_ptr<Page> pageA = NewPage(), pageB = NewPage(), pageC = NewPage(), pageD = NewPage(),
                          texture = NewPage();
    platform::VirtualClock clock;
    ScriptedMusicKit kit;
    platform::ScriptedKeyboard keyboard;
    platform::HeadlessDisplay display;

    void SetUp() override {
        saved_ = {PageA, PageB, PageC, PageD, TextureBuffer};
        PageA = pageA.get(), PageB = pageB.get(), PageC = pageC.get(), PageD = pageD.get();
        TextureBuffer = texture.get();
        savedScreen_ = Screen;
        savedWave_ = WaveTable;
        savedPaletteBuffer_ = PaletteBuffer;
        ReadPalette(savedDac_);
        savedCulling_ = {KeepNegativeFaces, KeepPositiveFaces};
        savedDepthCeiling_ = DepthCeiling;
        SetKit(&kit);
        platform::SetClock(&clock);
        platform::SetKeyboard(&keyboard);
        platform::SetDisplay(&display);
        NoSound = false;
        platform::RandSeed(5);
    }

    void TearDown() override {
        SetKit(nullptr);
        platform::SetClock(nullptr);
        platform::SetKeyboard(nullptr);
        platform::SetDisplay(nullptr);
        NoSound = false;
        PageA = saved_[0], PageB = saved_[1], PageC = saved_[2], PageD = saved_[3];
        TextureBuffer = saved_[4];
        Screen = savedScreen_;
        WaveTable = savedWave_;
        PaletteBuffer = savedPaletteBuffer_;
        SetPaletteScaled(savedDac_, 64, 0, 255);
        KeepNegativeFaces = savedCulling_[0];
        KeepPositiveFaces = savedCulling_[1];
        DepthCeiling = savedDepthCeiling_;
    }

    // Moves the virtual clock on by a whole number of ticks of rate n.
    void AdvanceTicks(int n, long ticks) {
        const long double ns = ticks * 257.0L * n * 1e9L / 1193182.0L;
        clock.Advance(static_cast<std::int64_t>(ns) + 1);
    }

private:
    std::array<Page*, 5> saved_{};
    Page savedScreen_{};
    std::array<std::uint8_t, 256> savedWave_{};
    Palette savedPaletteBuffer_{};
    Palette savedDac_{};
    std::array<std::uint8_t, 2> savedCulling_{};
    std::int16_t savedDepthCeiling_ = 0;
};

}  // namespace effects_b
