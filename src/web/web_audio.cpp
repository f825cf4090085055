#include <emscripten.h>

#include "web_platform.h"

// An AudioContext at the rate; the rate it runs at, 0 when the browser gives none.
EM_JS(int, web_audio_open, (int rate), { return Module.web.audioOpen(rate); });
// The node starts pulling frames: web_audio_render is called for each block.
EM_JS(void, web_audio_start, (), { Module.web.audioStart(); });
EM_JS(void, web_audio_stop, (), { Module.web.audioStop(); });
EM_JS(void, web_audio_close, (), { Module.web.audioClose(); });
EM_JS(double, web_audio_heard_frame, (), { return Module.web.audioHeardFrame(); });

namespace web {
namespace {
WebAudioOutput* gOpen = nullptr;
}

bool WebAudioOutput::Open(int rate, int, platform::ModulePlayer& player) {
    rate_ = web_audio_open(rate);
    if (rate_ <= 0) return false;
    player_ = &player;
    gOpen = this;
    return true;
}

void WebAudioOutput::Start() { web_audio_start(); }
void WebAudioOutput::Stop() { web_audio_stop(); }

void WebAudioOutput::Close() {
    web_audio_close();
    if (gOpen == this) gOpen = nullptr;
    player_ = nullptr;
}

std::uint64_t WebAudioOutput::HeardFrame() { return static_cast<std::uint64_t>(web_audio_heard_frame()); }

const std::int16_t* WebAudioOutput::Render(int frames) {
    block_.resize(2 * static_cast<std::size_t>(frames));
    if (player_) player_->Render(block_.data(), static_cast<std::size_t>(frames));
    return block_.data();
}

}  // namespace web

// Called by the page's audio node for its next block.
extern "C" EMSCRIPTEN_KEEPALIVE const std::int16_t* web_audio_render(int frames) {
    return web::gOpen ? web::gOpen->Render(frames) : nullptr;
}
