/*
 * Drives the program's start and end in this process on the simulated machine of MachineTest, then
 * checks the text screen, the files left on disk and the free extended memory. Each StartupTest
 * gets its own directory, with "dir" for the temporary files and "outside" as a file that must
 * survive. Tests of single steps set TempDir first, with a slash at its end; whole runs queue the
 * sound choice on the keyboard before RunProgram and name the directory with -d or TMPDIR. A step
 * that may halt goes through HaltCode, where -1 stands for a step that ran to its end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/console.h"
#include "platform/embedded_files.h"
#include "showdata/blocks.h"
#include "sound/music.h"
#include "startup/options.h"
#include "startup/precalc.h"
#include "startup/program.h"
#include "startup/shutdown.h"
#include "startup/temp_files.h"
#include "startup_support.h"
#include "xms/xms.h"

namespace fs = std::filesystem;

namespace {
using startup_support::Entries;
using startup_support::ExitScreen;
using startup_support::FreshTestDir;

// A file that cannot be opened gives an empty vector and no error, so a caller that needs the file
// has to check for that.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The machine of MachineTest and a directory of the test's own.
class StartupTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        root = FreshTestDir("startup");
        fs::create_directories(root / "dir");
        // The unnamed stream closes at the end of the statement, so the text is on disk before the
        // test body starts.
        std::ofstream(root / "outside") << "keep me";
    }
    // TMPDIR is put back before the directory it may name is removed; later tests in this process
    // would otherwise inherit a path that is gone.
    void TearDown() override {
        if (tmpChanged) {
            // With tmpChanged set, an empty oldTmp means the variable did not exist before, so it
            // is unset and not set to an empty string.
            if (oldTmp)
                ::setenv("TMPDIR", oldTmp->c_str(), 1);
            else
                ::unsetenv("TMPDIR");
        }
        fs::remove_all(root);
        MachineTest::TearDown();
    }
    // Only the first call in a test saves the old value. A second call would otherwise save the
    // test's own directory as the one to restore.
    void UseTmpDir(const fs::path& dir) {
        if (!tmpChanged) {
            // The value is copied into a string at once, because setenv may make the pointer from
            // getenv invalid.
            if (const char* old = std::getenv("TMPDIR")) oldTmp = old;
            tmpChanged = true;
        }
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    // Console rows count from 1, the vector from 0. Empty rows at the end are dropped and those in
    // between kept, so a full exit screen compares equal to the 13 rows of ExitScreen.
    std::vector<std::string> Screen() const {
        std::vector<std::string> rows;
        for (int r = 1; r <= 25; ++r) rows.push_back(platform::TheConsole().Row(r));
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }

    fs::path root;
    std::optional<std::string> oldTmp;
    bool tmpChanged = false;
};

// Sorted by name to match what Entries returns; the order of writing is a different one,
// module.tmp first.
const std::vector<std::string> FileNames = {"font2.pcx", "gus.mse", "kule.fen", "module.tmp"};

TEST_F(StartupTest, TempFilesAreTheEmbeddedFilesWithTheirLengths) {
    TempDir = (root / "dir").string() + "/";
    // 100000 bytes are more than the module's 35012, so a tail left from the old file would show
    // in the length.
    std::ofstream(root / "dir" / "module.tmp") << std::string(100000, 'x');  // truncated, not appended to
    EXPECT_EQ(HaltCode(WriteTempFiles), -1);
    EXPECT_EQ(Entries(root / "dir"), FileNames);
    const std::pair<const char*, std::size_t> lengths[] = {
        {"module.tmp", 35012}, {"gus.mse", 12278}, {"font2.pcx", 4274}, {"kule.fen", 3616}};
    for (const auto& [name, length] : lengths) {
        SCOPED_TRACE(name);
        const auto data = ReadAll(root / "dir" / name);
        const auto embedded = platform::EmbeddedData(name);
        EXPECT_EQ(data.size(), length);
        // The form of std::equal with both ends compares the lengths too, so a short file is a
        // mismatch and not a read past the end.
        EXPECT_TRUE(std::equal(data.begin(), data.end(), embedded.begin(), embedded.end()));
    }
}

// The program carries the files of assets/ as they stand, in the order they are written.
TEST(EmbeddedFiles, AreTheAssetsByteForByte) {
    const char* order[] = {"module.tmp", "gus.mse", "font2.pcx", "kule.fen"};
    // Stops the test on a different count, since the loop indexes the embedded files by the length
    // of order.
    ASSERT_EQ(platform::EmbeddedFiles().size(), std::size(order));
    for (std::size_t i = 0; i < std::size(order); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_STREQ(platform::EmbeddedFiles()[i].name, order[i]);
        const auto asset = ReadAll(fs::path(DEMO_SOURCE_DIR) / "assets" / order[i]);
        const auto embedded = platform::EmbeddedFiles()[i].data;
        // ReadAll gives nothing for a file it cannot open, so this tells an absent asset from one
        // with different bytes.
        ASSERT_FALSE(asset.empty());
        EXPECT_TRUE(std::equal(asset.begin(), asset.end(), embedded.begin(), embedded.end()));
    }
}

// A link planted at one of the names is not followed: the program ends with "access denied", the
// link and what it points at are as they were, and the files written before it stay.
TEST_F(StartupTest, PlantedLinkIsNotFollowed) {
    const std::vector<std::string> order = {"module.tmp", "gus.mse", "font2.pcx", "kule.fen"};
    // One pass for each name, each in a fresh directory. With k = 2 the link is at font2.pcx:
    // module.tmp and gus.mse must be there afterwards, kule.fen must not.
    for (std::size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(order[k]);
        fs::remove_all(root / "dir");
        fs::create_directory(root / "dir");
        fs::create_symlink(root / "outside", root / "dir" / order[k]);
        TempDir = (root / "dir").string() + "/";
        // The message is looked for in row 1, so the text of the pass before has to go first.
        platform::TheConsole().Clear();
        EXPECT_EQ(HaltCode(WriteTempFiles), 5);
        EXPECT_EQ(platform::TheConsole().Row(1), "Runtime error 5: File access denied");
        EXPECT_TRUE(fs::is_symlink(root / "dir" / order[k]));
        std::string kept;
        std::getline(std::ifstream(root / "outside"), kept);
        EXPECT_EQ(kept, "keep me");
        for (std::size_t j = 0; j < order.size(); ++j) {
            // fs::exists follows links and would find "outside" behind the planted name, which
            // says nothing about writing.
            if (j == k) continue;
            EXPECT_EQ(fs::exists(root / "dir" / order[j]), j < k) << order[j];
        }
    }
}

// Code 3 is DOS's "path not found" and 5 its "access denied"; the host's errors have to arrive as
// these numbers.
TEST_F(StartupTest, TempFileFailuresEndWithTheirDosNumbers) {
    struct Case {
        std::string dir;
        int code;
    };
    const Case cases[] = {
        {(root / "missing").string() + "/", 3},
        {(root / "outside").string() + "/", 3},  // a file where a directory should be
        {"/sys/", 5},  // refused even to root
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        TempDir = c.dir;
        EXPECT_EQ(HaltCode(WriteTempFiles), c.code);
    }
    // module.tmp comes before gus.mse in the writing order, so it must lie there complete when the
    // second file fails.
    fs::create_directory(root / "dir" / "gus.mse");  // a directory under a file's name
    TempDir = (root / "dir").string() + "/";
    EXPECT_EQ(HaltCode(WriteTempFiles), 5);
    EXPECT_EQ(fs::file_size(root / "dir" / "module.tmp"), 35012u);
}

TEST_F(StartupTest, PrivateTempDirIsFreshAndRemovedWithItsFiles) {
    UseTmpDir(root.string() + "//");
    MakePrivateTempDir();
    // The slash is cut off because parent_path of a path ending in one gives the directory itself,
    // not its parent.
    const fs::path made = TempDir.substr(0, TempDir.size() - 1);
    EXPECT_EQ(TempDir.back(), '/');
    EXPECT_EQ(made.parent_path(), root);
    // The mask also covers the set-id and sticky bits, so the mode has to be exactly 0700.
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
    RemovePrivateTempDir();
    EXPECT_FALSE(fs::exists(made));

    MakePrivateTempDir();
    const fs::path second = TempDir.substr(0, TempDir.size() - 1);
    std::ofstream(second / "module.tmp") << "goes";
    // A name that is not one of the four temporary files, to show that the directory goes with
    // whatever is in it.
    std::ofstream(second / "a") << "goes too";
    RemovePrivateTempDir();
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(Entries(root), (std::vector<std::string>{"dir", "outside"}));

    UseTmpDir(root / "missing");
    EXPECT_EQ(HaltCode(MakePrivateTempDir), 3);
}

// The whole program in this process: sound choice 7, so every part shows one frame.
TEST_F(StartupTest, RunWithoutSoundEndsOnTheExitScreen) {
    keyboard.Type("7");
    const int code = RunProgram({"-d", (root / "dir").string()}, {.seed = 1});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(NoSound);
    EXPECT_EQ(Screen(), ExitScreen);
    EXPECT_EQ(Entries(root / "dir"), std::vector<std::string>{"module.tmp"}) << "the unplayed module stays";
    // A new driver that has handed out nothing gives the full amount, so a single block still held
    // would make the two differ.
    EXPECT_EQ(xmsDriver.FreeKb(), platform::XmsDriver().FreeKb()) << "every block was freed";
    EXPECT_EQ(kit.queries, 0) << "without sound nothing calls the kit";
}

// The unplayed module of a silent run goes with the private directory.
TEST_F(StartupTest, DefaultTempDirGoesWithTheRun) {
    // Without -d the run makes its private directory under TMPDIR, here inside "dir", so "dir"
    // must be empty again once that is removed.
    UseTmpDir(root / "dir");
    keyboard.Type("7");
    EXPECT_EQ(RunProgram({}, {.seed = 2}), 0);
    EXPECT_EQ(Entries(root / "dir"), std::vector<std::string>{});

    fs::remove_all(root / "dir");
    fs::create_directory(root / "dir");
    EXPECT_EQ(RunProgram({"/GuBo"}), 0);
    EXPECT_EQ(Entries(root / "dir"), std::vector<std::string>{}) << "the greeting writes nothing";
}

// The terminal sees the bar get its first mark before the screen is cleared for the message.
TEST_F(StartupTest, WithoutXmsTheFirstStoreEndsTheProgram) {
    keyboard.Type("7");
    std::FILE* terminal = std::tmpfile();
    // With no driver at all the first store into extended memory fails, while the bar is on screen
    // and the temporary files are written.
    parts.xms = nullptr;
    parts.mirror = platform::TextScreen::Mirror::Terminal;
    parts.mirrorOut = terminal;
    Reinstall();
    EXPECT_EQ(RunProgram({"-d", (root / "dir").string()}, {.seed = 3}), 0);
    // Takes the mirror off the terminal file before that is read and closed. The console's text
    // outlasts Reinstall, as the next check reads it.
    parts.mirror = platform::TextScreen::Mirror::None;
    Reinstall();
    EXPECT_EQ(Screen(), (std::vector<std::string>{"Yo XmS isn't feeling very well (ai ai ai)", "..."}));
    EXPECT_EQ(Entries(root / "dir"), FileNames) << "the temporary files stay";

    // A stream that was written to has to be repositioned before it may be read.
    std::rewind(terminal);
    std::string bytes;
    // c is an int so that the byte 0xFF stays distinct from EOF.
    for (int c; (c = std::fgetc(terminal)) != EOF;) bytes += static_cast<char>(c);
    std::fclose(terminal);
    // "zingos inflation [" is 18 characters long, so the first mark belongs in column 19 of row 3,
    // where the escape sequence moves the cursor before the "o".
    const std::string bar = "zingos inflation [..........]\r\n\x1b[3;19Ho";
    const auto at = bytes.find(bar);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.substr(at + bar.size(), 3), "\x1b[1") << "the screen is cleared right after mark 1";
}

TEST_F(StartupTest, RefusedAllocationEndsAtItsFirstStore) {
    // 325 KB hold exactly five blocks of 65 KB.
    platform::XmsDriver small(65 * 5);  // blocks 6 to 12 are refused
    parts.xms = &small;
    Reinstall();
    keyboard.Type("7");
    EXPECT_EQ(RunProgram({"-d", (root / "dir").string()}, {.seed = 4}), 0);
    EXPECT_EQ(Screen().front(), "Yo XmS isn't feeling very well (ai ai ai)");
    EXPECT_EQ(small.FreeKb(), 0u) << "blocks are not freed on a fatal end";
}

// Warnings for blocks that cannot be freed stand between the two groups of empty lines.
TEST_F(StartupTest, ExitScreenWarnsOncePerFailedFree) {
    TempDir = (root / "dir").string() + "/";
    // Gives every handle a block, as after a full start. The two freed next are then freed a
    // second time by WriteExitScreen, which makes the two warnings.
    for (std::uint16_t* handle : BlockHandles()) *handle = AllocXms(65);
    FreeXms(DistanceMapBlock);
    FreeXms(LogoTextureBlock);
    std::ofstream(root / "dir" / "kule.fen") << "x";
    std::ofstream(root / "dir" / "module.tmp") << "x";
    WriteExitScreen();
    const auto rows = Screen();
    // The 13 rows of a normal exit and two warnings; it also guards the indexing below. rows[8] is
    // screen row 9.
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[8], "");
    EXPECT_EQ(rows[9], "");
    EXPECT_EQ(rows[10], "Yo XmS is out of BaLaNcE!!!");
    EXPECT_EQ(rows[11], "Yo XmS is out of BaLaNcE!!!");
    EXPECT_EQ(rows[12], "");
    EXPECT_EQ(rows[13], "");
    EXPECT_EQ(rows[14], ExitScreen.back());
    EXPECT_EQ(Entries(root / "dir"), std::vector<std::string>{"module.tmp"}) << "missing files are no error";
    EXPECT_EQ(xmsDriver.FreeKb(), platform::XmsDriver().FreeKb());
}

// Calls the start-up steps one by one instead of RunProgram, so that the screen can be read while
// the finished bar is still on it.
TEST_F(StartupTest, MachineLineAndProgressBar) {
    TempDir = (root / "dir").string() + "/";
    ASSERT_EQ(HaltCode(WriteTempFiles), -1);
    InitialiseUnits();
    StartupPreparations();
    Precalculate();
    const auto rows = Screen();
    ASSERT_EQ(rows.size(), 3u);
    const std::string prefix = "Yo FaNzY machine has been DeTecTeD: ";
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    ASSERT_EQ(rows[0].rfind(prefix, 0), 0u);
    // Any name in the table will do, but the rest of the row must be that name whole.
    EXPECT_NE(std::find_if(MachineNames.begin(), MachineNames.end(),
                           [&](const char* n) { return rows[0].substr(prefix.size()) == n; }),
              MachineNames.end());
    EXPECT_EQ(rows[1], "");
    EXPECT_EQ(rows[2], "zingos inflation [" + std::string(17, 'o') + "]");
    EXPECT_EQ(rows[2].size(), 36u) << "the bracket ends in column 36";
    EXPECT_EQ(platform::WhereY(), 4);
    EXPECT_EQ(platform::WhereX(), 1);
    NoSound = true;
    ShutDown();
}

}  // namespace
