#pragma once
// The machine the program runs on: everything it sees of the world outside its own code. Each
// entry point (the demo, demo-capture, the tests, the bench) fills in the parts it brings and
// installs them as one Machine; the units reach them through TheClock(), TheDisplay(),
// TheKeyboard(), TheKit(), TheXmsDriver() and TheConsole(). Destroying the Machine takes it down
// again and puts back the machine that was installed before it, so machines nest (a test may swap
// one part for a while).
#include <cstdio>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/music_kit.h"
#include "platform/xms_driver.h"

namespace platform {

// The driver a machine has unless it brings its own: 16 MB and 32 handles.
XmsDriver* BuiltInXmsDriver();

struct MachineParts {
    Clock* clock = nullptr;        // nullptr: the real monotonic clock
    Display* display = nullptr;    // nullptr: a headless display
    Keyboard* keyboard = nullptr;  // nullptr: no keys at all (reading one ends the program, code 2)
    MusicKit* kit = nullptr;       // nullptr: a kit that loads nothing and answers order 0, row 0
    XmsDriver* xms = BuiltInXmsDriver();  // nullptr: no XMS driver installed
    TextScreen::Mirror mirror = TextScreen::Mirror::None;
    std::FILE* mirrorOut = stdout;
};

class Machine {
public:
    explicit Machine(const MachineParts& parts);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

private:
    MachineParts parts_;
    const MachineParts* previous_;
};

}  // namespace platform
