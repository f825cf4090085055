#include "backend/sharp_bilinear.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "backend/scaler_rows.h"
#include "backend/x86/sharp_bilinear_x86.h"
#include "parts/vector_paths.h"

namespace backend {
namespace {
// Two rows mixed, on the vector path where there is one.
void MixRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight, std::uint32_t* out, int width) {
    if constexpr (X86VectorsBuilt) {
        if (UseAvx2()) return BlendRowAvx2(a, b, weight, out, width);
    }
    BlendRow(a, b, weight, out, width);
}

// (256 - weight) parts of a and weight parts of b, per 8-bit channel (alpha stays FFh).
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t rb = (((a & 0xFF00FFu) * (256 - weight) + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    const std::uint32_t g = (((a & 0x00FF00u) * (256 - weight) + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}

using Pixels4 = rows::Pixels<4>;

void Store(std::uint32_t* out, Pixels4 v) { std::memcpy(out, &v, sizeof v); }

// Each source pixel k times over, on the vector path where there is one.
void Repeat(const std::uint32_t* in, int count, int k, std::uint32_t* out) {
    if constexpr (X86VectorsBuilt) {
        if (UseAvx2()) return RepeatAvx2(in, count, k, out);
    }
    RepeatPixels<4>(in, count, k, out);
}

// Columns whose pixels are two source pixels mixed, one by one.
void MixColumns(const std::uint32_t* in, const std::vector<SharpBilinearStep>& columns,
                const std::vector<std::uint16_t>& which, std::uint32_t* line) {
    for (const std::uint16_t x : which) {
        const SharpBilinearStep& step = columns[x];
        line[x] = Blend(in[step.first], in[step.second], step.weight);
    }
}

// The blocks of eight columns the vector paths widen by, the last one filled up with the last
// column, and the columns of those that cannot be widened so.
void PlanBlocks(const std::vector<SharpBilinearStep>& columns, std::vector<WideningBlock>& blocks,
                std::vector<std::uint16_t>& loose) {
    blocks.clear();
    loose.clear();
    const int width = static_cast<int>(columns.size());
    for (int x0 = 0; x0 < width; x0 += 8) {
        WideningBlock block{columns[x0].first, {}, {}};
        const int reach = columns[std::min(x0 + 7, width - 1)].second - block.first;
        for (int j = 0; j < 8; ++j) {
            const SharpBilinearStep& step = columns[std::min(x0 + j, width - 1)];
            if (reach < 8)
                block.pick[j] =
                    static_cast<std::uint8_t>((step.first - block.first) | (step.second - block.first) << 4);
            block.weight[j] = step.weight;
        }
        if (reach >= 8)
            for (int x = x0; x < std::min(x0 + 8, width); ++x) loose.push_back(static_cast<std::uint16_t>(x));
        blocks.push_back(block);
    }
}

// Which of the two lines held for rows holds row; else the one to reuse, the lower row's, as rows
// are asked for in rising order.
int LineFor(int (&held)[2], int row, bool& hit) {
    for (int slot = 0; slot < 2; ++slot)
        if (held[slot] == row) {
            hit = true;
            return slot;
        }
    hit = false;
    const int slot = held[0] <= held[1] ? 0 : 1;
    held[slot] = row;
    return slot;
}
}  // namespace

// Eight indices read at once, each looked up on its own: twice as fast as the plain loop, which the
// compiler turns into slower vector code.
void ExpandIndexed(const std::uint8_t* indices, const std::uint32_t* colours, int count, std::uint32_t* out) {
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, indices + x, 8);
        for (int j = 0; j < 8; ++j) out[x + j] = colours[(eight >> (8 * j)) & 255];
    }
    for (; x < count; ++x) out[x] = colours[indices[x]];
}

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
    expanded_.assign(ExpandedStride() * 2, 0);
    widened_.assign(wholeX_ ? 0 : WidenedStride() * 2, 0);
    runs_.clear();
    mixedColumns_.clear();
    blocks_.clear();
    looseColumns_.clear();
    if constexpr (X86VectorsBuilt)
        if (!wholeX_) PlanBlocks(columns_, blocks_, looseColumns_);
    if (!wholeX_)
        for (int x = 0; x < width; ++x) {
            const SharpBilinearStep& step = columns_[x];
            if (step.weight)
                mixedColumns_.push_back(static_cast<std::uint16_t>(x));
            else if (!runs_.empty() && runs_.back().source == step.first &&
                     runs_.back().start + runs_.back().count == x)
                ++runs_.back().count;
            else
                runs_.push_back({step.first, static_cast<std::uint16_t>(x), 1});
        }
    mixed_.assign(static_cast<std::size_t>(sourceW), 0);
}

