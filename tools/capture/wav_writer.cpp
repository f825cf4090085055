#include "wav_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "output_file.h"

namespace {
constexpr std::size_t HeaderBytes = 44;
constexpr std::size_t BufferBytes = 1 << 16;

void Put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Put(std::vector<std::uint8_t>& out, const char* text) {
    for (; *text; ++text) out.push_back(static_cast<std::uint8_t>(*text));
}

std::vector<std::uint8_t> Header(int channels, int sampleRate, std::uint32_t dataBytes) {
    std::vector<std::uint8_t> h;
    h.reserve(HeaderBytes);
    Put(h, "RIFF");
    Put(h, 36 + dataBytes, 4);
    Put(h, "WAVEfmt ");
    Put(h, 16, 4);
    Put(h, 1, 2);  // PCM
    Put(h, static_cast<std::uint32_t>(channels), 2);
    Put(h, static_cast<std::uint32_t>(sampleRate), 4);
    Put(h, static_cast<std::uint32_t>(sampleRate * channels * 2), 4);
    Put(h, static_cast<std::uint32_t>(channels * 2), 2);
    Put(h, 16, 2);
    Put(h, "data");
    Put(h, dataBytes, 4);
    return h;
}
}  // namespace

WavWriter::WavWriter(int channels) : channels_(channels) { buffer_.reserve(BufferBytes); }

WavWriter::~WavWriter() {
    if (fd_ >= 0) close(fd_);
}

bool WavWriter::Open(const std::string& path) {
    path_ = path;
    int err = 0;
    fd_ = CreateOutputFile(path, err);
    err_ = err;
    if (fd_ < 0) return false;
    // The header's room is taken at once, so that the header always fits, even on a disk that fills
    // up; it is written once the sizes are known.
    const std::vector<std::uint8_t> room(HeaderBytes, 0);
    if (WriteAll(fd_, room.data(), room.size(), err)) return true;
    err_ = err;
    close(fd_);
    fd_ = -1;
    return false;
}

void AppendLittleEndian(std::vector<std::uint8_t>& out, std::span<const std::int16_t> samples) {
    for (const std::int16_t s : samples) {
        const auto v = static_cast<std::uint16_t>(s);
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
}

void WavWriter::Write(std::span<const std::int16_t> interleaved) {
    if (fd_ < 0 || err_ != 0) return;
    AppendLittleEndian(buffer_, interleaved);
    dataBytes_ += 2 * interleaved.size();
    if (buffer_.size() >= BufferBytes) Flush();
}

bool WavWriter::Flush() {
    int err = 0;
    const bool ok = WriteAll(fd_, buffer_.data(), buffer_.size(), err);
    if (!ok) err_ = err;
    buffer_.clear();
    return ok;
}

bool WavWriter::Finish(int sampleRate) {
    if (fd_ < 0) return false;
    // A RIFF file counts its bytes in 32 bits.
    if (err_ == 0 && Flush() && dataBytes_ > UINT32_MAX - 36) err_ = EOVERFLOW;
    // After a failure (a full disk) the file still gets a header, for the whole samples that are on
    // disk: the file is cut back to them, and the header goes into room it has already taken.
    std::uint64_t kept = dataBytes_;
    if (err_ != 0) {
        const std::uint64_t frameBytes = 2 * static_cast<std::uint64_t>(channels_);
        const std::uint64_t most = (UINT32_MAX - 36) / frameBytes * frameBytes;
        struct stat st;
        const auto size = fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        kept = size > HeaderBytes ? std::min((size - HeaderBytes) / frameBytes * frameBytes, most) : 0;
        if (ftruncate(fd_, static_cast<off_t>(HeaderBytes + kept)) != 0) kept = 0;
    }
    const auto header = Header(channels_, sampleRate, static_cast<std::uint32_t>(kept));
    const ssize_t n = pwrite(fd_, header.data(), header.size(), 0);
    if (err_ == 0 && n < 0) err_ = errno;
    else if (err_ == 0 && static_cast<std::size_t>(n) != header.size()) err_ = ENOSPC;
    keptBytes_ = kept;
    if (close(fd_) != 0 && err_ == 0) err_ = errno;
    fd_ = -1;
    return err_ == 0;
}

std::string WavWriter::Error() const { return WriteError(path_, err_); }

bool WriteWav(const std::string& path, std::span<const std::int16_t> interleaved, int channels, int sampleRate) {
    WavWriter wav(channels);
    if (!wav.Open(path)) return false;
    wav.Write(interleaved);
    return wav.Finish(sampleRate);
}
