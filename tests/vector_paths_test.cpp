// The passes on their paths: the x86-64 vector paths where this build and the processor have them,
// the portable loops with vectors turned off. On random maps, tables and clocks, both must leave
// every byte of every page the same.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "parts_support.h"
#include "parts/bump_ball_part.h"
#include "parts/credits_part.h"
#include "parts/landscape_part.h"
#include "parts/logo_tunnel_part.h"
#include "parts/stripe_tunnel_part.h"
#include "parts/vector_paths.h"
#include "parts/wave_tunnel_part.h"

namespace parts_test {
namespace {

class VectorPathsTest : public PartTest {
protected:
    std::mt19937 random{23};

    void SetUp() override {
        PartTest::SetUp();
        if (!UseSse2()) GTEST_SKIP() << "this build has only the portable paths";
    }
    void TearDown() override {
        AllowVectors(true);
        PartTest::TearDown();
    }
    void Randomise(Page& page) {
        for (auto& b : page.bytes) b = static_cast<std::uint8_t>(random());
    }
    void RandomiseAll() {
        for (Page* page : {PageA, PageB, PageC, PageD, TextureBuffer, &Screen}) Randomise(*page);
        for (auto& w : WaveTable) w = static_cast<std::uint8_t>(random());
    }
    // Runs pass on both paths from the same pages; every page must come out the same.
    template <typename Pass>
    void ExpectSamePaths(Pass pass, const char* what) {
        Page* pages[] = {PageA, PageB, PageC, PageD, TextureBuffer, &Screen};
        std::vector<Page> before;
        for (Page* page : pages) before.push_back(*page);
        AllowVectors(false);
        pass();
        std::vector<Page> plain;
        for (Page* page : pages) plain.push_back(*page);
        for (std::size_t k = 0; k < before.size(); ++k) *pages[k] = before[k];
        AllowVectors(true);
        pass();
        for (std::size_t k = 0; k < before.size(); ++k) {
            for (int o = 0; o < 65536; ++o) {
                ASSERT_EQ(pages[k]->bytes[o], plain[k].bytes[o]) << what << ": page " << k << " offset " << o;
            }
        }
    }
};

TEST_F(VectorPathsTest, TunnelsAndCreditsLight) {
    for (int round = 0; round < 4; ++round) {
        RandomiseAll();
        // The logo's holes: about half the frame left to the tunnel.
        for (auto& b : PageD->bytes) b = random() % 2 ? b : 0;
        const std::int32_t t = static_cast<std::int32_t>(random() % 5000);
        ExpectSamePaths([&] { DrawLogoTunnel(*PageA, *PageB, *TextureBuffer, *PageD, t); }, "logo tunnel");
        ExpectSamePaths([&] { DrawStripeTunnel(*PageC, *PageB, *TextureBuffer, *PageD, t); }, "stripe tunnel");
        const auto swing = static_cast<std::uint8_t>(random()), drift = static_cast<std::uint8_t>(random());
        ExpectSamePaths([&] { DrawWaveTunnel(swing, drift); }, "wave tunnel");
    }
    // The light where the show moves it, and where its texture lies partly or wholly off the rows
    // and columns.
    const LightPosition lights[] = {{-160, 100}, {-200, 60}, {-300, 140}, {0, 0}, {100, -50}, {-32768, 32767},
                                    {32767, -32768}, {-120, 300}};
    for (const LightPosition& light : lights) {
        RandomiseAll();
        ExpectSamePaths([&] { DrawRippledLight(*PageD, *PageC, *TextureBuffer, *PageA, light); }, "credits light");
    }
}

// The landscape's march over random heights and shades, at clocks that move and roll the camera
// over the whole map; and the bump ball's light at offsets across the page.
TEST_F(VectorPathsTest, LandscapeAndEmboss) {
    FillScaledSines();
    FillColumnScale();
    for (int round = 0; round < 4; ++round) {
        RandomiseAll();
        const std::int32_t t = static_cast<std::int32_t>(random() % 20000);
        BuildColumnTilt(t);
        ExpectSamePaths([&] { DrawLandscape(LandscapeCameraAt(t)); }, "landscape");
        const auto offset = static_cast<std::uint16_t>(random());
        ExpectSamePaths([&] { EmbossLogo(offset); }, "emboss");
    }
}

}  // namespace
}  // namespace parts_test
