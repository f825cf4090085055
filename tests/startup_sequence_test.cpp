#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/arithmetic.h"
#include "engine3d/engine.h"
#include "gfx/palette.h"
#include "gfx/pcx.h"
#include "machine_fixture.h"
#include "parts/shared_tables.h"
#include "platform/dac.h"
#include "platform/random.h"
#include "showdata/blocks.h"
#include "startup/options.h"
#include "startup/program.h"
#include "startup/sequence.h"
#include "startup/temp_files.h"
#include "startup_support.h"

namespace fs = std::filesystem;

namespace {
// The pages and blocks of the program as the precalculation leaves them, with the temporary files
// in a directory of the test's own.
class SequenceTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        dir = startup_support::FreshTestDir("sequence");
        TempDir = dir.string() + "/";
        WriteTempFiles();
        AllocPageD();
        AllocPageC();
        AllocPageB();
        AllocPageA();
        AllocTextureBuffer(TextureBuffer);
        for (Page* page : {PageA, PageB, PageC, PageD, TextureBuffer}) page->bytes.fill(0x5A);
        platform::RandSeed(77);
    }
    void TearDown() override {
        FreeTextureBuffer(TextureBuffer);
        fs::remove_all(dir);
        MachineTest::TearDown();
    }
    // A block whose bytes are f(offset).
    template <typename F>
    std::uint16_t BlockOf(F f) {
        std::vector<std::uint8_t> bytes(65536);
        for (int o = 0; o < 65536; ++o) bytes[o] = f(o);
        const std::uint16_t handle = AllocXms(65);
        EXPECT_TRUE(CopyToXms(bytes.data(), 65536, handle, 0));
        return handle;
    }

    fs::path dir;
};

TEST_F(SequenceTest, LogoTunnelPreparation) {
    LoadPcx(TempDir + "font2.pcx", *PageD, false);
    AngleMap3Block = BlockOf([](int o) { return static_cast<std::uint8_t>(o * 3); });
    DepthMapBlock = BlockOf([](int o) { return static_cast<std::uint8_t>(o / 7); });
    PrepareLogoTunnel();

    int ink = 0;
    for (int o = 1; o <= 60999; ++o) {
        const auto v = PageC->bytes[o];
        ASSERT_TRUE(v == 0 || v >= 129) << o << ": " << int{v};
        ink += v != 0;
    }
    EXPECT_GT(ink, 500) << "the tag is there";
    // The blur reaches the bytes past 64000 (here 0x5A) into the last rows, which the move to the
    // upper half does not visit.
    EXPECT_TRUE(std::all_of(PageC->bytes.begin() + 61000, PageC->bytes.begin() + 64000, [](auto b) { return b <= 0x5A; }));
    EXPECT_TRUE(std::any_of(PageC->bytes.begin() + 63000, PageC->bytes.begin() + 64000, [](auto b) { return b != 0; }));
    for (int o = 0; o < 64000; ++o) {
        ASSERT_EQ(PageA->bytes[o], static_cast<std::uint8_t>(o * 3)) << o;
        ASSERT_EQ(PageB->bytes[o], static_cast<std::uint8_t>(o / 7)) << o;
    }
    EXPECT_EQ(PageA->bytes[64000], 0x5A) << "64000 bytes fetched, no more";

    // Round(120 sin(y pi / 255)) + 3 + Random(3) down every row.
    const std::pair<int, int> rows[] = {{0, 0}, {255, 0}, {128, 120}, {64, 85}};
    for (auto [y, c] : rows)
        for (int x = 0; x < 256; ++x) {
            const int v = (*TextureBuffer)[PageIndex(y * 256 + x)];
            ASSERT_GE(v, c + 3) << y;
            ASSERT_LE(v, c + 5) << y;
        }

    const auto& dac = platform::TheDac().Entries();
    EXPECT_TRUE(std::equal(PaletteBuffer.begin(), PaletteBuffer.end(), dac.begin()));
    EXPECT_EQ(dac[3 * 128], 0);
    EXPECT_EQ(dac[3 * 128 + 2], 0);
    EXPECT_GT(dac[3 * 192 + 2], dac[3 * 192]) << "the upper half is the blue ramp";
}

TEST_F(SequenceTest, ReliefOfAFlatPageIs128) {
    auto flat = std::make_unique<Page>();
    flat->bytes.fill(40);
    MakeRelief(*flat, *PageC);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inner = x >= 1 && x <= 318 && y >= 1 && y <= 198;
            ASSERT_EQ(PageC->bytes[y * 320 + x], inner ? 128 : 0x5A) << x << "," << y;
        }
    for (int o = 0; o < 64000; ++o) flat->bytes[o] = static_cast<std::uint8_t>(o % 320);
    MakeRelief(*flat, *PageC);
    EXPECT_EQ(PageC->bytes[50 * 320 + 100], 126);  // 99 + 128 - 101
}

TEST_F(SequenceTest, CreditsPreparation) {
    DistanceMapBlock = BlockOf([](int o) { return static_cast<std::uint8_t>(o ^ (o >> 8)); });
    CreditsClockCarry = 12345;
    PrepareCredits();
    auto font = std::make_unique<Page>();
    font->bytes.fill(0x5A);
    LoadPcx(TempDir + "font2.pcx", *font, false);
    EXPECT_EQ(PageB->bytes, font->bytes) << "a second copy of the font picture";
    for (int o = 0; o < 64000; ++o) ASSERT_EQ(PageD->bytes[o], static_cast<std::uint8_t>(o ^ (o >> 8))) << o;
    EXPECT_EQ(CreditsClockCarry, 0u);
    // The relief of blurred noise stays near the middle grey.
    int near = 0;
    for (int y = 1; y <= 198; ++y)
        for (int x = 1; x <= 318; ++x) near += std::abs(PageC->bytes[y * 320 + x] - 128) <= 20;
    EXPECT_GT(near, 318 * 198 * 9 / 10);
    EXPECT_EQ(PageC->bytes[0], 0x5A);
}

// The sound path of the body with a kit double: the module is loaded (and its file deleted), the
// music is stopped and the driver released at the end, and every temporary file is gone.
TEST_F(SequenceTest, RunWithSoundLeavesNoFiles) {
    FreeTextureBuffer(TextureBuffer);
    FreePageA();
    FreePageB();
    FreePageC();
    FreePageD();
    kit.order = 200;  // every part ends after its first frame
    kit.loop = 1;     // and so does the last one, which waits for the song's end
    keyboard.Type("1");
    fs::remove_all(dir);
    fs::create_directories(dir);
    EXPECT_EQ(RunProgram({"-d", dir.string()}, {.seed = 5}), 0);
    EXPECT_FALSE(NoSound);
    EXPECT_EQ(startup_support::Entries(dir), std::vector<std::string>{});
    EXPECT_EQ(platform::TheConsole().Row(13), startup_support::ExitScreen.back());
    EXPECT_GT(display.Frames(), 9);
}

}  // namespace
