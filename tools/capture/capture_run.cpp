// Running a capture: the show on a virtual clock through the capture's display, keyboard and audio
// sink, then the sound file and the MP4; or the block dump.
#include "capture_run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <libopenmpt/libopenmpt.hpp>

#include "backend/module_mixer.h"
#include "backend/png.h"
#include "capture_display.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/embedded_files.h"
#include "platform/files.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/virtual_audio_sink.h"
#include "showdata/blocks.h"
#include "sound/real_music_kit.h"
#include "startup/options.h"
#include "startup/program.h"
#include "startup/sequence.h"
#include "startup/temp_files.h"
#include "wav_writer.h"
#include "xms/xms.h"

namespace {
int Fail(const std::string& message, int code = 2) {
    std::fprintf(stderr, "demo-capture: %s\n", message.c_str());
    return code;
}

bool MakeDirectory(const std::string& dir, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec && std::filesystem::is_directory(dir, ec)) return true;
    error = "cannot make the directory " + dir + (ec ? ": " + ec.message() : std::string());
    return false;
}

// The text the program writes (start line, progress bar, sound menu, exit screen) goes out as
// plain lines.
platform::MachineParts CaptureMachine() {
    platform::MachineParts parts;
    parts.mirror = platform::TextScreen::Mirror::Lines;
    return parts;
}

bool FfmpegInstalled() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// The song's length, for the progress bar.
double SongSeconds() {
    const auto data = EmbeddedData("module.tmp");
    try {
        openmpt::module module(reinterpret_cast<const std::byte*>(data.data()), data.size());
        return module.get_duration_seconds();
    } catch (const std::exception&) {
        return 0;
    }
}

// The keyboard of a capture: "1" for the sound menu, and a key press once the frames asked for
// are all done, so the show ends through its own shutdown.
class CaptureKeyboard : public platform::Keyboard {
public:
    explicit CaptureKeyboard(const CaptureDisplay& display) : display_(display), menu_("1") {}
    bool KeyWaiting() override { return display_.PastEnd() || menu_.KeyWaiting(); }
    int ReadKey() override { return menu_.ReadKey(); }

private:
    const CaptureDisplay& display_;
    platform::ScriptedKeyboard menu_;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool AppendFile(const std::string& path, std::FILE* out) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    char buffer[65536];
    bool ok = true;
    for (std::size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        ok = std::fwrite(buffer, 1, n, out) == n;
    std::fclose(in);
    return ok;
}

// The written pictures, in order, through a pipe into ffmpeg, at the rate they were taken; the
// sound from the time of the first of them.
int Mux(const CaptureOptions& o, const CaptureDisplay& display) {
    const auto& frames = display.Written();
    if (frames.empty()) return Fail("no frames were written, so there is nothing for " + o.mp4, 1);
    char rate[32], start[32];
    std::snprintf(rate, sizeof rate, "%.9g", o.fps / o.every);
    std::snprintf(start, sizeof start, "%.9f", static_cast<double>(frames.front()) / o.fps);
    const std::string cmd = std::string("ffmpeg -loglevel error -y -f image2pipe -c:v png -framerate ") + rate +
                            " -i - -ss " + start + " -i " + Quote(o.outDir + "/audio.wav") +
                            " -map 0:v -map 1:a -c:v libx264 -pix_fmt yuv420p -crf 18 -c:a aac -b:a 192k"
                            " -shortest " + Quote(o.mp4);
    std::signal(SIGPIPE, SIG_IGN);  // an ffmpeg that gives up shows in its exit status
    std::FILE* pipe = popen(cmd.c_str(), "w");
    if (!pipe) return Fail("cannot start ffmpeg", 1);
    bool fed = true;
    for (std::size_t i = 0; fed && i < frames.size(); ++i) fed = AppendFile(display.FramePath(frames[i]), pipe);
    const int status = pclose(pipe);
    if (!fed || status != 0) return Fail("ffmpeg could not write " + o.mp4, 1);
    return 0;
}

}  // namespace

int RunCapture(const CaptureOptions& o, CaptureSummary& summary) {
    std::string error;
    if (!o.mp4.empty() && !FfmpegInstalled()) return Fail("--mp4 needs ffmpeg, which is not installed");
    if (!MakeDirectory(o.outDir, error)) return Fail(error, 1);

    platform::VirtualClock clock;
    CaptureDisplay display(o, clock, [] { return CurrentPartName(); }, SongSeconds());
    if (!display.Open(error)) return Fail(error, 1);
    CaptureKeyboard keyboard(display);
    ModuleMixer mixer;
    VirtualAudioSink sink;
    RealMusicKit kit(mixer, sink);
    platform::MachineParts parts = CaptureMachine();
    parts.clock = &clock;
    parts.display = &display;
    parts.keyboard = &keyboard;
    parts.kit = &kit;
    int code = 0;
    {
        const platform::Machine machine(parts);
        code = RunProgram({}, ProgramSettings{o.seed});
    }
    const bool timelineOk = display.Finish();
    if (code != 0 || display.Frames() == 0)
        return Fail("the show ended with exit code " + std::to_string(code) + " after " +
                        std::to_string(display.Frames()) + " frames",
                    1);
    if (!timelineOk) return Fail("cannot write " + o.outDir + "/timeline.csv", 1);
    if (display.Failed()) return Fail("could not write every frame into " + o.outDir, 1);
    // The sink has rendered up to the clock, which stopped at the end of the last frame.
    if (!WriteWav(o.outDir + "/audio.wav", sink.Samples(), 2, sink.Rate()))
        return Fail("cannot write " + o.outDir + "/audio.wav", 1);
    summary.frames = display.Frames();
    summary.written = display.Written().size();
    return o.mp4.empty() ? 0 : Mux(o, display);
}

int DumpBlocks(const CaptureOptions& o) {
    std::string error;
    if (!MakeDirectory(o.dumpBlocksDir, error)) return Fail(error, 1);
    const platform::Machine machine(CaptureMachine());
    int code = 0;
    try {
        InitialiseUnits();
        RunStartup({}, ProgramSettings{o.seed});
    } catch (const platform::ProgramHalt& halt) {
        code = halt.code;
    }
    std::vector<std::uint8_t> block(65536);
    const auto handles = BlockHandles();
    for (std::size_t i = 0; code == 0 && i < handles.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/block%02zu.bin", i + 1);
        const std::string path = o.dumpBlocksDir + name;
        if (!CopyFromXms(*handles[i], 0, 65536, block.data()))
            code = Fail("cannot read block " + std::to_string(i + 1), 1);
        else if (!platform::WriteBytes(path, block))
            code = Fail("cannot write " + path, 1);
    }
    RemoveTempFiles();
    return code;
}

