// libFuzzer target: any byte string as the module file the program writes into its temporary
// directory. module.tmp is written into a private directory as the start-up writes the embedded
// files, then loaded by name as the start-up loads it (opened, handed to the real kit, erased,
// output and music started), mixed for a moment on the virtual sink, stopped and the driver freed
// as the program ends. A module the kit refuses ends the program with code 0 and leaves the file;
// one it takes is erased. The directory goes when the run ends (a crash leaves it, with the input
// that caused it in it).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "kit_stage.h"
#include "platform/files.h"
#include "platform/halt.h"
#include "showdata/settings.h"
#include "sound/sound_setup.h"
#include "startup/temp_files.h"

namespace {
std::unique_ptr<KitStage> gStage;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gStage = std::make_unique<KitStage>();
    MakePrivateTempDir();
    std::atexit(RemovePrivateTempDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KitStage& s = *gStage;
    s.LoadDriver();
    const std::string path = TempDir + "module.tmp";
    if (platform::WriteNewFile(path, std::span(data, size)) != 0) std::abort();
    bool loaded = true;
    try {
        LoadMusicModule(path);
    } catch (const platform::ProgramHalt& halt) {
        if (halt.code != 0) std::abort();
        loaded = false;
    }
    if (loaded == (::access(path.c_str(), F_OK) == 0)) std::abort();
    if (loaded) {
        s.Play(static_cast<std::uint16_t>(s.sink.Rate()));
        StopMusicPlayback();
    } else if (platform::EraseFile(path) != 0) {
        std::abort();
    }
    ReleaseSoundDriver();
    return 0;
}
