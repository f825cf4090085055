// The demo binary from the outside: its command line, what it writes to standard output (plain
// lines, since the output is a pipe), its exit code and the files it leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "screen_rows.h"
#include "startup_support.h"

namespace fs = std::filesystem;

namespace {
using startup_support::Entries;
using startup_support::ExitScreen;
using startup_support::FreshTestDir;

struct Launch {
    std::vector<std::string> args{};
    std::string input = "7";
    std::map<std::string, std::string> env{};
    rlim_t fileSizeLimit = RLIM_INFINITY;
    rlim_t addressSpaceLimit = RLIM_INFINITY;
    rlim_t stackLimit = RLIM_INFINITY;
    enum class Stdin { Pipe, DevNull, Closed } stdinIs = Stdin::Pipe;
    bool stdoutClosed = false;
    // Runs when the sound menu has been written, before the input goes in.
    std::function<void()> atMenu{};
};

struct Outcome {
    int code = -1;
    std::vector<std::string> lines;
    std::string errors;  // what went to standard error
};

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs the demo in a child with stdin and stdout piped; stderr goes to a file beside it.
Outcome RunDemo(const Launch& launch, const fs::path& cwd) {
    const std::string binary = std::string(DEMO_BINARY_DIR) + "/demo";
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (launch.stdinIs == Launch::Stdin::Pipe) ::dup2(in[0], STDIN_FILENO);
        if (launch.stdinIs == Launch::Stdin::DevNull) ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        const int err = ::open((cwd / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(err, STDERR_FILENO);
        ::close(in[1]);
        ::close(in[0]);
        ::close(out[0]);
        if (launch.stdinIs == Launch::Stdin::Closed) ::close(STDIN_FILENO);
        if (launch.stdoutClosed) ::close(STDOUT_FILENO);
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        for (const auto& [name, value] : launch.env) ::setenv(name.c_str(), value.c_str(), 1);
        // The window and the sound device exist but show and play nothing.
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (launch.fileSizeLimit != RLIM_INFINITY) {
            const rlimit limit{launch.fileSizeLimit, launch.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (launch.addressSpaceLimit != RLIM_INFINITY) {
            const rlimit limit{launch.addressSpaceLimit, launch.addressSpaceLimit};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (launch.stackLimit != RLIM_INFINITY) {
            const rlimit limit{launch.stackLimit, launch.stackLimit};
            ::setrlimit(RLIMIT_STACK, &limit);
        }
        ::alarm(120);
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const auto& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    auto readSome = [&] {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        return n > 0;
    };
    if (launch.atMenu) {
        while (text.find("7. Nosound\n") == std::string::npos && readSome()) {
        }
        launch.atMenu();
    }
    if (!launch.input.empty()) (void)!::write(in[1], launch.input.data(), launch.input.size());
    ::close(in[1]);
    while (readSome()) {
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome outcome;
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    outcome.lines = SplitLines(text);
    return outcome;
}

const std::vector<std::string> MachineNames = {
    "686 13Mhz", "386 21Mhz", "486 27Mhz", "486 34Mhz",  "486 65Mhz",  "586 62Mhz",
    "586 79Mhz", "586 98Mhz", "286 117Mhz", "286 132Mhz", "586 14Mhz",
};

// Each test works in a directory of its own: "cwd" is the working directory, "tmp" the system's
// temporary directory as the demo sees it, "dir" a directory for -d.
class DemoBinary : public ::testing::Test {
protected:
    void SetUp() override {
        root = FreshTestDir("demo_e2e");
        for (const char* d : {"cwd", "tmp", "dir"}) fs::create_directories(root / d);
    }
    void TearDown() override { fs::remove_all(root); }

    Outcome Run(Launch launch) {
        launch.env.emplace("TMPDIR", (root / "tmp").string());
        Outcome outcome = RunDemo(launch, root / "cwd");
        std::ifstream errors(root / "cwd" / "stderr.txt");
        outcome.errors.assign(std::istreambuf_iterator<char>(errors), {});
        fs::remove(root / "cwd" / "stderr.txt");
        return outcome;
    }
    // Nothing written anywhere the demo could write by default.
    void ExpectNothingWritten() {
        EXPECT_EQ(Entries(root / "tmp"), std::vector<std::string>{});
        EXPECT_EQ(Entries(root / "cwd"), std::vector<std::string>{});
        EXPECT_EQ(Entries(root / "dir"), std::vector<std::string>{});
    }

    fs::path root;
};

// The start-up, the progress bar, the sound menu and the exit screen as they scroll by; each part
// shows one frame without sound.
TEST_F(DemoBinary, RunWithoutSoundShowsEveryText) {
    const auto run = Run({.args = {"-d", (root / "dir").string()}});
    ASSERT_EQ(run.code, 0);
    const auto& l = run.lines;
    ASSERT_GE(l.size(), 9u + ExitScreen.size());
    EXPECT_FALSE(l[0].empty()) << "the engine's banner";
    EXPECT_EQ(l[1], "2");
    const std::string prefix = "Yo FaNzY machine has been DeTecTeD: ";
    ASSERT_EQ(l[2].rfind(prefix, 0), 0u) << l[2];
    EXPECT_NE(std::find(MachineNames.begin(), MachineNames.end(), l[2].substr(prefix.size())), MachineNames.end());
    EXPECT_EQ(l[3], "");
    EXPECT_EQ(l[4], "zingos inflation [..........]");
    EXPECT_EQ(l[5], "zingos inflation [ooooooooooooooooo]");
    EXPECT_EQ(l[6], "If soundcard is not detected, please write \"DEMO -S\"");
    EXPECT_EQ(l[7], "");
    EXPECT_EQ(l[8], " Select Your ZiNGoS Sound Card: ") << "each text as written, its closing blank too";
    EXPECT_EQ(l[10], "   2. Sound Bl\u00e6ster 1.0   (not in compo ver)");
    EXPECT_EQ(l[15], "   7. Nosound");
    EXPECT_EQ(std::vector<std::string>(l.end() - static_cast<long>(ExitScreen.size()), l.end()), ExitScreen);
    EXPECT_EQ(l.size(), 16u + ExitScreen.size()) << "nothing else is written";
    EXPECT_EQ(Entries(root / "dir"), std::vector<std::string>{"module.tmp"}) << "only the unplayed module stays";
    EXPECT_EQ(Entries(root / "tmp"), std::vector<std::string>{});
}

// The private directory goes with the unplayed module in it.
TEST_F(DemoBinary, DefaultTempDirGoesWithTheRun) {
    const auto run = Run({});
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(run.lines[1], "0");
    ExpectNothingWritten();
}

// Every ending of the option loop, from the command line.
TEST_F(DemoBinary, OptionEndings) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::vector<std::string> last;  // the last lines written
    };
    const std::string missing = (root / "missing").string();
    const std::string biip = "Biip.... wRoNg! that directory or drive does not exist!";
    const std::string spesify = "You must spesify where temporary files should be stored!!";
    // The directory as the screen shows it, then the refusal.
    const auto refused = [&](const std::string& dir) {
        auto rows = ScreenRows(dir);
        rows.push_back(biip);
        return rows;
    };
    const std::vector<Case> cases = {
        {{"/GuBo"}, 0, {"1", "GuBo77 sends his LoVe"}},
        {{"-s", "-GuBo", "-d", missing}, 0, {"4", "GuBo77 sends his LoVe"}},
        {{"-d"}, 100, {"1", spesify}},
        {{"-S", "/D"}, 100, {"2", spesify}},
        {{"-d", missing}, 200, refused(missing + "/")},
        {{"-D", "-s"}, 200, refused("-s/")},
        {{"-D", "?"}, 200, refused("?/")},
        {{"-d", (root / "cwd").string() + "/nothing/"}, 200, refused((root / "cwd").string() + "/nothing/")},
        {{"-d", missing, "/GuBo"}, 200, refused(missing + "/")},
        {{"-d", ""}, 100, {"2", spesify}},
        // The name as it reads: through the screen's code page where it has the character.
        {{"-d", missing + "-caf\xc3\xa9"}, 200, refused(missing + "-caf\xc3\xa9/")},
        {{"-d", missing + "-\xe4\xb8\xad"}, 200, refused(missing + "-<U+4E2D>/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto run = Run({.args = c.args});
        EXPECT_EQ(run.code, c.code);
        ASSERT_GE(run.lines.size(), c.last.size());
        EXPECT_EQ(std::vector<std::string>(run.lines.end() - static_cast<long>(c.last.size()), run.lines.end()), c.last);
        ExpectNothingWritten();
    }
}

TEST_F(DemoBinary, LongOptionsEndBeforeAnything) {
    const auto help = Run({.args = {"-d", (root / "dir").string(), "--help"}});
    EXPECT_EQ(help.code, 0);
    ASSERT_FALSE(help.lines.empty());
    EXPECT_EQ(help.lines[0].rfind("usage: demo", 0), 0u);
    const auto version = Run({.args = {"--version"}});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.lines, std::vector<std::string>{"demo 1.0.0"});
    ExpectNothingWritten();
}

// The options with a value end the program with 1 before anything when the value is missing or
// bad; their values are never read as the program's own options.
TEST_F(DemoBinary, ValuedOptions) {
    const std::string unwritable = (root / "missing" / "timeline.csv").string();
    const std::vector<std::vector<std::string>> bad = {
        {"--timeline"}, {"--timeline", ""}, {"--timeline", unwritable}, {"--audio-delay"},
        {"--audio-delay", "12x"}, {"--audio-delay", "-5"}, {"--audio-delay", "3001"}, {"-s", "--audio-delay", "1e3"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(testing::PrintToString(args));
        const auto run = Run({.args = args});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.lines, std::vector<std::string>{});
        ExpectNothingWritten();
    }
    EXPECT_EQ(Run({.args = {"--timeline", unwritable}}).errors,
              "demo: cannot write the timeline " + unwritable + ": No such file or directory\n");
    const fs::path timeline = root / "cwd" / "-d";
    const auto run = Run({.args = {"--audio-delay", "3000", "--timeline", "-d", "-s"}});
    EXPECT_EQ(run.code, 0) << "-d here names the timeline, not the temporary directory";
    ASSERT_GE(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[1], "5") << "every word of the command line counts, as DOS counted them";
    std::ifstream in(timeline);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "frame,presented_ns,part,order,row,ticks,answered_ns");
    // Without sound every part shows one frame: a line for each, presented one after another.
    std::vector<std::string> parts;
    long long last = 0;
    for (int frame = 0; std::getline(in, line); ++frame) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, ',');) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 7u) << line;
        EXPECT_EQ(cells[0], std::to_string(frame));
        EXPECT_GT(std::stoll(cells[1]), last);
        last = std::stoll(cells[1]);
        EXPECT_EQ(cells[3] + "," + cells[4] + "," + cells[6], "0,0,0") << "without sound the music is never asked";
        parts.push_back(cells[2]);
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"TitlePart", "LogoTunnelPart", "LogoTunnelPart", "LogoTunnelPart",
                                               "CreditsPart", "CreditsPart", "CreditsPart", "StripeTunnelPart",
                                               "TubeFlightPart", "LandscapePart", "PulsingTubePart",
                                               "WaveTunnelPart", "BumpBallPart"}));
    fs::remove(timeline);
}

