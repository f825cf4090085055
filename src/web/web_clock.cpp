/*
 * Turns the page's fractional milliseconds into whole nanoseconds: 1.5 becomes 1500000.
 */
#include <emscripten.h>

#include "web_platform.h"

EM_JS(double, web_show_ms, (), { return Module.web.showMs(); });

namespace web {
std::int64_t ShowClock::Nanoseconds() { return static_cast<std::int64_t>(web_show_ms() * 1e6); }
}  // namespace web
