// Running a capture: the show on a virtual clock through the capture's display, keyboard and audio
// sink, the sound written as it is mixed, then the MP4; or the block dump.
#include "capture_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/module_mixer.h"
#include "capture_display.h"
#include "frame_pipeline.h"
#include "output_file.h"
#include "platform/clock.h"
#include "platform/display.h"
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

extern char** environ;

namespace {
volatile std::sig_atomic_t gSignal = 0;
volatile std::sig_atomic_t gFfmpeg = 0;  // the muxing ffmpeg while it runs

// An interrupt during the mux is ffmpeg's too, so that it stops taking pictures.
void OnInterrupt(int sig) {
    gSignal = sig;
    if (gFfmpeg > 0) kill(gFfmpeg, sig);
}

// These signals ask the capture to end. Every one asks the same: signals come in pairs (timeout(1)
// sends its own to the process and to its group), and the clean end they ask for is prompt.
void CatchInterrupts() {
    struct sigaction sa{};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool Interrupted() { return gSignal != 0; }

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

// The keyboard of a capture: "1" for the sound menu, and a key press once the frames asked for
// are all done or the capture is interrupted, so the show ends through its own shutdown.
class CaptureKeyboard : public platform::Keyboard {
public:
    explicit CaptureKeyboard(const CaptureDisplay& display) : display_(display), menu_("1") {}
    bool KeyWaiting() override { return display_.PastEnd() || Interrupted() || menu_.KeyWaiting(); }
    int ReadKey() override { return menu_.ReadKey(); }

private:
    const CaptureDisplay& display_;
    platform::ScriptedKeyboard menu_;
};

std::string FrameRange(const CaptureDisplay& display) {
    const auto& frames = display.Written();
    if (frames.empty()) return "no pictures";
    const std::string first = display.FramePath(frames.front());
    const std::string last = display.FramePath(frames.back());
    const auto name = [](const std::string& path) { return std::filesystem::path(path).filename().string(); };
    return std::to_string(frames.size()) + (frames.size() == 1 ? " picture (" : " pictures (") + name(first) +
           (frames.size() == 1 ? "" : " to " + name(last)) + ")";
}

// A path ffmpeg takes as a file whatever its name looks like (a leading '-', a protocol prefix).
std::string AsFile(const std::string& path) { return "file:" + path; }

// A fresh empty file beside the final MP4, under a name of its own, with the same extension, so
// that ffmpeg picks the same container; the final name appears only when the MP4 is whole.
std::string TemporaryBeside(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path final(path);
    std::string suffix = "-";
    suffix += final.filename().string();
    std::string name = (final.parent_path() / ".demo-capture-XXXXXX").string() + suffix;
    const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        error = WriteError(path, errno);
        return {};
    }
    // The MP4 gets the mode a file made by ffmpeg would have, not the private one of a temporary.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    return name;
}

// ffmpeg with the pictures on its standard input and the sound from audio.wav. SIGPIPE and SIGXFSZ
// are the defaults in it again, whatever this process does with them.
pid_t StartFfmpeg(const std::vector<std::string>& args, int& input) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "ffmpeg", &actions, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (pid < 0)
        close(fds[1]);
    else
        input = fds[1];
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

// A written picture into ffmpeg's input; false when it cannot be read or ffmpeg takes no more.
bool Feed(const std::string& path, int out) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    char buffer[65536];
    bool ok = true;
    int err = 0;
    for (std::size_t n; ok && !Interrupted() && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        ok = WriteAll(out, buffer, n, err);
    std::fclose(in);
    return ok;
}

// The written pictures, in order, through a pipe into ffmpeg, at the rate they were taken; the
// sound from the time of the first of them. The MP4 is made under a temporary name and renamed
// when it is whole; an interrupt or a failure leaves nothing under either name.
int Mux(const CaptureOptions& o, const CaptureDisplay& display) {
    const auto& frames = display.Written();
    if (frames.empty()) return Fail("no frames were written, so there is nothing for " + o.mp4, 1);
    std::string error;
    const std::string partial = TemporaryBeside(o.mp4, error);
    if (partial.empty()) return Fail(error, 1);
    char rate[32], start[32];
    std::snprintf(rate, sizeof rate, "%.9g", o.fps / o.every);
    std::snprintf(start, sizeof start, "%.9f", static_cast<double>(frames.front()) / o.fps);
    const std::vector<std::string> args = {
        "ffmpeg", "-loglevel", "error", "-y", "-f", "image2pipe", "-c:v", "png", "-framerate", rate, "-i", "-",
        "-ss", start, "-i", AsFile(o.outDir + "/audio.wav"), "-map", "0:v", "-map", "1:a", "-c:v", "libx264",
        "-pix_fmt", "yuv420p", "-crf", "18", "-c:a", "aac", "-b:a", "192k", "-shortest", AsFile(partial)};
    std::signal(SIGPIPE, SIG_IGN);  // an ffmpeg that gives up shows in its exit status
    int input = -1;
    const pid_t ffmpeg = StartFfmpeg(args, input);
    gFfmpeg = ffmpeg;
    if (ffmpeg < 0) {
        std::remove(partial.c_str());
        return Fail("cannot start ffmpeg", 1);
    }
    bool fed = true;
    for (std::size_t i = 0; fed && !Interrupted() && i < frames.size(); ++i)
        fed = Feed(display.FramePath(frames[i]), input);
    close(input);
    const int status = WaitFor(ffmpeg);
    gFfmpeg = 0;
    const bool whole = fed && !Interrupted() && status == 0;
    if (!whole || std::rename(partial.c_str(), o.mp4.c_str()) != 0) {
        const int err = errno;
        std::remove(partial.c_str());
        if (Interrupted()) return 1;
        return Fail(whole ? WriteError(o.mp4, err) : "ffmpeg could not write " + o.mp4, 1);
    }
    return 0;
}

// What an interrupted capture leaves: said in one line.
int SayInterrupted(const CaptureOptions& o, const CaptureDisplay& display, bool duringMux) {
    if (duringMux) {
        std::fprintf(stderr,
                     "demo-capture: interrupted while making %s, which is not kept; the capture itself is "
                     "whole: %s, timeline.csv and audio.wav in %s\n",
                     o.mp4.c_str(), FrameRange(display).c_str(), o.outDir.c_str());
        return 1;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(display.Frames()) / o.fps);
    std::fprintf(stderr,
                 "demo-capture: interrupted after %ld frames (%s s of show time): %s, timeline.csv and "
                 "audio.wav up to there are in %s%s\n",
                 display.Frames(), seconds, FrameRange(display).c_str(), o.outDir.c_str(),
                 o.mp4.empty() ? "" : "; no MP4 was made");
    return 1;
}
}  // namespace

