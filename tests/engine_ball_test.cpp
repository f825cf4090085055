// The embedded ball through the engine as the program takes it: loaded, centred, given normals,
// warped, then turned and painted with the last effect's culling. Frames go to PNG files in the
// build directory for a look.
#include <memory>

#include "backend/png.h"
#include "engine_fixtures.h"
#include "gfx/vga.h"
#include "platform/dac.h"

using namespace enginetest;

namespace {

const std::string BallFile = std::string(DEMO_SOURCE_DIR) + "/assets/kule.fen";

class EngineBallTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClearScene();
        InstallEngine(450, 240);
        LoadObject(BallFile, ball);
    }
    void TearDown() override {
        FreeObject(ball);
        EngineTest::TearDown();
    }
    void Prepare() {
        CentreObject(ball);
        Calcnormals(ball);
        WarpObject(ball, 100, 140, 100, 10, 10, 10);
    }
    Object3D ball;
};

TEST_F(EngineBallTest, LoadsAs202PointsAnd400FacesWithClearedNormals) {
    EXPECT_EQ(ball.LastPoint, 201);
    EXPECT_EQ(ball.LastFace, 399);
    for (int p = 0; p <= 201; ++p) {
        ASSERT_EQ(ball.NormalX[p], 0);
        ASSERT_EQ(ball.NormalY[p], 0);
        ASSERT_EQ(ball.NormalZ[p], 0);
    }
}

TEST_F(EngineBallTest, CentringMovesItBy63And44AndMinus1) {
    const Object3D before = ball;
    CentreObject(ball);
    for (int p = 0; p <= 201; ++p) {
        ASSERT_EQ(ball.PointX[p] - before.PointX[p], 63);
        ASSERT_EQ(ball.PointY[p] - before.PointY[p], 44);
        ASSERT_EQ(ball.PointZ[p] - before.PointZ[p], -1);
    }
}

TEST_F(EngineBallTest, EveryPointGetsANormalWithNoByteZero) {
    CentreObject(ball);
    Calcnormals(ball);
    for (int p = 0; p <= 201; ++p) {
        ASSERT_NE(ball.NormalX[p], 0) << p;
        ASSERT_NE(ball.NormalY[p], 0) << p;
        ASSERT_NE(ball.NormalZ[p], 0) << p;
    }
}

struct Pose {
    std::uint16_t angle1, angle2, angle3;
    std::int16_t distance;
};

void GreyRamp() {
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<std::uint8_t>(i / 4);
        SetDacColour(static_cast<std::uint8_t>(i), c, c, c);
    }
}

// A checkerboard of 16-texel squares with a slight ramp, never colour 0.
std::unique_ptr<Page> Checkerboard() {
    auto texture = std::make_unique<Page>();
    for (int o = 0; o < 65536; ++o) {
        const int u = o & 255, v = o >> 8;
        texture->bytes[o] = static_cast<std::uint8_t>(((u / 16 + v / 16) % 2 ? 200 : 60) + (u + v) % 40);
    }
    return texture;
}

