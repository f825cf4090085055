// The keyboard: scripted keys for tests, and the terminal keyboard on a real pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "backend/terminal.h"
#include "machine_fixture.h"
#include "platform/keyboard.h"

namespace {

class KeyboardTest : public MachineTest {};

TEST_F(KeyboardTest, ScriptedKeysWaitTheirTurnAndStayUntilRead) {
    keyboard.Type("ab", 2);
    EXPECT_FALSE(platform::KeyPressed());
    EXPECT_FALSE(platform::KeyPressed());
    EXPECT_TRUE(platform::KeyPressed());
    EXPECT_TRUE(platform::KeyPressed());  // testing does not take the key
    EXPECT_EQ(platform::ReadKey(), 'a');
    EXPECT_TRUE(platform::KeyPressed());
    EXPECT_EQ(platform::ReadKey(), 'b');
    EXPECT_FALSE(platform::KeyPressed());
    EXPECT_EQ(keyboard.Tests(), 6);
    EXPECT_EQ(HaltCode([] { platform::ReadKey(); }), 2);  // a read with nothing left cannot wait forever
}

// A child process whose standard input is the slave side of a fresh pseudo-terminal. It reports to
// the parent through a pipe: 'R' when its TerminalKeyboard exists, the key it read (every key up to
// a '.' for ReadKeysToFullStop) or 'K' when a key test came true, 'D' when the keyboard is gone.
class PseudoTerminal {
public:
    enum class Child { ReadOneKey, ReadKeysToFullStop, WaitForKeyTest, WaitForKeyTestThenStay };

    explicit PseudoTerminal(Child what) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const std::string slaveName = ptsname(master_);
        slave_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        int fds[2];
        if (slave_ < 0 || pipe(fds) != 0 || tcgetattr(slave_, &original_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            RunChild(what, slaveName, fds[1]);
        }
        close(fds[1]);
        report_ = fds[0];
    }

    ~PseudoTerminal() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {master_, slave_, report_})
            if (fd >= 0) close(fd);
    }

    bool Started() const { return pid_ > 0; }

    // The next report byte, or -1 after 10 s without one.
    int Report() {
        pollfd p{report_, POLLIN, 0};
        unsigned char c;
        if (poll(&p, 1, 10000) != 1 || read(report_, &c, 1) != 1) return -1;
        return c;
    }

    void Type(char c) { (void)!write(master_, &c, 1); }
    void Type(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
    void Signal(int sig) { kill(pid_, sig); }

    bool FoundCooked() const { return (original_.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO); }
    bool Raw() const { return !(Flags() & (ICANON | ECHO)); }
    bool AsFound() const { return Flags() == original_.c_lflag; }

    int ExitStatus() {
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

private:
    [[noreturn]] static void RunChild(Child what, const std::string& slaveName, int report) {
        setsid();
        const int tty = open(slaveName.c_str(), O_RDWR);  // the session's controlling terminal
        dup2(tty, STDIN_FILENO);
        close(tty);
        auto say = [report](int c) {
            const auto byte = static_cast<unsigned char>(c);
            (void)!write(report, &byte, 1);
        };
        {
            backend::TerminalKeyboard keyboard;
            say('R');
            if (what == Child::ReadOneKey) {
                say(keyboard.ReadKey());
            } else if (what == Child::ReadKeysToFullStop) {
                // Tested first, as the show tests for a key before it reads one.
                for (int key = 0; key != '.';) {
                    while (!keyboard.KeyWaiting()) usleep(1000);
                    say(key = keyboard.ReadKey());
                }
            } else {
                while (!keyboard.KeyWaiting()) usleep(1000);
                say('K');
                if (what == Child::WaitForKeyTestThenStay)
                    for (;;) pause();
            }
        }
        say('D');
        _exit(0);
    }

    tcflag_t Flags() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t.c_lflag;
    }

    int master_ = -1, slave_ = -1, report_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    termios original_{};
};

