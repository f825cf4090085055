#include "frame_pipeline.h"

#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cstring>

#include "output_file.h"
#include "backend/png.h"

namespace {
constexpr std::size_t kScreenBytes = 320 * 200;
}

struct FramePipeline::Job {
    long frame;
    std::string path;
    bool sameAsBefore;
    std::shared_ptr<const std::vector<std::uint8_t>> screen;  // null for a frame the same as the one before
    platform::Dac dac;
    bool encoded = false;
    std::shared_ptr<const std::vector<std::uint8_t>> png;  // null when encoding failed
};

FramePipeline::FramePipeline(int threads, int scale)
    : scale_(scale), limit_(2 * static_cast<std::size_t>(std::max(threads, 1))) {
    // The workers leave the interrupt signals to the main thread, whose waits they are meant to end.
    sigset_t blocked, old;
    sigemptyset(&blocked);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, sig);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    for (int i = 0; i < std::max(threads, 1); ++i) workers_.emplace_back([this] { Work(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

FramePipeline::~FramePipeline() { Finish(); }

int FramePipeline::DefaultThreads() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

bool FramePipeline::Submit(long frame, std::string path, const std::uint8_t* screen, const platform::Dac& dac) {
    auto job = std::make_shared<Job>();
    job->frame = frame;
    job->path = std::move(path);
    job->sameAsBefore = lastScreen_ && dac.Entries() == lastDac_.Entries() &&
                        std::memcmp(screen, lastScreen_->data(), kScreenBytes) == 0;
    if (!job->sameAsBefore) {
        job->screen = lastScreen_ = std::make_shared<const std::vector<std::uint8_t>>(screen, screen + kScreenBytes);
        job->dac = lastDac_ = dac;
    }
    job->encoded = job->sameAsBefore;

    std::unique_lock lock(lock_);
    progress_.wait(lock, [&] { return order_.size() < limit_ || failure_; });
    if (failure_) return false;
    order_.push_back(job);
    if (job->sameAsBefore)
        WriteReady(lock);
    else {
        toEncode_.push_back(std::move(job));
        workReady_.notify_one();
    }
    return !failure_;
}

void FramePipeline::Work() {
    std::unique_lock lock(lock_);
    for (;;) {
        workReady_.wait(lock, [&] { return !toEncode_.empty() || ending_; });
        if (toEncode_.empty()) return;
        const std::shared_ptr<Job> job = std::move(toEncode_.front());
        toEncode_.pop_front();
        lock.unlock();
        auto png = std::make_shared<std::vector<std::uint8_t>>();
        const bool ok = platform::EncodeFramePng(job->screen->data(), job->dac, scale_, *png);
        job->screen = nullptr;
        lock.lock();
        if (ok) job->png = std::move(png);
        job->encoded = true;
        WriteReady(lock);
    }
}

void FramePipeline::WriteReady(std::unique_lock<std::mutex>& lock) {
    if (writing_) return;  // the thread writing now takes this one too when it gets to it
    writing_ = true;
    while (!order_.empty() && order_.front()->encoded) {
        const std::shared_ptr<Job> job = std::move(order_.front());
        order_.pop_front();
        if (!failure_) {
            const auto png = job->sameAsBefore ? lastPng_ : job->png;
            lock.unlock();
            int err = 0;
            const bool ok = png && WriteOutputFile(job->path, *png, err);
            lock.lock();
            if (ok) {
                lastPng_ = png;
                written_.push_back(job->frame);
            } else {
                failure_ = FrameFailure{job->frame, png ? WriteError(job->path, err)
                                                        : "cannot encode " + job->path + " as PNG"};
            }
        }
        progress_.notify_all();
    }
    writing_ = false;
}

void FramePipeline::Finish() {
    {
        std::unique_lock lock(lock_);
        progress_.wait(lock, [&] { return order_.empty(); });
        ending_ = true;
    }
    workReady_.notify_all();
    for (auto& worker : workers_) worker.join();
    workers_.clear();
}

std::optional<FrameFailure> FramePipeline::Failure() const {
    std::lock_guard guard(lock_);
    return failure_;
}
