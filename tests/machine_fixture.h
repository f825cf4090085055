#pragma once
// A fresh machine for each test: a virtual clock, a scripted keyboard and music kit, a headless
// display, an XMS driver of the test's own, sound on, no console mirror, a blank text screen in text mode, the
// part clock at 0 and no heap limit. The machine is taken down afterwards, so tests of other units in
// the same binary start from the program's defaults.
#include <gtest/gtest.h>

#include <memory>

#include "gfx/partclock.h"
#include "gfx/vga.h"
#include "halt_code.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/music_kit.h"
#include "platform/xms_driver.h"
#include "sound/music.h"
#include "xms/xms.h"

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        parts = {};
        parts.clock = &clock;
        parts.keyboard = &keyboard;
        parts.display = &display;
        parts.kit = &kit;
        parts.xms = &xmsDriver;
        Reinstall();
        ResetXmsStore();
        NoSound = false;
        platform::TheConsole().DrawOnGraphicsScreen(nullptr);
        platform::TheConsole().Clear();
        SetHeapLimitBlocks(0);
        ResetPartClock();
    }

    void TearDown() override {
        FreePageD();
        FreePageC();
        FreePageB();
        FreePageA();
        SetHeapLimitBlocks(0);
        machine_.reset();
        ResetXmsStore();
        ResetPartClock();
        NoSound = false;
        platform::TheConsole().DrawOnGraphicsScreen(nullptr);
        platform::TheConsole().Clear();
    }

    // Installs the machine again, after a test changed its parts.
    void Reinstall() {
        machine_.reset();
        machine_ = std::make_unique<platform::Machine>(parts);
    }

    platform::VirtualClock clock;
    platform::ScriptedKeyboard keyboard;
    platform::HeadlessDisplay display;
    platform::ScriptedMusicKit kit;
    platform::XmsDriver xmsDriver;
    platform::MachineParts parts;  // the fixture's own parts until a test changes them

private:
    std::unique_ptr<platform::Machine> machine_;
};
