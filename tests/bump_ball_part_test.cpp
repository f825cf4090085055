// The light-embossed logo on the turning ball.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/arithmetic.h"
#include "parts/bump_ball_part.h"
#include "parts/parts.h"
#include "parts_support.h"
#include "showdata/ball.h"

namespace parts_test {
namespace {

TEST(BumpBall, LightAndPoseAtRest) {
    EXPECT_EQ(LightOffset(0), 62592);  // lu 128, lv -12
    EXPECT_EQ(LightOffset(214), 143 * 256 - 12);
    const BallPose pose = BallPoseAt(0);
    EXPECT_EQ(pose.angle1, 5440);
    EXPECT_EQ(pose.angle2, 5440);
    EXPECT_EQ(pose.angle3, 0);
    EXPECT_EQ(pose.distance, -50);
    EXPECT_EQ(BallPoseAt(64).distance, -30);
    EXPECT_EQ(BallPoseAt(192).distance, -70);
    EXPECT_EQ(BallPoseAt(256).angle2, static_cast<std::uint16_t>(-5440));
    EXPECT_EQ(BallPoseAt(512).angle3, 0);  // 128 * 512 wraps
}

// Counts the order queries apart from the rest.
class OrderCountingKit : public platform::ScriptedMusicKit {
public:
    int orderQueries = 0;
    std::uint8_t MusicOrderQuery(std::uint8_t channel) override {
        ++orderQueries;
        return platform::ScriptedMusicKit::MusicOrderQuery(channel);
    }
};

class BumpBallTest : public PartTest {
protected:
    OrderCountingKit ballKit;

