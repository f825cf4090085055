// The demo on this machine: the window, the terminal, the sound device and the module player as
// the machine, then the program. The platform's own --help and --version come first, then its
// options with a value; like the options that end the program before a show, they need no display.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backend/device_audio_output.h"
#include "backend/fresh_file.h"
#include "backend/module_mixer.h"
#include "backend/program_name.h"
#include "backend/sdl_window.h"
#include "backend/terminal.h"
#include "platform/endings.h"
#include "platform/interrupt.h"
#include "platform/machine.h"
#include "platform/virtual_audio_sink.h"
#include "sound/real_music_kit.h"
#include "startup/live_display.h"
#include "startup/live_options.h"
#include "startup/program.h"

namespace {
bool HasArgument(const std::vector<std::string>& args, const char* wanted) {
    for (const auto& arg : args)
        if (arg == wanted) return true;
    return false;
}

void PrintUsage() {
    std::printf("usage: %s [options]\n", backend::ProgramName());
    std::puts(
        "  -s, -S, /s, /S, -h, -H, -?, /?, ?   choose the sound card's port, IRQ and DMA by hand\n"
        "  -d DIR, -D DIR, /d DIR, /D DIR      write the temporary files into DIR\n"
        "  --fullscreen                        start full screen (Alt+Enter or F11 switches at any\n"
        "                                      time)\n"
        "  --uncapped                          present frames as fast as they come\n"
        "  --timeline FILE                     write one line per frame shown: frame, the time it was\n"
        "                                      presented (monotonic clock, ns), part, the music order\n"
        "                                      and row it was drawn for, part clock ticks, the time\n"
        "                                      the music was asked (ns)\n"
        "  --audio-delay MS                    the sound comes MS milliseconds later than the sound\n"
        "                                      device reports (a wireless speaker, say); the picture\n"
        "                                      waits for it; 0 (the default) to 3000\n"
        "  --no-sound-device                   play the timed show in silence: with sound card 1 the\n"
        "                                      music goes to no device and the show follows it by the\n"
        "                                      clock, as it would be heard\n"
        "  --help                              show this and end\n"
        "  --version                           show the version and end\n"
        "Any key ends the show. A bad option ends the program with code 1 before it starts.\n"
        "The music goes to the PulseAudio (or PipeWire) sound server when one answers, else through\n"
        "SDL; SDL_AUDIODRIVER=NAME plays it through SDL's driver NAME. --no-sound-device needs none\n"
        "of them.");
}
}  // namespace

int main(int argc, char** argv) {
    platform::OpenStandardDescriptors();
    backend::NameProgram(argc > 0 ? argv[0] : nullptr, "demo");
    std::vector<std::string> args(argv + 1, argv + argc);
    if (HasArgument(args, "--help")) {
        PrintUsage();
        return 0;
    }
    if (HasArgument(args, "--version")) {
        std::printf("%s %s\n", backend::ProgramName(), DEMO_VERSION);
        return 0;
    }
    platform::InstallEndingHandlers(platform::RequestInterrupt);
    LiveOptions live;
    std::string error;
    if (!TakeLiveOptions(args, live, error)) {
        std::fprintf(stderr, "%s: %s\n", backend::ProgramName(), error.c_str());
        return 1;
    }
    backend::WindowSettings window;
    window.fullscreen = HasArgument(args, "--fullscreen");
    window.uncapped = HasArgument(args, "--uncapped");
    backend::SdlWindow display(window);
    backend::TerminalKeyboard terminal;
    backend::WindowKeyboard keyboard(display, terminal);
    backend::ModuleMixer mixer;
    backend::DeviceAudioOutput device;
    // Without a device the music is mixed to nowhere as the clock goes, as far ahead as a device's
    // buffer would hold it, so that the answers are those the sound would give.
    platform::NoStream nowhere;
    platform::VirtualAudioSink silent;
    silent.StreamTo(&nowhere);
    silent.RenderAhead(100'000'000);
    const bool noDevice = HasArgument(args, "--no-sound-device");
    RealMusicKit kit(mixer, noDevice ? static_cast<platform::AudioOutput&>(silent) : device);
    kit.SetAudioDelay(live.audioDelayMs);
    LiveDisplay liveDisplay(display, [&display] { return display.LastPresentedNs(); }, kit);
    if (!live.timeline.empty()) {
        // Made new as demo-capture makes its files: never written through a link, never waited on.
        int err = 0;
        const int fd = backend::CreateFreshFile(live.timeline, 0644, err);
        std::FILE* timeline = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (!timeline) {
            if (fd >= 0) {
                err = errno;
                close(fd);
            }
            std::fprintf(stderr, "%s: cannot write the timeline %s: %s\n", backend::ProgramName(), live.timeline.c_str(),
                         backend::FileProblem(err).c_str());
            return 1;
        }
        liveDisplay.WriteTimelineTo(timeline);
    }

    platform::MachineParts parts;
    parts.display = &liveDisplay;
    parts.keyboard = &keyboard;
    parts.kit = &kit;
    parts.mirror = isatty(STDOUT_FILENO) ? platform::TextScreen::Mirror::Terminal : platform::TextScreen::Mirror::Lines;
    const platform::Machine machine(parts);
    // Kept back until the window opens after the options: without a display the program says so
    // in one line before it writes anything, and the answers that end it before a show need none.
    platform::TheConsole().HoldOutput();
    ProgramSettings settings;
    settings.argumentCount = static_cast<std::size_t>(argc - 1);
    int code = RunProgram(args, settings);
    if (!liveDisplay.CloseTimeline()) {
        std::fprintf(stderr, "%s: cannot write the timeline %s: %s\n", backend::ProgramName(), live.timeline.c_str(),
                     std::strerror(liveDisplay.TimelineError()));
        if (code == 0) code = 101;
    }
    // Started from a terminal, the last screen stays there as the window closes; otherwise the
    // window is the only place it can be read, so it stays until a key or the close.
    if (!isatty(STDIN_FILENO) && !isatty(STDOUT_FILENO) && !isatty(STDERR_FILENO)) code = display.KeepLastScreen(code);
    return code;
}
