/*
 * Renders a module to stereo float samples through either of two players, and measures stretches
 * of such a render in decibels. Both renderers append samples in playing order, note through
 * MarkOrder the frame where each order begins, and close that list with the total frame count, so
 * the last order has an end too. The level functions only read the render: they clamp the end of
 * the range to its length and add a tiny constant so that silence gives a finite number.
 */
#include "song_render.h"

#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <stdexcept>

namespace song_check {
namespace {

// Order starts from the order each rendered chunk began in.
void MarkOrder(Render& render, int order) {
    while (static_cast<int>(render.orderStart.size()) <= order) render.orderStart.push_back(render.Frames());
}

}  // namespace

Render RenderWithLibopenmpt(std::span<const std::uint8_t> module, int rate) {
    openmpt::module player(module.data(), module.size());
    Render render;
    render.rate = rate;
    constexpr std::size_t kChunk = 48;  // 1 ms at 48 kHz: fine enough to place an order start
    std::vector<float> chunk(2 * kChunk);
    while (true) {
        // Asked before the read, while Frames() is still where this chunk will begin. An order
        // already listed adds nothing, and a skipped one gets the start of the next order heard.
        MarkOrder(render, player.get_current_order());
        const std::size_t n = player.read_interleaved_stereo(rate, kChunk, chunk.data());
        if (n == 0) break;
        render.samples.insert(render.samples.end(), chunk.begin(), chunk.begin() + static_cast<long>(2 * n));
    }
    render.orderStart.push_back(render.Frames());
    render.clipped = static_cast<std::size_t>(
        std::count_if(render.samples.begin(), render.samples.end(), [](float v) { return std::abs(v) >= 1.0f; }));
    return render;
}

Render RenderWithLibxmp(std::span<const std::uint8_t> module, int rate) {
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())) != 0) {
        xmp_free_context(context);
        throw std::runtime_error("libxmp cannot load the module");
    }
    Render render;
    render.rate = rate;
    xmp_start_player(context, rate, 0);
    xmp_frame_info info{};
    while (xmp_play_frame(context) == 0) {
        xmp_get_frame_info(context, &info);
        // Leaving before the append keeps the first frame of the repeat out of the render.
        if (info.loop_count > 0) break;
        MarkOrder(render, info.pos);
        const auto* pcm = static_cast<const std::int16_t*>(info.buffer);
        // buffer_size is in bytes, so half of it counts the 16-bit samples of both channels.
        for (int i = 0; i < info.buffer_size / 2; ++i) {
            if (pcm[i] <= -32767 || pcm[i] >= 32767) ++render.clipped;
            render.samples.push_back(static_cast<float>(pcm[i]) / 32768.0f);
        }
    }
    render.orderStart.push_back(render.Frames());
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return render;
}

double RmsDb(const Render& render, std::size_t from, std::size_t to) {
    to = std::min(to, render.Frames());
    double sum = 0;
    for (std::size_t i = 2 * from; i < 2 * to; ++i) sum += static_cast<double>(render.samples[i]) * render.samples[i];
    // Samples all at 0.5 give 10 log10(0.25), about -6 dB; silence gives -200 dB.
    return 10 * std::log10(sum / (2.0 * static_cast<double>(std::max<std::size_t>(to - from, 1))) + 1e-20);
}

std::vector<double> OctaveBandsDb(const Render& render, std::size_t from, std::size_t to) {
    to = std::min(to, render.Frames());
    std::vector<double> bands;
    for (double centre : kOctaveCentres) {
        // Band-pass biquad with 0 dB at the centre and a bandwidth of one octave.
        const double w = 2 * 3.14159265358979323846 * centre / render.rate;
        // The sine must stay above zero, so the rate has to exceed twice the highest centre, 16
        // kHz.
        const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2 * w / std::sin(w));
        const double a0 = 1 + alpha;
        const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
        // Each band starts from a filter at rest, so its settling counts in the level.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, sum = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double x = 0.5 * (static_cast<double>(render.samples[2 * i]) + render.samples[2 * i + 1]);
            const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            sum += y * y;
        }
        bands.push_back(10 * std::log10(sum / static_cast<double>(std::max<std::size_t>(to - from, 1)) + 1e-20));
    }
    return bands;
}

double PeakDb(const Render& render, std::size_t from, std::size_t to) {
    to = std::min(to, render.Frames());
    float peak = 0;
    for (std::size_t i = 2 * from; i < 2 * to; ++i) peak = std::max(peak, std::abs(render.samples[i]));
    // The constant is added to an amplitude here, not a power, so silence reads -400 dB rather
    // than the -200 dB of RmsDb.
    return 20 * std::log10(static_cast<double>(peak) + 1e-20);
}

}  // namespace song_check
