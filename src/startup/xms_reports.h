#pragma once
// The program body's two messages about extended memory.

// Text mode, the complaint and "...", exit code 0. The temporary files stay.
[[noreturn]] void XmsFatal();
// One warning line on the exit screen for a block that could not be freed.
void XmsFreeWarning();
