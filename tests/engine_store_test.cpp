// The engine unit's start-up, capacity and memory figures, and the object file loader.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "engine_fixtures.h"
#include "platform/display.h"
#include "screen_rows.h"
#include "startup_support.h"

using namespace enginetest;

namespace {

// Object files in a directory of the test's own, removed with them afterwards.
class EngineStoreTest : public EngineTest {
protected:
    // The base fixture is set up first and torn down last, so the directory exists only while the
    // base state is in place.
    void SetUp() override {
        EngineTest::SetUp();
        dir_ = startup_support::FreshTestDir("engine");
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        EngineTest::TearDown();
    }

    std::string TempFile(const std::string& name) const { return (dir_ / name).string(); }
    // Truncation lets a test reuse one name for files of different lengths. The stream closes as
    // the function returns, so the file is complete when the caller passes the path to the loader.
    std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::string path = TempFile(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string WriteObjectFile(const std::string& name, const Shape& shape) const {
        return WriteFile(name, ObjectFileBytes(shape));
    }

private:
    std::filesystem::path dir_;
};

// Bytes the scene arrays of a capacity take: five word arrays of faces + 8, two byte arrays of
// points + 24, three word arrays of points + 14.
std::uint32_t SceneArrayBytes(std::uint32_t faces, std::uint32_t points) {
    // For (450, 240) this is 10 * 458 + 2 * 264 + 6 * 254 = 4580 + 528 + 1524 = 6632 bytes.
    return 5 * 2 * (faces + 8) + 2 * (points + 24) + 3 * 2 * (points + 14);
}

TEST_F(EngineStoreTest, UnitInitialisationFillsTheSineTableSetsDefaultsAndWritesTheBanner) {
    // Every setting checked below is first moved off its default, so a value that initialisation
    // forgot to write would show.
    EngineInstalled = true;
    MaxFaces = MaxPoints = 9;
    KeepNegativeFaces = 1;
    KeepPositiveFaces = 0;
    DepthCeiling = -50;
    DepthFloor = 0;
    SortFaces = 0;
    EngineReport = true;
    MemoryCheck = false;
    // Old text and graphics mode are left behind on purpose: the banner must end up on row 1 of a
    // text screen.
    platform::WriteLn("left over");
    platform::TheDisplay().SetMode(platform::VideoMode::Graphics);

    InitEngineUnit();

    for (int i = 0; i <= 2048; ++i) {
        // The table has 2048 steps to a full turn plus a closing entry. The sine is taken in long
        // double and narrowed once, and the comparison is exact, so a table computed with less
        // precision could fail in the last bit.
        const auto expected = static_cast<float>(std::sin(i * std::numbers::pi_v<long double> / 1024));
        ASSERT_EQ(SinTable[i], expected) << i;
    }
    EXPECT_EQ(SinTable[512], 1.0f);
    EXPECT_EQ(SinTable[1536], -1.0f);
    EXPECT_FALSE(EngineInstalled);
    EXPECT_EQ(MaxFaces, 0);
    EXPECT_EQ(MaxPoints, 0);
    EXPECT_EQ(KeepNegativeFaces, 0);
    EXPECT_EQ(KeepPositiveFaces, 1);
    EXPECT_EQ(DepthCeiling, 32000);
    EXPECT_EQ(DepthFloor, -32000);
    EXPECT_EQ(SortFaces, 1);
    EXPECT_FALSE(EngineReport);
    EXPECT_TRUE(MemoryCheck);
    EXPECT_EQ(static_cast<platform::HeadlessDisplay&>(platform::TheDisplay()).Mode(), platform::VideoMode::Text);
    EXPECT_EQ(Rows(1, 2), (std::vector<std::string>{"ZiNGoS 3D engine v1.0", ""}));
    EXPECT_EQ(platform::WhereX(), 1);
    EXPECT_EQ(platform::WhereY(), 2);
}

// The spare elements are 8 for each face array, 24 for TexU and TexV, and 14 for the screen
// arrays: 458, 264 and 254 here.
TEST_F(EngineStoreTest, InstallCreatesTheArraysWithTheirSpareElementsOnce) {
    // Taken before the install, so that the later differences are exactly what the arrays use.
    const std::uint32_t free = EngineFreeMemory();
    InstallEngine(450, 240);
    EXPECT_TRUE(EngineInstalled);
    EXPECT_EQ(MaxFaces, 450);
    EXPECT_EQ(MaxPoints, 240);
    for (auto* a : {&FaceOrder, &SceneA, &SceneB, &SceneC}) EXPECT_EQ(a->size(), 458u);
    EXPECT_EQ(FaceKey.size(), 458u);
    EXPECT_EQ(TexU.size(), 264u);
    EXPECT_EQ(TexV.size(), 264u);
    for (auto* a : {&ScreenX, &ScreenY, &ScreenDepth}) EXPECT_EQ(a->size(), 254u);
    EXPECT_EQ(free - EngineFreeMemory(), SceneArrayBytes(450, 240));

    // A smaller capacity only changes the figures; the arrays stay as they are.
    InstallEngine(10, 10);
    EXPECT_EQ(MaxFaces, 10);
    EXPECT_EQ(MaxPoints, 10);
    EXPECT_EQ(SceneA.size(), 458u);
    EXPECT_EQ(free - EngineFreeMemory(), SceneArrayBytes(450, 240));
}

TEST_F(EngineStoreTest, ARaisedCapacityGrowsTheArraysSoTheyHoldWhatTheFiguresPromise) {
    InstallEngine(10, 10);
    // Here the second install asks for more than the arrays hold. Changing only the figures would
    // let code that trusts MaxFaces index past the end, so the sizes must follow: 500 + 8, 300 +
    // 24 and 300 + 14.
    InstallEngine(500, 300);
    EXPECT_EQ(SceneA.size(), 508u);
    EXPECT_EQ(FaceKey.size(), 508u);
    EXPECT_EQ(TexU.size(), 324u);
    EXPECT_EQ(ScreenDepth.size(), 314u);
}

TEST_F(EngineStoreTest, UninstallReleasesTheArraysOnceAndIsHarmlessWhenNotInstalled) {
    const std::uint32_t free = EngineFreeMemory();
    // Uninstalling before any install must not credit the pool with memory that was never taken;
    // the repeated call at the end checks the same after a real release.
    UninstallEngine();
    EXPECT_EQ(EngineFreeMemory(), free);
    InstallEngine(450, 240);
    UninstallEngine();
    EXPECT_FALSE(EngineInstalled);
    EXPECT_TRUE(SceneA.empty());
    EXPECT_TRUE(ScreenX.empty());
    EXPECT_EQ(EngineFreeMemory(), free);
    UninstallEngine();
    EXPECT_EQ(EngineFreeMemory(), free);
}

TEST_F(EngineStoreTest, InstallReportsAMemoryErrorOnlyWhenLessThanTheDemandIsFree) {
    // The demand for (450, 240) is 10 * 450 + 12 * 240 + 248 = 7628, so this pool is just enough.
    // HaltCode gives -1 when the call returns without halting.
    SetEngineFreeMemory(7628);
    EXPECT_EQ(HaltCode([] { InstallEngine(450, 240); }), -1);
    UninstallEngine();

    // Reset by hand, so that the zero checked below shows that the refused install did not store
    // its capacity.
    MaxFaces = 0;
    SetEngineFreeMemory(7627);
    platform::TheConsole().Clear();
    EXPECT_EQ(HaltCode([] { InstallEngine(450, 240); }), 1);
    EXPECT_FALSE(EngineInstalled);
    EXPECT_EQ(MaxFaces, 0);
    EXPECT_EQ(Rows(1, 6), (std::vector<std::string>{"Memory error!", "Not enough memory free!",
                                                   "Free mem        : 7627", "Demanded memory : 7628",
                                                   "Memory needed   : 1", ""}));
}

TEST_F(EngineStoreTest, TheDemandIsTakenModulo65536) {
    // 10 * 6000 + 12 * 500 + 248 = 66248, which is 712 in sixteen bits.
    SetEngineFreeMemory(711);
    platform::TheConsole().Clear();
    // Without the reduction the message would show 66248. One byte less than 712 is free, so the
    // check still refuses.
    EXPECT_EQ(HaltCode([] { InstallEngine(6000, 500); }), 1);
    EXPECT_EQ(platform::TheConsole().Row(4), "Demanded memory : 712");
}

TEST_F(EngineStoreTest, WithoutTheMemoryCheckOnlyTheRealArraysMustFit) {
    // The arrays of (450, 240) take 6632 bytes, less than the 7628 the demand formula asks.
    SetEngineFreeMemory(7000);
    // 7000 lies between the 6632 bytes the arrays take and the 7628 demanded, so only the check
    // stands in the way.
    EXPECT_EQ(HaltCode([] { InstallEngine(450, 240); }), 1);
    MemoryCheck = false;
    EXPECT_EQ(HaltCode([] { InstallEngine(450, 240); }), -1);
    EXPECT_TRUE(EngineInstalled);
    UninstallEngine();

    // Beyond the pool an allocation fails as an exhausted heap does.
    SetEngineFreeMemory(6000);
    platform::TheConsole().Clear();
    // The check is still off, so the failure comes from the allocation itself, as 6000 is less
    // than 6632, and halts with the runtime error code instead of 1.
    EXPECT_EQ(HaltCode([] { InstallEngine(450, 240); }), 203);
    EXPECT_EQ(platform::TheConsole().Row(1), "Runtime error 203: Heap overflow error");
}

TEST_F(EngineStoreTest, LoadObjectReadsPointsAndFacesAndClearsTheNormals) {
    const Shape tetra = Tetrahedron();
    const std::string path = WriteObjectFile("tetra_kept.fen", tetra);
    Object3D obj;
    // Stale normals of another size, which the load must replace with zeros in an array of its own
    // size.
    obj.NormalX.assign(20, 7);
    LoadObject(path, obj);
    // The counts are last indices: four points give 3. Point and corner arrays have 6 elements
    // beyond the last index, the normals 8.
    EXPECT_EQ(obj.LastPoint, 3);
    EXPECT_EQ(obj.LastFace, 3);
    EXPECT_EQ(obj.PointX.size(), 9u);
    EXPECT_EQ(obj.NormalY.size(), 11u);
    EXPECT_EQ(obj.CornerC.size(), 9u);
    for (int i = 0; i <= 3; ++i) {
        EXPECT_EQ(obj.PointX[i], tetra.points[i][0]);
        EXPECT_EQ(obj.PointY[i], tetra.points[i][1]);
        EXPECT_EQ(obj.PointZ[i], tetra.points[i][2]);
        EXPECT_EQ(obj.NormalX[i], 0);
        EXPECT_EQ(obj.NormalY[i], 0);
        EXPECT_EQ(obj.NormalZ[i], 0);
        EXPECT_EQ(obj.CornerA[i], tetra.faces[i][0]);
        EXPECT_EQ(obj.CornerB[i], tetra.faces[i][1]);
        EXPECT_EQ(obj.CornerC[i], tetra.faces[i][2]);
    }
}

TEST_F(EngineStoreTest, LoadObjectTakesNegativeCoordinatesAndIgnoresBytesAfterTheLastFace) {
    Shape one{{{-228, 121, -32768}}, {{0, 0, 0}}};
    auto bytes = ObjectFileBytes(one);
    // The loader reads only as much as the counts announce, so extra bytes are no error.
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF});
    Object3D obj;
    LoadObject(WriteFile("one.fen", bytes), obj);
    EXPECT_EQ(obj.LastPoint, 0);
    EXPECT_EQ(obj.LastFace, 0);
    EXPECT_EQ(obj.PointX[0], -228);
    EXPECT_EQ(obj.PointY[0], 121);
    EXPECT_EQ(obj.PointZ[0], -32768);
    EXPECT_EQ(obj.CornerA[0], 0);
}

