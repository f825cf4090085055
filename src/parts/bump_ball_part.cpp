#include "parts/bump_ball_part.h"

#include "common/arithmetic.h"
#include "engine3d/engine.h"
#include "gfx/palette.h"
#include "gfx/partclock.h"
#include "gfx/vga.h"
#include "parts/beat_flash.h"
#include "parts/emboss_blocks.h"
#include "parts/part_end.h"
#include "parts/parts.h"
#include "parts/vector_paths.h"
#include "parts/x86/x86_passes.h"
#include "platform/music_kit.h"
#include "showdata/ball.h"
#include "showdata/blocks.h"
#include "sound/music.h"
#include "xms/xms.h"

std::uint16_t LightOffset(std::int32_t t) {
    const std::int32_t lu = 128 - Round(140 * Sin(Pi * t / 428));
    const std::int32_t lv = 128 - Round(140 * Cos(Pi * t / 400));
    return PageIndex(lv * 256 + lu);
}

namespace {
// The light's address for pixel o: its slopes to the left and right and up and down, as bytes,
// make the row and column shift.
std::uint16_t EmbossAddress(const std::uint8_t* height, int o, std::uint16_t lightOffset) {
    const auto gx = static_cast<std::uint8_t>(height[PageIndex(o - 1)] - height[PageIndex(o + 1)]);
    const auto gy = static_cast<std::uint8_t>(height[PageIndex(o - 256)] - height[PageIndex(o + 256)]);
    return PageIndex(gy * 256 + gx + lightOffset + o);
}

// Rows 1..254 in whole blocks, on the processor's fastest path.
void EmbossInside(const std::uint8_t* height, const std::uint8_t* light, std::uint8_t* lit, int first, int last,
                  std::uint16_t lightOffset) {
    if constexpr (X86VectorsBuilt) {
        if (UseAvx2()) return EmbossBlocksAvx2(height, light, lit, first, last, lightOffset);
    }
    EmbossBlocks(height, light, lit, first, last, lightOffset);
}
}  // namespace

void EmbossLogo(std::uint16_t lightOffset) {
    const std::uint8_t* height = PageC->data();
    const std::uint8_t* light = TextureBuffer->data();
    std::uint8_t* lit = PageD->data();
    // Rows 1..254 in whole blocks; the first and last rows, where the neighbours wrap round the
    // page, one pixel at a time. Offset 0 is not written.
    constexpr int First = 256, kLast = 65279;
    constexpr int BlocksEnd = First + (kLast - First + 1) / EmbossBlock * EmbossBlock;
    EmbossInside(height, light, lit, First, kLast, lightOffset);
    for (int o = 1; o < First; ++o) lit[o] = light[EmbossAddress(height, o, lightOffset)];
    for (int o = BlocksEnd; o <= 65535; ++o) lit[o] = light[EmbossAddress(height, o, lightOffset)];
}

BallPose BallPoseAt(std::int32_t t) {
    return {static_cast<std::uint16_t>(16 * Round(340 * Cos(Pi * t / 412))),
            static_cast<std::uint16_t>(16 * Round(340 * Cos(Pi * t / 256))),
            static_cast<std::uint16_t>(128u * static_cast<std::uint32_t>(t)),
            static_cast<std::int16_t>(Round(20 * Sin(Pi * t / 128)) - 50)};
}

void DrawBall(const BallPose& pose) {
    ClearScene();
    ProjectObject(BallObject, pose.angle1, pose.angle2, pose.angle3, 0, 160, 100, pose.distance, 4, *PageD, *PageB);
    SortScene();
    DrawScene();
    BlurInto(*PageB, Screen);
}

void BumpBallFrame(std::int32_t t) {
    SetBeatFlashPalette();
    EmbossLogo(LightOffset(t));
    DrawBall(BallPoseAt(t));
}

bool BumpBallEndTest() {
    if (ShowFrameAndTestKey()) return true;
    if (NoSound) return true;
    return platform::MusicLoopQuery(255) != 0;
}

void EnterBumpBall() {
    ResetPartClock();
    SetTimerRate(80);
    CopyFromXms(LogoTextureBlock, 0, 65536, PageC->data());
    MakeRadialTexture(*TextureBuffer, 0, 40, 1);
    SetRedRamp(0);
    Blur256(*TextureBuffer);
    ReadPalette(PaletteBuffer);
    KeepNegativeFaces = 1;
    KeepPositiveFaces = 0;
    DepthCeiling = -50;
    ClearPage(*PageB, 0);
    ClearPage(Screen, 0);
}

// Runs until the song has played through; the end order is not used.
void BumpBallPart(std::int16_t) {
    EnterBumpBall();
    do {
        BumpBallFrame(static_cast<std::int32_t>(PartTicks()));
    } while (!BumpBallEndTest());
    FreeObject(BallObject);
}
