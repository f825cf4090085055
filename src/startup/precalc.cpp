/*
 * Sets up memory, tables and the ball, then computes the maps and textures and copies each into
 * its own extended-memory block. StartupPreparations must run first, since it allocates the blocks
 * and pages that Precalculate fills. The pages are scratch space shared by successive maps, so a
 * result has to be stored before the next generator overwrites it.
 */
#include "startup/precalc.h"

#include "common/arithmetic.h"
#include "engine3d/engine.h"
#include "gfx/font.h"
#include "gfx/pcx.h"
#include "gfx/vga.h"
#include "platform/console.h"
#include "platform/random.h"
#include "showdata/ball.h"
#include "showdata/blocks.h"
#include "showdata/tables.h"
#include "startup/maps.h"
#include "startup/options.h"
#include "startup/progress_bar.h"
#include "startup/xms_reports.h"
#include "xms/xms.h"

namespace {
constexpr std::uint32_t WholeBlock = 65536;
constexpr std::uint32_t WholeFrame = 64000;

void Store(const Page& page, std::uint32_t length, std::uint16_t handle) {
    if (!CopyToXms(page.data(), length, handle, 0)) XmsFatal();
}

// The group's tag, five times with new jitter and blurred after each, over noise; the last six
// rows of the landscape shade are still under the noise in bytes 64000 and up.
void MakeLogoTexture() {
    LoadPcx(TempDir + "font2.pcx", *PageD, false);
    ClearPage(*PageC, 0);
    for (int o = 0; o <= 65535; ++o) {
        std::uint8_t& p = (*PageC)[PageIndex(o)];
        // Random(260) folds 256 to 259 onto 0 to 3, so those four values come up twice as often as
        // the others.
        p = static_cast<std::uint8_t>(p + Random(260) % 256);
    }
    for (int k = 0; k < 5; ++k) {
        DrawTextSquare("VEMBRY Q7Z", 38, 117, *PageD, *PageC, 255);
        Blur256(*PageC);
    }
}
}  // namespace

void StartupPreparations() {
    MakeRowOffsets(RowOffset, 320);
    // The list holds pointers, so this fills the very handle variables that Store is given later.
    for (std::uint16_t* handle : BlockHandles()) *handle = AllocXms(65);
    AllocPageD();
    AllocPageC();
    AllocPageB();
    AllocPageA();
    AllocTextureBuffer(TextureBuffer);
    InstallEngine(450, 240);
    LoadObject(TempDir + "kule.fen", BallObject);
    CentreObject(BallObject);
    Calcnormals(BallObject);
    WarpObject(BallObject, 100, 140, 100, 10, 10, 10);
    SetTextMode();
    platform::WriteLn(std::string("Yo FaNzY machine has been DeTecTeD: ") + MachineNames[Random(11)]);
    platform::WriteLn();
}

void Precalculate() {
    Page& pageA = *PageA;
    Page& pageB = *PageB;
    Page& pageC = *PageC;
    Page& texture = *TextureBuffer;
    BeginProgressBar();

    // The angle takes 256 steps per turn and the product is cut to a byte: angle 100 gives 300,
    // stored as 44, so the map repeats three times around the centre.
    MakeAngleMap(160, 100, pageC, 3);
    ProgressMark();
    Store(pageC, WholeBlock, AngleMap3Block);
    ProgressMark();

    FillScaledSines();

    // The divisor runs from 23 to at most 201, so the bytes fall from 117 at the centre to no less
    // than 13.
    MakeDepthMap(160, 100, pageC, 2700);
    ProgressMark();
    Store(pageC, WholeBlock, DepthMapBlock);
    ProgressMark();

    // The folded angle is at most 127, so doubling it cannot wrap: 200 folds to 55 and is stored
    // as 110.
    MakeMirroredAngleMap(160, 100, pageC, 2);
    ProgressMark();
    Store(pageC, WholeBlock, MirroredAngleBlock);
    ProgressMark();

    MakeDistanceMap(pageC);
    ProgressMark();
    Store(pageC, WholeBlock, DistanceMapBlock);
    ProgressMark();

    // The shade fills all 65536 bytes of pageC. The later angle map rewrites only the first 64000,
    // which leaves the tail for MakeLogoTexture.
    MakeLandscape(texture, pageC);
    Store(pageC, WholeBlock, LandscapeShadeBlock);
    Store(texture, WholeBlock, LandscapeHeightBlock);
    ProgressMark();

    FillNoiseTexture(texture);
    for (int k = 0; k < 3; ++k) Blur256(texture);
    Store(texture, WholeBlock, NoiseTextureBlock);
    ProgressMark();

    FillPatternTexture(texture);
    ProgressMark();
    for (int k = 0; k < 3; ++k) Blur256(texture);
    ProgressMark();
    // Leaving the blur aside, a byte of 100 in a turned cell became 28 and now becomes 228, which
    // is 100 + 128.
    NegatePatternCells(texture);
    ProgressMark();
    Store(texture, WholeBlock, PatternTextureBlock);

    MakeRadialRamp(pageA);
    Store(pageA, WholeFrame, RadialRampBlock);
    ProgressMark();

    MakeAngleMap(160, 100, pageC, 1);
    Store(pageC, WholeFrame, AngleMapBlock);
    ProgressMark();

    MakeWavyDistanceMap(160, 100, pageB, 3000);
    Store(pageB, WholeFrame, WavyDistanceBlock);
    ProgressMark();

    MakeLogoTexture();
    Store(pageC, WholeBlock, LogoTextureBlock);
    ProgressMark();
    EndProgressBar();
}
