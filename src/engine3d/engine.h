#pragma once
// The 3D engine: a fixed-capacity store of scene arrays, the object record and its file, normals,
// projection with back-face culling and a painter's sort, two triangle fillers, object shaping and
// texture generators. Settings are unit globals that callers assign directly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/vga.h"

// sin(i*pi/1024) for i = 0..2048; a 16-bit angle indexes it at angle >> 5.
extern std::array<float, 2049> SinTable;

extern bool EngineInstalled;
extern std::uint16_t MaxFaces;
extern std::uint16_t MaxPoints;
extern bool MemoryCheck;
extern bool EngineReport;
extern std::uint8_t SortFaces;
extern std::uint8_t KeepNegativeFaces;
extern std::uint8_t KeepPositiveFaces;
extern std::int16_t DepthFloor;
extern std::int16_t DepthCeiling;
extern std::uint16_t SceneObjects;
extern std::uint16_t SceneFaces;
extern std::uint16_t ScenePoints;

// The engine's memory: scene arrays and object arrays come from one pool with a byte budget, so the
// free-memory figure the demand tests compare against is what the pool can still give. A request
// beyond it ends the program with run-time error 203, as an exhausted heap does.
constexpr std::uint32_t DefaultEngineMemoryBudget = 655360;
std::uint32_t EngineFreeMemory();
void SetEngineMemoryBudget(std::uint32_t bytes);
void* EngineGetMem(std::size_t bytes);
void EngineFreeMem(void* block, std::size_t bytes);

template <class T>
struct EngineAllocator {
    using value_type = T;
    EngineAllocator() = default;
    template <class U>
    EngineAllocator(const EngineAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(EngineGetMem(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { EngineFreeMem(p, n * sizeof(T)); }
    friend bool operator==(const EngineAllocator&, const EngineAllocator&) { return true; }
};

template <class T>
using EngineArray = std::vector<T, EngineAllocator<T>>;

struct Object3D {
    std::uint16_t LastFace = 0;
    std::uint16_t LastPoint = 0;
    EngineArray<std::uint8_t> NormalX, NormalY, NormalZ;
    EngineArray<std::int16_t> PointX, PointY, PointZ;
    EngineArray<std::uint16_t> CornerA, CornerB, CornerC;
};

// The scene arrays, present while the engine is installed.
extern EngineArray<std::uint16_t> FaceOrder;
extern EngineArray<std::int16_t> FaceKey;
extern EngineArray<std::uint16_t> SceneA, SceneB, SceneC;
extern EngineArray<std::uint8_t> TexU, TexV;
extern EngineArray<std::int16_t> ScreenX, ScreenY, ScreenDepth;

// One entry of the scene's object table.
struct SceneObjectEntry {
    std::uint16_t FaceEnd = 0;
    const Page* TextureSeg = nullptr;
    Page* TargetSeg = nullptr;
    std::uint8_t DrawMode = 0;
    std::uint8_t Colour = 0;
};
constexpr int SceneObjectLimit = 4;
// Entry k (1..4) is SceneObject[k - 1].
extern std::array<SceneObjectEntry, SceneObjectLimit> SceneObject;

// The shared 256x256 texture block.
extern Page* TextureBuffer;

// Runs once before the program body: sine table, defaults, text mode, the banner line.
void InitEngineUnit();

void InstallEngine(std::uint16_t maxFaces, std::uint16_t maxPoints);
void UninstallEngine();
void LoadObject(const std::string& fileName, Object3D& obj);
void FreeObject(Object3D& obj);
void AllocTextureBuffer(Page*& buffer);
void FreeTextureBuffer(Page*& buffer);

void Calcnormals(Object3D& obj);

void ClearScene();
void ProjectObject(const Object3D& obj, std::uint16_t angle1, std::uint16_t angle2, std::uint16_t angle3,
                   std::uint8_t colour, std::int16_t centreX, std::int16_t centreY, std::int16_t distance,
                   std::uint8_t drawMode, const Page& textureSeg, Page& targetSeg);
void SortScene();
void DrawScene();

void TextureTriangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t x3,
                     std::int16_t y3, std::int16_t u1, std::int16_t v1, std::int16_t u2, std::int16_t v2,
                     std::int16_t u3, std::int16_t v3, const Page& textureSeg, Page& targetSeg);
void GouraudTriangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t x3,
                     std::int16_t y3, std::int16_t u1, std::int16_t c1, std::int16_t u2, std::int16_t c2,
                     std::int16_t u3, std::int16_t c3, const Page& textureSeg, Page& targetSeg);

void CentreObject(Object3D& obj);
void WarpObject(Object3D& obj, std::int16_t p1, std::int16_t p2, std::int16_t p3, std::int16_t a1,
                std::int16_t a2, std::int16_t a3);
void MakeSpotTexture(Page& buffer, std::uint8_t base, std::uint8_t noise);
void MakeRadialTexture(Page& buffer, std::uint8_t base, std::uint8_t noise, std::uint8_t kind);
void SwapBytePairs(const Page& source, Page& dest);
