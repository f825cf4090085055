#pragma once
// The exit code a call ends the program with.
#include "platform/halt.h"

// The code of the halt inside f, or -1 when f returns.
template <typename F>
int HaltCode(F f) {
    try {
        f();
    } catch (const platform::ProgramHalt& halt) {
        return halt.code;
    }
    return -1;
}
