#include "score.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace score {
namespace {

constexpr int kEchoDelay = 3;
constexpr std::uint8_t kVibratoParam = 0x53;

// Removes the separators a grid is written with.
std::string Steps(std::string_view grid, std::size_t expected) {
    std::string steps;
    for (char c : grid) {
        if (c != '|' && c != ' ') steps.push_back(c);
    }
    if (steps.size() != expected) throw std::invalid_argument("grid of wrong length: " + std::string(grid));
    return steps;
}

int Semitone(std::string_view name) {
    static constexpr std::array<int, 7> kFromA = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (name.empty() || name[0] < 'a' || name[0] > 'g') throw std::invalid_argument("note name");
    int semitone = kFromA[name[0] - 'a'];
    for (char c : name.substr(1)) {
        if (c == '#') ++semitone;
        else if (c == 'b') --semitone;
        else throw std::invalid_argument("note name");
    }
    return semitone;
}

}  // namespace

std::vector<MelodyNote> ParseMelody(std::string_view text) {
    std::vector<MelodyNote> notes;
    int row = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ' || text[pos] == '|') {
            ++pos;
            continue;
        }
        std::size_t end = text.find_first_of(" |", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view token = text.substr(pos, end - pos);
        pos = end;
        const std::size_t colon = token.find(':');
        if (colon == std::string_view::npos || colon == 0) throw std::invalid_argument("melody token");
        const int length = std::stoi(std::string(token.substr(colon + 1)));
        std::string_view pitch = token.substr(0, colon);
        int note = -1;
        if (pitch != "r") {
            const int octave = pitch.back() - '0';
            note = octave * 12 + Semitone(pitch.substr(0, pitch.size() - 1));
        }
        notes.push_back({row, note, length});
        row += length;
    }
    if (row != gdm::kRowsPerPattern) throw std::invalid_argument("melody of " + std::to_string(row) + " rows");
    return notes;
}

int PatternWriter::LevelVolume(int sample, int level) const {
    return static_cast<int>(std::lround(defaultVolumes_.at(sample) * level / 9.0));
}

void PatternWriter::Note(int row, int channel, int sample, int note, int volume) {
    gdm::Cell& cell = pattern_.rows.at(row).at(channel);
    if (cell.note >= 0) throw std::logic_error("two notes in one cell");
    cell.note = note;
    cell.sample = static_cast<std::uint8_t>(sample);
    if (volume >= 0 && volume != defaultVolumes_.at(sample)) cell.AddEffect(gdm::kSetVolume, static_cast<std::uint8_t>(volume));
}

void PatternWriter::Cut(int row, int channel) { Effect(row, channel, gdm::kSetVolume, 0); }

void PatternWriter::Effect(int row, int channel, std::uint8_t command, std::uint8_t param) {
    pattern_.rows.at(row).at(channel).AddEffect(command, param);
}

void PatternWriter::Drums(int channel, int sample, int note, std::string_view grid) {
    const std::string steps = Steps(grid, gdm::kRowsPerPattern);
    for (int row = 0; row < gdm::kRowsPerPattern; ++row) {
        const char c = steps[row];
        if (c == '.') continue;
        if (c < '1' || c > '9') throw std::invalid_argument("drum level");
        Note(row, channel, sample, note, LevelVolume(sample, c - '0'));
    }
}

void PatternWriter::Bass(int channel, int sample, const Progression& chords,
                         const std::array<std::string_view, 4>& bars, int level) {
    for (int bar = 0; bar < kBars; ++bar) {
        const std::string steps = Steps(bars[bar], kRowsPerBar);
        for (int step = 0; step < kRowsPerBar; ++step) {
            const int row = bar * kRowsPerBar + step;
            const int root = chords[bar].root;
            switch (steps[step]) {
                case 'R': Note(row, channel, sample, root, LevelVolume(sample, level)); break;
                case 'O': Note(row, channel, sample, root + 12, LevelVolume(sample, level)); break;
                case 'F': Note(row, channel, sample, root + 7, LevelVolume(sample, level)); break;
                case '-': Cut(row, channel); break;
                case '.': break;
                default: throw std::invalid_argument("bass step");
            }
        }
    }
}

void PatternWriter::Bass(int channel, int sample, const Progression& chords, std::string_view rhythm, int level) {
    Bass(channel, sample, chords, {rhythm, rhythm, rhythm, rhythm}, level);
}

void PatternWriter::Pad(int firstChannel, int sample, const Progression& chords, int level) {
    for (int bar = 0; bar < kBars; ++bar) {
        for (int voice = 0; voice < 3; ++voice) {
            const int note = chords[bar].voices[voice];
            if (bar > 0 && chords[bar - 1].voices[voice] == note) continue;
            Note(bar * kRowsPerBar, firstChannel + voice, sample, note, LevelVolume(sample, level));
        }
    }
}

void PatternWriter::Arpeggio(int channel, int sample, const Progression& chords, std::string_view rhythm, int level,
                             int echoChannel, int echoLevel) {
    const std::string steps = Steps(rhythm, kRowsPerBar);
    for (int row = 0; row < gdm::kRowsPerPattern; ++row) {
        const char c = steps[row % kRowsPerBar];
        if (c == '.') continue;
        if (c < '0' || c > '3') throw std::invalid_argument("arpeggio step");
        const Chord& chord = chords[row / kRowsPerBar];
        const int note = c == '3' ? chord.voices[0] + 24 : chord.voices[c - '0'] + 12;
        Note(row, channel, sample, note, LevelVolume(sample, level));
        if (echoChannel >= 0 && row + kEchoDelay < gdm::kRowsPerPattern) {
            Note(row + kEchoDelay, echoChannel, sample, note, LevelVolume(sample, echoLevel));
        }
    }
}

void PatternWriter::Melody(int channel, int sample, std::string_view melody, int level, int vibratoFrom,
                           int echoChannel, int echoLevel) {
    for (const MelodyNote& n : ParseMelody(melody)) {
        const bool echo = echoChannel >= 0 && n.row + kEchoDelay < gdm::kRowsPerPattern;
        if (n.note < 0) {
            Cut(n.row, channel);
            if (echo) Cut(n.row + kEchoDelay, echoChannel);
            continue;
        }
        Note(n.row, channel, sample, n.note, LevelVolume(sample, level));
        if (echo) Note(n.row + kEchoDelay, echoChannel, sample, n.note, LevelVolume(sample, echoLevel));
        if (vibratoFrom > 0 && n.length >= vibratoFrom) {
            for (int row = n.row + 2; row < n.row + n.length; ++row) Effect(row, channel, gdm::kVibrato, kVibratoParam);
        }
    }
}

void PatternWriter::FadeOut(int channel, int from, int to, std::uint8_t perTick) {
    for (int row = from; row < to; ++row) Effect(row, channel, gdm::kVolumeSlide, perTick);
}

}  // namespace score
