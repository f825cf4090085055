/*
 * Reports run-time errors on the text screen and ends the program by throwing ProgramHalt.
 * Throwing does not run the exit handlers: they wait on a stack of their own until RunExitHandlers
 * is called.
 */
#include "platform/halt.h"

#include <string>
#include <vector>

#include "platform/console.h"

namespace platform {
namespace {
std::vector<ExitHandler>& Handlers() {
    static std::vector<ExitHandler> handlers;
    return handlers;
}

const char* RunErrorText(int code) {
    switch (code) {
        case 2: return "File not found";
        case 3: return "Path not found";
        case 4: return "Too many open files";
        case 5: return "File access denied";
        case 25: return "Disk seek error";
        case 100: return "Disk read error";
        case 101: return "Disk write error";
        case 102: return "File not assigned";
        case 103: return "File not open";
        case 203: return "Heap overflow error";
        default: return "I/O error";
    }
}
}  // namespace

void Halt(int code) { throw ProgramHalt{code}; }

void ReportRunError(int code) { WriteLn("Runtime error " + std::to_string(code) + ": " + RunErrorText(code)); }

void RunError(int code) {
    ReportRunError(code);
    Halt(code);
}

void AddExitHandler(ExitHandler handler) { Handlers().push_back(handler); }

void RunExitHandlers() {
    auto& handlers = Handlers();
    while (!handlers.empty()) {
        // Taken off before it is called, so a handler that halts is not run again by a later call,
        // and one added by a handler runs next.
        ExitHandler h = handlers.back();
        handlers.pop_back();
        h();
    }
}

}  // namespace platform