    void SetUp() override {
        PartTest::SetUp();
        FillMap(*TextureBuffer, [](int u, int v) { return (u * 7 + v * 13) & 0xFF; });
    }
    void TearDown() override {
        FreeObject(BallObject);
        PartTest::TearDown();
    }
    // The program's ball, as the start-up preparations leave it.
    void LoadBall() {
        InstallEngine(450, 240);
        LoadObject(std::string(DEMO_SOURCE_DIR) + "/assets/kule.fen", BallObject);
        CentreObject(BallObject);
        Calcnormals(BallObject);
        WarpObject(BallObject, 100, 140, 100, 10, 10, 10);
    }
    static std::uint16_t Wrap(long o) { return static_cast<std::uint16_t>(o); }
};

TEST_F(BumpBallTest, AFlatLogoShowsTheLightShifted) {
    PageC->bytes.fill(50);
    (*PageD)[0] = 9;
    EmbossLogo(62592);
    EXPECT_EQ((*PageD)[0], 9);
    for (long i = 1; i < 65536; ++i) ASSERT_EQ((*PageD)[Wrap(i)], (*TextureBuffer)[Wrap(i + 62592)]) << i;
}

TEST_F(BumpBallTest, SlopesShiftTheSampleByTheirGradientAsBytes) {
    PageC->bytes.fill(0);
    (*PageC)[1000] = 5;
    (*PageC)[0] = 3;  // the map wraps from its first byte to its last
    const long off = 1234;
    EmbossLogo(static_cast<std::uint16_t>(off));
    struct Case {
        long i, shift;
    };
    const Case cases[] = {
        {999, 251},          // gx = 0 - 5 as a byte
        {1001, 5},           // gx = 5 - 0
        {744, 251 * 256},    // gy = 0 - 5
        {1256, 5 * 256},     // gy = 5 - 0
        {65535, 253},        // right neighbour wraps to offset 0
        {256, 3 * 256},      // the neighbour above is offset 0
        {2000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((*PageD)[Wrap(c.i)], (*TextureBuffer)[Wrap(c.i + c.shift + off)]) << c.i;
    }
}

TEST_F(BumpBallTest, EveryPixelSamplesTheLightAtItsSlopes) {
    // Random bytes in the height field and the light, every pixel against the sample as defined,
    // with the neighbours of the first and last rows wrapping round the page.
    std::mt19937 random(17);
    for (auto& b : PageC->bytes) b = static_cast<std::uint8_t>(random());
    for (auto& b : TextureBuffer->bytes) b = static_cast<std::uint8_t>(random());
    (*PageD)[0] = 9;
    for (const std::uint16_t off : {0, 1, 62592, 65535}) {
        EmbossLogo(off);
        const Page& h = *PageC;
        EXPECT_EQ((*PageD)[0], 9);
        for (long i = 1; i < 65536; ++i) {
            const auto gx = static_cast<std::uint8_t>(h[Wrap(i - 1)] - h[Wrap(i + 1)]);
            const auto gy = static_cast<std::uint8_t>(h[Wrap(i - 256)] - h[Wrap(i + 256)]);
            ASSERT_EQ((*PageD)[Wrap(i)], (*TextureBuffer)[Wrap(gy * 256 + gx + off + i)]) << i << " at " << off;
        }
    }
}

TEST_F(BumpBallTest, WithoutSoundOneFrameNoKitAndTheBallFreed) {
    LoadBall();
    NoSound = true;
    BumpBallPart(30);
    EXPECT_EQ(frames.frames, 1);
    EXPECT_EQ(kit.queries, 0);
    EXPECT_EQ(KeepNegativeFaces, 1);
    EXPECT_EQ(KeepPositiveFaces, 0);
    EXPECT_EQ(DepthCeiling, -50);
    EXPECT_TRUE(BallObject.PointX.empty());
    EXPECT_TRUE(BallObject.CornerA.empty());
    // Something of the ball reached the trail page and, softened, the screen.
    int painted = 0;
    for (int o = 0; o < 64000; ++o) painted += (*PageB)[PageIndex(o)] != 0;
    EXPECT_GT(painted, 2000);
    EXPECT_EQ(Screen[PageIndex(32000)],
              ((*PageB)[31999] + (*PageB)[32001] + (*PageB)[31680] + (*PageB)[32320]) >> 2);
}

TEST_F(BumpBallTest, EndsOnlyWhenTheSongHasPlayedThroughOrOnAKey) {
    LoadBall();
    parts.kit = &ballKit;
    Reinstall();
    ballKit.order = 200;  // long past the end order: not what ends this part
    frames.onFrame = [&](long frame) {
        AdvanceTicks(80, 3);
        if (frame == 4) ballKit.loop = 1;
    };
    BumpBallPart(30);
    EXPECT_EQ(frames.frames, 4);
    EXPECT_EQ(ballKit.orderQueries, 0);

    LoadBall();
    ballKit.loop = 0;
    frames.frames = 0;
    frames.onFrame = nullptr;
    keyboard.Type("x", 2);
    BumpBallPart(30);
    EXPECT_EQ(frames.frames, 3);
}

TEST_F(BumpBallTest, TheTrailPageKeepsEarlierFramesWhereTheNewOneDoesNotReach) {
    // The program's ball encloses the viewer and covers the frame; a small pair of faces (one per
    // winding, so one survives the culling) shows the trail.
    InstallEngine(450, 240);
    BallObject.LastPoint = 2;
    BallObject.LastFace = 1;
    BallObject.PointX = {-40, 40, 0, 0, 0, 0, 0, 0};
    BallObject.PointY = {-30, -30, 40, 0, 0, 0, 0, 0};
    BallObject.PointZ = {-200, -200, -200, 0, 0, 0, 0, 0};
    BallObject.NormalX = {10, 200, 100, 0, 0, 0, 0, 0, 0, 0};
    BallObject.NormalY = {10, 40, 220, 0, 0, 0, 0, 0, 0, 0};
    BallObject.NormalZ.assign(10, 128);
    BallObject.CornerA = {0, 0, 0, 0, 0, 0, 0};
    BallObject.CornerB = {1, 2, 0, 0, 0, 0, 0};
    BallObject.CornerC = {2, 1, 0, 0, 0, 0, 0};
    EnterBumpBall();
    const auto paint = [](std::uint8_t fill, std::initializer_list<std::int32_t> ticks) {
        PageB->bytes.fill(fill);
        for (std::int32_t t : ticks) BumpBallFrame(t);
        return PageB->bytes;
    };
    const auto untouched = [](const auto& over33, const auto& over34, int o) {
        return over33[o] == 33 && over34[o] == 34;
    };
    const auto first33 = paint(33, {0}), first34 = paint(34, {0});
    const auto second33 = paint(33, {100}), second34 = paint(34, {100});
    const auto both = paint(33, {0, 100});
    int trail = 0;
    for (int o = 0; o < 64000; ++o) {
        if (!untouched(second33, second34, o)) continue;
        ASSERT_EQ(both[o], first33[o]) << o;
        trail += !untouched(first33, first34, o);
    }
    EXPECT_GT(trail, 200);
}

}  // namespace
}  // namespace parts_test
