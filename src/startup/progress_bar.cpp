#include "startup/progress_bar.h"

#include "platform/console.h"

namespace {
int gMarks = 0;
}

void BeginProgressBar() {
    gMarks = 0;
    platform::WriteLn("zingos inflation [..........]");
    platform::GotoXY(19, 3);  // the bar's row under the machine line
}

void ProgressMark() {
    ++gMarks;
    if (gMarks >= 12) platform::GotoXY(platform::WhereX() - 1, platform::WhereY());  // onto the bracket
    platform::Write(gMarks <= 10 ? "o" : "o]");
}

void EndProgressBar() { platform::WriteLn(); }
