/*
 * Checks the song against the show: how far the flash rows stand out in a render, what effects and
 * musical movement the patterns hold, and what the file stores for a sample. The flash check takes
 * its row positions from a render's order starts and a fixed row length. The pattern counts
 * instead load the module into libopenmpt and walk the order list, so a pattern used in several
 * orders counts once for each. The sample readers go straight to the file's bytes and find their
 * records through SampleHeader.
 */
#include "song_show.h"

#include <algorithm>
#include <array>
#include <map>
#include <libopenmpt/libopenmpt.hpp>
#include <limits>
#include <stdexcept>

#include "common/little_endian.h"
#include "song_figures.h"

namespace song_check {
namespace {

constexpr int Rows = 64;

// FlashParts copies this list while it is being initialised, so it has to stay defined above it.
const std::vector<int> FourBeats = {4, 17, 40, 53};

// Byte offset of a sample's 62-byte record. Numbers count from 1 while the byte at 136 holds the
// count less one; sample 5 lies 4 * 62 = 248 bytes past the table's start.
std::size_t SampleHeader(std::span<const std::uint8_t> module, int number) {
    if (module.size() < 157 || number < 1 || number > module[136] + 1) throw std::runtime_error("no such sample");
    return platform::GetLe32(module, 128) + 62 * static_cast<std::size_t>(number - 1);
}

}  // namespace

const std::vector<FlashPart> FlashParts = {
    {"logo tunnel", 2, 4, {0}},
    {"credits", 5, 7, {0}},
    {"tube flight", 10, 13, {0}},
    {"landscape", 14, 16, FourBeats},
    {"pulsing tube", 17, 20, {0}},
    {"two-colour tunnel", 21, 23, FourBeats},
    {"ball", 24, 30, FourBeats},
};

// Multiplies before dividing to keep the integer result exact: 48000 * 12 / 100 = 5760 frames.
std::size_t RowFrames(const Render& render) { return static_cast<std::size_t>(render.rate) * 12 / 100; }

// Sets the weakest flash row of each order against its strongest other row and keeps the smallest
// difference over the part. With flash onsets of 20 and 14 dB and another row at 11 dB, the margin
// is 3 dB; a negative margin means some other row hits harder. Onset and loudness are tracked
// apart, so their minima may name different orders. An order the render never reached makes at()
// throw.
FlashMargins MeasureFlashes(const Render& render, const FlashPart& part) {
    constexpr double Inf = std::numeric_limits<double>::infinity();
    FlashMargins margins{Inf, Inf};
    for (int order = part.first; order <= part.last; ++order) {
        double flashOnset = Inf, flashLoud = Inf, otherOnset = -Inf, otherLoud = -Inf;
        int onsetRow = -1, loudRow = -1;
        for (int row = 0; row < Rows; ++row) {
            const Hit hit = HitAt(render, render.orderStart.at(order) + static_cast<std::size_t>(row) * RowFrames(render));
            if (std::find(part.rows.begin(), part.rows.end(), row) != part.rows.end()) {
                flashOnset = std::min(flashOnset, hit.onsetDb);
                flashLoud = std::min(flashLoud, hit.loudness);
                continue;
            }
            if (hit.onsetDb > otherOnset) {
                otherOnset = hit.onsetDb;
                onsetRow = row;
            }
            if (hit.loudness > otherLoud) {
                otherLoud = hit.loudness;
                loudRow = row;
            }
        }
        if (flashOnset - otherOnset < margins.onsetDb) {
            margins.onsetDb = flashOnset - otherOnset;
            margins.onsetOrder = order;
            margins.onsetRow = onsetRow;
        }
        if (flashLoud - otherLoud < margins.loudness) {
            margins.loudness = flashLoud - otherLoud;
            margins.loudnessOrder = order;
            margins.loudnessRow = loudRow;
        }
    }
    return margins;
}

Effects CountEffects(std::span<const std::uint8_t> bytes) {
    openmpt::module module(bytes.data(), bytes.size());
    auto blank = [](const std::string& field) { return field.empty() || field == "." || field == " "; };
    std::size_t cells = 0;
    Effects effects{0, {}};
    for (int o = 0; o < module.get_num_orders(); ++o) {
        const int pattern = module.get_order_pattern(o);
        for (int row = 0; row < module.get_pattern_num_rows(pattern); ++row) {
            for (int c = 0; c < module.get_num_channels(); ++c) {
                const std::string effect = module.format_pattern_row_channel_command(pattern, row, c, openmpt::module::command_effect);
                const std::string volume =
                    module.format_pattern_row_channel_command(pattern, row, c, openmpt::module::command_volumeffect);
                bool any = false;
                if (!blank(effect)) {
                    const int param = module.get_pattern_row_channel_command(pattern, row, c, openmpt::module::command_parameter);
                    // The high four bits of the parameter pick the sub-command: S with 0xD3 is
                    // recorded as "SD".
                    effects.kinds.insert(effect == "S" ? effect + "0123456789ABCDEF"[param >> 4] : effect);
                    any = true;
                }
                if (!blank(volume) && volume != "v") {
                    effects.kinds.insert("volume " + volume);
                    any = true;
                }
                // A cell with both an effect and a volume effect adds two kinds but counts once.
                cells += any;
            }
        }
    }
    effects.perSecond = static_cast<double>(cells) / module.get_duration_seconds();
    return effects;
}

Writing MeasureWriting(std::span<const std::uint8_t> bytes, int firstPadChannel, int leadChannel) {
    openmpt::module module(bytes.data(), bytes.size());
    // Gives 0 for an empty cell and for values above 120, so special entries such as note-offs are
    // never taken for pitches.
    auto note = [&](int pattern, int row, int channel) {
        const int n = module.get_pattern_row_channel_command(pattern, row, channel, openmpt::module::command_note);
        return n > 0 && n <= 120 ? n : 0;
    };
    // The sounding pads and the last lead note carry over from one order to the next, so a change
    // across a pattern boundary counts as well.
    int pads[3] = {0, 0, 0}, changes = 0, last = 0, intervals = 0, steps = 0;
    std::map<std::array<int, 6>, std::set<int>> shapes;  // intervals and row gaps: the orders
    for (int o = 0; o < module.get_num_orders(); ++o) {
        const int pattern = module.get_order_pattern(o);
        std::vector<std::pair<int, int>> onsets;  // row, note
        for (int row = 0; row < module.get_pattern_num_rows(pattern); ++row) {
            if (row % 16 == 0) {
                bool changed = false;
                for (int v = 0; v < 3; ++v) {
                    const int n = note(pattern, row, firstPadChannel + v);
                    if (n == 0 || n == pads[v]) continue;
                    // The first note a voice ever plays only sets its state. The flag makes a bar
                    // count as one change however many voices move.
                    changed = changed || pads[v] != 0;
                    pads[v] = n;
                }
                changes += changed;
            }
            if (const int n = note(pattern, row, leadChannel)) {
                onsets.emplace_back(row, n);
                if (last != 0) {
                    ++intervals;
                    // The size of the interval in either direction: 60 to 62 is a step, 60 to 63
                    // is not. A repeated note counts as an interval but not as a step, and so
                    // lowers the share.
                    const int step = n > last ? n - last : last - n;
                    steps += step == 1 || step == 2;
                }
                last = n;
            }
        }
        // Adding 3 on the left avoids an unsigned wrap when an order has fewer than four lead
        // notes; such an order yields no shape.
        for (std::size_t i = 0; i + 3 < onsets.size(); ++i) {
            std::array<int, 6> shape{};
            for (int k = 0; k < 3; ++k) {
                // Differences rather than pitches make transposed copies share a key: notes 60,
                // 62, 64, 62 on rows 0, 4, 8, 12 give {2, 2, -2, 4, 4, 4}.
                shape[k] = onsets[i + k + 1].second - onsets[i + k].second;
                shape[3 + k] = onsets[i + k + 1].first - onsets[i + k].first;
            }
            // A set of orders, so a shape repeated within one order counts once there.
            if (shape[0] != 0 || shape[1] != 0 || shape[2] != 0) shapes[shape].insert(o);
        }
    }
    std::size_t motif = 0;
    for (const auto& [shape, orders] : shapes) motif = std::max(motif, orders.size());
    return {changes / (module.get_duration_seconds() / 60), intervals > 0 ? static_cast<double>(steps) / intervals : 0,
            static_cast<int>(motif)};
}

std::vector<std::uint8_t> GdmSampleData(std::span<const std::uint8_t> module, int number) {
    std::size_t at = platform::GetLe32(module, 132);
    // Sample data lies end to end in number order, so the start is found by adding up the lengths
    // before it: after samples of 1000 and 2000 bytes, the third starts 3000 bytes into the data.
    for (int s = 1; s < number; ++s) at += platform::GetLe32(module, SampleHeader(module, s) + 45);
    const std::size_t length = platform::GetLe32(module, SampleHeader(module, number) + 45);
    if (at + length > module.size()) throw std::runtime_error("sample data beyond the file");
    return {module.begin() + static_cast<long>(at), module.begin() + static_cast<long>(at + length)};
}

double GdmSampleRate(std::span<const std::uint8_t> module, int number) {
    return platform::GetLe16(module, SampleHeader(module, number) + 58);
}

}  // namespace song_check
