// demo-capture: the show on a virtual clock with sound device 1, written out as PNG frames, a WAV
// of the music, a timeline and optionally an MP4; or the twelve precalculated blocks.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libopenmpt/libopenmpt.hpp>

#include "capture_display.h"
#include "capture_options.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "sound/real_music_kit.h"
#include "sound/virtual_audio_sink.h"
#include "startup/blocks.h"
#include "startup/embedded_files.h"
#include "startup/options.h"
#include "startup/precalc.h"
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
    if (mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST) {
        struct stat st;
        if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    }
    error = "cannot make the directory " + dir + ": " + std::strerror(errno);
    return false;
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

int Mux(const CaptureOptions& o) {
    const double rate = o.fps / o.every;
    char ss[32];
    std::snprintf(ss, sizeof ss, "%.6f", o.from);
    const std::string cmd = "ffmpeg -loglevel error -y -framerate " + std::to_string(rate) +
                            " -pattern_type glob -i " + Quote(o.outDir + "/frame-*.png") + " -ss " + ss +
                            " -i " + Quote(o.outDir + "/audio.wav") +
                            " -c:v libx264 -pix_fmt yuv420p -vf scale=trunc(iw/2)*2:trunc(ih/2)*2"
                            " -c:a aac -b:a 192k -shortest " + Quote(o.mp4);
    if (std::system(cmd.c_str()) != 0) return Fail("ffmpeg could not write " + o.mp4, 1);
    return 0;
}

int Capture(const CaptureOptions& o) {
    std::string error;
    if (!o.mp4.empty() && !FfmpegInstalled()) return Fail("--mp4 needs ffmpeg, which is not installed");
    if (!MakeDirectory(o.outDir, error)) return Fail(error, 1);

    platform::VirtualClock clock;
    platform::SetClock(&clock);
    CaptureDisplay display(o, clock, [] { return CurrentPartName(); }, SongSeconds());
    if (!display.Open(error)) return Fail(error, 1);
    platform::SetDisplay(&display);
    CaptureKeyboard keyboard(display);
    platform::SetKeyboard(&keyboard);
    VirtualAudioSink sink;
    UseAudioOutput(&sink);

    const int code = RunProgram({}, ProgramSettings{o.seed});
    display.FinishProgress();

    platform::SetKeyboard(nullptr);
    platform::SetDisplay(nullptr);
    platform::SetClock(nullptr);
    UseAudioOutput(nullptr);
    if (code != 0 || display.Frames() == 0) {
        // Say what the program said: its last words are on the text screen.
        for (int row = 1; row <= platform::TextScreen::Rows; ++row)
            if (!platform::Console().Row(row).empty())
                std::fprintf(stderr, "  %s\n", platform::Cp437ToUtf8(platform::Console().Row(row)).c_str());
        return Fail("the show ended with exit code " + std::to_string(code) + " after " +
                        std::to_string(display.Frames()) + " frames",
                    1);
    }
    if (display.Failed()) return Fail("could not write every frame into " + o.outDir, 1);

    // The music as heard up to the last frame: the frames' own time span.
    std::vector<std::int16_t> audio = sink.Samples();
    const auto heardFrames = static_cast<std::size_t>(display.Frames() * sink.Rate() / o.fps);
    if (audio.size() > heardFrames * 2) audio.resize(heardFrames * 2);
    if (!WriteWav(o.outDir + "/audio.wav", audio, 2, sink.Rate()))
        return Fail("cannot write " + o.outDir + "/audio.wav", 1);
    std::fprintf(stderr, "demo-capture: %ld frames shown, %ld written to %s\n", display.Frames(),
                 display.Written(), o.outDir.c_str());
    return o.mp4.empty() ? 0 : Mux(o);
}

int DumpBlocks(const CaptureOptions& o) {
    std::string error;
    if (!MakeDirectory(o.dumpBlocksDir, error)) return Fail(error, 1);
    int code = 0;
    try {
        InitialiseUnits();
        MakePrivateTempDir();
        WriteTempFiles();
        SeedRandom(ProgramSettings{o.seed});
        StartupPreparations();
        Precalculate();
    } catch (const platform::ProgramHalt& halt) {
        code = halt.code;
    }
    std::vector<std::uint8_t> block(65536);
    const auto handles = BlockHandles();
    for (std::size_t i = 0; code == 0 && i < handles.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/block%02zu.bin", i + 1);
        const std::string path = o.dumpBlocksDir + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        const bool ok = f && CopyFromXms(*handles[i], 0, 65536, block.data()) &&
                        std::fwrite(block.data(), 1, block.size(), f) == block.size();
        if (f && std::fclose(f) != 0) code = 1;
        if (!ok) {
            code = 1;
            Fail("cannot write " + path, 1);
        }
    }
    for (const auto& file : EmbeddedFiles()) platform::EraseFile(TempDir + file.name);
    RemovePrivateTempDir();
    return code;
}
}  // namespace

int main(int argc, char** argv) {
    CaptureOptions options;
    std::string error;
    if (!ParseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "demo-capture: %s\n%s", error.c_str(), CaptureUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(CaptureUsage, stdout);
        return 0;
    }
    return options.dumpBlocksDir.empty() ? Capture(options) : DumpBlocks(options);
}
