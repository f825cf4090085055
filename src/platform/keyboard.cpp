/*
 * Scripted keys become waiting by counted tests, not by time; the free functions check for an
 * interrupt before they ask the installed keyboard.
 */
#include "platform/keyboard.h"


#include "platform/halt.h"
#include "platform/interrupt.h"

namespace platform {

void ScriptedKeyboard::Type(const std::string& keys, int afterTests) {
    for (unsigned char c : keys) keys_.push_back({c, tests_ + afterTests});
}

bool ScriptedKeyboard::KeyWaiting() {
    ++tests_;
    // With afterTests 2 on a fresh keyboard readyAt is 2, so the third test is the first to report
    // the key.
    return !keys_.empty() && keys_.front().readyAt < tests_;
}

int ScriptedKeyboard::ReadKey() {
    if (keys_.empty()) Halt(2);
    int key = keys_.front().key;
    keys_.pop_front();
    return key;
}

bool KeyPressed() { return InterruptRequested() || TheKeyboard().KeyWaiting(); }

int ReadKey() {
    if (InterruptRequested()) Halt(InterruptExitCode);
    return TheKeyboard().ReadKey();
}

}  // namespace platform
