/*
 * Each call of the show is carried out at once on positions_, which answers its questions, and
 * queued as a closure that Work later runs on mixer_. Once the thread runs, mixer_ and block_ are
 * its own, and only calls_ and ending_ are shared, under lock_. Finish lets the queue run dry
 * before it joins, so sound_ has to live until then.
 */
#include "mixing_thread.h"

#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "worker_signals.h"

MixingThread::MixingThread(platform::SampleStream& sound, std::function<void(int rate)> begun)
    : sound_(sound), begun_(std::move(begun)) {}

MixingThread::~MixingThread() { Finish(); }

bool MixingThread::Start(std::string& error) {
    const OutsideSignalsBlocked quiet;
    try {
        thread_ = std::thread([this] { Work(); });
    } catch (const std::system_error& e) {
        error =
            "cannot start the thread that mixes the sound: " + e.code().message() + " (a limit on processes or memory)";
        return false;
    }
    return true;
}

void MixingThread::Finish() {
    {
        std::lock_guard guard(lock_);
        ending_ = true;
    }
    queued_.notify_one();
    // Not joinable when Start failed or Finish has already run, so the destructor can call this
    // again.
    if (thread_.joinable()) thread_.join();
}

void MixingThread::Queue(std::function<void(backend::ModuleMixer&)> call) {
    {
        std::lock_guard guard(lock_);
        calls_.push_back(std::move(call));
    }
    queued_.notify_one();
}

void MixingThread::Work() {
    std::unique_lock lock(lock_);
    for (;;) {
        queued_.wait(lock, [&] { return !calls_.empty() || ending_; });
        // The end counts only once the queue is empty, so calls queued before Finish are still
        // made.
        if (calls_.empty()) return;
        const auto call = std::move(calls_.front());
        calls_.pop_front();
        lock.unlock();
        // Made without the lock, so the show can queue more while a block is being mixed.
        call(mixer_);
        lock.lock();
    }
}

void MixingThread::Configure(const platform::MixSettings& settings) {
    positions_.Configure(settings);
    Queue([settings](backend::ModuleMixer& m) { m.Configure(settings); });
}

void MixingThread::BeginStream(int rate) {
    positions_.BeginStream(rate);
    if (begun_) begun_(rate);
    Queue([rate](backend::ModuleMixer& m) { m.BeginStream(rate); });
}

int MixingThread::Load(std::span<const std::uint8_t> file) {
    const int result = positions_.Load(file);
    // The caller's bytes may be gone when the thread gets to them, so the closure owns a copy,
    // shared because std::function may copy the closure.
    auto copy = std::make_shared<const std::vector<std::uint8_t>>(file.begin(), file.end());
    Queue([copy](backend::ModuleMixer& m) { m.Load(*copy); });
    return result;
}

void MixingThread::Free() {
    positions_.Free();
    Queue([](backend::ModuleMixer& m) { m.Free(); });
}

void MixingThread::StartMusic() {
    positions_.StartMusic();
    Queue([](backend::ModuleMixer& m) { m.StartMusic(); });
}

void MixingThread::StopMusic() {
    positions_.StopMusic();
    Queue([](backend::ModuleMixer& m) { m.StopMusic(); });
}

void MixingThread::Render(std::int16_t* out, std::size_t frames) {
    positions_.Render(out, frames);
    Queue([this, frames](backend::ModuleMixer& m) {
        // Two samples a frame: 441 frames need 882.
        block_.resize(2 * frames);
        m.Render(block_.data(), frames);
        sound_.Write(block_);
    });
}
