/*
 * Measures a stretch of a render by writing it to a temporary 16-bit WAV, running ffmpeg's ebur128
 * filter on it and reading the figures from the printed summary. It needs ffmpeg on the path and a
 * writable scratch directory, and throws when a step fails.
 */
#include "song_loudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "wav_writer.h"

namespace song_check {
namespace {

// The number after `label` in the last summary ffmpeg printed.
double SummaryValue(const std::string& log, const std::string& label) {
    // The filter also logs running values under the same labels, so the search begins at the
    // summary.
    const std::size_t summary = log.rfind("Summary:");
    const std::size_t at = summary == std::string::npos ? std::string::npos : log.find(label, summary);
    if (at == std::string::npos) throw std::runtime_error("no " + label + " in ffmpeg's ebur128 summary");
    return std::stod(log.substr(at + label.size()));
}

}  // namespace

Loudness MeasureLoudness(const Render& render, std::size_t from, std::size_t to, const std::filesystem::path& scratch) {
    to = std::min(to, render.Frames());
    std::vector<std::int16_t> pcm;
    pcm.reserve(2 * (to - from));
    for (std::size_t i = 2 * from; i < 2 * to; ++i) {
        // Full scale would become 32768, one more than 16 bits hold, hence the clamp.
        pcm.push_back(static_cast<std::int16_t>(std::lround(std::clamp(render.samples[i] * 32768.0f, -32768.0f, 32767.0f))));
    }
    const std::filesystem::path wav = scratch / "stretch.wav";
    if (!WriteWav(wav.string(), pcm, 2, render.rate)) throw std::runtime_error("cannot write " + wav.string());
    // ffmpeg logs to standard error, which the pipe would otherwise miss.
    const std::string command = "ffmpeg -hide_banner -nostats -nostdin -i '" + wav.string() +
                                "' -af ebur128=peak=true -f null - 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run ffmpeg");
    std::string log;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) log.append(buffer, n);
    const int status = pclose(pipe);
    // Removed before the status check, so a failed run leaves no file behind.
    std::filesystem::remove(wav);
    if (status != 0) throw std::runtime_error("ffmpeg failed: " + log.substr(log.size() > 400 ? log.size() - 400 : 0));
    return {SummaryValue(log, "I:"), SummaryValue(log, "LRA:"), SummaryValue(log, "Peak:")};
}

}  // namespace song_check
