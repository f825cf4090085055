// The engine unit's start-up, the scene arrays, the object file loader and the texture buffer.
#include <string>

#include "common/arithmetic.h"
#include "common/little_endian.h"
#include "engine3d/engine.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/halt.h"

// Holds the engine's settings and scene arrays and brings them through their life: InitEngineUnit
// fills the sine table and the defaults, InstallEngine sizes the arrays from a face and a point
// capacity, and UninstallEngine hands them back to the pool. LoadObject works without an install;
// it takes an object's arrays from the same pool and checks each corner before the object is used
// further. With MemoryCheck on, both allocating paths first test an estimate against the pool's
// free bytes. Failures print their lines and end the program, so callers get no error value.
std::array<float, 2049> SinTable{};

bool EngineInstalled = false;
// The highest index a scene may use, not a count: with MaxFaces 100 a scene can hold faces 0 to
// 100, so the arrays have to be longer than the capacity.
std::uint16_t MaxFaces = 0;
std::uint16_t MaxPoints = 0;
// When off, the estimates in InstallEngine and LoadObject are skipped, and a shortage ends in the
// pool's run-time error 203 instead.
bool MemoryCheck = true;
bool EngineReport = false;
std::uint8_t SortFaces = 1;
// The two flags choose by the sign of the screen winding: both set keeps either sign, both clear
// queues nothing.
std::uint8_t KeepNegativeFaces = 0;
std::uint8_t KeepPositiveFaces = 1;
// Exclusive bounds on the sum of a face's three corner depths, not on one depth: corners at -500
// each give -1500.
std::int16_t DepthFloor = -32000;
std::int16_t DepthCeiling = 32000;
std::uint16_t SceneObjects = 0;
std::uint16_t SceneFaces = 0;
std::uint16_t ScenePoints = 0;

// Sorting moves only these indexes; the corner and key arrays stay in queue order, which DrawScene
// needs to find a face's object.
EngineArray<std::uint16_t> FaceOrder;
EngineArray<std::int16_t> FaceKey;
EngineArray<std::uint16_t> SceneA, SceneB, SceneC;
EngineArray<std::uint8_t> TexU, TexV;
EngineArray<std::int16_t> ScreenX, ScreenY, ScreenDepth;

std::array<SceneObjectEntry, SceneObjectLimit> SceneObject{};

Page* TextureBuffer = nullptr;

namespace {

using platform::GetLe16;

constexpr const char* Banner = "ZiNGoS 3D engine v1.0";

template <class T>
void Release(EngineArray<T>& array) {
    // Swapping with an empty temporary frees the block when the statement ends; clear() would keep
    // the capacity, and the pool would go on counting it.
    EngineArray<T>().swap(array);
}

template <class T>
void EnsureSize(EngineArray<T>& array, std::size_t elements) {
    if (array.size() < elements) array.resize(elements);
}

// The arrays take the sizes of the capacity; a later, larger capacity grows them so that the
// capacity checks of the scene and normals always describe arrays that really hold that much.
void SizeSceneArrays() {
    const std::size_t faces = std::size_t{MaxFaces} + 8;
    const std::size_t texPoints = std::size_t{MaxPoints} + 24;
    const std::size_t screenPoints = std::size_t{MaxPoints} + 14;
    EnsureSize(FaceOrder, faces);
    EnsureSize(FaceKey, faces);
    EnsureSize(SceneA, faces);
    EnsureSize(SceneB, faces);
    EnsureSize(SceneC, faces);
    EnsureSize(TexU, texPoints);
    EnsureSize(TexV, texPoints);
    EnsureSize(ScreenX, screenPoints);
    EnsureSize(ScreenY, screenPoints);
    EnsureSize(ScreenDepth, screenPoints);
}

[[noreturn]] void MemoryError(std::uint32_t free, std::uint16_t demand) {
    platform::WriteLn("Memory error!");
    platform::WriteLn("Not enough memory free!");
    platform::WriteLn("Free mem        : " + std::to_string(free));
    platform::WriteLn("Demanded memory : " + std::to_string(demand));
    platform::WriteLn("Memory needed   : " + std::to_string(std::int64_t{demand} - free));
    platform::Halt(1);
}

// The object file's problems that end the program with the engine's exit code.
[[noreturn]] void ObjectFileFailure(const std::string& line) {
    SetTextMode();
    platform::WriteLn(line);
    UninstallEngine();
    platform::Halt(1);
}

// Records of three little-endian words, read in one piece.
std::vector<std::uint8_t> ReadRecords(platform::InputFile& file, std::uint16_t lastIndex) {
    // The header gives the last index, so one more record is read: last index 7 means 8 records,
    // 48 bytes. The buffer is an ordinary vector and takes nothing from the engine's pool.
    std::vector<std::uint8_t> bytes(6 * (std::size_t{lastIndex} + 1));
    file.ReadExact(bytes.data(), bytes.size());
    return bytes;
}

void ReportLine(const std::string& label, std::int64_t value) {
    platform::WriteLn(label + std::to_string(value));
}

}  // namespace

void InitEngineUnit() {
    MaxFaces = 0;
    MaxPoints = 0;
    // 65536 angle units make a full turn, so index 512, from angle 16384, holds 1. An angle
    // shifted right by 5 stops at 2047; entry 2048 closes the turn.
    for (int i = 0; i <= 2048; ++i) {
        SinTable[i] = static_cast<float>(Sin(i * Pi / 1024));
    }
    EngineInstalled = false;
    KeepNegativeFaces = 0;
    KeepPositiveFaces = 1;
    DepthCeiling = 32000;
    DepthFloor = -32000;
    SortFaces = 1;
    SetTextMode();
    EngineReport = false;
    MemoryCheck = true;
    platform::WriteLn(Banner);
}