// A full disk: the first write is short, the program ends with 101 and what was written stays.
TEST_F(DemoBinary, FullDiskEndsWith101) {
    const auto run = Run({.args = {"-d", (root / "dir").string()}, .fileSizeLimit = 20000});
    EXPECT_EQ(run.code, 101);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "Runtime error 101: Disk write error");
    EXPECT_EQ(Entries(root / "dir"), std::vector<std::string>{"module.tmp"});
    EXPECT_EQ(fs::file_size(root / "dir" / "module.tmp"), 20000u);
}

// A link planted under one of the names in the directory is not followed.
TEST_F(DemoBinary, PlantedLinkEndsWithAccessDenied) {
    std::ofstream(root / "outside") << "keep me";
    fs::create_symlink(root / "outside", root / "dir" / "font2.pcx");
    const auto run = Run({.args = {"-d", (root / "dir").string()}});
    EXPECT_EQ(run.code, 5);
    EXPECT_EQ(run.lines.back(), "Runtime error 5: File access denied");
    EXPECT_TRUE(fs::is_symlink(root / "dir" / "font2.pcx"));
    EXPECT_EQ(fs::file_size(root / "outside"), 7u);
    EXPECT_EQ(Entries(root / "dir"), (std::vector<std::string>{"font2.pcx", "gus.mse", "module.tmp"}));
}