class EngineBallFrameTest : public EngineBallTest {
protected:
    void SetUp() override {
        EngineBallTest::SetUp();
        Prepare();
        GreyRamp();
        page->bytes.fill(0);
    }
    void Draw(const Pose& pose) {
        ClearScene();
        ProjectObject(ball, pose.angle1, pose.angle2, pose.angle3, 0, 160, 100, pose.distance, 4, *texture, *page);
        SortScene();
        DrawScene();
    }
    void Save(const std::string& name) const {
        backend::WriteFramePng(std::string(DEMO_BINARY_DIR) + "/engine-ball-" + name + ".png", page->data(),
                                platform::TheDac(), 2);
    }
    // Whether the object's face j is among the queued faces.
    bool Queued(int j) const {
        for (int q = 0; q < SceneFaces; ++q)
            if (SceneA[q] == ball.CornerA[j] && SceneB[q] == ball.CornerB[j] && SceneC[q] == ball.CornerC[j]) return true;
        return false;
    }
    bool Ahead(int j) const {
        for (std::uint16_t p : {ball.CornerA[j], ball.CornerB[j], ball.CornerC[j]})
            if (ScreenDepth[p] >= -20) return false;
        return true;
    }
    bool NearTheFrame(int j) const {
        for (std::uint16_t p : {ball.CornerA[j], ball.CornerB[j], ball.CornerC[j]})
            if (ScreenX[p] < -50 || ScreenX[p] > 370 || ScreenY[p] < -50 || ScreenY[p] > 250) return false;
        return true;
    }
    int Key(int j) const { return ScreenDepth[ball.CornerA[j]] + ScreenDepth[ball.CornerB[j]] + ScreenDepth[ball.CornerC[j]]; }
    int UnpaintedInFrame() const {
        int n = 0;
        for (int o = 0; o < 64000; ++o) n += o % 320 != 319 && page->bytes[o] == 0;
        return n;
    }
    // Unpainted pixels that cannot be reached from the frame's border: holes in the painted area.
    int Holes() const {
        std::vector<bool> outside(64000, false);
        std::vector<int> stack;
        for (int x = 0; x < 319; ++x) stack.insert(stack.end(), {x, 199 * 320 + x});
        for (int y = 0; y < 200; ++y) stack.insert(stack.end(), {y * 320, y * 320 + 318});
        while (!stack.empty()) {
            const int o = stack.back();
            stack.pop_back();
            if (outside[o] || page->bytes[o] != 0) continue;
            outside[o] = true;
            const int x = o % 320;
            if (x > 0) stack.push_back(o - 1);
            if (x < 318) stack.push_back(o + 1);
            if (o >= 320) stack.push_back(o - 320);
            if (o < 63680) stack.push_back(o + 320);
        }
        int holes = 0;
        for (int o = 0; o < 64000; ++o) holes += o % 320 != 319 && page->bytes[o] == 0 && !outside[o];
        return holes;
    }
    std::unique_ptr<Page> texture = Checkerboard();
    std::unique_ptr<Page> page = std::make_unique<Page>();
};

// The last effect's poses (its first frame among them) put the eye inside the ball, about 50 in
// front of its centre: it sees the inner side of the surface, which fills the frame.
TEST_F(EngineBallFrameTest, WithTheLastEffectsCullingTheEyeSeesTheInsideOfTheClosedBall) {
    KeepNegativeFaces = 1;
    KeepPositiveFaces = 0;
    DepthCeiling = -50;
    const Pose poses[] = {{5440, 5440, 0, -50}, {1000, 30000, 12000, -70}, {60000, 2000, 40000, -30}};
    for (std::size_t n = 0; n < std::size(poses); ++n) {
        SCOPED_TRACE(n);
        page->bytes.fill(0);
        Draw(poses[n]);
        Save("inside-" + std::to_string(n));
        EXPECT_EQ(UnpaintedInFrame(), 0);
        int onScreen = 0;
        for (int j = 0; j <= ball.LastFace; ++j) {
            if (Key(j) >= -50) {
                EXPECT_FALSE(Queued(j)) << j;
            }
            // Seen from a point inside, every face ahead of the eye shows its inner side. Far off
            // the frame the halved edge products can still wrap in sixteen bits and flip the
            // winding, so only faces on and around the frame are held to it.
            if (Ahead(j) && NearTheFrame(j)) {
                ++onScreen;
                EXPECT_TRUE(Queued(j)) << j;
            }
        }
        EXPECT_GT(onScreen, 20);
    }
}

// From outside the kept faces are the near half for the engine's default culling and the far half
// for the last effect's; either way the painted silhouette has no holes.
TEST_F(EngineBallFrameTest, FromOutsideTheCullingKeepsOneHalfAndTheBallIsClosed) {
    const Pose pose{1000, 30000, 12000, -700};
    int near = 0;
    for (bool inner : {false, true}) {
        SCOPED_TRACE(inner);
        KeepNegativeFaces = inner;
        KeepPositiveFaces = !inner;
        page->bytes.fill(0);
        Draw(pose);
        Save(inner ? "outside-far-half" : "outside");
        EXPECT_EQ(Holes(), 0);
        EXPECT_GT(64000 - UnpaintedInFrame() - 200, 10000);
        if (inner) {
            EXPECT_EQ(SceneFaces, 400 - near);  // the two settings split the faces between them
            break;
        }
        near = SceneFaces;
        EXPECT_GT(near, 100);
        EXPECT_LT(near, 200);
        int nearer = 0;
        for (int q = 0; q < SceneFaces; ++q) nearer += FaceKey[q] > 3 * pose.distance;
        EXPECT_GE(nearer, near * 9 / 10);
    }
}

}  // namespace
