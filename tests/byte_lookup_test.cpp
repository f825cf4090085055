// The map-lookup passes on their two paths: 32 pixels at a time where the processor has AVX2, the
// plain loops elsewhere. On random maps, tables and clocks, both must leave every byte of every
// page the same.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "parts_support.h"
#include "parts/byte_lookup.h"
#include "parts/credits_part.h"
#include "parts/logo_tunnel_part.h"
#include "parts/stripe_tunnel_part.h"
#include "parts/wave_tunnel_part.h"

namespace parts_test {
namespace {

class LookupPathsTest : public PartTest {
protected:
    std::mt19937 random{23};

    void SetUp() override {
        PartTest::SetUp();
        if (!UseAvx2()) GTEST_SKIP() << "this processor has only the plain path";
    }
    void TearDown() override {
        AllowAvx2(true);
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
        AllowAvx2(false);
        pass();
        std::vector<Page> plain;
        for (Page* page : pages) plain.push_back(*page);
        for (std::size_t k = 0; k < before.size(); ++k) *pages[k] = before[k];
        AllowAvx2(true);
        pass();
        for (std::size_t k = 0; k < before.size(); ++k) {
            for (int o = 0; o < 65536; ++o) {
                ASSERT_EQ(pages[k]->bytes[o], plain[k].bytes[o]) << what << ": page " << k << " offset " << o;
            }
        }
    }
};

TEST_F(LookupPathsTest, TunnelsAndCreditsLight) {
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

}  // namespace
}  // namespace parts_test
