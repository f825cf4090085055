#pragma once
// The keyboard as the program sees it: a test whether a key is waiting, and a blocking read of one
// key without echo. A key that is only tested stays waiting.
#include <deque>
#include <string>

namespace platform {

class Keyboard {
public:
    virtual ~Keyboard() = default;
    virtual bool KeyWaiting() = 0;
    virtual int ReadKey() = 0;  // the key's byte; waits for one
};

// Keys from a script, for tests: each key becomes waiting after a number of key tests.
class ScriptedKeyboard : public Keyboard {
public:
    explicit ScriptedKeyboard(std::string keys = {}) { Type(keys); }
    void Type(const std::string& keys, int afterTests = 0);
    bool KeyWaiting() override;
    int ReadKey() override;  // with nothing scripted: a halt with code 2 rather than waiting forever
    int Tests() const { return tests_; }

private:
    struct Pending {
        int key;
        int readyAt;
    };
    std::deque<Pending> keys_;
    int tests_ = 0;
};

// What a run ends with when an interrupt (SIGINT, SIGTERM, SIGHUP) comes where a key is asked for,
// and when a key is asked for after standard input has ended and nothing else can give one.
constexpr int InterruptExitCode = 130;
constexpr int NoKeyboardExitCode = 1;

// Bytes from standard input. On a terminal it is put into raw mode without echo for as long as a
// TerminalKeyboard lives, and put back on every exit path, signals included (the ending handlers
// are installed with the first one). A key read after the input has ended says so in one line and
// ends the program with NoKeyboardExitCode.
class TerminalKeyboard : public Keyboard {
public:
    TerminalKeyboard();
    ~TerminalKeyboard() override;
    bool KeyWaiting() override;
    int ReadKey() override;

private:
    int pending_ = -1;
    bool endOfInput_ = false;
    bool raw_ = false;  // this object holds raw mode
};

Keyboard& TheKeyboard();
void SetKeyboard(Keyboard* keyboard);

// As the program's units use them. An interrupt counts as a key press whatever keyboard is installed,
// so a show ends through its normal shutdown; a key read after an interrupt ends the program.
bool KeyPressed();
int ReadKey();

}  // namespace platform
