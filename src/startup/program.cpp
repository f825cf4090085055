#include "startup/program.h"

#include <unistd.h>

#include <cfenv>
#include <cstdio>
#include <new>

#include "engine3d/engine.h"
#include "platform/console.h"
#include "platform/endings.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/sdl_window.h"
#include "sound/music.h"
#include "startup/ball.h"
#include "startup/options.h"
#include "startup/precalc.h"
#include "startup/sequence.h"
#include "startup/shutdown.h"
#include "startup/temp_files.h"
#include "xms/xms.h"

void RunStartup(const std::vector<std::string>& args, const ProgramSettings& settings) {
    StartBody(args);
    ReadOptions(args);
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

bool HasArgument(const std::vector<std::string>& args, const char* wanted) {
    for (const auto& arg : args)
        if (arg == wanted) return true;
    return false;
}

void PrintUsage() {
    std::puts(
        "usage: demo [options]\n"
        "  -s, -S, /s, /S, -h, -H, -?, /?, ?   choose the sound card's port, IRQ and DMA by hand\n"
        "  -d DIR, -D DIR, /d DIR, /D DIR      write the temporary files into DIR\n"
        "  --fullscreen                        start full screen (Alt+Enter switches at any time)\n"
        "  --uncapped                          present frames as fast as they come\n"
        "  --help                              show this and end\n"
        "  --version                           show the version and end\n"
        "Any key ends the show.");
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
    try {
        InitialiseUnits();
        RunBody(args, settings);
    } catch (const platform::ProgramHalt& halt) {
        code = halt.code;
    } catch (const std::bad_alloc&) {
        // Wherever memory ran out (the block store, a page, the kit), as the run time ends then.
        platform::ReportRunError(platform::HeapOverflow);
        code = platform::HeapOverflow;
    }
    platform::RunExitHandlers();
    ReleaseProgramMemory();
    RemovePrivateTempDir();
    platform::Console().RestoreTerminal();
    return code;
}

int RunDemo(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (HasArgument(args, "--help")) {
        PrintUsage();
        return 0;
    }
    if (HasArgument(args, "--version")) {
        std::puts("demo " DEMO_VERSION);
        return 0;
    }
    platform::InstallEndingHandlers();
    platform::WindowSettings window;
    window.fullscreen = HasArgument(args, "--fullscreen");
    window.uncapped = HasArgument(args, "--uncapped");
    // The window is opened (hidden) before anything is written, so that without a display the
    // program ends at once and leaves nothing behind.
    platform::SdlWindow display;
    std::string error;
    if (!display.Open(window, error)) {
        std::fprintf(stderr, "demo: cannot open a window: %s\n", error.c_str());
        return 1;
    }
    platform::Console().SetMirror(isatty(STDOUT_FILENO) ? platform::TextScreen::Mirror::Terminal
                                                        : platform::TextScreen::Mirror::Lines);
    platform::TerminalKeyboard terminal;
    platform::WindowKeyboard keyboard(display, terminal);
    platform::SetKeyboard(&keyboard);
    platform::SetDisplay(&display);
    const int code = RunProgram(args);
    platform::SetDisplay(nullptr);
    platform::SetKeyboard(nullptr);
    return code;
}
