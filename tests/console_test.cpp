// The 80x25 text screen and its two mirrors.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console.h"

namespace {

using platform::TextScreen;

// Collects what a mirror writes.
class Capture {
public:
    // The stream keeps its text in a buffer of its own and reports address and size through data_
    // and size_, so the object must not move while file_ is open.
    Capture() : file_(open_memstream(&data_, &size_)) {}
    ~Capture() {
        // Closing comes first because it may still write to the buffer and update data_; the
        // buffer then belongs to the caller and needs free.
        std::fclose(file_);
        std::free(data_);
    }
    std::FILE* File() { return file_; }
    std::string Text() {
        // data_ and size_ are current only after a flush or close. Nothing is reset here, so each
        // call returns all the text since construction.
        std::fflush(file_);
        return std::string(data_, size_);
    }

private:
    // Members are initialised in this order. With file_ declared first, these two defaults would
    // overwrite what open_memstream had stored.
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

const std::string kTitle =
    "Quarzic Hollowgrind ZiNGoS                                            Vembry-Q7Z";

TEST(TextScreen, CursorFollowsTheText) {
    TextScreen screen;
    screen.Write("abc");
    EXPECT_EQ(screen.WhereX(), 4);
    EXPECT_EQ(screen.WhereY(), 1);
    screen.WriteLn("de");
    EXPECT_EQ(screen.WhereX(), 1);
    EXPECT_EQ(screen.WhereY(), 2);
    // A newline inside Write also returns to column 1: "x" stays on row 2 and "y" starts row 3.
    screen.Write("x\ny");
    EXPECT_EQ(screen.Row(2), "x");
    EXPECT_EQ(screen.Row(3), "y");
    screen.GotoXY(10, 7);
    screen.Write("at");
    // The nine cells skipped by the jump to column 10 read as blanks, while the untouched cells
    // after the text are left out of Row.
    EXPECT_EQ(screen.Row(7), "         at");
    EXPECT_EQ(screen.WhereX(), 12);
    // One step past each limit: columns run from 1 to 80 and rows from 1 to 25.
    for (auto [x, y] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}}) {
        screen.GotoXY(x, y);  // off the screen: ignored
        EXPECT_EQ(screen.WhereX(), 12);
        EXPECT_EQ(screen.WhereY(), 7);
    }
}

TEST(TextScreen, MarksOverwriteInPlace) {
    TextScreen screen;
    screen.WriteLn("Yo FaNzY machine has been DeTecTeD: 486");
    screen.WriteLn();
    screen.WriteLn("zingos inflation [..........]");
    // "zingos inflation [" takes 18 columns, so column 19 is the first dot. Ten marks reach column
    // 28, and the next "o]" covers the old bracket at 29 and puts a new one at 30, leaving the
    // cursor at 31.
    screen.GotoXY(19, 3);
    for (int mark = 1; mark <= 10; ++mark) screen.Write("o");
    screen.Write("o]");
    EXPECT_EQ(screen.WhereX(), 31);
    for (int mark = 12; mark <= 17; ++mark) {
        // Stepping back one column lands on the "]". Writing two characters from there moves the
        // cursor on by one in total, so six rounds take it from 31 to 37.
        screen.GotoXY(screen.WhereX() - 1, screen.WhereY());
        screen.Write("o]");
    }
    EXPECT_EQ(screen.Row(3), "zingos inflation [" + std::string(17, 'o') + "]");
    EXPECT_EQ(screen.WhereX(), 37);
}

TEST(TextScreen, AnEightyCharacterLineFillsOneRow) {
    ASSERT_EQ(kTitle.size(), 80u);
    TextScreen screen;
    // Filling column 80 must not move to the next row by itself. If it did, the line end would add
    // a second step and the text expected on row 4 would land on row 5.
    screen.WriteLn(kTitle);
    screen.WriteLn();
    screen.WriteLn();
    screen.WriteLn("ZiNGoS Quarzic bug at E034:4327    (ai ai ai)");
    EXPECT_EQ(screen.Row(1), kTitle);
    EXPECT_EQ(screen.Row(2), "");
    EXPECT_EQ(screen.Row(3), "");
    EXPECT_EQ(screen.Row(4), "ZiNGoS Quarzic bug at E034:4327    (ai ai ai)");

    TextScreen wrapping;
    wrapping.Write(kTitle);
    EXPECT_EQ(wrapping.WhereY(), 1);
    wrapping.Write("!");  // the 81st character starts the next row
    EXPECT_EQ(wrapping.Row(2), "!");
    EXPECT_EQ(wrapping.WhereX(), 2);
    EXPECT_EQ(wrapping.WhereY(), 2);
}

