/*
 * Keeps one pointer to the installed parts, which the accessors consult on each call, so a swap
 * takes effect at once. Each Machine remembers the parts it replaced and restores them, so
 * machines must be destroyed in reverse order of construction.
 */
#include "platform/machine.h"

namespace platform {
namespace {
const MachineParts gNoMachine;
const MachineParts* gInstalled = &gNoMachine;

template <typename Part, typename Default>
Part& OrDefault(Part* part, Default& fallback) {
    return part ? *part : fallback;
}

void ApplyMirror(const MachineParts& parts) { TheConsole().SetMirror(parts.mirror, parts.mirrorOut); }
}  // namespace

XmsDriver* BuiltInXmsDriver() {
    static XmsDriver driver;
    return &driver;
}

Machine::Machine(const MachineParts& parts) : parts_(parts), previous_(gInstalled) {
    // Points at this object's own copy, so the caller's MachineParts may go away, but the devices
    // it names must outlive their use.
    gInstalled = &parts_;
    ApplyMirror(parts_);
}

Machine::~Machine() {
    gInstalled = previous_;
    // The mirror is pushed into the console rather than looked up per call, so it has to be set
    // again here.
    ApplyMirror(*gInstalled);
}

Clock& TheClock() {
    static RealClock real;
    return OrDefault(gInstalled->clock, real);
}

Display& TheDisplay() {
    static HeadlessDisplay headless;
    return OrDefault(gInstalled->display, headless);
}

Keyboard& TheKeyboard() {
    static ScriptedKeyboard none;
    return OrDefault(gInstalled->keyboard, none);
}

XmsDriver* TheXmsDriver() { return gInstalled->xms; }

MusicKit& TheKit() {
    static ScriptedMusicKit none;
    return OrDefault(gInstalled->kit, none);
}

}  // namespace platform
