#pragma once
// Ending the program from anywhere: the DOS program halts with an exit code from deep inside its
// units. Here a halt unwinds to main (or to a test), which runs the exit handlers and returns the code.
#include <string_view>

namespace platform {

struct ProgramHalt {
    int code;
};

[[noreturn]] void Halt(int code);

// The run time's one-line error report ("Runtime error N: ..."), then Halt(code).
[[noreturn]] void RunError(int code);
void ReportRunError(int code);  // the report alone

// Run-time error for an allocation that failed: the heap is exhausted.
constexpr int HeapOverflow = 203;

// The exit-handler chain: handlers run once, newest first, however the program ends.
using ExitHandler = void (*)();
void AddExitHandler(ExitHandler handler);
void RunExitHandlers();

}  // namespace platform