TEST(TextScreen, ScrollsAtTheBottomRow) {
    TextScreen screen;
    for (int i = 1; i <= 26; ++i) screen.WriteLn("line " + std::to_string(i));
    EXPECT_EQ(screen.Row(1), "line 3");
    EXPECT_EQ(screen.Row(24), "line 26");
    EXPECT_EQ(screen.Row(25), "");
    EXPECT_EQ(screen.WhereY(), 25);
    screen.GotoXY(80, 25);
    screen.Write("ab");  // wraps off the bottom row
    EXPECT_EQ(screen.Row(23), "line 26");
    EXPECT_EQ(screen.Row(24), std::string(79, ' ') + "a");
    EXPECT_EQ(screen.Row(25), "b");
    screen.Clear();
    EXPECT_EQ(screen.Row(23), "");
    EXPECT_EQ(screen.WhereX(), 1);
    EXPECT_EQ(screen.WhereY(), 1);
}

TEST(Cp437, HighBytesAgreeWithIconv) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    // iconv_open reports failure as -1 cast to its handle type, not as null.
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int c = 0x20; c < 0x100; ++c) {
        if (c == 0x7F) continue;  // DEL: a control character, not a glyph
        char in = static_cast<char>(c);
        char out[8];
        char* inp = &in;
        char* outp = out;
        std::size_t inLeft = 1, outLeft = sizeof out;
        // iconv moves outp past the bytes it wrote, so out to outp is the converted character.
        // Eight bytes are ample for one character in UTF-8.
        ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1)) << c;
        EXPECT_EQ(platform::Cp437ToUtf8(static_cast<unsigned char>(c)), std::string(out, outp)) << std::hex << c;
    }
    iconv_close(cd);
    EXPECT_EQ(platform::Cp437ToUtf8("Bl\x91ster"), "Bl\xC3\xA6ster");
}

TEST(PlainLineMirror, RowsGoOutInOrderAsUtf8) {
    Capture capture;
    TextScreen screen;
    screen.SetMirror(TextScreen::Mirror::Lines, capture.File());
    screen.WriteLn("Bl\x91ster");
    screen.WriteLn();
    screen.WriteLn("zingos inflation [..........]");
    screen.GotoXY(19, 3);
    screen.Write("o");
    // The mark has changed row 3 again, but that row has not been finished a second time, so only
    // its first form is out.
    EXPECT_EQ(capture.Text(), "Bl\xC3\xA6ster\n\nzingos inflation [..........]\n");
    screen.Clear();  // the partly written row was on the screen, so it goes out before the clear
    screen.WriteLn("Yo XmS");
    screen.GotoXY(1, 5);  // nothing pending: nothing more goes out
    screen.Write(kTitle);
    screen.Flush();  // at the end, a partly written row goes out too
    // Row 3 appears twice, as first finished and as later marked. The jump from row 2 to row 5
    // gives no empty lines for the rows passed over.
    EXPECT_EQ(capture.Text(), "Bl\xC3\xA6ster\n\nzingos inflation [..........]\nzingos inflation [o.........]\n"
                              "Yo XmS\n" + kTitle + "\n");
}

// Blanks the program wrote at the end of a text go out with it; blanks nobody wrote do not.
TEST(PlainLineMirror, TrailingBlanksThatWereWrittenGoOut) {
    Capture capture;
    TextScreen screen;
    screen.SetMirror(TextScreen::Mirror::Lines, capture.File());
    screen.WriteLn(" Select Your ZiNGoS Sound Card: ");
    screen.WriteLn("   ");
    screen.Write("ab");
    // Going back within the row sends nothing, so "ab" is never seen: "x" and a written blank
    // replace both characters before the line ends.
    screen.GotoXY(1, 3);
    screen.WriteLn("x ");
    EXPECT_EQ(capture.Text(), " Select Your ZiNGoS Sound Card: \n   \nx \n");
}