void InstallEngine(std::uint16_t maxFaces, std::uint16_t maxPoints) {
    if (MemoryCheck) {
        const std::uint32_t free = EngineFreeMemory();
        // For 100 faces and 100 points this is 1000 + 1200 + 248 = 2448, while the elements of the
        // arrays take 1000 + 800 + 212 = 2012 bytes.
        const auto demand = static_cast<std::uint16_t>(10 * maxFaces + 12 * maxPoints + 248);
        if (demand > free) MemoryError(free, demand);
    }
    // SizeSceneArrays reads the two capacities, so they are set first; EngineInstalled comes last,
    // once the arrays exist.
    MaxFaces = maxFaces;
    MaxPoints = maxPoints;
    SizeSceneArrays();
    EngineInstalled = true;
}

void UninstallEngine() {
    // Arrays also exist, uninstalled, after an install that ran out of memory half-way.
    EngineInstalled = false;
    Release(FaceOrder);
    Release(FaceKey);
    Release(SceneA);
    Release(SceneB);
    Release(SceneC);
    Release(TexU);
    Release(TexV);
    Release(ScreenX);
    Release(ScreenY);
    Release(ScreenDepth);
}

void LoadObject(const std::string& fileName, Object3D& obj) {
    const std::uint32_t free0 = EngineFreeMemory();
    if (!platform::FileCanBeOpened(fileName)) ObjectFileFailure("File not found " + fileName);

    platform::InputFile file;
    platform::CheckIo(file.Open(fileName));
    std::uint8_t header[4];
    file.ReadExact(header, sizeof header);
    obj.LastPoint = GetLe16(header, 0);
    obj.LastFace = GetLe16(header, 2);

    // For a cube with last point 7 and last face 11 this is 66 + 84 + 108 = 258 bytes; the arrays
    // below take 225.
    const auto demand = static_cast<std::uint16_t>(6 * obj.LastFace + 12 * obj.LastPoint + 108);
    if (MemoryCheck && demand > free0) MemoryError(free0, demand);
    if (EngineReport) ReportLine("Before getmem: ", EngineFreeMemory());

    const std::size_t points = std::size_t{obj.LastPoint}, faces = std::size_t{obj.LastFace};
    obj.PointX = EngineArray<std::int16_t>(points + 6);
    obj.PointY = EngineArray<std::int16_t>(points + 6);
    obj.PointZ = EngineArray<std::int16_t>(points + 6);
    obj.NormalX = EngineArray<std::uint8_t>(points + 8);
    obj.NormalY = EngineArray<std::uint8_t>(points + 8);
    obj.NormalZ = EngineArray<std::uint8_t>(points + 8);
    obj.CornerA = EngineArray<std::uint16_t>(faces + 6);
    obj.CornerB = EngineArray<std::uint16_t>(faces + 6);
    obj.CornerC = EngineArray<std::uint16_t>(faces + 6);

    if (EngineReport) {
        const std::int64_t free = EngineFreeMemory();
        ReportLine("After getmem              : ", free);
        ReportLine("Memory demanded           : ", demand);
        ReportLine("Actual memory amount used : ", free0 - free);
        // Demand less what was really used; for the same cube, with obj empty before, 258 - 225 =
        // 33.
        ReportLine("Memory lost in cyberspace : ", free + demand - free0);
    }

    const auto pointBytes = ReadRecords(file, obj.LastPoint);
    for (std::size_t i = 0; i <= points; ++i) {
        obj.PointX[i] = static_cast<std::int16_t>(GetLe16(pointBytes, 6 * i));
        obj.PointY[i] = static_cast<std::int16_t>(GetLe16(pointBytes, 6 * i + 2));
        obj.PointZ[i] = static_cast<std::int16_t>(GetLe16(pointBytes, 6 * i + 4));
        obj.NormalX[i] = obj.NormalY[i] = obj.NormalZ[i] = 0;
    }
    const auto faceBytes = ReadRecords(file, obj.LastFace);
    for (std::size_t i = 0; i <= faces; ++i) {
        obj.CornerA[i] = GetLe16(faceBytes, 6 * i);
        obj.CornerB[i] = GetLe16(faceBytes, 6 * i + 2);
        obj.CornerC[i] = GetLe16(faceBytes, 6 * i + 4);
    }
    platform::CheckIo(file.Close());

    // Every later step indexes the point arrays by corner; a file that names a point it does not
    // hold is refused here rather than read out of bounds there.
    for (std::size_t i = 0; i <= faces; ++i) {
        for (std::uint16_t corner : {obj.CornerA[i], obj.CornerB[i], obj.CornerC[i]}) {
            if (corner > obj.LastPoint) {
                FreeObject(obj);
                ObjectFileFailure("Bad object file " + fileName + ": face " + std::to_string(i) +
                                  " names point " + std::to_string(corner) + ", the last point is " +
                                  std::to_string(obj.LastPoint));
            }
        }
    }
}

// LastFace and LastPoint keep their values, so a freed object must be loaded again before anything
// loops over it.
void FreeObject(Object3D& obj) {
    Release(obj.PointX);
    Release(obj.PointY);
    Release(obj.PointZ);
    Release(obj.NormalX);
    Release(obj.NormalY);
    Release(obj.NormalZ);
    Release(obj.CornerA);
    Release(obj.CornerB);
    Release(obj.CornerC);
}

void AllocTextureBuffer(Page*& buffer) { AllocBlock(buffer); }

void FreeTextureBuffer(Page*& buffer) { FreeBlock(buffer); }
