// The scene: projection, culling, the depth window, the object table, the sort and drawing.
#include <algorithm>
#include <memory>

#include "engine_fixtures.h"

using namespace enginetest;

namespace {

// Tests take the engine's own path: Project queues an object's points and faces, SortScene may
// reorder the faces, and DrawScene paints them to the page given with the object. The scene
// accumulates until ClearScene, so tests that project repeatedly clear it in between unless they
// want several objects together.
class EngineSceneTest : public EngineTest {
protected:
    // The target starts at 0 and the texture holds 1 throughout, so a textured pixel can be told
    // from an untouched one. The engine is left uninstalled, because capacity differs from test to
    // test.
    void SetUp() override {
        EngineTest::SetUp();
        ClearScene();
        target->bytes.fill(0);
        texture->bytes.fill(1);
    }
    // Colour 9 and the screen centre (160, 100) are fixed. Mode 4 paints with the texture and mode
    // 1 draws lines in the colour; without a page the output goes to target.
    void Project(const Object3D& obj, std::uint16_t a1 = 0, std::uint16_t a2 = 0, std::uint16_t a3 = 0,
                 std::int16_t distance = -400, std::uint8_t mode = 4, Page* page = nullptr) {
        ProjectObject(obj, a1, a2, a3, 9, 160, 100, distance, mode, *texture, page ? *page : *target);
    }
    std::unique_ptr<Page> target = std::make_unique<Page>();
    std::unique_ptr<Page> texture = std::make_unique<Page>();
};

// One point, the distance it is projected at, and the screen position and depth expected for it.
struct Projected {
    Point point;
    std::int16_t distance;
    std::int16_t x, y, depth;
};

// Depth is z plus the distance, and a depth nearer than -3 is held at -3, which also avoids
// dividing by zero. Offsets from the centre are limited to 16000 either way: 256 * 1000 / -3 is
// -85333, held at -16000, so x becomes 160 - 16000 = -15840.
TEST_F(EngineSceneTest, AtZeroAnglesPointsAreDividedByTheirDepth) {
    InstallEngine(10, 20);
    // 256 * x div depth truncates toward zero: 7680 / -390 is -19, 256 * 70 / -390 is -45.
    const std::vector<Projected> cases = {
        {{100, 0, 0}, -400, 96, 100, -400},      {{0, 0, 100}, -400, 160, 100, -300},
        {{30, -70, 10}, -400, 141, 145, -390},   {{-30, 70, 10}, -400, 179, 55, -390},
        {{100, -100, 0}, 0, -8373, 8633, -3},   {{0, 0, -1}, 0, 160, 100, -3},
        {{0, 0, 1}, -3, 160, 100, -3},           {{0, 0, 1}, -5, 160, 100, -4},
        {{1000, -1000, 0}, 0, -15840, 16100, -3}, {{-1000, 1000, -5}, 0, 16160, -15900, -5},
    };
    Shape shape;
    for (const auto& c : cases) shape.points.push_back(c.point);
    // One face is needed although just points are tested: with an empty list MakeObject would wrap
    // LastFace to 65535.
    shape.faces = {{0, 0, 0}};
    const Object3D obj = MakeObject(shape);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Without clearing, the next projection would append its points after the earlier ones,
        // and index i would still show an old distance.
        ClearScene();
        Project(obj, 0, 0, 0, cases[i].distance);
        EXPECT_EQ(ScreenX[i], cases[i].x) << i;
        EXPECT_EQ(ScreenY[i], cases[i].y) << i;
        EXPECT_EQ(ScreenDepth[i], cases[i].depth) << i;
    }
}

// The angles are in units of 65536 to the full circle, so 16384 is a quarter turn.
struct Turn {
    const char* what;
    std::uint16_t a1, a2, a3;
    Point point;
    std::int16_t x, y, depth;
};

