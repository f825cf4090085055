// The end of a run, however it comes, as one table: the sound driver is released, the terminal is
// given back (its scrolling no longer narrowed to the screen) and the private directory goes with
// everything in it; with -d the files the run leaves stay. Signals and the terminal's modes are
// tested on a real terminal (endings_tmux.py), input that ends and files that are no files on the
// demo binary (demo_e2e_test.cpp).
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backend/terminal.h"
#include "machine_fixture.h"
#include "platform/endings.h"
#include "platform/interrupt.h"
#include "showdata/settings.h"
#include "startup/program.h"
#include "startup_support.h"

namespace fs = std::filesystem;

namespace {
using startup_support::Entries;

// The kit double, knowing whether it holds the driver.
class DriverKit : public platform::ScriptedMusicKit {
public:
    int LoadSoundDriver(const std::string& f, std::uint32_t o, int r, int b, std::uint16_t& p, std::uint8_t& i,
                        std::uint8_t& d) override {
        driverHeld = true;
        ++driverLoads;
        return platform::ScriptedMusicKit::LoadSoundDriver(f, o, r, b, p, i, d);
    }
    int LoadModule(int, std::uint32_t, std::uint16_t&, platform::ModuleHeaderBytes&) override { return moduleResult; }
    void FreeSoundDriver() override { driverHeld = false; }

    bool driverHeld = false;
    int driverLoads = 0;
    int moduleResult = 0;
};

// A display that does something when the show switches to graphics: after the driver is loaded
// and the temporary files are written, before the module is loaded.
class ShowStartDisplay : public platform::HeadlessDisplay {
public:
    void SetMode(platform::VideoMode mode) override {
        platform::HeadlessDisplay::SetMode(mode);
        if (mode == platform::VideoMode::Graphics && atShowStart) atShowStart();
    }
    std::function<void()> atShowStart;
};

// Standard input as a pipe that has already ended, for as long as it lives.
class EndedInput {
public:
    EndedInput() : saved_(::dup(STDIN_FILENO)) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        ::close(fds[1]);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
    }
    ~EndedInput() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

const std::vector<std::string> AllFour = {"font2.pcx", "gus.mse", "kule.fen", "module.tmp"};

struct Ending {
    std::string name;
    std::string keys;
    int code;
    std::string lastLine;                 // the last row written on the screen
    std::vector<std::string> leftWithD;   // what stays in -d's directory
    bool driverLoaded;                    // the driver was loaded on the way
    int moduleResult = 0;
    std::function<void()> atShowStart{};  // what happens when the show starts
    std::function<void()> before{};       // before the run
    bool inputEnded = false;              // a terminal keyboard on an input that has ended
};

class EndingsTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        root = startup_support::FreshTestDir("endings");
        fs::create_directories(root / "tmp");
        if (const char* old = std::getenv("TMPDIR")) oldTmp = old;
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
        terminal = std::tmpfile();
        parts.kit = &driverKit;
        parts.display = &showDisplay;
        parts.mirror = platform::TextScreen::Mirror::Terminal;
        parts.mirrorOut = terminal;
        Reinstall();
    }
    void TearDown() override {
        platform::ForgetInterrupt();
        if (oldTmp)
            ::setenv("TMPDIR", oldTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        MachineTest::TearDown();
        std::fclose(terminal);
        fs::remove_all(root);
    }

    // The run as the row says, with or without -d.
    int Run(const Ending& e, bool withD) {
        fs::remove_all(root / "dir");
        fs::create_directories(root / "dir");
        platform::ForgetInterrupt();
        xmsDriver = platform::XmsDriver();  // a fatal end leaves its blocks allocated
        driverKit = DriverKit();
        driverKit.order = 200;  // every part ends after its first frame
        driverKit.loop = 1;
        driverKit.moduleResult = e.moduleResult;
        showDisplay.atShowStart = e.atShowStart;
        keyboard = platform::ScriptedKeyboard(e.keys);
        std::rewind(terminal);
        (void)!::ftruncate(::fileno(terminal), 0);
        if (e.before) e.before();
        const std::vector<std::string> args =
            withD ? std::vector<std::string>{"-d", (root / "dir").string()} : std::vector<std::string>{};
        if (!e.inputEnded) return RunProgram(args, {.seed = 14});
        EndedInput ended;
        backend::TerminalKeyboard onEndedInput;
        platform::MachineParts withTerminal = parts;
        withTerminal.keyboard = &onEndedInput;
        const platform::Machine machine(withTerminal);
        return RunProgram(args, {.seed = 14});
    }

    // What went to the terminal: the scrolling it was given last is the whole screen again.
    bool TerminalGivenBack() {
        std::fflush(terminal);
        std::rewind(terminal);
        std::string bytes;
        for (int c; (c = std::fgetc(terminal)) != EOF;) bytes += static_cast<char>(c);
        const auto narrowed = bytes.rfind("\x1b[1;25r");
        const auto whole = bytes.rfind("\x1b[r");
        return narrowed != std::string::npos && whole != std::string::npos && whole > narrowed;
    }

    fs::path root;
    std::optional<std::string> oldTmp;
    std::FILE* terminal = nullptr;
    DriverKit driverKit;
    ShowStartDisplay showDisplay;
};