TEST_F(EngineStoreTest, FreeObjectReleasesTheNineArraysAndKeepsTheCounts) {
    const std::uint32_t free = EngineFreeMemory();
    Object3D obj;
    LoadObject(WriteObjectFile("cube.fen", Cube(10)), obj);
    // 3 * (7 + 8) normal bytes, 3 * (7 + 6) point words, 3 * (11 + 6) corner words.
    EXPECT_EQ(free - EngineFreeMemory(), 45u + 78u + 102u);
    FreeObject(obj);
    EXPECT_EQ(EngineFreeMemory(), free);
    // The counts outlive the arrays, so a loop from 0 to LastPoint over a freed object would index
    // empty arrays.
    EXPECT_EQ(obj.LastPoint, 7);
    EXPECT_EQ(obj.LastFace, 11);
    EXPECT_TRUE(obj.PointX.empty());
    EXPECT_TRUE(obj.NormalZ.empty());
    EXPECT_TRUE(obj.CornerB.empty());
}

struct MissingCase {
    const char* what;
    std::string name;
    std::string line;
};

// What is no regular file counts as missing, and is never waited on (a FIFO without a writer).
TEST_F(EngineStoreTest, AMissingFileIsReportedAndUninstallsTheEngine) {
    const std::string missing = TempFile("no_such_file.fen");
    const std::string fifo = TempFile("fifo.fen");
    // Opening a FIFO for reading blocks until a writer appears, so the loader must look at the
    // kind of file before it opens it, or this test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const MissingCase& c : {MissingCase{"missing", missing, "File not found " + missing},
                                 MissingCase{"empty name", "", "File not found"},
                                 MissingCase{"directory", ::testing::TempDir(), "File not found " + ::testing::TempDir()},
                                 MissingCase{"FIFO", fifo, "File not found " + fifo},
                                 MissingCase{"device", "/dev/zero", "File not found /dev/zero"}}) {
        SCOPED_TRACE(c.what);
        // Each failure uninstalls the engine, so every case installs it again; otherwise
        // EngineInstalled would already be false.
        InstallEngine(450, 240);
        // Starting in graphics mode shows that the error path returns to text mode, where the
        // message can be read.
        platform::TheDisplay().SetMode(platform::VideoMode::Graphics);
        Object3D obj;
        EXPECT_EQ(HaltCode([&] { LoadObject(c.name, obj); }), 1);
        EXPECT_FALSE(EngineInstalled);
        EXPECT_EQ(static_cast<platform::HeadlessDisplay&>(platform::TheDisplay()).Mode(), platform::VideoMode::Text);
        // The path depends on the temporary directory, so the number of rows the message fills is
        // computed rather than fixed. The empty row added after it checks that nothing else is
        // printed below.
        auto screen = ScreenRows(c.line);
        screen.push_back("");
        EXPECT_EQ(Rows(1, static_cast<int>(screen.size())), screen);
    }
}

