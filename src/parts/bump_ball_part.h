#pragma once
// The light-embossed logo on the turning ball, step by step.
#include <cstdint>

struct BallPose {
    std::uint16_t angle1, angle2, angle3;
    std::int16_t distance;  // -70..-30
};

// Where the spot light stands over the logo at tick t, as an offset into the light map.
std::uint16_t LightOffset(std::int32_t t);
// The lit logo into PageD: each height-field pixel (PageC) samples the light (TextureBuffer)
// shifted by the light offset and by its own slope.
void EmbossLogo(std::uint16_t lightOffset);
BallPose BallPoseAt(std::int32_t t);
// The ball with the lit logo painted over the trail page (PageB), the softened trails to the screen.
void DrawBall(const BallPose& pose);
// The entry steps: clock, height field, light, palette, culling settings, trail page and screen.
void EnterBumpBall();
// One frame at tick t, from the flash to the screen.
void BumpBallFrame(std::int32_t t);
// Shows the frame, then: a key is waiting, there is no sound, or the song has played through.
bool BumpBallEndTest();
