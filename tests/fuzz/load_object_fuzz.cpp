// libFuzzer target: any byte string as an object file. The loader must either load it or end the
// program through a halt, never read or write out of bounds; a loaded object then goes the way
// the ball goes (centre, normals, warp, one projected and drawn frame) when it fits the engine.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine3d/engine.h"
#include "fuzz_input.h"
#include "platform/halt.h"

namespace {

std::unique_ptr<MemoryFile> gFile;
std::unique_ptr<Page> gTexture, gTarget;
std::uint32_t gFreeAtStart = 0;

void Render(Object3D& obj, std::uint8_t turn) {
    InstallEngine(450, 240);
    CentreObject(obj);
    Calcnormals(obj);
    WarpObject(obj, 100, 140, 100, 10, 10, 10);
    KeepNegativeFaces = turn & 1;
    KeepPositiveFaces = (turn >> 1) & 1;
    DepthCeiling = -50;
    ClearScene();
    const auto angle = static_cast<std::uint16_t>(turn * 257);
    ProjectObject(obj, angle, static_cast<std::uint16_t>(angle * 3), static_cast<std::uint16_t>(angle * 7), 15, 160,
                  100, static_cast<std::int16_t>(-50 - turn), (turn & 4) ? 1 : 4, *gTexture, *gTarget);
    SortScene();
    DrawScene();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFile = std::make_unique<MemoryFile>("object");
    gTexture = std::make_unique<Page>();
    gTarget = std::make_unique<Page>();
    for (int o = 0; o < 65536; ++o) gTexture->bytes[o] = static_cast<std::uint8_t>(o * 31);
    InitEngineUnit();
    gFreeAtStart = EngineFreeMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gFile->Fill(data, size);
    Object3D obj;
    try {
        LoadObject(gFile->Path(), obj);
        if (obj.LastFace <= 450 && obj.LastPoint <= 240) Render(obj, size ? data[size - 1] : 0);
    } catch (const platform::ProgramHalt&) {
    }
    FreeObject(obj);
    UninstallEngine();
    // Every path, halts included, must give back what it took from the engine's pool.
    if (EngineFreeMemory() != gFreeAtStart) std::abort();
    return 0;
}
