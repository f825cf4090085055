// The processor's sharp-bilinear scaler against its own definition: each target pixel the mix of
// two source columns and then of two such rows, by the steps along each axis, in the colours the
// source's numbers stand for. The scaler takes
// shortcuts (whole-number widths repeat pixels, rows are mixed before widening); none may change
// a pixel. Sources 7 wide leave a tail after every group of four.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/sharp_bilinear.h"

namespace {

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, int weight) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= ((ca * (256 - weight) + cb * weight) >> 8) << shift;
    }
    return out;
}

TEST(SharpBilinearScaler, EveryPixelIsTheMixOfItsStepsAtWholeAndOtherSizes) {
    struct Case {
        int sourceW, sourceH, width, height;
    };
    const Case cases[] = {{320, 200, 960, 720}, {320, 200, 1280, 960}, {320, 200, 640, 400}, {320, 200, 2880, 2160},
                          {320, 200, 1440, 1080}, {720, 400, 960, 720}, {7, 5, 21, 16}, {7, 5, 14, 5},
                          {7, 5, 30, 23}, {7, 5, 7, 5}};
    std::mt19937 gen(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceW) + "x" + std::to_string(c.sourceH) + " to " + std::to_string(c.width) +
                     "x" + std::to_string(c.height));
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(c.sourceW) * c.sourceH);
        std::vector<std::uint32_t> colours(256);
        for (auto& index : indices) index = static_cast<std::uint8_t>(gen());
        for (auto& colour : colours) colour = 0xFF000000u | (gen() & 0xFFFFFFu);
        const backend::IndexedPicture source{indices.data(), colours.data(), c.sourceW, c.sourceH};
        const auto columns = backend::SharpBilinearSteps(c.sourceW, c.width);
        const auto rows = backend::SharpBilinearSteps(c.sourceH, c.height);
        const auto widened = [&](int row, int x) {
            const std::uint8_t* line = &indices[static_cast<std::size_t>(row) * c.sourceW];
            return Mix(colours[line[columns[x].first]], colours[line[columns[x].second]], columns[x].weight);
        };
        // Drawn in two bands, the second after the first, as a present of two changed runs does.
        const int pitch = c.width * 4 + 12;
        std::vector<std::uint8_t> target(static_cast<std::size_t>(pitch) * c.height);
        backend::SharpBilinearScaler scaler;
        const int middle = c.height / 3;
        scaler.Scale(source, c.width, c.height, middle, c.height, target.data(), pitch);
        scaler.Scale(source, c.width, c.height, 0, middle, target.data(), pitch);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::uint32_t expected = Mix(widened(rows[y].first, x), widened(rows[y].second, x), rows[y].weight);
                std::uint32_t got;
                std::memcpy(&got, &target[static_cast<std::size_t>(y) * pitch + x * 4], 4);
                wrong += got != expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
