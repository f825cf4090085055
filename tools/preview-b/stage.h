#pragma once
// The machine as the part sequence leaves it before the tube flight, on a virtual clock with a
// scripted music kit: temporary files written, the start-up preparations and the precalculation
// done, graphics mode, the font picture in PageD, the blue ramp. Shared by preview-b and the
// benchmarks of the last five effects.
#include <cstdio>
#include <string>

#include "engine3d/engine.h"
#include "gfx/palette.h"
#include "gfx/pcx.h"
#include "gfx/vga.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/xms_driver.h"
#include "sound/music_kit.h"
#include "startup/options.h"
#include "startup/precalc.h"
#include "startup/temp_files.h"

namespace preview_b {

class Stage {
public:
    platform::VirtualClock clock;
    ScriptedMusicKit kit;
    platform::ScriptedKeyboard keyboard;

    explicit Stage(platform::Display& display, std::uint64_t seed = 1) {
        platform::SetClock(&clock);
        platform::SetKeyboard(&keyboard);
        platform::SetDisplay(&display);
        SetKit(&kit);
        platform::InstallXmsDriver(&xms_);
        platform::Console().SetMirror(platform::TextScreen::Mirror::None);
        InitEngineUnit();
        MakePrivateTempDir();
        WriteTempFiles();
        platform::RandSeed(seed);
        StartupPreparations();
        Precalculate();
        SetGraphicsMode();
        LoadPcx(TempDir + "font2.pcx", *PageD, false);
        SetBlueRamp(0);
    }

    ~Stage() {
        for (const char* name : {"module.tmp", "gus.mse", "font2.pcx", "kule.fen"}) {
            std::remove((TempDir + name).c_str());
        }
        RemovePrivateTempDir();
        SetKit(nullptr);
        platform::SetDisplay(nullptr);
        platform::SetKeyboard(nullptr);
        platform::SetClock(nullptr);
    }

    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

private:
    platform::XmsDriver xms_;
};

}  // namespace preview_b
