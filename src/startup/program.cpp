#include "startup/program.h"

#include <cfenv>
#include <memory>
#include <new>

#include "engine3d/engine.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/halt.h"
#include "platform/random.h"
#include "showdata/ball.h"
#include "sound/music.h"
#include "startup/options.h"
#include "startup/precalc.h"
#include "startup/sequence.h"
#include "startup/shutdown.h"
#include "startup/temp_files.h"
#include "xms/xms.h"

void RunStartup(const std::vector<std::string>& args, const ProgramSettings& settings) {
    StartBody(settings.argumentCount.value_or(args.size()));
    ReadOptions(args);
    platform::TheDisplay().Open();
    if (TempDir.empty()) MakePrivateTempDir();
    WriteTempFiles();
    SeedRandom(settings);
    StartupPreparations();
    Precalculate();
}

namespace {
// The road from the start line to the exit screen.
void RunBody(const std::vector<std::string>& args, const ProgramSettings& settings) {
    RunStartup(args, settings);
    StartSoundAndGraphics();
    PlaySequence();
    ShutDown();
    WriteExitScreen();
}

// What DOS takes back from a program that ends, wherever it ended.
void ReleaseProgramMemory() {
    ReleaseMemory();
    FreeObject(BallObject);
}

}  // namespace

void InitialiseUnits() {
    std::fesetround(FE_TONEAREST);
    NoSound = false;
    InitEngineUnit();
    ResetXmsStore();
}

void SeedRandom(const ProgramSettings& settings) {
    if (settings.seed)
        platform::RandSeed(*settings.seed);
    else
        platform::Randomize();
}

int RunProgram(const std::vector<std::string>& args, const ProgramSettings& settings) {
    int code = 0;
    bool outOfMemory = false;
    // Held back so that the report of running out of memory finds some: the blocks are taken
    // before any page, so when the store runs dry nothing else would be given back first.
    std::unique_ptr<char[]> reserve;
    try {
        reserve = std::make_unique<char[]>(256 * 1024);
        InitialiseUnits();
        RunBody(args, settings);
    } catch (const platform::ProgramHalt& halt) {
        code = halt.code;
    } catch (const std::bad_alloc&) {
        // Wherever memory ran out (the block store, a page, the kit), as the run time ends then;
        // reported once the program's memory is given back, since the message needs some too.
        outOfMemory = true;
        code = platform::HeapOverflow;
    }
    platform::RunExitHandlers();
    ReleaseProgramMemory();
    reserve.reset();
    if (outOfMemory) platform::ReportRunError(platform::HeapOverflow);
    RemovePrivateTempDir();
    platform::TheConsole().RestoreTerminal();
    return code;
}
