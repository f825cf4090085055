#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "gfx/vga.h"
#include "machine_fixture.h"
#include "platform/console.h"
#include "platform/halt.h"
#include "startup/options.h"
#include "startup_support.h"

namespace fs = std::filesystem;

namespace {
using startup_support::Entries;
using startup_support::FreshTestDir;

// The machine of MachineTest, in text mode. Each test runs in a fresh working directory of its own,
// so relative directory arguments such as "-s" land there.
class OptionsTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        oldCwd = fs::current_path();
        root = FreshTestDir("options");
        fs::create_directories(root / "dir");
        fs::current_path(root);
        std::ofstream(root / "plain") << "a file, not a directory";
        SetTextMode();
    }
    void TearDown() override {
        fs::current_path(oldCwd);
        fs::remove_all(root);
        MachineTest::TearDown();
    }

    // The option loop; the halt code when it ended the program.
    std::optional<int> Options(const std::vector<std::string>& args) {
        TempDir.clear();
        AutoDetectSound = true;
        try {
            ReadOptions(args);
        } catch (const platform::ProgramHalt& halt) {
            return halt.code;
        }
        return std::nullopt;
    }
    std::string Dir(const char* name = "dir") const { return (root / name).string(); }

    fs::path oldCwd, root;
};

struct OptionCase {
    std::vector<std::string> args;
    bool autoDetect;
    std::string tempDir;  // "" when no directory option named one
};

TEST_F(OptionsTest, FormsAndTheirEffects) {
    const std::string dir = Dir() + "/";
    const std::vector<OptionCase> cases = {
        {{}, true, ""},
        {{"-s"}, false, ""},      {{"-S"}, false, ""},     {{"/s"}, false, ""},     {{"/S"}, false, ""},
        {{"-H"}, false, ""},      {{"?"}, false, ""},      {{"-h"}, false, ""},     {{"/?"}, false, ""},
        {{"-?"}, false, ""},
        // Near misses are ignored without a word.
        {{"-x"}, true, ""},       {{"/h"}, true, ""},      {{"/H"}, true, ""},      {{"--s"}, true, ""},
        {{"-gubo"}, true, ""},    {{"/GUBO"}, true, ""},   {{"-GuBO"}, true, ""},   {{"s"}, true, ""},
        {{"-s "}, true, ""},      {{"-dd"}, true, ""},     {{"-D/"}, true, ""},     {{"--fullscreen"}, true, ""},
        {{"-d", Dir()}, true, dir},
        {{"/d", dir}, true, dir},
        {{"-D", Dir(), "-S"}, false, dir},
        {{"-d", "dir"}, true, "dir/"},
        // A later directory option replaces an earlier one.
        {{"-d", Dir(), "-d", root.string()}, true, root.string() + "/"},
        {{"-d", root.string() + "//"}, true, root.string() + "//"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(Options(c.args), std::nullopt);
        EXPECT_EQ(AutoDetectSound, c.autoDetect);
        EXPECT_EQ(TempDir, c.tempDir);
    }
    EXPECT_EQ(Entries(Dir()), std::vector<std::string>{}) << "the probe leaves nothing behind";
}

// The directory argument is taken whatever it looks like, so an option after -D is a directory;
// test 4 of the same pass then looks at it.
TEST_F(OptionsTest, DirectoryOptionTakesTheNextArgumentWhateverItIs) {
    EXPECT_EQ(Options({"-D", "-s"}), 200);
    EXPECT_TRUE(AutoDetectSound);
    EXPECT_EQ(platform::TheConsole().Row(1), "-s/");

    fs::create_directory(root / "-s");
    fs::create_directory(root / "-h");
    EXPECT_EQ(Options({"-D", "-s"}), std::nullopt);
    EXPECT_EQ(TempDir, "-s/");
    EXPECT_TRUE(AutoDetectSound);
    EXPECT_EQ(Options({"-d", "-h"}), std::nullopt);
    EXPECT_EQ(TempDir, "-h/");
    EXPECT_FALSE(AutoDetectSound) << "the directory argument -h is also read as the manual-setup option";
    fs::create_directory(root / "-d");
    EXPECT_EQ(Options({"-d", "-d", "-s"}), std::nullopt);
    EXPECT_EQ(TempDir, "-d/");
    EXPECT_FALSE(AutoDetectSound) << "the pass after the directory reads -s";
}

// The option as the last argument, or with an empty argument (which names no directory, not the
// root of the file system).
TEST_F(OptionsTest, DirectoryOptionWithoutADirectoryEndsWith100) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-d"}, {"-D"}, {"/d"}, {"/D"}, {"-s", "-d"}, {"-d", Dir(), "/D"}, {"-d", ""},
          {"-s", "/D", "", "-d", Dir()}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        platform::TheConsole().GotoXY(1, 5);
        EXPECT_EQ(Options(args), 100);
        EXPECT_EQ(platform::TheConsole().Row(1), "You must spesify where temporary files should be stored!!");
        EXPECT_EQ(platform::TheConsole().Row(2), "") << "text mode cleared the screen first";
    }
    EXPECT_EQ(Entries(Dir()), std::vector<std::string>{});
}

