/*
 * Prints the extended-memory messages; the fatal one sets text mode before it writes and never
 * returns.
 */
#include "startup/xms_reports.h"

#include "gfx/vga.h"
#include "platform/console.h"
#include "platform/halt.h"

void XmsFatal() {
    SetTextMode();
    platform::WriteLn("Yo XmS isn't feeling very well (ai ai ai)");
    platform::WriteLn("...");
    platform::Halt(0);
}

void XmsFreeWarning() { platform::WriteLn("Yo XmS is out of BaLaNcE!!!"); }
