// The processor's sharp-bilinear scaler against its own definition: each target pixel the mix of
// two source columns and then of two such rows, by the steps along each axis, in the colours the
// source's numbers stand for. The scaler takes shortcuts (whole-number widths repeat pixels, rows
// are mixed before widening, other widths are widened eight columns at a time on a vector path);
// none may change a pixel, and none may write outside the picture's rows. Sources 7 and 13 wide
// leave a tail after every group of four or eight.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/sharp_bilinear.h"
#include "parts/vector_paths.h"

namespace {

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, int weight) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= ((ca * (256 - weight) + cb * weight) >> 8) << shift;
    }
    return out;
}

struct Case {
    int sourceW, sourceH, width, height;
};

// Whole factors across from 1 to 9 (1920x1440 is full screen on a 1920x1440 desktop), other
// widths (1440x1080 is full screen on a 1080p one) down to less than 7/6 of the source, where a
// block of eight columns reaches over more than eight source pixels; the text screen (720x400).
const Case Cases[] = {{320, 200, 960, 720},   {320, 200, 1280, 960},  {320, 200, 640, 400},   {320, 200, 1600, 1200},
                      {320, 200, 1920, 1440}, {320, 200, 2240, 1680}, {320, 200, 2560, 1920}, {320, 200, 2880, 2160},
                      {320, 200, 1440, 1080}, {320, 200, 1920, 1080}, {320, 200, 1441, 1081}, {320, 200, 1001, 601},
                      {320, 200, 701, 899},   {320, 200, 371, 233},   {320, 200, 323, 201},   {720, 400, 960, 720},
                      {720, 400, 1920, 1440}, {720, 400, 1439, 1079}, {7, 5, 21, 16},         {7, 5, 14, 5},
                      {7, 5, 30, 23},         {7, 5, 7, 5},           {7, 5, 9, 6},           {13, 7, 78, 50},
                      {13, 7, 104, 60}};

std::string Name(const Case& c) {
    return std::to_string(c.sourceW) + "x" + std::to_string(c.sourceH) + " to " + std::to_string(c.width) + "x" +
           std::to_string(c.height);
}

class SharpBilinearScalerTest : public testing::Test {
protected:
    void TearDown() override { AllowVectors(true); }

    struct Source {
        std::vector<std::uint8_t> indices;
        std::vector<std::uint32_t> colours;
        int width, height;
        backend::IndexedPicture picture() const { return {indices.data(), colours.data(), width, height}; }
    };
    Source RandomSource(const Case& c) {
        Source s{std::vector<std::uint8_t>(static_cast<std::size_t>(c.sourceW) * c.sourceH),
                 std::vector<std::uint32_t>(256), c.sourceW, c.sourceH};
        for (auto& index : s.indices) index = static_cast<std::uint8_t>(gen());
        for (auto& colour : s.colours) colour = 0xFF000000u | (gen() & 0xFFFFFFu);
        return s;
    }
    // The target's rows with twelve bytes between them, which must stay as they were: drawn in
    // two bands, the second after the first, as a present of two changed runs does.
    static std::vector<std::uint8_t> Scaled(const backend::IndexedPicture& source, const Case& c) {
        std::vector<std::uint8_t> target(static_cast<std::size_t>(Pitch(c)) * c.height, 0xA5);
        backend::SharpBilinearScaler scaler;
        const int middle = c.height / 3;
        scaler.Scale(source, c.width, c.height, middle, c.height, target.data(), Pitch(c));
        scaler.Scale(source, c.width, c.height, 0, middle, target.data(), Pitch(c));
        return target;
    }
    static int Pitch(const Case& c) { return c.width * 4 + 12; }

    std::mt19937 gen{7};
};

TEST_F(SharpBilinearScalerTest, EveryPixelIsTheMixOfItsStepsAtWholeAndOtherSizes) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(Name(c));
        const Source s = RandomSource(c);
        const auto columns = backend::SharpBilinearSteps(c.sourceW, c.width);
        const auto rows = backend::SharpBilinearSteps(c.sourceH, c.height);
        const auto widened = [&](int row, int x) {
            const std::uint8_t* line = &s.indices[static_cast<std::size_t>(row) * c.sourceW];
            return Mix(s.colours[line[columns[x].first]], s.colours[line[columns[x].second]], columns[x].weight);
        };
        const std::vector<std::uint8_t> target = Scaled(s.picture(), c);
        int wrong = 0, outside = 0;
        for (int y = 0; y < c.height; ++y) {
            const std::uint8_t* row = &target[static_cast<std::size_t>(y) * Pitch(c)];
            for (int x = 0; x < c.width; ++x) {
                const std::uint32_t expected =
                    Mix(widened(rows[y].first, x), widened(rows[y].second, x), rows[y].weight);
                std::uint32_t got;
                std::memcpy(&got, row + x * 4, 4);
                wrong += got != expected;
            }
            for (int b = c.width * 4; b < Pitch(c); ++b) outside += row[b] != 0xA5;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(outside, 0) << "bytes written between the rows";
    }
}

// The vector path against the portable one, byte for byte, wherever this build and the processor
// have it.
TEST_F(SharpBilinearScalerTest, VectorAndPortablePathsGiveTheSameBytes) {
    if (!UseAvx2()) GTEST_SKIP() << "this build or processor has only the portable path";
    for (const Case& c : Cases) {
        SCOPED_TRACE(Name(c));
        const Source s = RandomSource(c);
        AllowVectors(false);
        const std::vector<std::uint8_t> portable = Scaled(s.picture(), c);
        AllowVectors(true);
        const std::vector<std::uint8_t> vector = Scaled(s.picture(), c);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < portable.size(); ++i) differ += portable[i] != vector[i];
        EXPECT_EQ(differ, 0u);
    }
}

}  // namespace