TEST(TerminalKeyboard, RawWithoutEchoWhileItLivesThenAsFound) {
    PseudoTerminal pty(PseudoTerminal::Child::ReadOneKey);
    ASSERT_TRUE(pty.Started());
    ASSERT_TRUE(pty.FoundCooked());
    ASSERT_EQ(pty.Report(), 'R');
    EXPECT_TRUE(pty.Raw());
    pty.Type('q');  // one byte, no line end needed
    EXPECT_EQ(pty.Report(), 'q');
    EXPECT_EQ(pty.Report(), 'D');
    EXPECT_TRUE(pty.AsFound());
    EXPECT_EQ(pty.ExitStatus(), 0);
}

// A key that sends an escape sequence (a cursor key, a function key) is one key, 0, as the window
// gives a key without a character; nothing of it is left over to answer the next question or to
// reach the shell. Escape alone is Escape once nothing follows it for a moment.
TEST(TerminalKeyboard, EscapeSequencesAreOneKey) {
    const struct {
        const char* name;
        std::string typed;
        std::string keys;
    } cases[] = {
        {"cursor up", "\x1b[A", std::string(1, '\0')},
        {"cursor up, application mode", "\x1bOA", std::string(1, '\0')},
        {"F1", "\x1bOP", std::string(1, '\0')},
        {"F5", "\x1b[15~", std::string(1, '\0')},
        {"Ctrl+Right", "\x1b[1;5C", std::string(1, '\0')},
        {"two cursor keys", "\x1b[D\x1b[C", std::string(2, '\0')},
        {"Escape alone", "\x1b", "\x1b"},
        {"Escape twice", "\x1b\x1b", "\x1b\x1b"},
        {"Escape, then a key", "\x1bx", "\x1bx"},
        {"a key, then a cursor key", "7\x1b[B", std::string("7") + '\0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal pty(PseudoTerminal::Child::ReadKeysToFullStop);
        ASSERT_TRUE(pty.Started());
        ASSERT_EQ(pty.Report(), 'R');
        pty.Type(c.typed);
        // Escape alone is known only once nothing more comes; the full stop is typed after that.
        if (c.typed.back() == '\x1b') usleep(500000);
        pty.Type('.');
        std::string keys;
        for (int key; (key = pty.Report()) != '.' && key >= 0;) keys += static_cast<char>(key);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(pty.Report(), 'D');
        EXPECT_EQ(pty.ExitStatus(), 0);
    }
}

TEST(TerminalKeyboard, SigtermIsAKeyPressAndTheShowEndsNormally) {
    PseudoTerminal pty(PseudoTerminal::Child::WaitForKeyTest);
    ASSERT_TRUE(pty.Started());
    ASSERT_EQ(pty.Report(), 'R');
    EXPECT_TRUE(pty.Raw());
    pty.Signal(SIGTERM);
    EXPECT_EQ(pty.Report(), 'K');
    EXPECT_EQ(pty.Report(), 'D');
    EXPECT_TRUE(pty.AsFound());
    EXPECT_EQ(pty.ExitStatus(), 0);
}

// The second signal ends the process as the signal itself would have, once the terminal is back.
TEST(TerminalKeyboard, SecondSigtermEndsAtOnceAndPutsTheTerminalBack) {
    PseudoTerminal pty(PseudoTerminal::Child::WaitForKeyTestThenStay);
    ASSERT_TRUE(pty.Started());
    ASSERT_EQ(pty.Report(), 'R');
    pty.Signal(SIGTERM);
    ASSERT_EQ(pty.Report(), 'K');
    EXPECT_TRUE(pty.Raw());
    pty.Signal(SIGTERM);
    EXPECT_EQ(pty.ExitStatus(), 1000 + SIGTERM);
    EXPECT_TRUE(pty.AsFound());
}

TEST(TerminalKeyboard, PlainBytesFromAPipeUntilItEnds) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The bytes are in the pipe and its writer gone before the child first looks.
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    close(fds[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        backend::TerminalKeyboard keyboard;
        int code = 0;
        if (!keyboard.KeyWaiting() || keyboard.ReadKey() != 'a') code |= 1;
        if (keyboard.ReadKey() != 'b') code |= 2;
        if (keyboard.KeyWaiting() || keyboard.KeyWaiting()) code |= 4;  // ended input presses nothing
        _exit(code);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
