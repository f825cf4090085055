// Runs the program body's preparations and precalculation, then plays the title, the logo tunnel,
// the credits and the stripe tunnel as the sequence calls them, with its preparation steps, on
// a virtual clock at 70 frames per second, with the music position advancing one row every
// --row-seconds. Every --every-th frame, and the first frames of every call, are written to --out as
// NNNNNN-<part>-o<order>-r<row>-t<ticks>.png.
#include <cstdio>
#include <filesystem>
#include <string>

#include "gfx/palette.h"
#include "gfx/partclock.h"
#include "gfx/pcx.h"
#include "gfx/vga.h"
#include "parts/parts.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/png.h"
#include "platform/random.h"
#include "sound/music_kit.h"
#include "startup/options.h"
#include "startup/precalc.h"
#include "startup/program.h"
#include "startup/sequence.h"
#include "startup/temp_files.h"

namespace {
struct Options {
    std::string out = "preview-a";
    int every = 35;
    long double rowSeconds = 0.12L;
    int lastOrder = 9;
};

platform::VirtualClock gClock;
ScriptedMusicKit gKit;
Options gOptions;
const char* gPart = "";
int gCallFrame = 0;
long gFrame = 0;

void SetMusicPosition(long double seconds) {
    const long rows = static_cast<long>(seconds / gOptions.rowSeconds);
    gKit.order = static_cast<std::uint8_t>(rows / 64);
    gKit.row = static_cast<std::uint8_t>(rows % 64);
}

class PreviewDisplay : public platform::Display {
public:
    void SetMode(platform::VideoMode) override {}
    void ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) override {
        if (gFrame % gOptions.every == 0 || gCallFrame < 3) {
            char name[512];
            std::snprintf(name, sizeof name, "%s/%06ld-%s-o%02d-r%02d-t%05u.png", gOptions.out.c_str(),
                          gFrame, gPart, gKit.order, gKit.row, PartTicks());
            platform::WriteFramePng(name, screen, dac);
        }
        ++gFrame;
        ++gCallFrame;
        gClock.AdvanceSeconds(1.0L / 70);
        SetMusicPosition(gFrame / 70.0L);
    }
};

template <typename Call>
void Play(const char* part, Call call) {
    gPart = part;
    gCallFrame = 0;
    call();
}
}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--out") gOptions.out = argv[i + 1];
        if (key == "--every") gOptions.every = std::stoi(argv[i + 1]);
        if (key == "--row-seconds") gOptions.rowSeconds = std::stold(argv[i + 1]);
    }
    platform::SetClock(&gClock);
    SetKit(&gKit);
    PreviewDisplay display;
    platform::SetDisplay(&display);

    // The program body up to the show, without the sound dialogue.
    InitialiseUnits();
    MakePrivateTempDir();
    WriteTempFiles();
    platform::RandSeed(1);
    StartupPreparations();
    Precalculate();
    SetGraphicsMode();
    LoadPcx(TempDir + "font2.pcx", *PageD, false);
    SetBlueRamp(0);

    Play("TitlePart", [] { TitlePart(1); });
    PrepareLogoTunnel();
    Play("LogoTunnelPart", [] { LogoTunnelPart(2); });
    Play("LogoTunnelPart", [] { LogoTunnelPart(3); });
    Play("LogoTunnelPart", [] { LogoTunnelPart(4); });
    PrepareCredits();
    Play("CreditsPart", [] { CreditsPart(5, 1); });
    Play("CreditsPart", [] { CreditsPart(6, 2); });
    Play("CreditsPart", [] { CreditsPart(7, 3); });
    Play("StripeTunnelPart", [] { StripeTunnelPart(9); });
    std::printf("%ld frames\n", gFrame);
    std::filesystem::remove_all(TempDir);
    return 0;
}
