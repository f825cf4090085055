// libFuzzer target: any byte string as the module, through the kit as the program drives it: the
// driver loaded, the module loaded, output and music started, a short mix on the virtual sink with
// the order, row and loop asked after every step, then everything stopped and freed again. Nothing
// may read or write out of bounds, and the sink must have mixed exactly up to the clock.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz_input.h"
#include "kit_stage.h"

namespace {
std::unique_ptr<KitStage> gStage;
std::unique_ptr<MemoryFile> gModule;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gStage = std::make_unique<KitStage>();
    gModule = std::make_unique<MemoryFile>("module");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KitStage& s = *gStage;
    gModule->Fill(data, size);
    s.LoadDriver();
    std::uint16_t ems = 0;
    platform::ModuleHeaderBytes header{};
    const int code = s.kit.LoadModule(gModule->Fd(), 0, ems, header);
    if (code == 0) {
        const std::uint16_t rate = s.kit.StartOutput(32, 0);
        s.kit.StartMusic();
        s.Play(rate);
        s.kit.StopMusic();
        s.kit.StopOutput();
        s.kit.FreeModule();
    } else if (code != 1 && code != 3 && code != 4) {
        std::abort();
    }
    s.kit.FreeSoundDriver();
    return 0;
}
