#pragma once
// A 16-bit PCM WAV file.
#include <cstdint>
#include <string>
#include <vector>

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& interleaved, int channels,
              int sampleRate);