// Held output reaches the mirror only when let out; dropped, none of it ever does.
TEST(PlainLineMirror, HeldOutputIsLetOutOrDropped) {
    for (bool release : {true, false}) {
        Capture capture;
        TextScreen screen;
        screen.SetMirror(TextScreen::Mirror::Lines, capture.File());
        screen.HoldOutput();
        screen.WriteLn("ZiNGoS 3D engine v1.0");
        screen.Write("0");
        EXPECT_EQ(capture.Text(), "");
        if (release)
            screen.ReleaseOutput();
        else
            screen.DropHeldOutput();
        screen.WriteLn();
        screen.RestoreTerminal();
        // A drop loses the finished first row, but the row still being written goes out whole when
        // WriteLn ends it, including the "0" from before the drop. RestoreTerminal then finds
        // nothing pending to add.
        EXPECT_EQ(capture.Text(), release ? "ZiNGoS 3D engine v1.0\n0\n" : "0\n") << release;
        EXPECT_EQ(screen.Row(1), "ZiNGoS 3D engine v1.0") << "the screen keeps what was written";
    }
}

// The terminal mirror drives a real terminal (tmux) to the same picture and cursor as the screen.
TEST(TerminalMirror, AgreesWithTmux) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    Capture capture;
    TextScreen screen;
    screen.SetMirror(TextScreen::Mirror::Terminal, capture.File());
    screen.Clear();
    for (int i = 1; i <= 30; ++i) screen.WriteLn("line " + std::to_string(i));
    screen.GotoXY(19, 3);
    screen.Write("ooo");
    screen.GotoXY(1, 24);
    // The dashes fill row 24 to its last column, so "wrapped" must start row 25 on both sides. The
    // two line ends that follow scroll the dashes up to row 22.
    screen.Write(std::string(80, '-'));
    screen.Write("wrapped");
    screen.WriteLn(" Bl\x91ster \x9b\xb0\xdb");
    screen.WriteLn(kTitle);
    screen.Write("end");
    screen.RestoreTerminal();

    const std::string dir = testing::TempDir();
    const std::string stream = dir + "terminal-mirror-" + std::to_string(getpid()) + ".bin";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // tmux reads it.
    std::ofstream(stream, std::ios::binary) << capture.Text();
    // A socket name with the process number and an empty configuration keep this server apart from
    // the user's own sessions and settings.
    const std::string tmux = "tmux -u -f /dev/null -L demo-test-" + std::to_string(getpid());
    // The pane signals "shown" once cat has ended, and the sleep keeps it open for the capture.
    // The timeout turns a lost signal into a failure instead of a hang.
    const std::string start = tmux + " new-session -d -x 80 -y 25 -s mirror \"cat '" + stream + "'; " + tmux +
                              " wait-for -S shown; sleep 60\" && timeout 20 " + tmux + " wait-for shown";
    ASSERT_EQ(std::system(start.c_str()), 0);
    auto run = [](const std::string& command) {
        std::string out;
        if (std::FILE* p = popen(command.c_str(), "r")) {
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
            pclose(p);
        }
        return out;
    };
    const std::string pane = run(tmux + " capture-pane -p -t mirror");
    const std::string cursor = run(tmux + " display-message -p -t mirror '#{cursor_x},#{cursor_y}'");
    // Both answers are in hand, so the server and the file go before the assertions below, which
    // can leave the test early.
    std::system((tmux + " kill-server").c_str());
    std::remove(stream.c_str());

    std::vector<std::string> rows;
    std::size_t start_ = 0;
    for (std::size_t end; (end = pane.find('\n', start_)) != std::string::npos; start_ = end + 1)
        rows.push_back(pane.substr(start_, end - start_));
    ASSERT_EQ(rows.size(), 25u) << pane;
    // Row returns the screen's own code page while tmux prints UTF-8, so the row is converted
    // before comparing.
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(rows[r - 1], platform::Cp437ToUtf8(screen.Row(r))) << "row " << r;
    // tmux counts the cursor from 0 and the screen from 1.
    EXPECT_EQ(cursor, std::to_string(screen.WhereX() - 1) + "," + std::to_string(screen.WhereY() - 1) + "\n");
    EXPECT_EQ(screen.Row(25), "end");
}

}  // namespace
