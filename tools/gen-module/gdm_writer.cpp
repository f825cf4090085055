/*
 * Turns a Module held in memory into the bytes of a GDM file, front to back in one growing buffer.
 * WriteHeader runs first, checks the counts and leaves zeros where positions are not known yet;
 * WriteModule then appends part after part and, just before each, patches its offset into the
 * header. PackPattern builds a pattern in a buffer of its own, cell by cell through PackCell. A
 * limit found broken on the way throws, so no partial file is returned.
 */
#include "gdm_writer.h"

#include <stdexcept>

#include "common/little_endian.h"

namespace gdm {
namespace {

constexpr std::uint16_t kOriginS3m = 3;

// These two flags share the lead byte with the channel number, which takes the low five bits
// (0..31). kMoreEffects has the same value as kNoteFollows but belongs to the effect byte.
constexpr std::uint8_t kNoteFollows = 0x20;
constexpr std::uint8_t kEffectsFollow = 0x40;
constexpr std::uint8_t kMoreEffects = 0x20;

constexpr std::uint8_t kFlagLoop = 0x01;
constexpr std::uint8_t kFlagVolume = 0x04;
constexpr std::uint8_t kNoPan = 0xFF;

class ByteWriter {
public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v) { platform::AppendLe16(bytes_, v); }
    void U32(std::uint32_t v) { platform::AppendLe32(bytes_, v); }
    void Bytes(const std::vector<std::uint8_t>& v) { bytes_.insert(bytes_.end(), v.begin(), v.end()); }
    // A zero-padded text field; a longer text is an error, not a silent cut.
    void Text(const std::string& text, std::size_t width) {
        if (text.size() > width) throw std::length_error("text field too long: " + text);
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.insert(bytes_.end(), width - text.size(), 0);
    }
    // Overwrites four bytes that must already have been written; it doesn't grow the buffer.
    void PatchU32(std::size_t at, std::uint32_t v) { platform::PutLe32(bytes_, at, v); }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    std::vector<std::uint8_t>& Result() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Octave in the high four bits, semitone in the low four, plus one so that no note is zero: C-4 is
// 48, giving 0x40 + 1 = 0x41.
std::uint8_t NoteByte(int note) {
    if (note < 0 || note >= 8 * 12) throw std::out_of_range("note outside octaves 0-7");
    return static_cast<std::uint8_t>(((note / 12) << 4 | note % 12) + 1);
}

// Writes the lead byte, then note and sample, then the effects. The sample is written only with a
// note, so a sample set on a cell without one is dropped.
void PackCell(ByteWriter& out, int channel, const Cell& cell) {
    std::uint8_t lead = static_cast<std::uint8_t>(channel);
    if (cell.note >= 0) lead |= kNoteFollows;
    if (cell.effectCount > 0) lead |= kEffectsFollow;
    out.U8(lead);
    if (cell.note >= 0) {
        out.U8(NoteByte(cell.note));
        out.U8(cell.sample);
    }
    for (int i = 0; i < cell.effectCount; ++i) {
        // The top two bits hold the effect's index, which limits a cell to four. Retrigger
        // followed by VolumeSlide gives 0x12 | 0x20 = 0x32, then 0x0A | 0x40 = 0x4A.
        std::uint8_t effectByte = static_cast<std::uint8_t>(cell.effects[i].command | i << 6);
        if (i + 1 < cell.effectCount) effectByte |= kMoreEffects;
        out.U8(effectByte);
        out.U8(cell.effects[i].param);
    }
}

// Header fields whose offsets are known only once the parts after them are written.
struct HeaderOffsets {
    static constexpr std::size_t orders = 118;
    static constexpr std::size_t patterns = 123;
    static constexpr std::size_t sampleHeaders = 128;
    static constexpr std::size_t sampleData = 132;
    static constexpr std::size_t message = 137;
    static constexpr std::size_t messageLength = 141;
};

void WriteHeader(ByteWriter& out, const Module& module) {
    if (module.panMap.empty() || module.panMap.size() > kMaxChannels) throw std::length_error("channel count");
    if (module.orders.empty() || module.orders.size() > 256) throw std::length_error("order count");
    if (module.patterns.empty() || module.patterns.size() > 256) throw std::length_error("pattern count");
    // Counts are stored less one, so 256 orders fit a byte. Samples stop at 255 because cells
    // number them from 1 in one byte.
    if (module.samples.empty() || module.samples.size() > 255) throw std::length_error("sample count");
    out.U8('G'); out.U8('D'); out.U8('M'); out.U8(0xFE);
    out.Text(module.title, 32);
    out.Text(module.musician, 32);
    out.U8(0x0D); out.U8(0x0A); out.U8(0x1A);
    out.U8('G'); out.U8('M'); out.U8('F'); out.U8('S');
    out.U8(1); out.U8(0);  // format version 1.0
    out.U16(0);            // tracker id
    out.U8(1); out.U8(0);  // tracker version
    for (std::size_t c = 0; c < kMaxChannels; ++c) out.U8(c < module.panMap.size() ? module.panMap[c] : kUnusedChannel);
    out.U8(module.masterVolume);
    out.U8(module.speed);
    out.U8(module.tempo);
    out.U16(kOriginS3m);
    // The first zero here lands at byte 118, HeaderOffsets::orders; four bytes and the count byte
    // later comes 123, the patterns.
    out.U32(0); out.U8(static_cast<std::uint8_t>(module.orders.size() - 1));
    out.U32(0); out.U8(static_cast<std::uint8_t>(module.patterns.size() - 1));
    out.U32(0);
    out.U32(0); out.U8(static_cast<std::uint8_t>(module.samples.size() - 1));
    out.U32(0); out.U32(0);
    out.U32(0); out.U16(0);  // no scroll script
    out.U32(0); out.U16(0);  // no text graphic
}

void WriteSampleHeader(ByteWriter& out, const Sample& sample) {
    out.Text(sample.name, 32);
    out.Text(sample.fileName, 12);
    out.U8(0);
    out.U32(static_cast<std::uint32_t>(sample.data.size()));
    out.U32(sample.loop ? sample.loopStart : 0);
    out.U32(sample.loop ? sample.loopEnd : 0);
    out.U8(static_cast<std::uint8_t>((sample.loop ? kFlagLoop : 0) | kFlagVolume));
    out.U16(sample.c4Rate);
    out.U8(sample.volume);
    out.U8(kNoPan);
}

}  // namespace

void Cell::AddEffect(std::uint8_t command, std::uint8_t param) {
    if (effectCount == kMaxEffects) throw std::length_error("more than four effects in one cell");
    effects[effectCount++] = Effect{command, param};
}

std::vector<std::uint8_t> PackPattern(const Pattern& pattern) {
    ByteWriter out;
    // Room for the length, filled in at the end. It counts itself, so a pattern without events is
    // 2 + 64 = 66 bytes.
    out.U16(0);
    for (const auto& row : pattern.rows) {
        for (int channel = 0; channel < kMaxChannels; ++channel) {
            if (!row[channel].Empty()) PackCell(out, channel, row[channel]);
        }
        // Zero can end the row because a cell that isn't empty sets a flag in its lead byte, even
        // on channel 0.
        out.U8(0);
    }
    auto& bytes = out.Result();
    if (bytes.size() > 0xFFFF) throw std::length_error("pattern too long");
    platform::PutLe16(bytes, 0, static_cast<std::uint16_t>(bytes.size()));
    return bytes;
}

std::vector<std::uint8_t> WriteModule(const Module& module, std::size_t fileSize) {
    ByteWriter out;
    WriteHeader(out, module);

    out.PatchU32(HeaderOffsets::orders, out.Size());
    for (std::uint8_t order : module.orders) {
        if (order >= module.patterns.size()) throw std::out_of_range("order names a missing pattern");
        out.U8(order);
    }

    out.PatchU32(HeaderOffsets::patterns, out.Size());
    for (const Pattern& pattern : module.patterns) out.Bytes(PackPattern(pattern));

    out.PatchU32(HeaderOffsets::sampleHeaders, out.Size());
    for (const Sample& sample : module.samples) WriteSampleHeader(out, sample);

    out.PatchU32(HeaderOffsets::sampleData, out.Size());
    // Sample data carries no markers, so it must follow the order of the headers.
    for (const Sample& sample : module.samples) out.Bytes(sample.data);

    if (out.Size() > fileSize) {
        throw std::length_error("module needs " + std::to_string(out.Size()) + " bytes, more than " +
                                std::to_string(fileSize));
    }
    // Content that fits exactly leaves a message of length zero.
    const std::size_t messageLength = fileSize - out.Size();
    out.PatchU32(HeaderOffsets::message, out.Size());
    out.PatchU32(HeaderOffsets::messageLength, static_cast<std::uint32_t>(messageLength));
    for (std::size_t i = 0; i < messageLength; ++i) {
        out.U8(module.message.empty() ? ' ' : static_cast<std::uint8_t>(module.message[i % module.message.size()]));
    }
    // Result returns a reference, so without the move the whole buffer would be copied.
    return std::move(out.Result());
}

}  // namespace gdm
