/*
 * Submit copies a frame into order_ and, unless it repeats the one before, into toEncode_; Work
 * encodes it outside the lock, and WriteReady writes whatever is finished at the head of order_.
 * lock_ guards the queues, the failure and the flags writing_ and ending_, while lastScreen_ and
 * lastDac_ are touched by the submitting thread alone. The workers read feed_ without the lock, so
 * it has to be set before frames are queued.
 */
#include "frame_pipeline.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "output_file.h"
#include "worker_signals.h"
#include "backend/png.h"
#include "platform/presentation.h"

namespace {
constexpr std::size_t ScreenBytes = 320 * 200;

// A picture's file, whole or not at all: a file begun and not finished (a full disk) goes again,
// if the name still holds the file begun. What stood at the name and was refused stays.
bool WritePicture(const std::string& path, const std::vector<std::uint8_t>& png, int& err) {
    const int fd = CreateOutputFile(path, err);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, png.data(), png.size(), err);
    struct stat begun;
    const bool known = fstat(fd, &begun) == 0;
    // close can be the first to report a failed write, but an earlier error stays in err as the
    // cause.
    if (close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    struct stat now;
    // Device and inode tell whether the name still leads to the file begun here. lstat looks at
    // the name itself, so a symbolic link put there does not match.
    if (!ok && known && lstat(path.c_str(), &now) == 0 && now.st_dev == begun.st_dev && now.st_ino == begun.st_ino)
        unlink(path.c_str());
    return ok;
}
// The screen as the video takes it: three bytes a pixel.
std::shared_ptr<const std::vector<std::uint8_t>> ThroughDac(const std::uint8_t* screen, const platform::Dac& dac) {
    // The table is made once a picture, which leaves one lookup for each of the 64000 pixels. A
    // colour of 0xFF8040 goes out as 255, 128, 64.
    const std::array<std::uint32_t, 256> colours = platform::DacColours(dac);
    auto rgb = std::make_shared<std::vector<std::uint8_t>>(3 * ScreenBytes);
    std::uint8_t* out = rgb->data();
    for (std::size_t i = 0; i < ScreenBytes; ++i, out += 3) {
        const std::uint32_t c = colours[screen[i]];
        out[0] = static_cast<std::uint8_t>(c >> 16);
        out[1] = static_cast<std::uint8_t>(c >> 8);
        out[2] = static_cast<std::uint8_t>(c);
    }
    return rgb;
}
}  // namespace

// From the moment a worker takes a job until it sets encoded under the lock, that worker alone
// touches the screen and the results; afterwards they belong to the thread that writes.
struct FramePipeline::Job {
    long frame;
    std::string path;
    bool sameAsBefore;
    std::shared_ptr<const std::vector<std::uint8_t>> screen;  // null for a frame the same as the one before
    platform::Dac dac;
    bool encoded = false;
    std::shared_ptr<const std::vector<std::uint8_t>> png;  // null when encoding failed
    std::shared_ptr<const std::vector<std::uint8_t>> rgb;  // for the feed
};

FramePipeline::FramePipeline(int threads, int scale)
    : threads_(std::max(threads, 1)), scale_(scale), limit_(static_cast<std::size_t>(threads_) + 4) {}

bool FramePipeline::Start(std::string& error) {
    {
        const OutsideSignalsBlocked quiet;
        try {
            while (static_cast<int>(workers_.size()) < threads_) workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error& e) {
            error = "cannot start " + std::to_string(threads_) + (threads_ == 1 ? " thread" : " threads") +
                    " to encode the pictures: " + e.code().message() +
                    " (a limit on processes or memory; --threads sets how many)";
        }
    }
    if (static_cast<int>(workers_.size()) == threads_) return true;
    // No frame is queued yet, so this goes straight to ending and joining the workers that were
    // made.
    Finish();
    return false;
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
    // The palette counts too, since the same pixels under other colours are another picture.
    // lastScreen_ is null before the first frame, which is therefore encoded.
    job->sameAsBefore = lastScreen_ && dac.Entries() == lastDac_.Entries() &&
                        std::memcmp(screen, lastScreen_->data(), ScreenBytes) == 0;
    if (!job->sameAsBefore) {
        job->screen = lastScreen_ = std::make_shared<const std::vector<std::uint8_t>>(screen, screen + ScreenBytes);
        job->dac = lastDac_ = dac;
    }
    // A repeat has nothing to encode: at its turn the frame before it has been written, and
    // lastPng_ holds its picture.
    job->encoded = job->sameAsBefore;

    std::unique_lock lock(lock_);
    // With 4 threads limit_ is 8, so a ninth frame waits here. A failure also ends the wait, and
    // the frame is then not queued.
    progress_.wait(lock, [&] { return order_.size() < limit_ || failure_; });
    if (failure_) return false;
    order_.push_back(job);
    // No worker picks up a repeat, so the submitting thread tries to write it; if earlier frames
    // are still being encoded, the thread that gets them done writes it as well.
    if (job->sameAsBefore)
        WriteReady(lock);
    else {
        toEncode_.push_back(std::move(job));
        workReady_.notify_one();
    }
    return !failure_;
}

void FramePipeline::Work() {
    backend::FramePngEncoder encoder(scale_);
    std::unique_lock lock(lock_);
    for (;;) {
        workReady_.wait(lock, [&] { return !toEncode_.empty() || ending_; });
        // Woken with nothing to encode means the end; jobs still queued are encoded first, even
        // when ending_ is set.
        if (toEncode_.empty()) return;
        const std::shared_ptr<Job> job = std::move(toEncode_.front());
        toEncode_.pop_front();
        lock.unlock();
        auto png = std::make_shared<std::vector<std::uint8_t>>();
        const bool ok = encoder.Encode(job->screen->data(), job->dac, *png);
        if (feed_) job->rgb = ThroughDac(job->screen->data(), job->dac);
        // A job may wait long for its turn, so it lets go of the screen copy now and keeps only
        // the results.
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
    // If frame 7 is encoded before frame 6, it stays behind it; whoever brings 6 in writes 6 and
    // then 7. The condition is tested with the lock held, so a job finished during a write is seen
    // on the next round.
    while (!order_.empty() && order_.front()->encoded) {
        const std::shared_ptr<Job> job = std::move(order_.front());
        order_.pop_front();
        // After a failure jobs are still taken off, unwritten, so that order_ empties and Finish
        // can go on.
        if (!failure_) {
            const auto png = job->sameAsBefore ? lastPng_ : job->png;
            const auto rgb = job->sameAsBefore ? lastRgb_ : job->rgb;
            lock.unlock();
            int err = 0;
            const bool ok = png && WritePicture(job->path, *png, err);
            // Only the thread that set writing_ gets here, so feeding_ needs no lock and the feed
            // gets one picture at a time.
            if (ok && feed_ && feeding_) feeding_ = feed_->Take(*rgb);
            lock.lock();
            if (ok) {
                lastPng_ = png;
                lastRgb_ = rgb;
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
        // The last job leaves order_ before its file is written, so it is the join below that
        // waits for a worker still writing it.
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