// A quarter turn of one angle: S = 1 and C = 0 for it, S = 0 and C = -1 for the others.
TEST_F(EngineSceneTest, EachAngleTurnsAboutItsOwnAxis) {
    InstallEngine(10, 10);
    // A coordinate of 100 at distance -400 moves the screen position by 256 * 100 / 400 = 64
    // pixels, giving 96 or 224 in x and 164 in y. Turned into depth it leaves the point at the
    // centre with depth -400 + 100 = -300.
    for (const Turn& t : {Turn{"angle3 moves x to -y", 0, 0, 16384, {100, 0, 0}, 160, 164, -400},
                          Turn{"angle3 moves y to x", 0, 0, 16384, {0, 100, 0}, 96, 100, -400},
                          Turn{"angle1 moves y to depth", 16384, 0, 0, {0, 100, 0}, 160, 100, -300},
                          Turn{"angle1 moves z to -y", 16384, 0, 0, {0, 0, 100}, 160, 164, -400},
                          Turn{"angle2 moves x to depth", 0, 16384, 0, {100, 0, 0}, 160, 100, -300},
                          Turn{"angle2 moves z to -x", 0, 16384, 0, {0, 0, 100}, 224, 100, -400}}) {
        SCOPED_TRACE(t.what);
        const Object3D obj = MakeObject({{t.point}, {{0, 0, 0}}});
        ClearScene();
        Project(obj, t.a1, t.a2, t.a3);
        EXPECT_EQ(ScreenX[0], t.x);
        EXPECT_EQ(ScreenY[0], t.y);
        EXPECT_EQ(ScreenDepth[0], t.depth);
    }
}

// The two settings are bytes, and a non-zero value other than 1 switches them on as well, which
// the 7 and 200 case checks.
struct Culling {
    std::uint8_t keepNegative, keepPositive;
    int front, back, point;  // faces queued of each kind
};

// At distance -256 and zero angles a point (x, y, 0) lands on (160 - x, 100 - y).
TEST_F(EngineSceneTest, FacesAreKeptByTheSignOfTheirWinding) {
    // The big triangle's edge products overflow sixteen bits unless halved first.
    const Object3D front = MakeObject({{{150, 90, 0}, {-150, 90, 0}, {150, -90, 0}}, {{0, 1, 2}}});
    // Swapping the last two corners reverses the winding on the same screen positions. The edges
    // are 300 and 180 pixels long, and their product 54000 is past the signed sixteen-bit limit of
    // 32767.
    const Object3D back = MakeObject({{{150, 90, 0}, {-150, 90, 0}, {150, -90, 0}}, {{0, 2, 1}}});
    // All three corners coincide, so the winding is zero; it is kept or dropped together with the
    // positive faces.
    const Object3D point = MakeObject({{{10, 10, 0}}, {{0, 0, 0}}});
    InstallEngine(10, 10);
    for (const Culling& c : {Culling{0, 1, 1, 0, 1}, Culling{1, 0, 0, 1, 0}, Culling{1, 1, 1, 1, 1},
                             Culling{0, 0, 0, 0, 0}, Culling{7, 200, 1, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << int{c.keepNegative} << "/" << int{c.keepPositive});
        KeepNegativeFaces = c.keepNegative;
        KeepPositiveFaces = c.keepPositive;
        for (auto [obj, expected] : {std::pair{&front, c.front}, {&back, c.back}, {&point, c.point}}) {
            ClearScene();
            Project(*obj, 0, 0, 0, -256);
            EXPECT_EQ(SceneFaces, expected);
        }
    }
}

// The eye looks at the side at z = +50, whose two faces start at corner 4. The reversed setting
// queues the other 12 - 2 = 10.
TEST_F(EngineSceneTest, ACubeShowsItsFrontOrItsInside) {
    InstallEngine(20, 20);
    const Object3D cube = MakeObject(Cube(50));
    Project(cube);
    ASSERT_EQ(SceneFaces, 2);
    EXPECT_EQ(SceneA[0], 4);
    EXPECT_EQ(SceneA[1], 4);
    EXPECT_EQ(SceneC[1], 7);

    ClearScene();
    KeepNegativeFaces = 1;
    KeepPositiveFaces = 0;
    Project(cube);
    EXPECT_EQ(SceneFaces, 10);
}

// A face's key is the sum of its three corner depths. A key equal to either limit is left out:
// -300 fails against a ceiling of -300 and passes against -299.
TEST_F(EngineSceneTest, OnlyKeysStrictlyInsideTheDepthWindowAreQueued) {
    InstallEngine(10, 10);
    const Object3D obj = MakeObject({{{0, 0, 0}}, {{0, 0, 0}}});  // key 3 * -100
    struct Window {
        std::int16_t floor, ceiling;
        int queued;
    };
    for (const Window& w : {Window{-32000, 32000, 1}, Window{-32000, -300, 0}, Window{-32000, -299, 1},
                            Window{-300, 0, 0}, Window{-301, 0, 1}, Window{-300, -300, 0}}) {
        DepthFloor = w.floor;
        DepthCeiling = w.ceiling;
        ClearScene();
        Project(obj, 0, 0, 0, -100);
        EXPECT_EQ(SceneFaces, w.queued) << w.floor << " " << w.ceiling;
        // When nothing was queued, the first key can still be that of an earlier window.
        if (w.queued) {
            EXPECT_EQ(FaceKey[0], -300);
        }
    }
}

// An object that adds no faces must also leave its points and its table entry out, so that the
// next object continues from the same counts.
TEST_F(EngineSceneTest, ObjectsShareTheSceneAndAnObjectWithNothingVisibleAddsNothing) {
    InstallEngine(30, 30);
    auto second = std::make_unique<Page>();
    const Object3D cube = MakeObject(Cube(50));
    // Its corners all land on one pixel, since 256 * 1 / -400 truncates to 0, so culling would
    // keep it. The depth ceiling removes it: its key -1200 is not below -2000.
    const Object3D hidden = MakeObject({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}});
    Project(cube, 0, 0, 0, -400, 4);
    Page other{};
    DepthCeiling = -2000;  // nothing of the next object lies beyond this
    Project(hidden, 0, 0, 0, -400, 1, &other);
    EXPECT_EQ(SceneObjects, 1);
    EXPECT_EQ(SceneFaces, 2);
    EXPECT_EQ(ScenePoints, 8);
    DepthCeiling = 32000;
    Project(cube, 0, 0, 0, -600, 1, second.get());
    EXPECT_EQ(SceneObjects, 2);
    EXPECT_EQ(SceneFaces, 4);
    EXPECT_EQ(ScenePoints, 16);
    // FaceEnd is a running total, one past the object's last queued face: the first cube owns
    // faces 0 and 1, the second 2 and 3.
    EXPECT_EQ(SceneObject[0].FaceEnd, 2);
    EXPECT_EQ(SceneObject[1].FaceEnd, 4);
    EXPECT_EQ(SceneObject[1].TargetSeg, second.get());
    EXPECT_EQ(SceneObject[1].TextureSeg, texture.get());
    EXPECT_EQ(SceneObject[1].DrawMode, 1);
    EXPECT_EQ(SceneObject[1].Colour, 9);
    // The second cube's corners are scene points 8 .. 15.
    EXPECT_EQ(SceneA[2], 12);
    // Until SortScene runs, the order is simply the order of queueing.
    EXPECT_EQ(FaceOrder[3], 3);
    EXPECT_EQ(ScreenDepth[12], 50 - 600);

    DrawScene();
    int wire = 0, filled = 0;
    for (int o = 0; o < 64000; ++o) {
        wire += second->bytes[o] == 9;
        filled += target->bytes[o] == 1;
        ASSERT_TRUE(second->bytes[o] == 0 || second->bytes[o] == 9);
        ASSERT_TRUE(target->bytes[o] == 0 || target->bytes[o] == 1);
    }
    // The bounds leave room for rounding: the second cube's front is about 46 pixels wide at depth
    // -550, the first cube's about 72 at depth -350.
    EXPECT_GT(wire, 4 * 30);
    EXPECT_GT(filled, 60 * 60);
    EXPECT_TRUE(std::all_of(other.bytes.begin(), other.bytes.end(), [](std::uint8_t b) { return b == 0; }));
}