TEST_F(OptionsTest, DirectoryThatCannotTakeAFileEndsWith200) {
    // Relative names (the test's own directory is the working directory) keep the echo on one row.
    std::vector<std::string> bad = {"missing", "plain", "?", "dir/missing/deeper", "/proc"};
    std::vector<std::string> kept = {"dir", "plain"};
    if (::geteuid() != 0) {  // permissions do not stop root; /proc stands for that case there
        fs::create_directory(root / "locked");
        ::chmod((root / "locked").c_str(), 0500);
        bad.push_back("locked");
        kept.push_back("locked");
    }
    for (const auto& d : bad) {
        SCOPED_TRACE(d);
        EXPECT_EQ(Options({"-d", d}), 200);
        const std::string shown = d.back() == '/' ? d : d + "/";
        EXPECT_EQ(platform::TheConsole().Row(1), shown);
        EXPECT_EQ(platform::TheConsole().Row(2), "Biip.... wRoNg! that directory or drive does not exist!");
        EXPECT_EQ(platform::TheConsole().Row(3), "");
    }
    EXPECT_EQ(Entries(root), kept) << "nothing was written";
}

// A directory's name is UTF-8; the screen holds code page 437. Each character the screen has is
// shown as itself, any other (and a byte that is no UTF-8) in a form that can be read back.
TEST_F(OptionsTest, DirectoryNamesAreShownAsTheyRead) {
    const struct {
        std::string name;
        std::string shown;  // as the screen's bytes
    } cases[] = {
        {"caf\xc3\xa9", "caf\x82"},                                     // é
        {"\xc3\x85rhus-\xc3\x9f", "\x8frhus-\xe1"},                  // Å, ß
        {"\xce\xb1\xce\xb2\xce\x93", "\xe0<U+03B2>\xe2"},          // α and Γ are there, β is not
        {"\xe2\x96\x91\xe2\x82\xa7", "\xb0\x9e"},                  // ░ ₧
        {"\xe4\xb8\xad\xf0\x9f\x98\x80", "<U+4E2D><U+1F600>"},     // 中 and an emoji
        {"latin1-\xe9", "latin1-<0xE9>"},                               // not UTF-8
        {"cut-\xe4\xb8", "cut-<0xE4><0xB8>"},                         // a character cut short
        {"over-\xc0\xaf", "over-<0xC0><0xAF>"},                       // an overlong '/'
        {"tab\tnew\nline", "tab<U+0009>new<U+000A>line"},              // control characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(Options({"-d", c.name}), 200);
        EXPECT_EQ(platform::TheConsole().Row(1), c.shown + "/");
        EXPECT_EQ(platform::TheConsole().Row(2), "Biip.... wRoNg! that directory or drive does not exist!");
    }
}

