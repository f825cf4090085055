// The demo on this machine: the window, the terminal, the sound device and the module player as
// the machine, then the program. The platform's own --help and --version come first; like the
// options that end the program before a show, they need no display.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "backend/module_mixer.h"
#include "backend/sdl_audio_output.h"
#include "backend/sdl_window.h"
#include "backend/terminal.h"
#include "platform/endings.h"
#include "platform/machine.h"
#include "sound/real_music_kit.h"
#include "startup/program.h"

namespace {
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

int main(int argc, char** argv) {
    platform::OpenStandardDescriptors();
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
    platform::SdlWindow display(window);
    platform::TerminalKeyboard terminal;
    platform::WindowKeyboard keyboard(display, terminal);
    ModuleMixer mixer;
    SdlAudioOutput device;
    RealMusicKit kit(mixer, device);

    platform::MachineParts parts;
    parts.display = &display;
    parts.keyboard = &keyboard;
    parts.kit = &kit;
    parts.mirror = isatty(STDOUT_FILENO) ? platform::TextScreen::Mirror::Terminal : platform::TextScreen::Mirror::Lines;
    const platform::Machine machine(parts);
    // Kept back until the window opens after the options: without a display the program says so
    // in one line before it writes anything, and the answers that end it before a show need none.
    platform::Console().HoldOutput();
    int code = RunProgram(args);
    // Started from a terminal, the last screen stays there as the window closes; otherwise the
    // window is the only place it can be read, so it stays until a key or the close.
    if (!isatty(STDIN_FILENO) && !isatty(STDOUT_FILENO) && !isatty(STDERR_FILENO)) code = display.KeepLastScreen(code);
    return code;
}
