#pragma once
// Sharp-bilinear scaling done by the processor: a whole-number nearest-neighbour step, then linear
// filtering to the target size, so every source pixel comes out the same size and its edges blur
// over at most one target pixel. The source is indexed, as both VGA modes are: a byte a pixel
// standing for one of 256 colours; the target's pixels are 0xAARRGGBB.
#include <cstdint>
#include <utility>
#include <vector>

namespace backend {

// One target pixel along one axis: source pixels first and second, mixed by weight/256 of second.
struct SharpBilinearStep {
    std::uint16_t first, second, weight;
};
std::vector<SharpBilinearStep> SharpBilinearSteps(int source, int target);

// A picture of one byte a pixel, row after row, each byte the index of its colour (0xFFRRGGBB).
struct IndexedPicture {
    const std::uint8_t* pixels;
    const std::uint32_t* colours;  // 256 of them
    int width, height;
};

// out[x] = colours[indices[x]] for count pixels.
void ExpandIndexed(const std::uint8_t* indices, const std::uint32_t* colours, int count, std::uint32_t* out);

// Eight target columns in a row that all draw on the eight source pixels from `first` on: column
// j mixes pixels first + (pick[j] & 15) and first + (pick[j] >> 4) by weight[j]/256 of the second.
// A vector path widens a line by these, a block to a register.
struct WideningBlock {
    std::int32_t first;
    std::uint8_t pick[8];
    std::uint16_t weight[8];
};

class SharpBilinearScaler {
public:
    // Target rows [top, bottom) of the source scaled to width x height, written to target (pitch
    // in bytes; row 0 of target is row 0 of the scaled picture).
    void Scale(const IndexedPicture& source, int width, int height, int top, int bottom, std::uint8_t* target,
               int pitch);
    // The runs [top, bottom) of target rows that show a source row marked changed (kept until the
    // next call, so that a present at an unchanged size allocates nothing).
    const std::vector<std::pair<int, int>>& ChangedBands(int sourceW, int sourceH, int width, int height,
                                                         const std::vector<char>& changed);

private:
    void Prepare(int sourceW, int sourceH, int width, int height);
    // Source row `row` in its colours; the last two asked for are kept, rows come in rising order.
    const std::uint32_t* Expanded(const IndexedPicture& source, int row);
    // The same at the target's width, for widths that are no whole multiple of the source's.
    const std::uint32_t* Widened(const IndexedPicture& source, int row);

    // A line in its colours and the seven pixels a load of eight may read past its end.
    std::size_t ExpandedStride() const { return static_cast<std::size_t>(sourceW_) + 7; }
    // A widened line and the seven pixels a store may write past its end.
    std::size_t WidenedStride() const { return static_cast<std::size_t>(width_) + 7; }

    int sourceW_ = 0, sourceH_ = 0, width_ = 0, height_ = 0;
    int wholeX_ = 0;  // the columns are a plain whole multiple of the source's, or 0
    std::vector<SharpBilinearStep> columns_, rows_;
    // The columns at other widths: runs that repeat one source pixel, and those that mix two.
    struct ColumnRun {
        std::uint16_t source, start, count;
    };
    std::vector<ColumnRun> runs_;
    std::vector<std::uint16_t> mixedColumns_;
    // The same columns eight at a time, for the vector paths; the columns of a block that reaches
    // over more than eight source pixels (only in targets less than 7/6 as wide as the source)
    // are mixed one by one after them.
    std::vector<WideningBlock> blocks_;
    std::vector<std::uint16_t> looseColumns_;
    // Two lines each, and which source row each line holds (-1: none).
    std::vector<std::uint32_t> expanded_, widened_;
    int expandedRow_[2] = {-1, -1}, widenedRow_[2] = {-1, -1};
    std::vector<std::uint32_t> mixed_;  // two source rows mixed, at the source's width
    std::vector<std::pair<int, int>> bands_;
};

}  // namespace backend
