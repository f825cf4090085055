// Vertex normals: the capacity checks, the face normals, the corner sums and their widths.
#include "engine_fixtures.h"

using namespace enginetest;

namespace {

// SetUp leaves no engine installed, so each test picks its own capacity with InstallEngine before
// calling Calcnormals; the case that skips this is there to provoke the error. MakeObject zeroes
// the normals, so a non-zero byte read back was written by Calcnormals.
class EngineNormalsTest : public EngineTest {};

// A square in the z = 0 plane, both halves wound alike: face normal (0, 0, 124).
Shape Square() { return {{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}, {{0, 1, 2}, {0, 2, 3}}}; }

// The stored bytes are centred on 128, which stands for a zero component: 252 means +124 and 42
// means -86.
std::array<int, 3> NormalOf(const Object3D& obj, int p) { return {obj.NormalX[p], obj.NormalY[p], obj.NormalZ[p]}; }

// The number of expected lines also selects the expected exit code: a single line means
// Calcnormals ran through (-1), more than one means it halted with 1.
struct CheckCase {
    const char* what;
    bool install;
    std::uint16_t faces, points;
    std::vector<std::string> lines;
};

// The cube's last indices are 11 for faces and 7 for points, and these, not the counts 12 and 8,
// are compared with the capacity. A capacity of 11 and 7 therefore passes.
TEST_F(EngineNormalsTest, EachCapacityCheckEndsTheProgramWithItsOwnLines) {
    for (const CheckCase& c :
         {CheckCase{"not installed", false, 0, 0,
                    {"Mega fatal error!!!!!!", "-Engine- was not installed!!! Exiting procedure Calcnormals", ""}},
          CheckCase{"too few faces", true, 10, 7,
                    {"Mega fatal error!!!!!", "Not enough -Engine *FACES*- installed to calculate normals!",
                     "Current engine faces : 10", "Demanded amount      : 11", ""}},
          CheckCase{"faces are checked first", true, 2, 3,
                    {"Mega fatal error!!!!!", "Not enough -Engine *FACES*- installed to calculate normals!",
                     "Current engine faces : 2", "Demanded amount      : 11", ""}},
          CheckCase{"too few points", true, 11, 6,
                    {"Mega fatal error!!!!!", "Not enough -Engine *POINTS*- installed to calculate normals!",
                     "Current engine points : 6", "Demanded amount       : 7", ""}},
          CheckCase{"last indices equal to the capacity pass", true, 11, 7, {"ZiNGoS 3D engine v1.0"}}}) {
        SCOPED_TRACE(c.what);
        InitEngineUnit();
        if (c.install) InstallEngine(c.faces, c.points);
        Object3D cube = MakeObject(Cube(50));
        const int code = HaltCode([&] { Calcnormals(cube); });
        EXPECT_EQ(code, c.lines.size() == 1 ? -1 : 1);
        EXPECT_EQ(Rows(1, static_cast<int>(c.lines.size())), c.lines);
        // The next case needs its own capacity, so the engine of this one must not stay installed.
        UninstallEngine();
    }
}

TEST_F(EngineNormalsTest, AFlatSquareGivesAllFourPointsTheNormalOfItsFaces) {
    InstallEngine(10, 10);
    Object3D square = MakeObject(Square());
    Calcnormals(square);
    // Calcnormals leaves the face normals in the scene's corner arrays, x in SceneA, y in SceneB
    // and z in SceneC. Faces queued there beforehand are overwritten. The casts bring back the
    // sign of the components.
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(static_cast<std::int16_t>(SceneA[f]), 0);
        EXPECT_EQ(static_cast<std::int16_t>(SceneB[f]), 0);
        EXPECT_EQ(static_cast<std::int16_t>(SceneC[f]), 124);
    }
    // The average 124 is scaled by 128 over a length of 127, three more than the true length: 124
    // * 128 / 127 truncates to 124, and adding 128 gives 252.
    for (int p = 0; p < 4; ++p) EXPECT_EQ(NormalOf(square, p), (std::array<int, 3>{128, 128, 252})) << p;
    EXPECT_EQ(square.PointX[2], 100);
    EXPECT_EQ(square.CornerC[1], 3);
}

