#pragma once
// The live program's timeline (--timeline FILE): one line per frame that reached the screen, with
// the time it got there on the monotonic clock and the music position it was computed from:
//   frame,presented_ns,part,order,row,ticks,answered_ns
// The columns are demo-capture's where they mean the same; presented_ns takes the place of its
// show-time seconds. order and row are the kit's last answer before the frame was shown, given at
// answered_ns.
#include <cstdio>
#include <functional>
#include <string>

#include "platform/display.h"
#include "platform/module_player.h"

class TimelineDisplay : public platform::Display {
public:
    // When the inner display last put a frame on the screen (steady_clock, ns); the kit's last
    // answer and when it was given.
    struct Sources {
        std::function<std::int64_t()> presentedNs;
        std::function<MusicPosition()> answered;
        std::function<std::int64_t()> answeredNs;
    };
    TimelineDisplay(platform::Display& inner, Sources sources) : inner_(inner), sources_(std::move(sources)) {}
    ~TimelineDisplay() override;

    bool Open(const std::string& path, std::string& error);
    // False when a line could not be written.
    bool Close();

    void SetMode(platform::VideoMode mode) override { inner_.SetMode(mode); }
    void ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) override;

private:
    platform::Display& inner_;
    Sources sources_;
    std::FILE* file_ = nullptr;
    long frames_ = 0;
    std::int64_t lastNs_ = 0;
};
