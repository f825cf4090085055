#include "backend/sharp_bilinear.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace backend {
namespace {
// (256 - weight) parts of a and weight parts of b, per 8-bit channel (alpha stays FFh).
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t rb = (((a & 0xFF00FFu) * (256 - weight) + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    const std::uint32_t g = (((a & 0x00FF00u) * (256 - weight) + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}

// The same for whole rows, byte by byte in 16 bits, which the compiler turns into vector code.
void BlendRow(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight, std::uint32_t* out, int width) {
    const auto* x = reinterpret_cast<const std::uint8_t*>(a);
    const auto* y = reinterpret_cast<const std::uint8_t*>(b);
    auto* z = reinterpret_cast<std::uint8_t*>(out);
    const auto keep = static_cast<std::uint16_t>(256 - weight), take = static_cast<std::uint16_t>(weight);
    for (int i = 0; i < width * 4; ++i)
        z[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(x[i] * keep + y[i] * take) >> 8);
}

using Pixels4 = std::uint32_t __attribute__((vector_size(16)));

// Output vector j of four source pixels each repeated K times: lane l holds pixel (4j + l) / K.
template <int K, int J>
Pixels4 Spread(Pixels4 v) {
    return __builtin_shufflevector(v, v, (4 * J) / K, (4 * J + 1) / K, (4 * J + 2) / K, (4 * J + 3) / K);
}

void Store(std::uint32_t* out, Pixels4 v) { std::memcpy(out, &v, sizeof v); }

// Four source pixels as 4K output pixels: K shuffles and K stores, instead of a store per pixel.
template <int K, int... J>
void StoreSpread(Pixels4 v, std::uint32_t* out, std::integer_sequence<int, J...>) {
    (Store(out + 4 * J, Spread<K, J>(v)), ...);
}

void RepeatEach(const std::uint32_t* in, int count, int k, std::uint32_t* out) {
    for (int x = 0; x < count; ++x)
        for (int j = 0; j < k; ++j) out[x * k + j] = in[x];
}

template <int K>
void RepeatBy(const std::uint32_t* in, int count, std::uint32_t* out) {
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        Pixels4 v;
        std::memcpy(&v, in + x, sizeof v);
        StoreSpread<K>(v, out + K * x, std::make_integer_sequence<int, K>{});
    }
    RepeatEach(in + x, count - x, K, out + K * x);
}

// Each source pixel k times over, with the common factors spelt out for the compiler.
void Repeat(const std::uint32_t* in, int count, int k, std::uint32_t* out) {
    switch (k) {
        case 1: std::memcpy(out, in, static_cast<std::size_t>(count) * 4); return;
        case 2: RepeatBy<2>(in, count, out); return;
        case 3: RepeatBy<3>(in, count, out); return;
        case 4: RepeatBy<4>(in, count, out); return;
        default: RepeatEach(in, count, k, out);
    }
}
}  // namespace

// Along one axis, as a graphics card does it: the source widened by a whole factor k with
// nearest-neighbour, then sampled linearly at the middle of every target pixel (clamped at the
// edges). Only a target pixel near a source edge mixes two source pixels.
std::vector<SharpBilinearStep> SharpBilinearSteps(int source, int target) {
    const int k = std::max(1, target / source);
    const std::int64_t widened = std::int64_t{source} * k;
    std::vector<SharpBilinearStep> steps(static_cast<std::size_t>(target));
    for (int i = 0; i < target; ++i) {
        // u = (i + 1/2) * widened / target - 1/2 (at least 0), as a whole part and 256ths
        const std::int64_t numerator = std::max<std::int64_t>(0, (2 * std::int64_t{i} + 1) * widened - target);
        const std::int64_t denominator = 2 * std::int64_t{target};
        std::int64_t whole = numerator / denominator;
        std::int64_t weight = (((numerator % denominator) << 8) + target) / denominator;
        if (weight == 256) {
            ++whole;
            weight = 0;
        }
        const auto first = static_cast<std::uint16_t>(std::min<std::int64_t>(whole, widened - 1) / k);
        const auto second = static_cast<std::uint16_t>(std::min<std::int64_t>(whole + 1, widened - 1) / k);
        steps[i] = {first, second, static_cast<std::uint16_t>(first == second ? 0 : weight)};
    }
    return steps;
}

void SharpBilinearScaler::Prepare(int sourceW, int sourceH, int width, int height) {
    if (sourceW == sourceW_ && sourceH == sourceH_ && width == width_ && height == height_) return;
    sourceW_ = sourceW;
    sourceH_ = sourceH;
    width_ = width;
    height_ = height;
    columns_ = SharpBilinearSteps(sourceW, width);
    rows_ = SharpBilinearSteps(sourceH, height);
    wholeX_ = width % sourceW == 0 ? width / sourceW : 0;
    // Two widened lines are all a target row needs; the last two used are kept.
    widened_.assign(wholeX_ ? 0 : static_cast<std::size_t>(width) * 2, 0);
    mixed_.assign(static_cast<std::size_t>(sourceW), 0);
    widenedRow_.assign(2, -1);
}

const std::vector<std::pair<int, int>>& SharpBilinearScaler::ChangedBands(int sourceW, int sourceH, int width,
                                                                          int height, const std::vector<char>& changed) {
    Prepare(sourceW, sourceH, width, height);
    std::vector<std::pair<int, int>>& bands = bands_;
    bands.clear();
    for (int y = 0; y < height; ++y) {
        const SharpBilinearStep& s = rows_[y];
        if (!changed[s.first] && !changed[s.second]) continue;
        if (!bands.empty() && bands.back().second == y)
            bands.back().second = y + 1;
        else
            bands.emplace_back(y, y + 1);
    }
    return bands;
}

void SharpBilinearScaler::Scale(const std::uint32_t* source, int sourceW, int sourceH, int width, int height,
                                int top, int bottom, std::uint8_t* target, int pitch) {
    Prepare(sourceW, sourceH, width, height);
    const auto sourceRow = [&](int row) { return source + static_cast<std::size_t>(row) * sourceW; };
    const auto targetRow = [&](int y) {
        return reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(y) * pitch);
    };
    if (wholeX_) {
        // The usual case (960 or 1280 wide for 320 columns). Repeating columns commutes with mixing
        // rows, so two rows are mixed at the source's width and each target pixel is written once.
        for (int y = top; y < bottom; ++y) {
            const SharpBilinearStep& step = rows_[y];
            const std::uint32_t* line = sourceRow(step.first);
            if (step.weight) {
                BlendRow(line, sourceRow(step.second), step.weight, mixed_.data(), sourceW);
                line = mixed_.data();
            }
            Repeat(line, sourceW, wholeX_, targetRow(y));
        }
        return;
    }
    widenedRow_[0] = widenedRow_[1] = -1;  // the source may have changed since the last call
    const auto widen = [&](int row) -> const std::uint32_t* {
        for (int slot = 0; slot < 2; ++slot)
            if (widenedRow_[slot] == row) return &widened_[static_cast<std::size_t>(slot) * width];
        // Rows are asked for in rising order: the lower one kept is no longer needed.
        const int slot = widenedRow_[0] <= widenedRow_[1] ? 0 : 1;
        widenedRow_[slot] = row;
        std::uint32_t* line = &widened_[static_cast<std::size_t>(slot) * width];
        const std::uint32_t* in = sourceRow(row);
        for (int x = 0; x < width; ++x) {
            const SharpBilinearStep& step = columns_[x];
            line[x] = step.weight ? Blend(in[step.first], in[step.second], step.weight) : in[step.first];
        }
        return line;
    };
    for (int y = top; y < bottom; ++y) {
        const SharpBilinearStep& step = rows_[y];
        std::uint32_t* out = targetRow(y);
        const std::uint32_t* first = widen(step.first);
        if (!step.weight) {
            std::memcpy(out, first, static_cast<std::size_t>(width) * 4);
            continue;
        }
        BlendRow(first, widen(step.second), step.weight, out, width);
    }
}

}  // namespace backend
