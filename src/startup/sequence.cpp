/*
 * Runs the show: sets up sound and graphics, then plays the parts in a fixed order. Preparation
 * steps between some of them fill the shared pages, texture buffer and palette, partly from maps
 * in extended memory, so the precalculation must have finished. The running part's name is kept in
 * one variable, which the timeline reads for each row.
 */
#include "startup/sequence.h"

#include "common/arithmetic.h"
#include "engine3d/engine.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "gfx/pcx.h"
#include "gfx/vga.h"
#include "parts/parts.h"
#include "parts/shared_tables.h"
#include "platform/random.h"
#include "showdata/blocks.h"
#include "sound/music.h"
#include "sound/sound_setup.h"
#include "startup/options.h"
#include "xms/xms.h"

void StartSoundAndGraphics() {
    SetupSound();
    SetGraphicsMode();
    LoadPcx(TempDir + "font2.pcx", *PageD, false);
    if (!NoSound) LoadMusicModule(TempDir + "module.tmp");
    SetBlueRamp(0);
}

void PrepareLogoTunnel() {
    Page& pageC = *PageC;
    ClearPage(pageC, 0);
    for (int k = 0; k < 4; ++k) DrawText("VEMBRY Q7Z", 65, 90, *PageD, pageC, 127);
    DrawText("       Q7Z", 65, 90, *PageD, pageC, 127);
    BlurInPlace(pageC);
    CopyFromXms(AngleMap3Block, 0, 64000, PageA->data());
    CopyFromXms(DepthMapBlock, 0, 64000, PageB->data());
    // The blurred tag into the upper half of the palette.
    for (int o = 60999; o >= 1; --o) {
        std::uint8_t& p = pageC[PageIndex(o)];
        // Zero stays zero, so the background keeps its colour; a text byte of 60 becomes 188.
        if (p != 0) p = static_cast<std::uint8_t>(p + 128);
    }
    Page& texture = *TextureBuffer;
    for (int y = 0; y <= 255; ++y) {
        // The sine rises from 0 at row 0 to 120 in the middle and returns to 0 at row 255. With
        // the 3 to 5 added below, the bytes stay within 3 to 125, clear of the text's upper half.
        const auto c = static_cast<std::uint8_t>(Round(120 * Sin(y * Pi / 255)));
        for (int x = 0; x <= 255; ++x)
            texture[PageIndex(y * 256 + x)] = static_cast<std::uint8_t>(c + Random(3) + 3);
    }
    SetEmberRamp(0);
    SetBlueRamp(128);
    // Read back last, so that the buffer holds both ramps.
    ReadPalette(PaletteBuffer);
}

// Turns horizontal slopes into brightness around 128. The outermost pixels lack a neighbour on
// some side and are skipped, so dest keeps its old bytes there.
void MakeRelief(const Page& source, Page& dest) {
    for (int x = 1; x <= 318; ++x)
        for (int y = 1; y <= 198; ++y) {
            const int o = y * 320 + x;
            // Equal neighbours give 128; 30 on the left and 10 on the right give 148.
            dest[PageIndex(o)] = static_cast<std::uint8_t>(
                source[PageIndex(o - 1)] + 128 - source[PageIndex(o + 1)]);
        }
}

void PrepareCredits() {
    Page& pageC = *PageC;
    Page& pageD = *PageD;
    // This overwrites the depth map that PrepareLogoTunnel put into PageB.
    LoadPcx(TempDir + "font2.pcx", *PageB, false);
    SetBlueRamp(0);
    for (int x = 0; x <= 159; ++x)
        for (int y = 0; y <= 99; ++y) {
            const auto v = static_cast<std::uint8_t>(5 * Random(12));
            // Each random value covers a 2x2 block: x = 3, y = 1 fills offsets 646, 647, 966 and
            // 967.
            const auto o = PageIndex(640 * y + 2 * x);
            pageD[o] = pageD[PageIndex(o + 1)] = v;
            pageD[PageIndex(o + 320)] = pageD[PageIndex(o + 321)] = v;
        }
    SwapBytePairs(pageD, pageD);
    BlurInPlace(pageD);
    SwapBytePairs(pageD, pageD);
    BlurInPlace(pageD);
    MakeRelief(pageD, pageC);
    MakeSpotTexture(*TextureBuffer, 0, 0);
    // The distance map may replace the noise only now, after MakeRelief has read it.
    CopyFromXms(DistanceMapBlock, 0, 64000, pageD.data());
    CreditsClockCarry = 0;
}

namespace {
const char* gCurrentPart = "";

// Each effect runs under its name, so that a capture can say which one a frame belongs to.
template <typename Effect>
void Play(const char* name, Effect effect) {
    // The name stays set when the effect returns, so a frame shown during the preparation that
    // follows would still count towards this part.
    gCurrentPart = name;
    effect();
}
}  // namespace

const char* CurrentPartName() { return gCurrentPart; }

void PlaySequence() {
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
    Play("TubeFlightPart", [] { TubeFlightPart(13); });
    Play("LandscapePart", [] { LandscapePart(16); });
    Play("PulsingTubePart", [] { PulsingTubePart(20); });
    Play("WaveTunnelPart", [] { WaveTunnelPart(23); });
    Play("BumpBallPart", [] { BumpBallPart(30); });
    // Cleared so that frames after the last effect carry no part name.
    gCurrentPart = "";
}