// A hard link planted under one of the names: the name gets a file of its own, and the other name
// keeps its data. The run goes on as it would without the link.
TEST_F(DemoBinary, HardLinkAtANameKeepsTheOtherFile) {
    const fs::path dir = root / "dir", kept = root / "kept.txt";
    for (const char* name : {"module.tmp", "gus.mse", "font2.pcx", "kule.fen"}) {
        SCOPED_TRACE(name);
        fs::remove_all(dir);
        fs::create_directory(dir);
        std::ofstream(kept) << "keep me";
        fs::create_hard_link(kept, dir / name);
        const auto run = Run({.args = {"-d", dir.string()}});
        EXPECT_EQ(run.code, 0);
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back(), ExitScreen.back());
        EXPECT_EQ(fs::file_size(kept), 7u) << "the other name keeps its own bytes";
        EXPECT_EQ(fs::hard_link_count(kept), 1u);
        EXPECT_EQ(Entries(dir), std::vector<std::string>{"module.tmp"});
        EXPECT_EQ(fs::file_size(dir / "module.tmp"), 35012u);
    }
}

// A timeline on a disk that fills up: the run ends with 101 and says why. The disk is a full tmpfs in
// a mount namespace of the test's own.
TEST_F(DemoBinary, TimelineOnAFullDiskSaysWhy) {
    const fs::path disk = root / "disk", timeline = disk / "timeline.csv";
    fs::create_directories(disk);
    const std::string mount = "unshare -rm sh -c 'mount -t tmpfs -o size=4k tmpfs " + disk.string();
    if (std::system((mount + "' 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "no mount namespace with a tmpfs here";
    const fs::path errors = root / "errors.txt";
    const std::string run = mount + " && head -c 8192 /dev/zero > " + (disk / "fill").string() +
                            " 2>/dev/null; echo 7 | SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy TMPDIR=" +
                            (root / "tmp").string() + " " + DEMO_BINARY_DIR + "/demo --timeline " + timeline.string() +
                            " >/dev/null 2>" + errors.string() + "'";
    const int status = std::system(run.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 101);
    std::ifstream in(errors);
    const std::string said(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(said, "demo: cannot write the timeline " + timeline.string() + ": No space left on device\n");
}

// --timeline FILE is made as demo-capture makes its files: a hard link at the name keeps its data,
// a symbolic link is not followed, a FIFO nobody reads is refused at once; each refusal says why.
TEST_F(DemoBinary, TimelineIsANewFile) {
    const fs::path timeline = root / "cwd" / "timeline.csv", kept = root / "kept.txt";
    const struct {
        const char* plant;
        int code;
        const char* says;  // after "demo: cannot write the timeline PATH: "
    } cases[] = {
        {"hard link", 0, ""},
        {"symbolic link", 1, "a symbolic link is in the way, and links are not followed"},
        {"FIFO", 1, "something other than a regular file is in the way"},
        {"directory", 1, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plant);
        fs::remove_all(timeline);
        std::ofstream(kept) << "keep me";
        const std::string plant = c.plant;
        if (plant == "hard link") fs::create_hard_link(kept, timeline);
        if (plant == "symbolic link") fs::create_symlink(kept, timeline);
        if (plant == "FIFO") {
            ASSERT_EQ(::mkfifo(timeline.c_str(), 0600), 0);
        }
        if (plant == "directory") fs::create_directory(timeline);
        const auto run = Run({.args = {"--timeline", timeline.string()}});
        EXPECT_EQ(run.code, c.code);
        if (c.code != 0) {
            EXPECT_EQ(run.errors, "demo: cannot write the timeline " + timeline.string() + ": " + c.says + "\n");
            EXPECT_EQ(run.lines, std::vector<std::string>{});
        } else {
            std::string header;
            std::getline(std::ifstream(timeline), header);
            EXPECT_EQ(header, "frame,presented_ns,part,order,row,ticks,answered_ns");
        }
        std::string bytes;
        std::getline(std::ifstream(kept), bytes);
        EXPECT_EQ(bytes, "keep me");
    }
    fs::remove_all(timeline);
}

TEST_F(DemoBinary, MissingSystemTempDirEndsWithPathNotFound) {
    const auto run = Run({.env = {{"TMPDIR", (root / "gone").string()}}});
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(run.lines.back(), "Runtime error 3: Path not found");
    ExpectNothingWritten();
}

// Random command lines: only the listed exit codes, and nothing left but the files that stay.
TEST_F(DemoBinary, FuzzedCommandLines) {
    fs::create_directory(root / "cwd" / "-s");
    const std::vector<std::string> words = {
        "-s", "-S", "/s", "/S", "-H", "?", "-h", "/?", "-?", "-D", "/D", "-d", "/d", "-GuBo", "/GuBo",
        "-x", "-", "dir", "-s", "missing", "\xc3\xa6", "-d-s", "/GUBO", "7", "--fullscreen",
    };
    std::mt19937 gen(2024);
    for (int run = 0; run < 40; ++run) {
        std::vector<std::string> args(gen() % 6);
        for (auto& a : args) a = words[gen() % words.size()];
        for (auto& a : args)
            if (a == "dir") a = (root / "dir").string();
        SCOPED_TRACE(testing::PrintToString(args));
        const auto outcome = Run({.args = args});
        ASSERT_TRUE(outcome.code == 0 || outcome.code == 100 || outcome.code == 200) << outcome.code;
        // A full run leaves its unplayed module in -d's directory; nothing else.
        for (const fs::path& d : {root / "dir", root / "cwd" / "-s", root / "cwd"}) {
            for (const auto& name : Entries(d)) EXPECT_TRUE(name == "-s" || name == "module.tmp") << d / name;
            fs::remove(d / "module.tmp");
        }
        EXPECT_EQ(Entries(root / "tmp"), std::vector<std::string>{}) << "the private directory went";
    }
}

}  // namespace

// Ends that come from outside the program: each says what happened in one line, ends with its code
// and leaves nothing behind.
TEST_F(DemoBinary, EndingsFromOutside) {
    const std::string noKeyboard = "demo: no keyboard: standard input ended and there is no window to read keys from\n";
    struct Case {
        std::string name;
        Launch launch;
        int code;
        std::string lastLine;  // empty: nothing is written
        std::string errors;
    };
    const Case cases[] = {
        {"empty input", {.input = ""}, 1, "   7. Nosound", noKeyboard},
        {"input from /dev/null", {.input = "", .stdinIs = Launch::Stdin::DevNull}, 1, "   7. Nosound", noKeyboard},
        {"input closed", {.input = "", .stdinIs = Launch::Stdin::Closed}, 1, "   7. Nosound", noKeyboard},
        {"no byte may be written", {.fileSizeLimit = 0}, 101, "Runtime error 101: Disk write error", ""},
        {"output closed", {.stdoutClosed = true}, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = Run(c.launch);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.lines.empty() ? "" : run.lines.back(), c.lastLine);
        EXPECT_EQ(run.errors, c.errors);
        ExpectNothingWritten();
    }
}

// A FIFO under one of the names never blocks the program: it is refused when the file is written
// (access denied) and when it is read back after the menu (the reader's own failure).
TEST_F(DemoBinary, FifoAtEachName) {
    const fs::path dir = root / "dir";
    for (const char* name : {"module.tmp", "gus.mse", "font2.pcx", "kule.fen"}) {
        SCOPED_TRACE(name);
        fs::remove_all(dir);
        fs::create_directory(dir);
        ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
        const auto run = Run({.args = {"-d", dir.string()}});
        EXPECT_EQ(run.code, 5);
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back(), "Runtime error 5: File access denied");
        EXPECT_TRUE(fs::is_fifo(dir / name));
    }
    struct ReadBack {
        const char* name;
        std::string key;
        std::string lastLine;
    };
    const ReadBack readBack[] = {
        {"module.tmp", "1", "Module does not exist"},
        {"gus.mse", "1", "MSE disk read failure"},
        {"font2.pcx", "7", ExitScreen.back()},  // as a missing font picture: the show goes on without it
    };
    for (const auto& r : readBack) {
        SCOPED_TRACE(r.name);
        fs::remove_all(dir);
        fs::create_directory(dir);
        const auto run = Run({.args = {"-d", dir.string()}, .input = r.key, .atMenu = [&] {
                                  fs::remove(dir / r.name);
                                  ::mkfifo((dir / r.name).c_str(), 0600);
                              }});
        EXPECT_EQ(run.code, 0);
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back(), r.lastLine);
        EXPECT_EQ(Entries(root / "tmp"), std::vector<std::string>{});
    }
}

// Less and less address space: wherever memory runs out (the block store first), the run ends with
// the heap overflow error, never an abort, and the private directory goes. Where the limit lets
// the program start but not finish is a band of about a megabyte that moves with the build and the
// libraries, so it is found first: the least limit that still plays through, to 64 KB, and then the
// limits just under it.
TEST_F(DemoBinary, OutOfMemoryEndsWith203) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#endif
    constexpr rlim_t Step = 64 << 10;
    int overflows = 0;
    auto runAt = [&](rlim_t limit) {
        SCOPED_TRACE(std::to_string(limit >> 10) + " KB");
        const auto run = Run({.addressSpaceLimit = limit});
        // 127: the loader could not map the program's libraries, before it ran at all; 1: the window
        // could not be opened, before anything was written.
        const bool noWindow = run.code == 1 && run.errors.rfind("demo: cannot open a window", 0) == 0;
        EXPECT_TRUE(run.code == 0 || run.code == 203 || run.code == 127 || noWindow) << run.code << "\n" << run.errors;
        if (run.code == 203) {
            ++overflows;
            EXPECT_EQ(run.lines.back(), "Runtime error 203: Heap overflow error");
        }
        ExpectNothingWritten();
        return run.code;
    };
    rlim_t fails = 16 << 20, plays = 64 << 20;
    ASSERT_EQ(runAt(plays), 0);
    while (plays - fails > Step) {
        const rlim_t mid = (fails + plays) / 2 / Step * Step;
        (runAt(mid) == 0 ? plays : fails) = mid;
    }
    for (rlim_t limit = plays - Step; limit + (2 << 20) > plays; limit -= Step) runAt(limit);
    EXPECT_GT(overflows, 0);
}

// With a small stack (ulimit -s 64) the show plays with its music: nothing the program does needs
// a large stack.
TEST_F(DemoBinary, SmallStackPlaysWithSound) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's own frames need more stack than the limit";
#endif
    const auto run = Run({.input = "1x", .stackLimit = 64 << 10});
    EXPECT_EQ(run.code, 0) << run.errors;
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), ExitScreen.back());
    ExpectNothingWritten();
}
