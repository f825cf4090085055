#include "startup/program.h"

#include <unistd.h>

#include <cfenv>
#include <cstdio>

#include "engine3d/engine.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "backend/sdl_window.h"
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
    platform::WindowSettings window;
    window.fullscreen = HasArgument(args, "--fullscreen");
    window.uncapped = HasArgument(args, "--uncapped");
    const bool fromTerminal = isatty(STDIN_FILENO) || isatty(STDOUT_FILENO);
    platform::Console().SetMirror(isatty(STDOUT_FILENO) ? platform::TextScreen::Mirror::Terminal
                                                        : platform::TextScreen::Mirror::Lines);
    // Kept back until the window is open: without a display the program says so in one line
    // before it writes anything. The answers that end it before a show need no display.
    platform::Console().HoldOutput();
    platform::SdlWindow display(window);
    platform::TerminalKeyboard terminal;
    platform::WindowKeyboard keyboard(display, terminal);
    platform::SetKeyboard(&keyboard);
    platform::SetDisplay(&display);
    platform::InstallInterruptHandlers();
    int code = RunProgram(args);
    // Started from a terminal, the last screen stays there; otherwise the window is the only place
    // it can be read, so it stays until a key or the close.
    if (!fromTerminal && !platform::InterruptRequested()) {
        try {
            display.DropKey();
            while (display.CanGiveKeys() && !display.PollKeyWaiting() && !platform::InterruptRequested())
                display.WaitEvents(100);
        } catch (const platform::ProgramHalt& halt) {
            code = halt.code;
        }
    }
    platform::SetDisplay(nullptr);
    platform::SetKeyboard(nullptr);
    return code;
}
