/*
 * Computes level and spectrum figures from interleaved stereo frames, left sample first, and from
 * raw 8-bit samples. K-weighted power per frame is the common basis: it is averaged into 100 ms
 * blocks, which are then combined into longer stretches to find the median and the quietest
 * passage, and it also gives the loudness of a single hit. Stereo width and the energy share of
 * the highs are worked out separately, without K-weighting. Filters start from silence on each
 * call, so no state is kept between calls.
 */
#include "song_figures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace song_check {
namespace {

// Second-order filter that remembers its last two inputs and outputs. Every channel and every
// stage of a cascade therefore needs its own instance, fed in time order.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Audio EQ cookbook filters of quality 1/sqrt(2).
Biquad LowPass(double hz, double rate) {
    // The cookbook's alpha is sin(w) / (2Q), which at this quality becomes sin(w) / sqrt(2).
    // Everything is divided by a0 because Biquad assumes a leading coefficient of 1.
    const double w = 2 * std::numbers::pi * hz / rate, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
    const double a0 = 1 + alpha;
    return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}
Biquad HighPass(double hz, double rate) {
    const double w = 2 * std::numbers::pi * hz / rate, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
    const double a0 = 1 + alpha;
    return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

// BS.1770's two K-weighting stages, given for 48 kHz.
Biquad KShelf() { return {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585}; }
Biquad KHighPass() { return {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621}; }

// The tiny addend keeps silence finite, at about -200.7 instead of minus infinity.
double Lufs(double meanSquare) { return -0.691 + 10 * std::log10(meanSquare + 1e-20); }

// K-weighted mean square (left plus right) of each frame of [from, to).
std::vector<double> KWeightedPower(const Render& render, std::size_t from, std::size_t to) {
    to = std::min(to, render.Frames());
    Biquad shelf[2] = {KShelf(), KShelf()}, high[2] = {KHighPass(), KHighPass()};
    std::vector<double> power;
    power.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        double p = 0;
        for (int c = 0; c < 2; ++c) {
            const double y = high[c](shelf[c](render.samples[2 * i + c]));
            p += y * y;
        }
        power.push_back(p);
    }
    return power;
}

}  // namespace

double SideMidDb(const Render& render, std::size_t from, std::size_t to, double below) {
    to = std::min(to, render.Frames());
    // Indexed by channel, then stage. With `below` at 0 the filters are built but never run.
    Biquad low[2][2] = {{LowPass(below, render.rate), LowPass(below, render.rate)},
                        {LowPass(below, render.rate), LowPass(below, render.rate)}};
    double side = 0, mid = 0;
    for (std::size_t i = from; i < to; ++i) {
        double l = render.samples[2 * i], r = render.samples[2 * i + 1];
        if (below > 0) {
            l = low[0][1](low[0][0](l));
            r = low[1][1](low[1][0](r));
        }
        // Neither sum is halved, since the factor cancels in the ratio. Equal channels give a very
        // low figure, and total silence gives 0 dB.
        side += (l - r) * (l - r);
        mid += (l + r) * (l + r);
    }
    return 10 * std::log10((side + 1e-20) / (mid + 1e-20));
}

std::vector<double> BlockLoudness(const Render& render) {
    const std::vector<double> power = KWeightedPower(render, 0, render.Frames());
    const std::size_t block = static_cast<std::size_t>(render.rate) / 10;
    std::vector<double> blocks;
    // An incomplete block at the end is dropped.
    for (std::size_t at = 0; at + block <= power.size(); at += block) {
        double sum = 0;
        for (std::size_t i = at; i < at + block; ++i) sum += power[i];
        blocks.push_back(Lufs(sum / static_cast<double>(block)));
    }
    return blocks;
}

double StretchLoudness(const std::vector<double>& blockLufs, std::size_t first, std::size_t blocks) {
    double sum = 0;
    // Undoes Lufs so that power is averaged, not decibels: blocks of -20 and -30 give about -22.6,
    // not -25. The caller keeps first + blocks within the vector.
    for (std::size_t i = first; i < first + blocks; ++i) sum += std::pow(10.0, (blockLufs[i] + 0.691) / 10);
    return Lufs(sum / static_cast<double>(blocks));
}

