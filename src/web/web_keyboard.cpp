/*
 * Hands the page's queued keys to the program one at a time. ReadKey blocks by letting the display
 * wait and blink until the queue holds a key.
 */
#include <emscripten.h>

#include <string_view>

#include "web_platform.h"

EM_JS(int, web_key_waiting, (), { return Module.web.keys.length > 0; });
EM_JS(int, web_take_key, (), { return Module.web.keys.shift(); });
EM_JS(void, web_menu_keys, (int shown), { Module.web.menuKeys(shown); });

namespace web {
namespace {
// The sound menu is on the screen: its last entry is there.
bool SoundMenuShown() {
    constexpr std::string_view last = "   7. Nosound";
    const auto& screen = platform::TheConsole();
    // Cells count from 1, and the entry must begin in column 1 to match.
    for (int row = 1; row <= platform::TextScreen::Rows; ++row) {
        bool match = true;
        for (std::size_t i = 0; i < last.size() && match; ++i)
            match = screen.Cell(static_cast<int>(i) + 1, row) == static_cast<unsigned char>(last[i]);
        if (match) return true;
    }
    return false;
}
}  // namespace

bool PageKeyboard::KeyWaiting() { return web_key_waiting() != 0; }

int PageKeyboard::ReadKey() {
    // Decided once, before the wait, so that showing and hiding the menu keys stay paired.
    const bool menu = display_.Mode() == platform::VideoMode::Text && SoundMenuShown();
    if (menu) web_menu_keys(1);
    while (!web_key_waiting()) display_.WaitAndBlink();
    if (menu) web_menu_keys(0);
    return web_take_key();
}

}  // namespace web
