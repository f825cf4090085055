#pragma once
// The capture's pictures on worker threads: each frame is copied as it is shown and encoded as a
// palette PNG by whichever worker is free, and the files are written in frame order, so that after a
// failure every frame before the one that failed is on disk and none after it. A frame that shows
// the same as the one before (same pixels, same DAC) gets the same file without being encoded
// again. The pictures may also go, in the same order, as RGB to a feed (the video's encoder).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/dac.h"

struct FrameFailure {
    long frame = 0;
    std::string message;  // names the file and the reason
};

// Where the pictures written also go, each as the 320x200 screen in RGB, 3 bytes a pixel.
class FrameFeed {
public:
    virtual ~FrameFeed() = default;
    // False once it takes no more; it is not called again then.
    virtual bool Take(std::span<const std::uint8_t> rgb) = 0;
};

class FramePipeline {
public:
    // threads workers, pictures at scale (0 as is, K for 320K x 240K).
    FramePipeline(int threads, int scale);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Every picture written from the start on also goes to feed.
    void FeedTo(FrameFeed* feed) { feed_ = feed; }
    // Starts the workers; false with the reason when the system will not make them all (a limit on
    // processes or memory), and then none is left running.
    bool Start(std::string& error);
    // Queues the frame for path; waits while a frame for every worker and a few more are still on
    // their way (each holds a copy of the screen and its PNG: the memory grows with them). False
    // once a frame could not be written: nothing queued after that is written.
    bool Submit(long frame, std::string path, const std::uint8_t* screen, const platform::Dac& dac);
    // Waits until every queued frame is written (or dropped after a failure) and ends the workers.
    void Finish();

    // The first frame that could not be written.
    std::optional<FrameFailure> Failure() const;
    // The frames written, in order; complete after Finish.
    const std::vector<long>& Written() const { return written_; }

    // What the workers may run on by default: every processor this process may use.
    static int DefaultThreads();

private:
    struct Job;
    void Work();
    // Writes the finished frames at the head of the order; called with the lock held, which it
    // gives up while a file is written.
    void WriteReady(std::unique_lock<std::mutex>& lock);

    const int threads_;
    const int scale_;
    const std::size_t limit_;  // frames queued and not yet written, at most
    mutable std::mutex lock_;
    std::condition_variable workReady_;  // a job to encode, or the end
    std::condition_variable progress_;   // a job written: room in the queue, or all done
    std::deque<std::shared_ptr<Job>> order_;   // every queued job, in frame order
    std::deque<std::shared_ptr<Job>> toEncode_;
    bool writing_ = false;  // one thread at a time writes, in order
    bool ending_ = false;
    std::optional<FrameFailure> failure_;
    std::shared_ptr<const std::vector<std::uint8_t>> lastPng_;  // of the last frame written
    std::shared_ptr<const std::vector<std::uint8_t>> lastRgb_;  // the same frame for the feed
    FrameFeed* feed_ = nullptr;
    bool feeding_ = true;  // until the feed takes no more
    std::vector<long> written_;
    std::shared_ptr<const std::vector<std::uint8_t>> lastScreen_;  // of the last frame queued
    platform::Dac lastDac_;
    std::vector<std::thread> workers_;
};
