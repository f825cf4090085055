/*
 * Defines the block handles, zero until something stores into them, and gathers their addresses so
 * that a caller can go through them in a loop.
 */
#include "showdata/blocks.h"

std::uint16_t DepthMapBlock = 0;
std::uint16_t MirroredAngleBlock = 0;
std::uint16_t DistanceMapBlock = 0;
std::uint16_t AngleMap3Block = 0;
std::uint16_t LandscapeShadeBlock = 0;
std::uint16_t LandscapeHeightBlock = 0;
std::uint16_t NoiseTextureBlock = 0;
std::uint16_t PatternTextureBlock = 0;
std::uint16_t RadialRampBlock = 0;
std::uint16_t AngleMapBlock = 0;
std::uint16_t WavyDistanceBlock = 0;
std::uint16_t LogoTextureBlock = 0;

// Returns addresses, not values, so that a caller can set the variables through the array; element
// 0 stands for block 1.
std::array<std::uint16_t*, 12> BlockHandles() {
    return {&DepthMapBlock,       &MirroredAngleBlock, &DistanceMapBlock,   &AngleMap3Block,
            &LandscapeShadeBlock, &LandscapeHeightBlock, &NoiseTextureBlock, &PatternTextureBlock,
            &RadialRampBlock,     &AngleMapBlock,      &WavyDistanceBlock,  &LogoTextureBlock};
}