TEST_F(EndingsTest, EveryEndingCleansUp) {
    const std::string exitLine = startup_support::ExitScreen.back();
    const std::vector<Ending> endings = {
        {"a show with sound", "1", 0, exitLine, {}, true},
        {"a module refused", "1", 0, "Module is corrupt", AllFour, true, 1},
        {"a silent run", "7", 0, exitLine, {"module.tmp"}, false},
        {"a halt after the driver loaded", "1", 100, "Runtime error 100: Disk read error", AllFour, true, 0,
         [] { platform::RunError(100); }},
        {"out of memory in the show", "1", platform::HeapOverflow, "Runtime error 203: Heap overflow error", AllFour,
         true, 0, [] { throw std::bad_alloc(); }},
        {"an interrupt at the menu", "1", platform::InterruptExitCode, "   7. Nosound", AllFour, false, 0, {},
         [] { platform::RequestInterrupt(); }},
        {"an interrupt in the show", "1", 0, exitLine, {}, true, 0, [] { platform::RequestInterrupt(); }},
        {"input ended at the menu", "", platform::NoKeyboardExitCode, "   7. Nosound", AllFour, false, 0, {}, {},
         true},
        {"a FIFO where the module was", "1", 0, "Module does not exist", AllFour, true, 0, [] {
             fs::remove(TempDir + "module.tmp");
             ::mkfifo((TempDir + "module.tmp").c_str(), 0600);
         }},
    };
    for (const auto& e : endings) {
        for (bool withD : {false, true}) {
            SCOPED_TRACE(e.name + (withD ? " with -d" : " in the private directory"));
            EXPECT_EQ(Run(e, withD), e.code);
            int last = 25;
            while (last > 1 && platform::TheConsole().Row(last).empty()) --last;
            EXPECT_EQ(platform::TheConsole().Row(last), e.lastLine);
            EXPECT_EQ(driverKit.driverLoads, e.driverLoaded ? 1 : 0);
            EXPECT_FALSE(driverKit.driverHeld) << "the driver is released";
            EXPECT_TRUE(TerminalGivenBack()) << "the terminal scrolls the whole screen again";
            EXPECT_EQ(Entries(root / "tmp"), std::vector<std::string>{}) << "no private directory is left";
            EXPECT_EQ(Entries(root / "dir"), withD ? e.leftWithD : std::vector<std::string>{});
        }
    }
}

// Deeper and deeper until the stack runs out (the depth never comes back to 0); what it finds on
// the way is kept, so that no call can be made a jump.
[[gnu::noinline]] int Deeper(volatile const int* depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(*depth);
    if (*depth < 0) return 0;
    const int next = *depth + 1;
    return Deeper(&next) + frame[0];
}

