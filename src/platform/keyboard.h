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

// What a run ends with when an interrupt comes where a key is asked for, and when a key is asked for
// after standard input has ended and nothing else can give one.
constexpr int InterruptExitCode = 130;
constexpr int NoKeyboardExitCode = 1;

// The installed machine's keyboard (platform/machine.h).
Keyboard& TheKeyboard();

// As the program's units use them. An interrupt (platform/interrupt.h) counts as a key press
// whatever keyboard is installed, so a show ends through its normal shutdown; a key read after an
// interrupt ends the program with InterruptExitCode.
bool KeyPressed();
int ReadKey();

}  // namespace platform
