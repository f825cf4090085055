#pragma once
// The two messages of the extended-memory store: a store that failed ends the program, a free that
// failed is one warning line on the exit screen.

// Text mode, the two lines, exit code 0.
[[noreturn]] void XmsFatal();
void XmsFreeWarning();