// Ends that no code of the program sees coming: the ending handlers still put the private directory
// away (and the terminal back) before the process goes the way it would have gone.
TEST(EndingHandlers, UnforeseenEndsRemoveThePrivateDirectory) {
    const fs::path root = startup_support::FreshTestDir("ending_handlers");
    struct Case {
        const char* name;
        void (*end)();
        int status;  // 1000 + signal when killed by one; 0: any failure
    };
    const Case cases[] = {
        {"an exception nobody catches", [] { std::thread([] { throw std::runtime_error("lost"); }).join(); },
         1000 + SIGABRT},
        {"a fatal signal", [] { ::raise(SIGUSR1); }, 1000 + SIGUSR1},
        {"a write into a closed pipe", [] {
             int fds[2];
             if (::pipe(fds) == 0 && ::close(fds[0]) == 0) (void)!::write(fds[1], "x", 1);
         }, 1000 + SIGPIPE},
        {"exit from a library", [] { std::exit(3); }, 3},
        // The fault happens again under the handler that was there before (a sanitizer's, or the
        // default one), which decides how the process ends.
        {"a fault", [] {
             void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             *static_cast<volatile char*>(page) = 1;  // a page that may only be read
         }, 0},
        // The handler runs on a stack of its own, since the process's own has no room left.
        {"a stack overflow", [] {
             const int start = 0;
             (void)Deeper(&start);
         }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = root / "zingos-test";
        fs::create_directories(dir);
        for (const char* name : {"module.tmp", "gus.mse"}) std::ofstream(dir / name) << "x";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(STDERR_FILENO);  // the abort's own message is not the test's
            platform::InstallEndingHandlers(platform::RequestInterrupt);
            platform::SetPrivateDirectory(dir.string());
            c.end();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        const int got = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        if (c.status != 0)
            EXPECT_EQ(got, c.status);
        else
            EXPECT_NE(got, 0);
        EXPECT_FALSE(fs::exists(dir));
    }
    fs::remove_all(root);
}

// Whatever was made in the private directory goes with it, to any depth; a symbolic link in it goes,
// never what it points to, and nothing outside the directory is touched.
TEST(EndingHandlers, PrivateDirectoryGoesWhole) {
    const fs::path root = startup_support::FreshTestDir("private_whole");
    const fs::path dir = root / "zingos-test", outside = root / "outside";
    fs::create_directories(outside / "inner");
    std::ofstream(outside / "kept.txt") << "keep me";
    std::ofstream(outside / "inner" / "kept.txt") << "keep me";
    fs::path deep = dir;
    for (int level = 0; level < 40; ++level) {
        deep /= "d" + std::to_string(level);
        fs::create_directories(deep / "empty");
        std::ofstream(deep / "file") << "x";
        if (level % 10 == 0) fs::create_directory_symlink(outside, deep / "to-outside");
    }
    for (const char* name : {"module.tmp", "a", "b", "c"}) std::ofstream(dir / name) << "x";
    fs::create_directories(dir / "wide" / "one" / "two");
    fs::create_directories(dir / "wide" / "three");
    std::ofstream(dir / "wide" / "three" / "file") << "x";
    fs::create_symlink(outside / "kept.txt", dir / "wide" / "to-file");
    fs::create_symlink(root / "nowhere", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "wide" / "fifo").c_str(), 0600), 0);

    platform::SetPrivateDirectory(dir.string());
    platform::RemovePrivateDirectory();
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));
    EXPECT_EQ(Entries(root), (std::vector<std::string>{"outside"}));
    EXPECT_EQ(Entries(outside), (std::vector<std::string>{"inner", "kept.txt"}));
    EXPECT_EQ(Entries(outside / "inner"), std::vector<std::string>{"kept.txt"});
    fs::remove_all(root);
}

}  // namespace