int InterruptingSignal() { return gSignal; }

int RunCapture(const CaptureOptions& options, CaptureSummary& summary) {
    std::string error;
    if (!options.mp4.empty() && !FfmpegInstalled()) return Fail("--mp4 needs ffmpeg, which is not installed");
    CatchInterrupts();
    if (!MakeDirectory(options.outDir, error)) return Fail(error, 1);
    CaptureOptions o = options;
    if (o.threads == 0) o.threads = FramePipeline::DefaultThreads();

    WavWriter audio(2);
    if (!audio.Open(o.outDir + "/audio.wav")) return Fail(audio.Error(), 1);
    ModuleMixer mixer;
    VirtualAudioSink sink;
    sink.StreamTo(&audio);
    RealMusicKit kit(mixer, sink);
    platform::VirtualClock clock;
    CaptureDisplay display(
        o, clock, [] { return CurrentPartName(); }, [&kit] { return kit.SongSeconds(); },
        [&audio] { return Interrupted() || audio.Failed(); });
    if (!display.Open(error)) return Fail(error, 1);
    CaptureKeyboard keyboard(display);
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
    // The sink has rendered up to the clock, which stopped at the end of the last frame.
    const bool audioOk = audio.Finish(sink.Rate());
    const auto showFailed = [&] {
        return Fail("the show ended with exit code " + std::to_string(code) + " after " +
                        std::to_string(display.Frames()) + " frames",
                    1);
    };
    if (code != 0) return showFailed();
    if (const auto failure = display.Failure()) return Fail(failure->message, 1);
    if (!timelineOk) return Fail("cannot write " + o.outDir + "/timeline.csv", 1);
    if (!audioOk) return Fail(audio.Error(), 1);
    if (Interrupted()) return SayInterrupted(o, display, false);
    if (display.Frames() == 0) return showFailed();
    summary.frames = display.Frames();
    summary.written = display.Written().size();
    if (o.mp4.empty()) return 0;
    const int muxed = Mux(o, display);
    return Interrupted() ? SayInterrupted(o, display, true) : muxed;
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
        int err = 0;
        if (!CopyFromXms(*handles[i], 0, 65536, block.data()))
            code = Fail("cannot read block " + std::to_string(i + 1), 1);
        else if (!WriteOutputFile(path, block, err))
            code = Fail(WriteError(path, err), 1);
    }
    RemoveTempFiles();
    return code;
}
