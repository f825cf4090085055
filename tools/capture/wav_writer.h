#pragma once
// audio.wav as the music is mixed: 16-bit PCM written block by block, the header's sizes filled in
// when it is finished. The first failure is kept and ends the writing. Write may run on another
// thread than the one that asks Failed.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/virtual_audio_sink.h"

class WavWriter : public platform::SampleStream {
public:
    explicit WavWriter(int channels);
    ~WavWriter() override;

    bool Open(const std::string& path);
    void Write(std::span<const std::int16_t> interleaved) override;
    // The rest of the samples and the header out, the file closed; false if anything failed.
    bool Finish(int sampleRate);
    // The bytes of samples the finished file holds.
    std::uint64_t KeptBytes() const { return keptBytes_; }
    bool Failed() const { return err_ != 0; }
    // Why it failed, naming the file.
    std::string Error() const;

private:
    bool Flush();

    int channels_;
    std::string path_;
    int fd_ = -1;
    std::atomic<int> err_ = 0;
    std::uint64_t dataBytes_ = 0;
    std::uint64_t keptBytes_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// The samples as a WAV file holds them, 16 bits little-endian, after out's bytes.
void AppendLittleEndian(std::vector<std::uint8_t>& out, std::span<const std::int16_t> samples);

// A whole recording at once, for those who have it in memory.
bool WriteWav(const std::string& path, std::span<const std::int16_t> interleaved, int channels, int sampleRate);
