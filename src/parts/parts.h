#pragma once
// The nine effects, in play order. Each runs until the music passes its end order (the last one
// until the song has played through).
#include <cstdint>

void TitlePart(std::int16_t endOrder);
void LogoTunnelPart(std::int16_t endOrder);
void CreditsPart(std::int16_t endOrder, std::int16_t member);
void StripeTunnelPart(std::int16_t endOrder);
void TubeFlightPart(std::int16_t endOrder);
void LandscapePart(std::int16_t endOrder);
void PulsingTubePart(std::int16_t endOrder);
void WaveTunnelPart(std::int16_t endOrder);
void BumpBallPart(std::int16_t endOrder);
