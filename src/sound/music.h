#pragma once
// What the effects ask of the music, through the kit unless there is no sound.
#include <cstdint>

#include "showdata/settings.h"

std::uint16_t GetMusicOrder();
std::uint16_t GetMusicRow();