TEST_F(EngineStoreTest, AFileShorterThanItsHeaderAnnouncesIsADiskReadError) {
    const auto whole = ObjectFileBytes(Cube(10));
    // The cuts run from an empty file to one lacking just its last byte, so every stage of reading
    // has to notice a short read.
    for (std::size_t length : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{40}, whole.size() - 1}) {
        SCOPED_TRACE(length);
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string path = WriteFile("short.fen", cut);
        platform::TheConsole().Clear();
        Object3D obj;
        EXPECT_EQ(HaltCode([&] { LoadObject(path, obj); }), 100);
        EXPECT_EQ(platform::TheConsole().Row(1), "Runtime error 100: Disk read error");
    }
}

TEST_F(EngineStoreTest, ACornerBeyondTheLastPointIsRefused) {
    InstallEngine(450, 240);
    Shape bad = Tetrahedron();
    // The tetrahedron's points are 0 to 3, so 4 is the smallest index that must be refused.
    bad.faces[2][1] = 4;
    const std::string path = WriteObjectFile("bad.fen", bad);
    // Measured with the engine's arrays still allocated. The refusal frees those as well as the
    // object's own, so more must be free afterwards than before the load.
    const std::uint32_t free = EngineFreeMemory();
    Object3D obj;
    EXPECT_EQ(HaltCode([&] { LoadObject(path, obj); }), 1);
    const auto message = ScreenRows("Bad object file " + path + ": face 2 names point 4, the last point is 3");
    EXPECT_EQ(Rows(1, static_cast<int>(message.size())), message);
    EXPECT_TRUE(obj.PointX.empty());
    EXPECT_FALSE(EngineInstalled);
    EXPECT_GT(EngineFreeMemory(), free);

    bad.faces[2][1] = 3;  // the last point itself is fine
    // The engine is no longer installed here, and the load still succeeds: loading an object does
    // not need the scene arrays.
    EXPECT_EQ(HaltCode([&] { LoadObject(WriteObjectFile("good.fen", bad), obj); }), -1);
}

