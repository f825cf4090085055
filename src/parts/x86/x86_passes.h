#pragma once
// The x86-64 vector paths of the passes (parts/vector_paths.h says when they are built and taken).
// Each leaves every byte as the pass's portable loop does; the pages they are given are different.
#include <cstdint>

#include "gfx/vga.h"
#include "parts/credits_part.h"
#include "parts/landscape_march.h"
#include "parts/vector_paths.h"

bool ProcessorHasAvx2();

DEMO_AVX2 void DrawStripeTunnelAvx2(const Page& angle, const Page& depth, const Page& texture, Page& frame,
                                    std::uint8_t tl, std::uint8_t u);
DEMO_AVX2 void DrawLogoTunnelAvx2(const Page& angle, const Page& depth, const Page& texture, Page& frame,
                                  std::uint8_t tl, std::uint16_t shift);
DEMO_AVX2 void DrawWaveTunnelAvx2(const Page& angles, const Page& distances, const Page& mask, const Page& texture,
                                  Page& screen, std::uint8_t swing, std::uint8_t drift);
DEMO_AVX2 void DrawRippledLightAvx2(const Page& distance, const Page& bump, const Page& spot, Page& frame,
                                    LightPosition light);
DEMO_AVX2 void EmbossBlocksAvx2(const std::uint8_t* height, const std::uint8_t* light, std::uint8_t* lit, int first,
                                int last, std::uint16_t lightOffset);

int MarchRowsSse2(int x, const LandscapeCamera& camera, const std::uint8_t* height, const std::uint8_t* shade,
                  std::uint8_t* rows);
DEMO_AVX2 int MarchRowsAvx2(int x, const LandscapeCamera& camera, const std::uint8_t* height,
                            const std::uint8_t* shade, std::uint8_t* rows);
void StoreColumnsSse2(const ColumnRows* columns, int x0, std::uint8_t* frame);
