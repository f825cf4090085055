// The real kit on a sound server that goes away: a private PulseAudio started here, killed while
// a short song plays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backend/module_mixer.h"
#include "backend/pulse_audio_output.h"
#include "kit_fixture.h"
#include "platform/embedded_files.h"
#include "sound/real_music_kit.h"

using kit_fixture::ScratchDir;
using Clock = std::chrono::steady_clock;

namespace {
// A PulseAudio with a null sink on a socket of its own, which the process's clients reach while it
// lives.
class PrivateServer {
public:
    // Writes the server's start script, points the environment at it, forks the server and returns
    // once the server answers. The socket, runtime directory and home all lie in dir, so dir must
    // outlive this object.
    explicit PrivateServer(const ScratchDir& dir) {
        const std::string socket = dir.Path("s");
        std::ofstream(dir.Path("server.pa")) << "load-module module-native-protocol-unix auth-anonymous=1 socket="
                                            << socket << "\nload-module module-null-sink sink_name=show\n";
        for (const char* sub : {"run", "home"}) ::mkdir(dir.Path(sub).c_str(), 0700);
        // Set before the fork, so the server inherits these values and pactl and the kit's output
        // in this process find the same socket.
        Keep("PULSE_SERVER", ("unix:" + socket).c_str());
        Keep("XDG_RUNTIME_DIR", dir.Path("run").c_str());
        Keep("HOME", dir.Path("home").c_str());
        const std::string script = dir.Path("server.pa");
        pid_ = ::fork();
        // The child only redirects its output and becomes the server. If the exec fails it leaves
        // through _exit, which runs none of the test process's exit handlers.
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("pulseaudio", "pulseaudio", "-n", "-F", script.c_str(), "--daemonize=no", "--exit-idle-time=-1",
                     "--use-pid-file=no", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // pactl exits with non-zero until the server answers. After 30 seconds the wait ends
        // without a failure here; the test's check of the kit's output then reports it.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (std::system("pactl info >/dev/null 2>&1") != 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Ends the server first, then restores the environment; an empty kept value means the variable
    // is unset.
    ~PrivateServer() {
        Kill();
        for (const auto& [name, value] : kept_)
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
    }
    // SIGKILL gives the server no chance to say goodbye to its clients, and waitpid makes sure it
    // is gone on return. May be called again, as the destructor does after the test's own call.
    void Kill() {
        // Covers a failed fork too: kill with -1 would signal every process it may.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    void Keep(const char* name, const char* value) {
        // Copied into kept_ before setenv, which may invalidate the pointer getenv gave.
        const char* old = std::getenv(name);
        kept_.emplace_back(name, old ? old : "");
        ::setenv(name, value, 1);
    }
    pid_t pid_ = 0;
    std::vector<std::pair<std::string, std::string>> kept_;
};

// Position as one rising number: order 1, row 5 is 69. It counts rows played only where each order
// is a full 64-row pattern, as in this song.
int RowsIn(std::uint8_t order, std::uint8_t row) { return order * 64 + row; }
}  // namespace

// The position goes on from where it was at the pace of the music, and the song ends when it would
// have: the show that follows it goes on and ends as it does with sound.
TEST(KitPulse, AServerThatGoesAwayLeavesTheMusicGoingOnByTheClock) {
    // Declared first and so destroyed last, after the kit, the output and the server that use its
    // files.
    ScratchDir dir;
    PrivateServer server(dir);
    dir.Write("gus.mse", platform::EmbeddedData("gus.mse"));
    backend::ModuleMixer mixer;
    backend::PulseAudioOutput output;
    RealMusicKit kit(mixer, output);
    std::uint16_t port = 0xFFFF;
    std::uint8_t irq = 0xFF, dma = 0xFF;
    ASSERT_EQ(kit.LoadSoundDriver(dir.Path("GUS.MSE"), 0, 45, 4096, port, irq, dma), 0);
    ASSERT_EQ(kit.Output(), &output) << "the server answers";

    const kit_fixture::GdmSong song{.orders = {0, 1}};
    // A row lasts 2.5 / 250 * 3 = 0.03 s, so the 128 rows take 3.84 s.
    const double songSeconds = 2 * 64 * kit_fixture::RowSeconds(song);
    const int fd = ::open(dir.Write("module.tmp", kit_fixture::BuildGdm(song)).c_str(), O_RDONLY);
    std::uint16_t ems = 0;
    platform::ModuleHeaderBytes header{};
    ASSERT_EQ(kit.LoadModule(fd, 0, ems, header), 0);
    kit.StartOutput(4, 0);
    kit.StartMusic();
    const auto started = Clock::now();
    // Row 16 is due about 0.48 s in; the long limit only keeps a silent kit from hanging the test.
    auto deadline = started + std::chrono::seconds(30);
    while (kit.MusicRowQuery() < 16 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int heard = RowsIn(kit.MusicOrderQuery(255), kit.MusicRowQuery());
    ASSERT_GE(heard, 16) << "the music is heard";

    server.Kill();
    int last = heard;
    deadline = Clock::now() + std::chrono::seconds(30);
    while (kit.MusicLoopQuery(255) == 0 && Clock::now() < deadline) {
        const int now = RowsIn(kit.MusicOrderQuery(255), kit.MusicRowQuery());
        ASSERT_GE(now, last) << "the position never goes back";
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double took = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_NE(kit.MusicLoopQuery(255), 0) << "the song ends, at " << last << " rows";
    // The last row is number 127; one less is accepted because polling can miss the final row
    // before the loop flag rises.
    EXPECT_GE(last, 2 * 64 - 2) << "through every row to its end";
    EXPECT_GT(took, songSeconds - 0.2) << "not sooner than the song lasts";

    kit.StopMusic();
    kit.StopOutput();
    kit.FreeModule();
    kit.FreeSoundDriver();
    ::close(fd);
}
