// Plays the title, the logo tunnel, the credits and the stripe tunnel as the sequence calls them, on
// a virtual clock at 70 frames per second, with the music position advancing one row every
// --row-seconds. Every --every-th frame, and the first frames of every call, are written to --out as
// NNNNNN-<part>-o<order>-r<row>-t<ticks>.png.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "engine3d/engine.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "gfx/partclock.h"
#include "gfx/pcx.h"
#include "gfx/vga.h"
#include "parts/parts.h"
#include "parts/shared_tables.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/png.h"
#include "platform/random.h"
#include "platform/xms_driver.h"
#include "sound/music_kit.h"
#include "startup/blocks.h"
#include "startup/tables.h"
#include "xms/xms.h"

namespace {
constexpr long double kPi = std::numbers::pi_v<long double>;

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

// The maps the precalculation leaves in extended memory, built as it builds them.
int Distance(int dx, int dy) {
    const auto s =
        static_cast<std::int16_t>(static_cast<std::int16_t>(dx * dx) + static_cast<std::int16_t>(dy * dy));
    return static_cast<int>(std::nearbyint(std::sqrt(static_cast<long double>(std::abs(s)))));
}

int Angle(int x, int y) {
    const int dx = x - 160, dy = y - 100, q = dy == 0 ? 1 : dy;
    const int t = static_cast<int>(std::nearbyint(std::atan(static_cast<long double>(dx) / q) * 256 / kPi));
    int a = static_cast<std::uint8_t>(t) >> 1;
    if (x > 160 || (x == 160 && y > 100)) a += 128;
    return a;
}

template <typename F>
void FillMap(Page& page, F value) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            page[static_cast<std::uint16_t>(y * 320 + x)] = static_cast<std::uint8_t>(value(x, y));
}

void StoreMaps() {
    static platform::XmsDriver driver;
    platform::InstallXmsDriver(&driver);
    for (std::uint16_t* handle : BlockHandles()) *handle = AllocXms(65);
    Page& work = *PageC;
    FillMap(work, [](int x, int y) { return Angle(x, y) * 3; });
    CopyToXms(work.data(), 65536, AngleMap3Block, 0);
    FillMap(work, [](int x, int y) { return 2700 / (std::max(Distance(x - 160, y - 100), 3) + 20); });
    CopyToXms(work.data(), 65536, DepthMapBlock, 0);
    FillMap(work, [](int x, int y) {
        const int a = Angle(x, y);
        return (a <= 127 ? a : 255 - a) * 2;
    });
    CopyToXms(work.data(), 65536, MirroredAngleBlock, 0);
    FillMap(work,
            [](int x, int y) { return Distance(160 - std::min(x, 319 - x), 100 - std::min(y, 199 - y)); });
    CopyToXms(work.data(), 65536, DistanceMapBlock, 0);
}

std::string FontFile() {
    return std::string(DEMO_SOURCE_DIR) + "/assets/font2.pcx";
}

void PrepareLogoTunnel() {
    ClearPage(*PageC, 0);
    for (int i = 0; i < 4; ++i) DrawText("VEMBRY Q7Z", 65, 90, *PageD, *PageC, 127);
    DrawText("       Q7Z", 65, 90, *PageD, *PageC, 127);
    BlurInPlace(*PageC);
    CopyFromXms(AngleMap3Block, 0, 64000, PageA->data());
    CopyFromXms(DepthMapBlock, 0, 64000, PageB->data());
    for (int o = 60999; o >= 1; --o)
        if ((*PageC)[static_cast<std::uint16_t>(o)] != 0) (*PageC)[static_cast<std::uint16_t>(o)] += 128;
    for (int y = 0; y < 256; ++y) {
        const int c = static_cast<int>(std::nearbyint(120 * std::sin(y * kPi / 255)));
        for (int x = 0; x < 256; ++x)
            (*TextureBuffer)[static_cast<std::uint16_t>(y * 256 + x)] =
                static_cast<std::uint8_t>(c + Random(3) + 3);
    }
    SetEmberRamp(0);
    SetBlueRamp(128);
    ReadPalette(PaletteBuffer);
}

void PrepareCredits() {
    LoadPcx(FontFile(), *PageB, false);
    SetBlueRamp(0);
    for (int x = 0; x < 160; ++x)
        for (int y = 0; y < 100; ++y) {
            const auto v = static_cast<std::uint8_t>(5 * Random(12));
            const int o = 640 * y + 2 * x;
            (*PageD)[o] = (*PageD)[o + 1] = (*PageD)[o + 320] = (*PageD)[o + 321] = v;
        }
    SwapBytePairs(*PageD, *PageD);
    BlurInPlace(*PageD);
    SwapBytePairs(*PageD, *PageD);
    BlurInPlace(*PageD);
    for (int x = 1; x <= 318; ++x)
        for (int y = 1; y <= 198; ++y) {
            const int o = y * 320 + x;
            (*PageC)[o] = static_cast<std::uint8_t>((*PageD)[o - 1] + 128 - (*PageD)[o + 1]);
        }
    MakeSpotTexture(*TextureBuffer, 0, 0);
    CopyFromXms(DistanceMapBlock, 0, 64000, PageD->data());
    CreditsClockCarry = 0;
}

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
    platform::RandSeed(1);
    platform::SetClock(&gClock);
    SetKit(&gKit);
    PreviewDisplay display;
    platform::SetDisplay(&display);

    for (int i = 0; i < 256; ++i) RowOffset[i] = static_cast<std::uint16_t>(i * 320);
    AllocPageD(), AllocPageC(), AllocPageB(), AllocPageA();
    TextureBuffer = AllocBlock();
    StoreMaps();

    LoadPcx(FontFile(), *PageD, false);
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
    return 0;
}
