// The show in a web page: the canvas, the page's keys, Web Audio and the module player as the
// machine, then the program's road, which blocks as it does everywhere (under Asyncify). The page's
// address chooses the mode: the show, or ?digest / ?bench / ?hold=N,... with &seed=N&fps=F on the
// virtual clock (web_modes.h).
#include <emscripten.h>

#include "backend/module_mixer.h"
#include "platform/machine.h"
#include "sound/real_music_kit.h"
#include "startup/live_display.h"
#include "startup/program.h"
#include "web_modes.h"
#include "web_platform.h"

EM_JS(int, web_mode, (), { return Module.web.mode; });
EM_JS(int, web_timeline, (), { return Module.web.timeline; });
EM_JS(double, web_seed, (), { return Module.web.seed; });
EM_JS(double, web_fps, (), { return Module.web.fps; });
// The program has ended with this code: the page says so (the last screen stays).
EM_JS(void, web_ended, (int code), { Module.web.ended(code); });

namespace {
// In the in-memory file system, outside the program's private directory; its times are the show
// clock's (performance.now() while the page is not hidden).
constexpr const char* TimelinePath = "/timeline.csv";

[[noreturn]] void RunShow() {
    web::ShowClock clock;
    web::CanvasDisplay display;
    web::PageKeyboard keyboard(display);
    backend::ModuleMixer mixer;
    web::WebAudioOutput audio;
    RealMusicKit kit(mixer, audio);
    LiveDisplay live(display, [&display] { return display.LastPresentedNs(); }, kit);
    platform::MachineParts parts;
    parts.clock = &clock;
    parts.display = &live;
    parts.keyboard = &keyboard;
    parts.kit = &kit;
    // The text also goes to the browser's console, line by line.
    parts.mirror = platform::TextScreen::Mirror::Lines;
    const platform::Machine machine(parts);
    platform::TheConsole().SetWatcher(&display);
    if (web_timeline()) {
        if (std::FILE* timeline = std::fopen(TimelinePath, "w")) live.WriteTimelineTo(timeline);
    }
    const int code = RunProgram({});
    live.CloseTimeline();
    web_ended(code);
    // The last screen stays, its cursor blinking, as long as the page is open.
    for (;;) {
        while (keyboard.KeyWaiting()) keyboard.ReadKey();
        display.WaitAndBlink();
    }
}
}  // namespace

int main() {
    const auto seed = static_cast<std::uint64_t>(web_seed());
    if (web_mode() == 0) RunShow();
    const int mode = web_mode();
    const int code = mode == 1   ? web::RunDigest(seed, web_fps())
                     : mode == 2 ? web::RunBench(seed, web_fps())
                                 : web::RunHold(seed, web_fps());
    web_ended(code);
    return code;
}