TEST_F(EngineStoreTest, LoadObjectChecksItsDemandAgainstTheMemoryFreeBeforeLoading) {
    // Tetrahedron: 6 * 3 + 12 * 3 + 108 = 162.
    const std::string path = WriteObjectFile("tetra_twice.fen", Tetrahedron());
    Object3D obj;
    SetEngineFreeMemory(161);
    platform::TheConsole().Clear();
    EXPECT_EQ(HaltCode([&] { LoadObject(path, obj); }), 1);
    EXPECT_EQ(Rows(1, 5), (std::vector<std::string>{"Memory error!", "Not enough memory free!",
                                                   "Free mem        : 161", "Demanded memory : 162",
                                                   "Memory needed   : 1"}));
    // Exactly the demand is enough; only a smaller figure is refused.
    SetEngineFreeMemory(162);
    EXPECT_EQ(HaltCode([&] { LoadObject(path, obj); }), -1);
}

TEST_F(EngineStoreTest, TheReportShowsTheMemoryFiguresOfTheLoad) {
    const std::string path = WriteObjectFile("tetra_free.fen", Tetrahedron());
    // A fixed pool makes the figures predictable: 10000 - 141 = 9859 left after the load, and 162
    // - 141 = 21 demanded but not used.
    SetEngineFreeMemory(10000);
    EngineReport = true;
    platform::TheConsole().Clear();
    Object3D obj;
    LoadObject(path, obj);
    // The arrays take 9 * 3 + 6 * 3 + 96 = 141 bytes of the 162 demanded.
    EXPECT_EQ(Rows(1, 6), (std::vector<std::string>{"Before getmem: 10000", "After getmem              : 9859",
                                                   "Memory demanded           : 162",
                                                   "Actual memory amount used : 141",
                                                   "Memory lost in cyberspace : 21", ""}));
}

TEST_F(EngineStoreTest, TheTextureBufferIsOneBlockOfThePageHeap) {
    Page* buffer = nullptr;
    AllocTextureBuffer(buffer);
    // Stops the test before the write to the last of the block's 65536 bytes goes through a null
    // pointer.
    ASSERT_NE(buffer, nullptr);
    (*buffer)[65535] = 1;
    // The caller's own pointer is reset to null, so it cannot be used by mistake after the
    // release.
    FreeTextureBuffer(buffer);
    EXPECT_EQ(buffer, nullptr);
}

}  // namespace
