#pragma once
// The music of a capture mixed on a thread of its own. The show asks the song's position on its own
// thread, and each answer needs the music rendered up to the show's clock: a second player, whose
// channels are all muted, renders the same song in step for the positions alone, at a quarter of
// the cost, while every call the show makes is queued, in order, for the player that mixes the
// sound, which hands it to the stream. Both players get the same calls, so the sound is the same
// as when one player did both.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "backend/module_mixer.h"
#include "platform/module_player.h"
#include "platform/virtual_audio_sink.h"

class MixingThread : public platform::ModulePlayer {
public:
    // begun, if given, is called on the show's thread when the sound's stream begins, with its rate,
    // before the sound thread sees it.
    explicit MixingThread(platform::SampleStream& sound, std::function<void(int rate)> begun = {});
    ~MixingThread() override;
    MixingThread(const MixingThread&) = delete;
    MixingThread& operator=(const MixingThread&) = delete;

    // False with the reason when the thread cannot be made.
    bool Start(std::string& error);
    // Waits until everything queued is mixed and handed over, and ends the thread.
    void Finish();

    void Configure(const platform::MixSettings& settings) override;
    void BeginStream(int rate) override;
    int Load(std::span<const std::uint8_t> file) override;
    void Free() override;
    void StartMusic() override;
    void StopMusic() override;
    // Renders the positions now; the sound is mixed on the thread. out gets silence.
    void Render(std::int16_t* out, std::size_t frames) override;
    std::uint64_t FramesRendered() const override { return positions_.FramesRendered(); }
    double SongSeconds() const override { return positions_.SongSeconds(); }
    platform::MusicPosition PositionAt(std::uint64_t frame) const override { return positions_.PositionAt(frame); }

private:
    void Queue(std::function<void(backend::ModuleMixer&)> call);
    void Work();

    platform::SampleStream& sound_;
    std::function<void(int rate)> begun_;
    backend::ModuleMixer positions_{backend::ModuleMixer::Mixing::PositionsOnly};
    backend::ModuleMixer mixer_;
    std::mutex lock_;
    std::condition_variable queued_;
    std::deque<std::function<void(backend::ModuleMixer&)>> calls_;
    bool ending_ = false;
    std::vector<std::int16_t> block_;  // the thread's, for each render
    std::thread thread_;
};
