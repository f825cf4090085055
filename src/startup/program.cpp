#include "startup/program.h"

#include <unistd.h>

#include <cfenv>
#include <charconv>
#include <cstdio>

#include "engine3d/engine.h"
#include "platform/console.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/sdl_window.h"
#include "sound/music.h"
#include "sound/real_music_kit.h"
#include "startup/ball.h"
#include "startup/live_timeline.h"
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
        "  --timeline FILE                     write one line per frame shown: frame, the time it was\n"
        "                                      presented (monotonic clock, ns), part, the music order\n"
        "                                      and row it was drawn for, part clock ticks, the time\n"
        "                                      the music was asked (ns)\n"
        "  --audio-delay MS                    the sound comes MS milliseconds later than the sound\n"
        "                                      device reports (a wireless speaker, say); the picture\n"
        "                                      waits for it; 0 (the default) to 3000\n"
        "  --help                              show this and end\n"
        "  --version                           show the version and end\n"
        "Any key ends the show. A bad option ends the program with code 1 before it starts.\n"
        "The music goes to the PulseAudio (or PipeWire) sound server when one answers, else through\n"
        "SDL; SDL_AUDIODRIVER=NAME plays it through SDL's driver NAME.");
}

// The options of ours that take a value. They and their values are taken out of the arguments,
// so that the program body never reads a value as one of its own options.
struct LiveOptions {
    std::string timeline;
    int audioDelayMs = 0;
};

bool TakeLiveOptions(std::vector<std::string>& args, LiveOptions& live, std::string& error) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a != "--timeline" && a != "--audio-delay") {
            rest.push_back(a);
            continue;
        }
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = a + (a == "--timeline" ? " needs a file name" : " needs milliseconds");
            return false;
        }
        const std::string& v = args[++i];
        if (a == "--timeline") {
            live.timeline = v;
            continue;
        }
        int ms = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
        if (ec != std::errc() || end != v.data() + v.size() || ms < 0 || ms > 3000) {
            error = "bad value '" + v + "' for --audio-delay: whole milliseconds, 0 to 3000";
            return false;
        }
        live.audioDelayMs = ms;
    }
    args = std::move(rest);
    return true;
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
    std::vector<std::string> args(argv + 1, argv + argc);
    if (HasArgument(args, "--help")) {
        PrintUsage();
        return 0;
    }
    if (HasArgument(args, "--version")) {
        std::puts("demo " DEMO_VERSION);
        return 0;
    }
    LiveOptions live;
    std::string error;
    if (!TakeLiveOptions(args, live, error)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 1;
    }
    platform::WindowSettings window;
    window.fullscreen = HasArgument(args, "--fullscreen");
    window.uncapped = HasArgument(args, "--uncapped");
    // The window is opened (hidden) before anything is written, so that without a display the
    // program ends at once and leaves nothing behind.
    platform::SdlWindow display;
    if (!display.Open(window, error)) {
        std::fprintf(stderr, "demo: cannot open a window: %s\n", error.c_str());
        return 1;
    }
    TimelineDisplay timeline(display, {[&display] { return display.LastPresentedNs(); },
                                       [] { return TheRealMusicKit().LastAnswered(); },
                                       [] { return TheRealMusicKit().LastAnsweredNs(); }});
    if (!live.timeline.empty() && !timeline.Open(live.timeline, error)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 1;
    }
    TheRealMusicKit().SetAudioDelay(live.audioDelayMs);
    platform::Console().SetMirror(isatty(STDOUT_FILENO) ? platform::TextScreen::Mirror::Terminal
                                                        : platform::TextScreen::Mirror::Lines);
    platform::TerminalKeyboard terminal;
    platform::WindowKeyboard keyboard(display, terminal);
    platform::SetKeyboard(&keyboard);
    platform::SetDisplay(&timeline);
    platform::InstallInterruptHandlers();
    const int code = RunProgram(args);
    platform::SetDisplay(nullptr);
    platform::SetKeyboard(nullptr);
    if (!timeline.Close()) {
        std::fprintf(stderr, "demo: cannot write the timeline %s\n", live.timeline.c_str());
        return code == 0 ? 101 : code;
    }
    return code;
}
