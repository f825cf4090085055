/*
 * Splits the demo's value-taking options from the argument list. Recognised pairs go into live,
 * and the rest replaces args only once the whole list has parsed, so a failed call leaves args
 * whole while live may already hold earlier values.
 */
#include "startup/live_options.h"

#include <charconv>

bool TakeLiveOptions(std::vector<std::string>& args, LiveOptions& live, std::string& error) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a != "--timeline" && a != "--audio-delay") {
            rest.push_back(a);
            continue;
        }
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = a + (a == "--timeline" ? " needs a file name" : " needs milliseconds");
            return false;
        }
        const std::string& v = args[++i];
        if (a == "--timeline") {
            live.timeline = v;
            continue;
        }
        int ms = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
        // The number must use up the whole text: "250" passes, "250ms" fails because end stops at
        // the m.
        if (ec != std::errc() || end != v.data() + v.size() || ms < 0 || ms > MaxAudioDelayMs) {
            error = "bad value '" + v + "' for --audio-delay: whole milliseconds, 0 to " +
                    std::to_string(MaxAudioDelayMs);
            return false;
        }
        live.audioDelayMs = ms;
    }
    args = std::move(rest);
    return true;
}