// An entry of the expected order is a queue index, with the face to be painted first at the front.
struct SortCase {
    std::vector<std::int16_t> keys;
    std::vector<std::uint16_t> order;
};

// The quicksort's partitioning decides the order of equal keys, and so which face paints last.
TEST_F(EngineSceneTest, TheSortOrdersKeysFarToNearAsItsPartitioningLeavesThem) {
    // The queue is filled by hand, since sorting needs just the count, the keys and the order.
    // Keys -3, -7, -3, -7 give 3, 1, 0, 2: the two -7s change places and the two -3s do not, so a
    // stable sort would fail here. The keys 32000 and -32000 differ by 64000, too much for a
    // sixteen-bit subtraction.
    InstallEngine(20, 20);
    for (const SortCase& c : {SortCase{{-5, -9, -7}, {1, 2, 0}},
                              SortCase{{-5, -5, -5}, {2, 1, 0}},
                              SortCase{{-3, -7, -3, -7}, {3, 1, 0, 2}},
                              SortCase{{4}, {0}},
                              SortCase{{-1, 2, -32000, 32000, 2, -1}, {2, 5, 0, 4, 1, 3}}}) {
        SceneFaces = static_cast<std::uint16_t>(c.keys.size());
        for (std::size_t q = 0; q < c.keys.size(); ++q) {
            FaceKey[q] = c.keys[q];
            FaceOrder[q] = static_cast<std::uint16_t>(q);
        }
        SortScene();
        EXPECT_EQ(std::vector<std::uint16_t>(FaceOrder.begin(), FaceOrder.begin() + SceneFaces), c.order);
    }
    // The keys 0, -1, -2 would be reversed by a sort, so an unchanged order shows that 0 and 2
    // both leave sorting off.
    for (std::uint8_t setting : {0, 2}) {
        SortFaces = setting;
        SceneFaces = 3;
        for (std::uint16_t q = 0; q < 3; ++q) FaceOrder[q] = q, FaceKey[q] = static_cast<std::int16_t>(-q);
        SortScene();
        EXPECT_EQ(std::vector<std::uint16_t>(FaceOrder.begin(), FaceOrder.begin() + 3),
                  (std::vector<std::uint16_t>{0, 1, 2}));
    }
}

