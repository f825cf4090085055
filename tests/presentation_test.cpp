#include "platform/presentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Eight bits a component in 0xFFRRGGBB, red highest: what the window draws and the PNG frames hold
// (WindowTest's lit pixel, CaptureE2e's frames read back by libpng).
TEST(Presentation, DacColoursAreOpaqueRgbWidenedFromSixBits) {
    platform::Dac dac;
    const std::uint8_t entries[][3] = {{0, 0, 0}, {63, 40, 10}, {1, 32, 62}, {16, 48, 63}};
    dac.WriteIndex(7);
    for (const auto& rgb : entries)
        for (std::uint8_t c : rgb) dac.WriteData(c);
    const auto colours = platform::DacColours(dac);
    EXPECT_EQ(colours[7], 0xFF000000u);
    EXPECT_EQ(colours[8], 0xFFFFA228u);
    EXPECT_EQ(colours[9], 0xFF0482FBu);
    EXPECT_EQ(colours[10], 0xFF41C3FFu);
    EXPECT_EQ(colours[255], 0xFF000000u) << "an entry never written is black, and opaque";
}

// The window's letterbox at the sizes WindowTest checks on its surface: odd sizes, one pixel high,
// taller than wide.
TEST(Presentation, FourByThreeBoxIsTheLargestCentred) {
    struct Case {
        int width, height;
        platform::Box box;
    };
    const Case cases[] = {
        {960, 720, {0, 0, 960, 720}},     {1000, 600, {100, 0, 800, 600}},    {700, 900, {0, 187, 700, 525}},
        {1280, 1024, {0, 32, 1280, 960}}, {643, 1, {321, 0, 1, 1}},           {3, 2000, {0, 999, 3, 2}},
        {319, 239, {0, 0, 318, 239}},     {2561, 1441, {320, 0, 1921, 1441}}, {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const platform::Box box = platform::FitFourByThree(c.width, c.height);
        EXPECT_EQ(box.x, c.box.x);
        EXPECT_EQ(box.y, c.box.y);
        EXPECT_EQ(box.width, c.box.width);
        EXPECT_EQ(box.height, c.box.height);
    }
}

// The PNG frames' sizes, and each output row showing the screen row under its centre, as
// CaptureE2e reads them back; unscaled, row for row.
TEST(Presentation, FramePicturesAreFourByThreeWithTheRowUnderEachCentre) {
    struct Case {
        int scale, width, height;
    };
    for (const Case& c :
         {Case{0, 320, 200}, Case{-1, 320, 200}, Case{1, 320, 240}, Case{2, 640, 480}, Case{3, 960, 720}}) {
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        const platform::PictureSize size = platform::FramePicture(c.scale);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        for (int y = 0; y < size.height; ++y)
            ASSERT_EQ(platform::SourceRow(y, size.height),
                      static_cast<int>(std::floor((y + 0.5) * 200.0 / size.height)))
                << "row " << y;
    }
}

}  // namespace
