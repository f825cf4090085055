#pragma once
// Reads a 16-bit PCM stereo WAV file.
#include <cstdint>
#include <string>
#include <vector>

bool ReadStereoWav(const std::string& path, std::vector<std::int16_t>& interleaved, int& rate, std::string& error);