// Two front faces, the near one listed first: only the sort lets it paint over the far one. The
// texture coordinates come from the normals: the near face reads texel (30, 0), the far (10, 0).
TEST_F(EngineSceneTest, TheNearFacePaintsLastAndTexelsFollowTheNormals) {
    InstallEngine(10, 10);
    // The near face has depth -380 and key -1140, the far one -420 and -1260, so sorting moves the
    // far face to the front of the order.
    Object3D obj = MakeObject({{{40, 40, 20}, {-40, 40, 20}, {40, -40, 20}, {60, 60, -20}, {-60, 60, -20}, {60, -60, -20}},
                               {{0, 1, 2}, {3, 4, 5}}});
    // Equal normals on a face's three corners make the whole face read a single texel.
    for (int p = 0; p < 6; ++p) {
        obj.NormalX[p] = p < 3 ? 30 : 10;
        obj.NormalY[p] = 0;
    }
    (*texture)[30] = 77;
    (*texture)[10] = 55;
    // The pixel checked below is at x = 150, not 160, because (160, 100) lies right on the near
    // triangle's slanted edge.
    for (std::uint8_t sort : {1, 0}) {
        SortFaces = sort;
        target->bytes.fill(0);
        ClearScene();
        Project(obj);
        SortScene();
        DrawScene();
        EXPECT_EQ(TexU[0], 30);
        EXPECT_EQ(TexU[3], 10);
        // The centre of the screen lies inside both faces.
        EXPECT_EQ((*target)[100 * 320 + 150], sort ? 77 : 55);
    }
}

// An unknown mode is no error: the faces are still queued and take up capacity, and DrawScene
// passes over them.
TEST_F(EngineSceneTest, OtherDrawModesDrawNothing) {
    InstallEngine(20, 20);
    const Object3D cube = MakeObject(Cube(50));
    for (std::uint8_t mode : {0, 2, 5, 255}) {
        ClearScene();
        Project(cube, 0, 0, 0, -400, mode);
        EXPECT_EQ(SceneFaces, 2);
        DrawScene();
        EXPECT_TRUE(std::all_of(target->bytes.begin(), target->bytes.end(), [](std::uint8_t b) { return b == 0; }))
            << int{mode};
    }
}

// A face capacity of 0 means that no engine is installed for the case.
struct EhhCase {
    const char* what;
    std::uint16_t faces, points;
    int objectsBefore;
};

// The check adds the object's last index to what is already queued, before culling is known. With
// one cube in the scene that is 2 + 11 = 13 faces against 12, or 8 + 7 = 15 points against 10. The
// fifth object fails with ample capacity, as the scene holds four.
TEST_F(EngineSceneTest, ProjectionBeyondTheCapacityEndsTheProgramWithEhh) {
    const Object3D cube = MakeObject(Cube(50));  // last face 11, last point 7
    for (const EhhCase& c : {EhhCase{"not installed", 0, 0, 0}, EhhCase{"faces", 10, 100, 0},
                             EhhCase{"faces of the scene", 12, 100, 1}, EhhCase{"points", 100, 6, 0},
                             EhhCase{"points of the scene", 100, 10, 1}, EhhCase{"a fifth object", 100, 100, 4}}) {
        SCOPED_TRACE(c.what);
        InitEngineUnit();
        ClearScene();
        if (c.faces) InstallEngine(c.faces, c.points);
        for (int i = 0; i < c.objectsBefore; ++i) Project(cube);
        // The start-up text must go first, so that the message is found on row 1.
        platform::TheConsole().Clear();
        EXPECT_EQ(HaltCode([&] { Project(cube); }), 1);
        EXPECT_EQ(Rows(1, 2), (std::vector<std::string>{"Ehh", ""}));
        UninstallEngine();
    }
    // The last case leaves four objects queued, and one more would halt whatever the capacity.
    ClearScene();
    InstallEngine(11, 7);  // the last indices equal to the capacity fit
    EXPECT_EQ(HaltCode([&] { Project(cube); }), -1);
}

}  // namespace
