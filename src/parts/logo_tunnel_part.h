#pragma once
// The logo over a wobbling tunnel: the group name, zoomed with four-way mirror symmetry and jumping
// larger on every fourth row, over a turning, rippling tunnel; each call opens with a white flash.
#include <cstdint>

#include "gfx/vga.h"

// A white flash fading over the first 63 ticks, then the pulsing brightness.
void SetLogoPalette(std::int32_t t);
// The zoom step s (source pixels per 64 destination pixels): 65..135, 37 on the beat. Reads the
// music row twice.
std::uint16_t LogoZoomStep(std::int32_t t);
// The logo zoomed about the centre into the four quarters of the frame; holes (0) are copied too.
void ZoomLogoMirrored(const Page& logo, Page& frame, std::uint16_t s);
// WaveTable from the clock.
void MakeLogoWave(std::int32_t t);
// Every frame pixel the logo left empty takes its tunnel texel; offset 0 is not visited.
void DrawLogoTunnel(const Page& angle, const Page& depth, const Page& texture, Page& frame,
                    std::int32_t t);

// One frame into PageD, copied to the Screen.
void LogoTunnelFrame();
