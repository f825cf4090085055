#pragma once
// A fresh machine for each test: a virtual clock, a scripted keyboard and music kit, a headless
// display, an XMS driver of the test's own, sound on, no console mirror, a blank text screen, the
// part clock at 0 and no heap limit. Everything is put back afterwards, so tests of other units in
// the same binary start from the program's defaults.
#include <gtest/gtest.h>

#include "gfx/partclock.h"
#include "halt_code.h"
#include "gfx/vga.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "platform/xms_driver.h"
#include "sound/music.h"
#include "sound/music_kit.h"
#include "xms/xms.h"

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousXmsDriver_ = platform::InstalledXmsDriver();
        platform::SetClock(&clock);
        platform::SetKeyboard(&keyboard);
        platform::SetDisplay(&display);
        SetKit(&kit);
        platform::InstallXmsDriver(&xmsDriver);
        ResetXmsStore();
        NoSound = false;
        platform::Console().SetMirror(platform::TextScreen::Mirror::None);
        platform::Console().Clear();
        SetHeapLimitBlocks(0);
        ResetPartClock();
    }

    void TearDown() override {
        FreePageD();
        FreePageC();
        FreePageB();
        FreePageA();
        SetHeapLimitBlocks(0);
        platform::InstallXmsDriver(previousXmsDriver_);
        ResetXmsStore();
        SetKit(nullptr);
        platform::SetDisplay(nullptr);
        platform::SetKeyboard(nullptr);
        platform::SetClock(nullptr);
        ResetPartClock();
        NoSound = false;
        platform::Console().Clear();
    }

    platform::VirtualClock clock;
    platform::ScriptedKeyboard keyboard;
    platform::HeadlessDisplay display;
    ScriptedMusicKit kit;
    platform::XmsDriver xmsDriver;

private:
    platform::XmsDriver* previousXmsDriver_ = nullptr;
};
