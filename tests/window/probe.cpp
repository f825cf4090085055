// A still picture in the demo's window, for the window's end-to-end test: a one-pixel checkerboard
// of DAC entry 1 on entry 0, shown until a key press or the close. It prints "shown" once the
// window is up and, at the end, the key the window handed over.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "backend/sdl_window.h"
#include "platform/dac.h"

int main(int argc, char** argv) {
    backend::WindowSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        settings.fullscreen = settings.fullscreen || arg == "--fullscreen";
        settings.uncapped = settings.uncapped || arg == "--uncapped";
    }
    backend::SdlWindow window(settings);
    std::string error;
    if (!window.TryOpen(error)) {
        std::fprintf(stderr, "window-probe: %s\n", error.c_str());
        return 1;
    }
    platform::Dac dac;
    dac.WriteIndex(1);
    for (std::uint8_t c : {63, 40, 10}) dac.WriteData(c);
    std::vector<std::uint8_t> screen(65536, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen[y * 320 + x] = (x + y) % 2;
    window.SetMode(platform::VideoMode::Graphics);
    window.ShowFrame(screen.data(), dac);
    std::puts("shown");
    std::fflush(stdout);
    while (!window.PollKeyWaiting()) window.ShowFrame(screen.data(), dac);
    window.SetMode(platform::VideoMode::Text);
    std::printf("key %d\n", window.TakeKey());
    return 0;
}