TEST_F(OptionsTest, GreetingEndsWith0UnlessABadDirectoryComesFirst) {
    platform::WriteLn("banner");
    platform::WriteLn("1");
    EXPECT_EQ(Options({"/GuBo"}), 0);
    EXPECT_EQ(platform::TheConsole().Row(3), "GuBo77 sends his LoVe") << "under the start-up lines";
    EXPECT_EQ(Options({"-s", "-GuBo", "-d", Dir("missing")}), 0);
    EXPECT_EQ(Options({"-d", Dir("missing"), "-GuBo"}), 200);
    EXPECT_EQ(Options({"-d", Dir(), "/GuBo"}), 0);
    EXPECT_EQ(Entries(Dir()), std::vector<std::string>{});
}

TEST_F(OptionsTest, StartLineIsTheArgumentCount) {
    StartBody(0);
    StartBody(3);
    EXPECT_EQ(platform::TheConsole().Row(1), "0");
    EXPECT_EQ(platform::TheConsole().Row(2), "3");
    EXPECT_TRUE(TempDir.empty());
    EXPECT_TRUE(AutoDetectSound);
}

// The probe never destroys or follows what the user keeps under its name.
TEST_F(OptionsTest, ProbeLeavesTheUsersFileAlone) {
    const fs::path dir = root / "dir";
    std::ofstream(root / "outside") << "keep me";
    struct Case {
        const char* what;
        void (*make)(const fs::path& dir, const fs::path& root);
    };
    const Case cases[] = {
        {"a file", [](const fs::path& d, const fs::path&) { std::ofstream(d / "a") << "user data"; }},
        {"a link", [](const fs::path& d, const fs::path& r) { fs::create_symlink(r / "outside", d / "a"); }},
        {"a dangling link", [](const fs::path& d, const fs::path& r) { fs::create_symlink(r / "nowhere", d / "a"); }},
        {"a directory", [](const fs::path& d, const fs::path&) { fs::create_directory(d / "a"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "a");
        c.make(dir, root);
        const auto status = fs::symlink_status(dir / "a").type();
        EXPECT_TRUE(DirectoryWritable((dir / "a").string()));
        EXPECT_EQ(fs::symlink_status(dir / "a").type(), status);
        EXPECT_EQ(Entries(dir), std::vector<std::string>{"a"});
        EXPECT_FALSE(fs::exists(root / "nowhere"));
        std::string kept;
        std::getline(std::ifstream(root / "outside"), kept);
        EXPECT_EQ(kept, "keep me");
        if (status == fs::file_type::regular) {
            std::getline(std::ifstream(dir / "a"), kept);
            EXPECT_EQ(kept, "user data");
        }
    }
    EXPECT_FALSE(DirectoryWritable(""));
    EXPECT_FALSE(DirectoryWritable((root / "plain" / "a").string()));
    EXPECT_FALSE(DirectoryWritable((root / "missing" / "a").string()));
}

// Random argument lists from the listed forms, their near misses and directories of every kind:
// the loop only ever ends with the listed codes, and whatever it accepts ends with '/'.
TEST_F(OptionsTest, FuzzedCommandLines) {
    fs::create_directory(root / "-s");
    const std::vector<std::string> words = {
        "-s", "-S", "/s", "/S", "-H", "?", "-h", "/?", "-?", "-D", "/D", "-d", "/d", "-GuBo", "/GuBo",
        "-gubo", "-x", "", " ", "dir", "plain", "missing", "-s", ".", "dir/", "dir//", "\\", "-",
        "/", "\xff\x01", std::string(300, 'q'), "--help", "-d-d",
    };
    std::mt19937 gen(99);
    for (int run = 0; run < 3000; ++run) {
        std::vector<std::string> args(gen() % 7);
        for (auto& a : args) a = words[gen() % words.size()];
        // No probe at the root of the machine.
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i + 1] == "/" || args[i + 1] == "\\") args[i + 1] = "dir";
        const auto code = Options(args);
        SCOPED_TRACE(testing::PrintToString(args));
        if (code) {
            ASSERT_TRUE(*code == 0 || *code == 100 || *code == 200) << *code;
        } else if (!TempDir.empty()) {
            ASSERT_EQ(TempDir.back(), '/');
        }
    }
    EXPECT_EQ(Entries(root / "dir"), std::vector<std::string>{});
}

}  // namespace
