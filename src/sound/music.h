#pragma once
// What the effects ask of the music, through the kit unless there is no sound.
#include <cstdint>

// Set when the user chooses no sound: then nothing calls the kit and every part shows one frame.
extern bool NoSound;

std::uint16_t GetMusicOrder();
std::uint16_t GetMusicRow();
