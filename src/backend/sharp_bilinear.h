#pragma once
// Sharp-bilinear scaling done by the processor: a whole-number nearest-neighbour step, then linear
// filtering to the target size, so every source pixel comes out the same size and its edges blur
// over at most one target pixel. Pixels are 0xAARRGGBB.
#include <cstdint>
#include <utility>
#include <vector>

namespace backend {

// One target pixel along one axis: source pixels first and second, mixed by weight/256 of second.
struct SharpBilinearStep {
    std::uint16_t first, second, weight;
};
std::vector<SharpBilinearStep> SharpBilinearSteps(int source, int target);

class SharpBilinearScaler {
public:
    // Target rows [top, bottom) of the source scaled to width x height, written to target (pitch
    // in bytes; row 0 of target is row 0 of the scaled picture).
    void Scale(const std::uint32_t* source, int sourceW, int sourceH, int width, int height, int top,
               int bottom, std::uint8_t* target, int pitch);
    // The runs [top, bottom) of target rows that show a source row marked changed (kept until the
    // next call, so that a present at an unchanged size allocates nothing).
    const std::vector<std::pair<int, int>>& ChangedBands(int sourceW, int sourceH, int width, int height,
                                                         const std::vector<char>& changed);

private:
    void Prepare(int sourceW, int sourceH, int width, int height);

    int sourceW_ = 0, sourceH_ = 0, width_ = 0, height_ = 0;
    int wholeX_ = 0;  // the columns are a plain whole multiple of the source's, or 0
    std::vector<SharpBilinearStep> columns_, rows_;
    std::vector<std::uint32_t> widened_;  // two source rows at the target's width
    std::vector<std::uint32_t> mixed_;    // two source rows mixed, at the source's width
    std::vector<int> widenedRow_;         // which source row each widened_ line holds, or -1
    std::vector<std::pair<int, int>> bands_;
};

}  // namespace backend