const std::uint32_t* SharpBilinearScaler::Expanded(const IndexedPicture& source, int row) {
    bool hit;
    const int slot = LineFor(expandedRow_, row, hit);
    std::uint32_t* line = &expanded_[static_cast<std::size_t>(slot) * ExpandedStride()];
    if (!hit)
        ExpandIndexed(source.pixels + static_cast<std::size_t>(row) * source.width, source.colours, source.width, line);
    return line;
}

// On a vector path, eight columns a block. Else runs of target columns that repeat one source
// pixel are filled four pixels a store (a store may run past its run: the next run or mix, written
// later, or the line's slack takes it); the columns that mix two source pixels come last.
const std::uint32_t* SharpBilinearScaler::Widened(const IndexedPicture& source, int row) {
    bool hit;
    const int slot = LineFor(widenedRow_, row, hit);
    std::uint32_t* line = &widened_[static_cast<std::size_t>(slot) * WidenedStride()];
    if (hit) return line;
    const std::uint32_t* in = Expanded(source, row);
    if constexpr (X86VectorsBuilt) {
        if (UseAvx2()) {
            WidenAvx2(in, blocks_.data(), static_cast<int>(blocks_.size()), line);
            MixColumns(in, columns_, looseColumns_, line);
            return line;
        }
    }
    for (const ColumnRun& run : runs_) {
        const Pixels4 pixel = {in[run.source], in[run.source], in[run.source], in[run.source]};
        for (int x = run.start; x < run.start + run.count; x += 4) Store(line + x, pixel);
    }
    MixColumns(in, columns_, mixedColumns_, line);
    return line;
}

const std::vector<std::pair<int, int>>& SharpBilinearScaler::ChangedBands(int sourceW, int sourceH, int width,
                                                                          int height,
                                                                          const std::vector<char>& changed) {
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

void SharpBilinearScaler::Scale(const IndexedPicture& source, int width, int height, int top, int bottom,
                                std::uint8_t* target, int pitch) {
    Prepare(source.width, source.height, width, height);
    // The source may have changed since the last call.
    expandedRow_[0] = expandedRow_[1] = widenedRow_[0] = widenedRow_[1] = -1;
    for (int y = top; y < bottom; ++y) {
        const SharpBilinearStep& step = rows_[y];
        auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(y) * pitch);
        if (wholeX_) {
            // The usual case (960 or 1280 wide for 320 columns). Repeating columns commutes with
            // mixing rows, so two rows are mixed at the source's width and each target pixel is
            // written once.
            const std::uint32_t* line = Expanded(source, step.first);
            if (step.weight) {
                MixRows(line, Expanded(source, step.second), step.weight, mixed_.data(), source.width);
                line = mixed_.data();
            }
            Repeat(line, source.width, wholeX_, out);
        } else {
            const std::uint32_t* line = Widened(source, step.first);
            if (step.weight)
                MixRows(line, Widened(source, step.second), step.weight, out, width);
            else
                std::memcpy(out, line, static_cast<std::size_t>(width) * 4);
        }
    }
}

}  // namespace backend
