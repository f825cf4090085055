#include "show_stage.h"

#include <cstdlib>

#include "gfx/palette.h"
#include "gfx/pcx.h"
#include "gfx/vga.h"
#include "platform/embedded_files.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "startup/options.h"
#include "startup/program.h"
#include "startup/temp_files.h"

namespace {
// The temporary files go when the suite ends, and their private directory with them.
void RemoveTempFiles() {
    for (const auto& file : EmbeddedFiles()) platform::EraseFile(TempDir + file.name);
    RemovePrivateTempDir();
}
}  // namespace

ShowStage& PreparedShow() {
    static ShowStage stage;
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        platform::MachineParts parts;
        parts.clock = &stage.clock;
        parts.kit = &stage.kit;
        static const platform::Machine machine(parts);
        InitialiseUnits();
        std::atexit(RemoveTempFiles);
        RunStartup({}, ProgramSettings{1});
        SetGraphicsMode();
        LoadPcx(TempDir + "font2.pcx", *PageD, false);
        SetBlueRamp(0);
    }
    return stage;
}
