#pragma once
// However the process ends (the end of main, a halt, a fatal signal, an exception nobody caught),
// the terminal is left as it was found and the private temporary directory goes with everything in
// it. What the handlers do is safe inside a signal handler.
#include <string>

namespace platform {

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, so that no file or connection the
// program opens later takes one of them. The first thing main does.
void OpenStandardDescriptors();

// Fatal signals put the terminal back, remove the private directory and end the process with the
// signal's own status; their handlers run on a stack of their own in the thread that installs them,
// so a stack that has overflowed is cleaned up after too. Ctrl-Z gives the terminal back before the process stops and takes raw mode
// again when it continues. SIGINT, SIGTERM and SIGHUP are an interrupt (platform/interrupt.h); a
// second one ends the process like a fatal signal: interrupt asks for it, and tells whether one was
// asked for already (platform::RequestInterrupt). SIGXFSZ is ignored, so a write past the
// file-size limit comes back short. An exception nobody catches cleans up the same way before the
// abort, and so does exit() from anywhere. Safe to call again.
void InstallEndingHandlers(bool (*interrupt)());

// Standard input as the keyboard: when it is a terminal, its modes are saved (the first time) and
// it is switched to single keys without echo. False when standard input is no terminal.
bool EnterRawTerminal();
// The saved modes back on standard input.
void LeaveRawTerminal();
// Whether standard input's keys can be read: a terminal's not while the process is in the
// background, where a read would stop it. Raw mode held is put in force once the process is in the foreground (fg).
bool TerminalKeysReachable();
// The text screen tells when it has narrowed the terminal's scrolling to its own rows.
void NoteScrollRegion(bool set);
// True once after the process has been continued from a stop: the screen is to be drawn again.
bool TakeResume();

// The private directory to be removed however the program ends; an empty name forgets it.
void SetPrivateDirectory(const std::string& dir);
// Removes the private directory with everything in it, now: subdirectories to any depth, symbolic
// links as links (what they point to stays).
void RemovePrivateDirectory();

}  // namespace platform
