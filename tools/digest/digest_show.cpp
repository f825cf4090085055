/*
 * Runs the program on a virtual machine and turns each picture it shows into a line of text.
 * PlayVirtualShow joins clock, display, scripted keyboard and mixer into that machine and hands
 * control to RunProgram. ShowFrame then prints its line and moves the clock on, so display and
 * machine must share one clock object.
 */
#include "digest_show.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "backend/module_mixer.h"
#include "fnv1a.h"
#include "gfx/partclock.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/presentation.h"
#include "platform/virtual_audio_sink.h"
#include "showdata/blocks.h"
#include "sound/music.h"
#include "sound/real_music_kit.h"
#include "startup/program.h"
#include "startup/sequence.h"
#include "xms/xms.h"

namespace {
// The hash starts afresh on each call, so one differing frame leaves the digests of later frames
// unchanged.
std::uint64_t Digest(std::span<const std::uint8_t> bytes) {
    Fnv1a hash;
    hash.Add(bytes.data(), bytes.size());
    return hash.Value();
}

// The sound is rendered, so that the song moves on, and thrown away.
class DiscardedSound : public platform::SampleStream {
public:
    void Write(std::span<const std::int16_t>) override {}
};
}  // namespace

void AdvanceToFrame(platform::VirtualClock& clock, long nextFrame, double fps) {
    // At 70 fps frames 1 and 2 fall at 14285714 and 28571429 ns, so the steps differ by a
    // nanosecond.
    const auto next = static_cast<std::int64_t>(std::llround(static_cast<double>(nextFrame) * 1e9 / fps));
    clock.Advance(next - clock.Nanoseconds());
}

int PlayVirtualShow(std::uint64_t seed, platform::VirtualClock& clock, platform::Display& display) {
    backend::ModuleMixer mixer;
    platform::VirtualAudioSink sink;
    DiscardedSound discarded;
    sink.StreamTo(&discarded);
    RealMusicKit kit(mixer, sink);
    platform::ScriptedKeyboard keyboard("1");  // sound device 1 in the sound menu
    platform::MachineParts parts;
    parts.clock = &clock;
    parts.display = &display;
    parts.keyboard = &keyboard;
    parts.kit = &kit;
    // Declared last, so it is destroyed before the parts it was given pointers to.
    const platform::Machine machine(parts);
    return RunProgram({}, ProgramSettings{seed});
}

void DigestDisplay::ShowFrame(const std::uint8_t* screen, const platform::Dac& dac) {
    if (frames_ == 0) PrintBlocks();
    const long n = frames_++;
    const auto colours = platform::DacColours(dac);
    for (int o = 0; o < FrameBytes; ++o) {
        // Packed as 0xRRGGBB: 0xAA5500 becomes the bytes AA, 55, 00 on any processor.
        const std::uint32_t c = colours[screen[o]];
        rgb_[3 * o] = static_cast<std::uint8_t>(c >> 16);
        rgb_[3 * o + 1] = static_cast<std::uint8_t>(c >> 8);
        rgb_[3 * o + 2] = static_cast<std::uint8_t>(c);
    }
    // Song position and ticks are read before the clock moves, so they belong to frame n.
    std::fprintf(out_, "%ld %016llx %s %u %u %u\n", n, static_cast<unsigned long long>(Digest(rgb_)), CurrentPartName(),
                 GetMusicOrder(), GetMusicRow(), PartTicks());
    FrameWritten();
    AdvanceToFrame(clock_, n + 1, fps_);
}

void DigestDisplay::PrintBlocks() {
    std::vector<std::uint8_t> block(65536);
    const auto handles = BlockHandles();
    for (std::size_t i = 0; i < handles.size(); ++i) {
        // The buffer is reused, so a failed copy is hashed as zeros, not as leftovers of the
        // previous block.
        if (!CopyFromXms(*handles[i], 0, 65536, block.data())) std::fill(block.begin(), block.end(), 0);
        std::fprintf(out_, "block %02zu %016llx\n", i + 1, static_cast<unsigned long long>(Digest(block)));
    }
}