// Point 1 lies on one real face but is counted three times, once for that face and twice for the
// degenerate one, so its sum of 124 is divided by 3.
TEST_F(EngineNormalsTest, ADegenerateFaceHasNoNormalButCountsAtEachCornerItNames) {
    Shape shape = Square();
    shape.faces.push_back({0, 1, 1});  // names point 1 twice
    shape.points.push_back({5, 5, 5});  // used by no face
    InstallEngine(10, 10);
    Object3D obj = MakeObject(shape);
    Calcnormals(obj);
    EXPECT_EQ(static_cast<std::int16_t>(SceneA[2]), 0);
    EXPECT_EQ(static_cast<std::int16_t>(SceneB[2]), 0);
    EXPECT_EQ(static_cast<std::int16_t>(SceneC[2]), 0);
    // Point 0: 248 / 3 = 82 over a length of 85; point 1: 124 / 3 = 41 over 44.
    EXPECT_EQ(NormalOf(obj, 0), (std::array<int, 3>{128, 128, 251}));
    EXPECT_EQ(NormalOf(obj, 1), (std::array<int, 3>{128, 128, 247}));
    EXPECT_EQ(NormalOf(obj, 2), (std::array<int, 3>{128, 128, 252}));
    EXPECT_EQ(NormalOf(obj, 3), (std::array<int, 3>{128, 128, 252}));
    // A point without faces has a zero sum and a zero count; it must come out as the neutral byte
    // 128 and not divide by zero.
    EXPECT_EQ(NormalOf(obj, 4), (std::array<int, 3>{128, 128, 128}));
}

// The cube is centred on the origin, so the sign of a corner's coordinate is also the outward
// direction on that axis.
TEST_F(EngineNormalsTest, TheNormalsOfAClosedObjectPointOutwardsAndHaveNoByteZero) {
    InstallEngine(20, 20);
    Object3D cube = MakeObject(Cube(50));
    Calcnormals(cube);
    for (int p = 0; p <= 7; ++p) {
        for (int axis = 0; axis < 3; ++axis) {
            const int coordinate = (axis == 0 ? cube.PointX : axis == 1 ? cube.PointY : cube.PointZ)[p];
            const int byte = NormalOf(cube, p)[axis];
            EXPECT_NE(byte, 0);
            EXPECT_EQ(byte > 128, coordinate > 0) << "point " << p << " axis " << axis;
        }
    }
}

// 265 faces on the same three points: the count wraps to 9 and the z sum 32860 to -32676; the
// average -3630 squares to 4164 in sixteen bits (length 68), and -3630 * 128 wraps to -5888.
TEST_F(EngineNormalsTest, SumsCountsAndSquaresKeepTheirWidths) {
    // The capacity must reach the last face index 264, hence the 300 below. Point 3 stays in the
    // shape but belongs to no face, so it keeps the neutral normal.
    Shape many = Square();
    many.faces.assign(265, Face{0, 1, 2});
    InstallEngine(300, 10);
    Object3D obj = MakeObject(many);
    Calcnormals(obj);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(NormalOf(obj, p), (std::array<int, 3>{128, 128, 42})) << p;
    EXPECT_EQ(NormalOf(obj, 3), (std::array<int, 3>{128, 128, 128}));
}

// Each counter is rewritten on its own row, so just the last index, 11 or 7, remains to be read.
TEST_F(EngineNormalsTest, TheReportCountsUpInPlace) {
    InstallEngine(20, 20);
    Object3D cube = MakeObject(Cube(50));
    EngineReport = true;
    Calcnormals(cube);
    EXPECT_EQ(Rows(1, 12), (std::vector<std::string>{"ZiNGoS 3D engine v1.0", "", "Calculating object normals",
                                                    "Faces: 11     Points: 7", "", "Calc face norms (0..11)", "11",
                                                    "Face norms -> Pnt norms (0..7)  zzzZZ", "7",
                                                    "Pnt norms length (0..7)", "7", ""}));
    // The cursor stays right behind the final 7 on row 11, as no line break follows the last
    // counter.
    EXPECT_EQ(platform::WhereX(), 2);
    EXPECT_EQ(platform::WhereY(), 11);
}

}  // namespace
