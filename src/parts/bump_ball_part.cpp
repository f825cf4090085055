#include "parts/bump_ball_part.h"

#include <cmath>

#include "common/arithmetic.h"
#include "engine3d/engine.h"
#include "gfx/palette.h"
#include "gfx/partclock.h"
#include "gfx/vga.h"
#include "parts/beat_flash.h"
#include "parts/part_end.h"
#include "parts/parts.h"
#include "platform/music_kit.h"
#include "showdata/ball.h"
#include "showdata/blocks.h"
#include "sound/music.h"
#include "xms/xms.h"

std::uint16_t LightOffset(std::int32_t t) {
    const std::int32_t lu = 128 - Round(140 * std::sin(Pi * t / 428));
    const std::int32_t lv = 128 - Round(140 * std::cos(Pi * t / 400));
    return static_cast<std::uint16_t>(lv * 256 + lu);
}

void EmbossLogo(std::uint16_t lightOffset) {
    const Page& height = *PageC;
    const Page& light = *TextureBuffer;
    Page& lit = *PageD;
    for (int i = 65535; i >= 1; --i) {
        const auto o = static_cast<std::uint16_t>(i);
        const auto gx = static_cast<std::uint8_t>(height[o - 1] - height[o + 1]);
        const auto gy = static_cast<std::uint8_t>(height[o - 256] - height[o + 256]);
        lit[o] = light[PageIndex(gy * 256 + gx + lightOffset + o)];
    }
}

BallPose BallPoseAt(std::int32_t t) {
    return {static_cast<std::uint16_t>(16 * Round(340 * std::cos(Pi * t / 412))),
            static_cast<std::uint16_t>(16 * Round(340 * std::cos(Pi * t / 256))),
            static_cast<std::uint16_t>(128u * static_cast<std::uint32_t>(t)),
            static_cast<std::int16_t>(Round(20 * std::sin(Pi * t / 128)) - 50)};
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
    return MusicLoopQuery(255) != 0;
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
