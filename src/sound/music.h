#pragma once
// What the effects ask of the music, through the kit unless there is no sound.
#include <cstdint>

// Set when the user chooses no sound: then nothing calls the kit and every part shows one frame.
extern bool NoSound;

std::uint16_t GetMusicOrder();
std::uint16_t GetMusicRow();

// The last order and row these gave the effects: what the frame being shown was computed from.
std::uint16_t LastAnsweredOrder();
std::uint16_t LastAnsweredRow();
