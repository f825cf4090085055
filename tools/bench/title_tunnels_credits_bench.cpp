// One frame of the title, the logo tunnel, the credits and the stripe tunnel, on the pages the
// program body prepares for them, with the music held at one position and the part clock at one
// tick count. BM_CopyPage in the same run is the yardstick.
#include <benchmark/benchmark.h>

#include "gfx/palette.h"
#include "gfx/partclock.h"
#include "gfx/pcx.h"
#include "gfx/vga.h"
#include "parts/credits_part.h"
#include "parts/logo_tunnel_part.h"
#include "parts/parts.h"
#include "parts/shared_tables.h"
#include "parts/stripe_tunnel_part.h"
#include "parts/title_part.h"
#include "platform/music_kit.h"
#include "show_stage.h"
#include "startup/options.h"
#include "startup/sequence.h"

namespace {
// The part's clock started at its rate and moved on by the given time; the music at order 1, row 5.
void HoldClockAndMusic(int rate, Extended seconds, std::uint8_t row = 5) {
    SetTimerRate(rate);
    ResetPartClock();
    PreparedShow().clock.AdvanceSeconds(seconds);
    PreparedShow().kit.order = 1;
    PreparedShow().kit.row = row;
}

void FontInPageD() {
    LoadPcx(TempDir + "font2.pcx", *PageD, false);
    SetBlueRamp(0);
}

void BM_TitleFrame(benchmark::State& state) {
    PreparedShow();
    FontInPageD();
    HoldClockAndMusic(80, 3);
    for (auto _ : state) TitleFrame();
}
BENCHMARK(BM_TitleFrame);

template <std::uint8_t Row>
void BM_LogoTunnelFrame(benchmark::State& state) {
    PreparedShow();
    FontInPageD();
    PrepareLogoTunnel();
    HoldClockAndMusic(40, 3, Row);
    for (auto _ : state) LogoTunnelFrame();
}
BENCHMARK(BM_LogoTunnelFrame<5>)->Name("BM_LogoTunnelFrame");
BENCHMARK(BM_LogoTunnelFrame<4>)->Name("BM_LogoTunnelFrameOnTheBeat");

void BM_CreditsFrame(benchmark::State& state) {
    PreparedShow();
    PrepareCredits();
    ReadPalette(PaletteBuffer);
    CreditsClockCarry = 400;
    for (auto _ : state) CreditsFrame(1, 300);
}
BENCHMARK(BM_CreditsFrame);

void BM_StripeTunnelFrame(benchmark::State& state) {
    PreparedShow();
    PreparedShow().kit.order = 10;  // the part's own entry, then one frame
    StripeTunnelPart(9);
    HoldClockAndMusic(45, 3);
    for (auto _ : state) StripeTunnelFrame();
}
BENCHMARK(BM_StripeTunnelFrame);

}  // namespace
