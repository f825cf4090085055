/*
 * Starts the show on the first call of PreparedShow and returns the same stage afterwards, so
 * benchmarks can ask for it in any order.
 */
#include "show_stage.h"

#include <cstdlib>

#include "gfx/palette.h"
#include "gfx/pcx.h"
#include "gfx/vga.h"
#include "platform/machine.h"
#include "startup/options.h"
#include "startup/program.h"
#include "startup/temp_files.h"

ShowStage& PreparedShow() {
    static ShowStage stage;
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        platform::MachineParts parts;
        parts.clock = &stage.clock;
        parts.kit = &stage.kit;
        // Static because it must outlive this call, as do the clock and kit it is given.
        static const platform::Machine machine(parts);
        InitialiseUnits();
        std::atexit(RemoveTempFiles);  // the files go when the suite ends
        RunStartup({}, ProgramSettings{1});
        SetGraphicsMode();
        LoadPcx(TempDir + "font2.pcx", *PageD, false);
        SetBlueRamp(0);
    }
    return stage;
}
