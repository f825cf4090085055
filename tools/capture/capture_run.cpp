// Running a capture: the show on a virtual clock through the capture's display, keyboard and audio
// sink, the sound written as it is mixed, then the MP4; or the block dump.
#include "capture_run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "backend/module_mixer.h"
#include "capture_display.h"
#include "frame_pipeline.h"
#include "mixing_thread.h"
#include "mp4_check.h"
#include "output_file.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/embedded_files.h"
#include "platform/halt.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/presentation.h"
#include "platform/virtual_audio_sink.h"
#include "showdata/blocks.h"
#include "showdata/settings.h"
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
volatile std::sig_atomic_t gFfmpeg = 0;  // the muxing ffmpeg while it runs, the leader of its group

// Every signal that would end the program and is sent from outside it: each asks the capture to
// end, and the program then ends by it. (The faults the program would cause itself are the ending
// handlers' alone.)
std::vector<int> EndingSignals() {
    std::vector<int> sigs = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM,
                             SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigs.push_back(sig);
    return sigs;
}

// The first signal is the one the capture ends by. During the mux it is ffmpeg's too, so that it
// stops taking pictures: sent to its whole group, as a wrapper script may run the real one as its
// child. ffmpeg stops cleanly on INT, TERM and HUP; any other signal becomes a TERM for it.
void OnInterrupt(int sig) {
    if (gSignal == 0) gSignal = sig;
    const bool own = sig == SIGINT || sig == SIGTERM || sig == SIGHUP;
    if (gFfmpeg > 0) kill(-gFfmpeg, own ? sig : SIGTERM);
}

// These signals ask the capture to end. Every one asks the same: signals come in pairs (timeout(1)
// sends its own to the process and to its group), and the clean end they ask for is prompt. The
// show's own calls are restarted after them; the mux's writes and waits are not, so that they give
// up at once. A signal the program was started with ignored stays ignored, INT, TERM and HUP apart.
void CatchInterrupts(bool restart) {
    struct sigaction sa{};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = restart ? SA_RESTART : 0;
    struct sigaction previous;
    for (int sig : EndingSignals()) {
        sigaction(sig, nullptr, &previous);
        const bool own = sig == SIGINT || sig == SIGTERM || sig == SIGHUP;
        if (own || previous.sa_handler != SIG_IGN) sigaction(sig, &sa, nullptr);
    }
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

// Where PATH finds ffmpeg, looked up as posix_spawnp does, without starting a process (which a
// process limit could refuse); empty when it is not installed.
std::string FindFfmpeg() {
    std::string dirs;
    if (const char* path = std::getenv("PATH")) {
        dirs = path;
    } else {
        dirs.resize(confstr(_CS_PATH, nullptr, 0));
        confstr(_CS_PATH, dirs.data(), dirs.size());
        dirs.pop_back();  // the closing null
    }
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        const std::string file = dir + "/ffmpeg";
        struct stat st;
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return file;
        at = end + 1;
    }
    return {};
}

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

