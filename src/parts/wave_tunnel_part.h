#pragma once
// The rippling two-colour tunnel, step by step.
#include <cstdint>

// The swing of the pattern round the tunnel: Round(100 cos(pi t / 510)) as a byte.
std::uint8_t TunnelSwing(std::int32_t t);
// From tick 257 on, WaveTable takes the ripple of the current shape; before, it is left alone.
void BuildTunnelRipple(std::int32_t t, std::uint8_t swing);
// The screen value of a pattern texel under a mask byte: its palette half kept, its shade
// darkened by half the mask.
std::uint8_t MaskedTexel(std::uint8_t texel, std::uint8_t mask);
// The last offset the tunnel paints: the bytes after it, and offset 0, keep what they hold.
constexpr int LastPixel = 63996;
// Every screen pixel from the angle map (PageC), the rippled distance (PageB), the texture and
// the mask (PageA), the rows drifting by `drift`.
void DrawWaveTunnel(std::uint8_t swing, std::uint8_t drift);
// The entry steps: clock, pages, palette and tables as the frames expect them.
void EnterWaveTunnel();
// One frame at tick t, from the flash to the screen.
void WaveTunnelFrame(std::int32_t t);