Dip DeepestDip(const Render& render, std::size_t from) {
    const std::vector<double> blocks = BlockLoudness(render);
    constexpr std::size_t ShortTerm = 30, Stretch = 100;
    std::vector<double> shortTerm;
    // The 3-s windows overlap, each starting one block after the last.
    for (std::size_t i = 0; i + ShortTerm <= blocks.size(); ++i) shortTerm.push_back(StretchLoudness(blocks, i, ShortTerm));
    // Only the middle element has to be in place, so a full sort is unnecessary. With an even
    // count this picks the upper of the two middle values.
    std::nth_element(shortTerm.begin(), shortTerm.begin() + static_cast<long>(shortTerm.size() / 2), shortTerm.end());
    Dip dip{shortTerm[shortTerm.size() / 2], 0, 0};
    // Turns a frame into a block index, rounding down: frame 96000 at 48 kHz is block 20.
    for (std::size_t i = from * 10 / static_cast<std::size_t>(render.rate); i + Stretch <= blocks.size(); ++i) {
        const double below = dip.medianShortTerm - StretchLoudness(blocks, i, Stretch);
        // Starting from 0, the result stays 0 when no stretch lies below the median. Of equally
        // deep stretches the earliest wins.
        if (below > dip.deepest) dip = {dip.medianShortTerm, below, i / 10.0};
    }
    return dip;
}

Hit HitAt(const Render& render, std::size_t at) {
    const std::size_t window = static_cast<std::size_t>(render.rate) * 30 / 1000;
    // Starts two windows early, or at frame 0 when there is less room: one window for settling,
    // one for `before`.
    const std::size_t start = at >= 2 * window ? at - 2 * window : 0;
    Biquad band[4] = {HighPass(2000, render.rate), HighPass(2000, render.rate), LowPass(8000, render.rate),
                      LowPass(8000, render.rate)};
    double before = 0, after = 0;
    for (std::size_t i = start; i < std::min(at + window, render.Frames()); ++i) {
        const double x = 0.5 * (static_cast<double>(render.samples[2 * i]) + render.samples[2 * i + 1]);
        const double y = band[3](band[2](band[1](band[0](x))));
        if (i + window < at) continue;  // the first window only settles the filters
        (i < at ? before : after) += y * y;
    }
    const std::vector<double> power = KWeightedPower(render, at >= window ? at - window : 0, at + window);
    double sum = 0;
    // Skips the lead-in window that only settled the K filters.
    for (std::size_t i = power.size() > window ? power.size() - window : 0; i < power.size(); ++i) sum += power[i];
    // A fall in level counts as no rise, which the addend below turns into -120 dB.
    const double rise = std::max(after - before, 0.0) / static_cast<double>(window);
    return {10 * std::log10(rise + 1e-12), Lufs(sum / static_cast<double>(window))};
}

double EnergyAbove(std::span<const std::uint8_t> sample, double rate, double hz) {
    const std::size_t n = sample.size();
    double mean = 0;
    for (std::uint8_t v : sample) mean += v;
    mean /= static_cast<double>(n);
    double high = 0, all = 0;
    // A plain Fourier sum per bin, so the time grows with the square of the length. Bin 0 is left
    // out, and bins above n / 2 would only mirror those below.
    for (std::size_t k = 1; k <= n / 2; ++k) {
        std::complex<double> sum = 0;
        const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
        std::complex<double> w = 1;
        for (std::size_t i = 0; i < n; ++i) {
            sum += (sample[i] - mean) * w;
            w *= step;
        }
        const double e = std::norm(sum);
        all += e;
        // Bin k lies at k * rate / n Hz: with 1000 samples at 22050 Hz, bin 363 (8004 Hz) is the
        // first above 8000.
        if (static_cast<double>(k) * rate / static_cast<double>(n) > hz) high += e;
    }
    return all > 0 ? high / all : 0;
}

}  // namespace song_check