// ffmpeg in a process group of its own, with the pictures on its standard input and the sound on
// descriptor 3 (sockets, so that a write to an ffmpeg that is gone fails without SIGPIPE). SIGPIPE,
// SIGXFSZ and the interrupts are the defaults in it again, whatever this process does with them.
// -1 with the reason.
pid_t StartFfmpeg(const std::string& program, const std::vector<std::string>& args, int& video, int& sound,
                  int& err) {
    int pictures[2], music[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pictures) != 0) {
        err = errno;
        return -1;
    }
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, music) != 0) {
        err = errno;
        for (int fd : pictures) close(fd);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pictures[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, music[0], 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    err = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    if (err != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(pictures[0]);
    close(music[0]);
    if (pid < 0) {
        close(pictures[1]);
        close(music[1]);
    } else {
        video = pictures[1];
        sound = music[1];
    }
    return pid;
}

// Kills what is left of ffmpeg's group and gives the killed up to a second to be gone, so that none
// of them outlives the capture.
void KillGroup(pid_t leader) {
    kill(-leader, SIGKILL);
    for (int i = 0; i < 100 && kill(-leader, 0) == 0; ++i) usleep(10000);
}

// Waits for ffmpeg to end. Once the capture is interrupted (ffmpeg's group has had the signal), it
// gives ffmpeg a few seconds, then kills what is left of the group: the capture ends however ffmpeg
// or a child of it takes the signal, and leaves none of them behind. The group is killed before
// ffmpeg is reaped, while its number cannot have been given to another.
int WaitFor(pid_t pid) {
    siginfo_t info{};
    while (!Interrupted() && waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0)
        if (errno != EINTR) return -1;
    if (Interrupted()) {
        for (int i = 0; i < 300; ++i) {
            info.si_pid = 0;
            if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
            usleep(10000);
        }
        KillGroup(pid);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

// Bytes to ffmpeg; false when it takes no more or the capture is interrupted. The writes come from
// the capture's own threads, which signals do not reach: they wait for room a tenth of a second at
// a time and look for an interrupt in between.
bool Send(int out, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0 && !Interrupted()) {
        pollfd ready{out, POLLOUT, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        const ssize_t n = send(out, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return size == 0;
}

// The pictures into ffmpeg as they are written.
class VideoFeed : public FrameFeed {
public:
    void FeedTo(int out) { out_ = out; }
    bool Take(std::span<const std::uint8_t> rgb) override { return fed_ = Send(out_, rgb.data(), rgb.size()); }
    // Whether every picture so far went in.
    bool Fed() const { return fed_; }

private:
    int out_ = -1;
    bool fed_ = true;
};

// The mixed sound into audio.wav and, when an MP4 is made, into ffmpeg as 16-bit samples; it runs
// on the mixing thread.
class SoundOut : public platform::SampleStream {
public:
    explicit SoundOut(WavWriter& wav) : wav_(wav) {}
    void FeedTo(int ffmpeg) { ffmpeg_ = ffmpeg; }
    void Write(std::span<const std::int16_t> interleaved) override {
        wav_.Write(interleaved);
        if (ffmpeg_ < 0 || !fed_) return;
        bytes_.clear();
        AppendLittleEndian(bytes_, interleaved);
        fed_ = Send(ffmpeg_, bytes_.data(), bytes_.size());
    }
    bool Fed() const { return fed_; }

private:
    WavWriter& wav_;
    int ffmpeg_ = -1;
    bool fed_ = true;
    std::vector<std::uint8_t> bytes_;
};

// How ffmpeg ended, for a message.
std::string Ended(int status) {
    if (status < 0) return "could not be waited for";
    if (WIFSIGNALED(status)) return std::string("was ended by ") + strsignal(WTERMSIG(status));
    return "ended with exit code " + std::to_string(WEXITSTATUS(status));
}

// x264's preset for every quality, chosen by measuring 45 s of the show at scale 5 (the man page
// has the figures): against "medium", x264's default, it takes 35 % of the processor time for 2 %
// more bytes and 1.6 dB less PSNR.
constexpr const char* X264Preset = "veryfast";

// ffmpeg's video options for a quality, the pictures scaled from the screen's 320x200 to width x
// height with each output pixel the screen pixel under its centre, as the PNG pictures are. The YUV
// ones convert with the BT.709 matrix and say so, as players take it for pictures of this size; RGB
// needs no conversion.
std::vector<std::string> VideoEncoding(VideoQuality quality, int width, int height) {
    const std::string size = std::to_string(width) + ":" + std::to_string(height);
    const std::string doubled = std::to_string(2 * width) + ":" + std::to_string(2 * height);
    const std::vector<std::string> bt709 = {"-colorspace", "bt709", "-color_primaries", "bt709",
                                            "-color_trc", "bt709"};
    std::vector<std::string> args;
    switch (quality) {
        case VideoQuality::Sharp:
            args = {"-vf", "scale=" + size + ":flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv444p",
                    "-c:v", "libx264", "-preset", X264Preset, "-crf", "12"};
            break;
        case VideoQuality::Lossless:
            return {"-vf", "scale=" + size + ":flags=neighbor", "-c:v", "libx264rgb", "-preset", X264Preset,
                    "-pix_fmt", "rgb24", "-qp", "0"};
        case VideoQuality::Upload:
            args = {"-vf", "scale=" + doubled + ":flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p",
                    "-c:v", "libx264", "-preset", X264Preset, "-crf", "18"};
            break;
    }
    args.insert(args.end(), bt709.begin(), bt709.end());
    return args;
}

// The MP4 made while the show is captured: ffmpeg takes each picture as it is written, as the
// screen's RGB at the rate the pictures are taken, and the sound as it is mixed, from the time of
// the first picture. It is started when the sound's rate is known, before the first frame. The MP4 is made under a temporary name and renamed when it is whole; an
// interrupt or a failure leaves nothing under either name.
class Mp4Maker {
public:
    explicit Mp4Maker(const CaptureOptions& o) : o_(o) {}
    // Unfinished (the capture failed): ffmpeg and its group are ended, the file goes.
    ~Mp4Maker() {
        CloseInputs();
        if (pid_ > 0) {
            KillGroup(pid_);
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        gFfmpeg = 0;
        if (!partial_.empty()) std::remove(partial_.c_str());
    }

    // Starts ffmpeg for sound at rate; false with the reason.
    bool Start(int soundRate, double firstPictureSeconds, std::string& error) {
        partial_ = TemporaryBeside(o_.mp4, error);
        if (partial_.empty()) return false;
        char rate[32], start[32];
        std::snprintf(rate, sizeof rate, "%.9g", o_.fps / o_.every);
        std::snprintf(start, sizeof start, "%.9f", firstPictureSeconds);
        const platform::PictureSize picture = platform::FramePicture(o_.scale);
        std::vector<std::string> args = {"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                                         "rgb24", "-video_size", "320x200", "-framerate", rate, "-i", "pipe:0"};
        if (firstPictureSeconds > 0) args.insert(args.end(), {"-ss", start});
        // Raw samples, whose format the options say, and no probing of them: ffmpeg, which otherwise
        // reads seconds of sound (of a WAV stream even so) before it takes a picture, would wait for
        // sound that comes only with the pictures.
        args.insert(args.end(), {"-probesize", "32", "-analyzeduration", "1", "-f", "s16le", "-ar",
                                 std::to_string(soundRate), "-ac", "2", "-i", "pipe:3", "-map", "0:v", "-map", "1:a"});
        const std::vector<std::string> video = VideoEncoding(o_.quality, picture.width, picture.height);
        args.insert(args.end(), video.begin(), video.end());
        for (const char* a : {"-c:a", "aac", "-b:a", "192k", "-shortest"}) args.emplace_back(a);
        args.push_back(AsFile(partial_));
        const std::string program = FindFfmpeg();
        int err = ENOENT;
        pid_ = program.empty() ? -1 : StartFfmpeg(program, args, video_, sound_, err);
        gFfmpeg = pid_;
        if (pid_ > 0 && Interrupted()) kill(-pid_, SIGTERM);  // the signal came before ffmpeg was known
        if (pid_ > 0) return true;
        error = "cannot start ffmpeg" + (program.empty() ? std::string() : " (" + program + ")") + ": " +
                std::strerror(err);
        return false;
    }
    bool Started() const { return pid_ > 0; }
    int VideoInput() const { return video_; }
    int SoundInput() const { return sound_; }

    // Once every picture and all the sound have gone in: ffmpeg's end awaited, the file checked and
    // given its name. 0, or 1 with the reason said.
    int Finish(bool fed) {
        CloseInputs();
        const int status = WaitFor(pid_);
        pid_ = -1;
        gFfmpeg = 0;
        if (Interrupted()) return 1;
        // ffmpeg can end with 0 although its trailer could not be written, or make nothing at all.
        std::string problem;
        if (status != 0)
            problem = "ffmpeg " + Ended(status) + (fed ? "" : " before it took every picture");
        else if (const std::string broken = Mp4Problem(partial_); !broken.empty())
            problem = "ffmpeg ended with 0, but " + broken;
        if (problem.empty() && std::rename(partial_.c_str(), o_.mp4.c_str()) != 0) problem = WriteError(o_.mp4, errno);
        if (problem.empty()) {
            partial_.clear();
            return 0;
        }
        return Fail("no MP4 was made at " + o_.mp4 + ": " + problem, 1);
    }
    // The pictures are all in: ffmpeg sees the end of them.
    void CloseVideo() {
        if (video_ >= 0) close(std::exchange(video_, -1));
    }

private:
    void CloseInputs() {
        CloseVideo();
        if (sound_ >= 0) close(std::exchange(sound_, -1));
    }

    const CaptureOptions& o_;
    std::string partial_;
    pid_t pid_ = -1;
    int video_ = -1;
    int sound_ = -1;
};

// Before its first frame the show writes only its temporary files, and its run-time error 101 is a
// write that came back short: a file above the file-size limit, or a full disk.
std::string TempFilesFailure() {
    const std::string dir = TempDir.empty() ? "the temporary directory" : TempDir.substr(0, TempDir.size() - 1);
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        for (const auto& file : platform::EmbeddedFiles())
            if (file.data.size() > limit.rlim_cur)
                return "the show could not write its temporary file " + dir + "/" + file.name +
                       ": the file size limit was reached (ulimit -f allows " + std::to_string(limit.rlim_cur) +
                       " bytes, the file has " + std::to_string(file.data.size()) + ")";
    }
    return "the show could not write its temporary files into " + dir + ": the disk is full or failed";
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

namespace {
// The show lasts as long as its song, which starts with its first frame on the virtual clock: the
// length the module player gives for the module the show plays.
double ShowSeconds() {
    backend::ModuleMixer player;
    return player.Load(platform::EmbeddedData("module.tmp")) == 0 ? player.SongSeconds() : 0;
}

// The time of the first frame --from asks for.
double FirstPictureSeconds(const CaptureOptions& o) {
    return std::ceil(o.from * o.fps - 1e-9 * o.fps) / o.fps;
}
}  // namespace

int RunCapture(const CaptureOptions& options, CaptureSummary& summary) {
    std::string error;
    if (!options.mp4.empty() && FindFfmpeg().empty()) return Fail("--mp4 needs ffmpeg, which is not installed");
    if (const double show = ShowSeconds(); FirstPictureSeconds(options) >= show) {
        char says[128];
        std::snprintf(says, sizeof says, "--from %g is past the end of the show, which lasts %.3f s", options.from,
                      show);
        return Fail(says);
    }
    CatchInterrupts(true);
    if (!MakeDirectory(options.outDir, error)) return Fail(error, 1);
    CaptureOptions o = options;
    if (o.threads == 0) o.threads = FramePipeline::DefaultThreads();

    WavWriter audio(2);
    platform::VirtualAudioSink sink;
    platform::NoStream nowhere;  // the sink renders the positions alone; the sound comes from the mixing thread
    sink.StreamTo(&nowhere);
    SoundOut sound(audio);
    // The MP4's ffmpeg starts when the sound's rate is known; when it cannot, the capture stops.
    std::optional<Mp4Maker> mp4;
    VideoFeed video;
    std::string mp4Error;
    if (!o.mp4.empty()) mp4.emplace(o);
    const auto startMp4 = [&](int rate) {
        if (!mp4 || mp4->Started() || !mp4Error.empty()) return;
        if (!mp4->Start(rate, FirstPictureSeconds(o), mp4Error)) return;
        video.FeedTo(mp4->VideoInput());
        sound.FeedTo(mp4->SoundInput());
    };
    MixingThread mixer(sound, startMp4);
    RealMusicKit kit(mixer, sink);
    platform::VirtualClock clock;
    CaptureDisplay display(
        o, clock, [] { return CurrentPartName(); }, [&kit] { return kit.SongSeconds(); },
        [&] { return Interrupted() || audio.Failed() || !mp4Error.empty(); });
    if (mp4) display.FeedTo(&video);
    // The threads first: when they cannot be made, no file has been begun.
    if (!display.Start(error) || !mixer.Start(error)) return Fail(error, 1);
    if (!display.Open(error)) return Fail(error, 1);
    if (!audio.Open(o.outDir + "/audio.wav")) return Fail(audio.Error(), 1);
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
    const bool showWhole = !Interrupted();
    // The pictures' end first: an ffmpeg that reads them to their end before the sound is not kept
    // waiting.
    const bool timelineOk = display.Finish();
    if (mp4) mp4->CloseVideo();
    mixer.Finish();
    // The sink has rendered up to the clock, which stopped at the end of the last frame.
    const bool audioOk = audio.Finish(sink.Rate());
    // After a failure, what stays in the directory, each file finished as far as it goes.
    if (!mp4Error.empty()) return Fail(mp4Error, 1);
    const auto failed = [&](const std::string& message) {
        Fail(message);
        const long rows = display.TimelineFrames();
        const std::string listed = rows == 0 ? "no frames" : "frames 0 to " + std::to_string(rows - 1);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f",
                      sink.Rate() > 0 ? static_cast<double>(audio.KeptBytes()) / (4.0 * sink.Rate()) : 0.0);
        std::fprintf(stderr, "demo-capture: kept in %s: %s, timeline.csv with %s, audio.wav with %s s of sound\n",
                     o.outDir.c_str(), FrameRange(display).c_str(), listed.c_str(), seconds);
        return 1;
    };
    if (code == 101 && display.Frames() == 0) return failed(TempFilesFailure());
    if (code != 0)
        return failed("the show ended with exit code " + std::to_string(code) + " after " +
                      std::to_string(display.Frames()) + " frames");
    if (const auto failure = display.Failure()) return failed(failure->message);
    if (!timelineOk) return failed(display.TimelineError());
    if (!audioOk) return failed(audio.Error());
    if (!showWhole || (!mp4 && Interrupted())) return SayInterrupted(o, display, false);
    if (display.Frames() == 0) return failed("the show ended before its first frame");
    summary.frames = display.Frames();
    summary.written = display.Written().size();
    if (!mp4) return 0;
    if (display.Written().empty() || !mp4->Started())
        return Fail("no frames were written, so there is nothing for " + o.mp4, 1);
    // What is left is ffmpeg's: its waits give up at a signal.
    CatchInterrupts(false);
    const int muxed = mp4->Finish(video.Fed() && sound.Fed());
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
