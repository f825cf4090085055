#pragma once
// The handles of the twelve extended-memory blocks, in allocation order. The program body owns them
// for the whole run; the parts fetch from them.
#include <array>
#include <cstdint>

extern std::uint16_t DepthMapBlock;
extern std::uint16_t MirroredAngleBlock;
extern std::uint16_t DistanceMapBlock;
extern std::uint16_t AngleMap3Block;
extern std::uint16_t LandscapeShadeBlock;
extern std::uint16_t LandscapeHeightBlock;
extern std::uint16_t NoiseTextureBlock;
extern std::uint16_t PatternTextureBlock;
extern std::uint16_t RadialRampBlock;
extern std::uint16_t AngleMapBlock;
extern std::uint16_t WavyDistanceBlock;
extern std::uint16_t LogoTextureBlock;

// The twelve handle variables, blocks 1 to 12.
std::array<std::uint16_t*, 12> BlockHandles();
