/*
 * Hands out the display last set, or one shared headless display while none is.
 */
#include "platform/display.h"

namespace platform {
namespace {
Display* gDisplay = nullptr;
}

Display& TheDisplay() {
    static HeadlessDisplay headless;
    return gDisplay ? *gDisplay : headless;
}

void SetDisplay(Display* display) { gDisplay = display; }

}  // namespace platform
