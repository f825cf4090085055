/*
 * Writes musical parts into the cells of a pattern, from short texts and chord progressions. The
 * part methods work out row, pitch and volume and place their notes through Note, which refuses a
 * cell that already holds one, so parts sharing a channel must not meet. Effects and cuts are
 * appended to the cells, which take four at most. Levels from 0 to 9 become volumes through
 * LevelVolume. Malformed text throws, in some methods after earlier rows have been written.
 */
#include "score.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace score {
namespace {

constexpr int EchoDelay = 3;
constexpr int EchoRows = 2;             // rows an echo takes to die away
// This and RetrigTwiceARow assume a speed of six ticks a row; another speed would leave echoes
// short of silence or change the number of hits.
constexpr int TicksPerRowSliding = 5;   // a volume slide acts on the five ticks after the first
constexpr std::uint8_t VibratoParam = 0x53;
constexpr std::uint8_t GlideSpeed = 0x30;
constexpr std::uint8_t RetrigTwiceARow = 0x03;  // every third tick, same volume

// Removes the separators a grid is written with.
std::string Steps(std::string_view grid, std::size_t expected) {
    std::string steps;
    for (char c : grid) {
        if (c != '|' && c != ' ') steps.push_back(c);
    }
    // The count is taken after the separators are gone, so they can stand anywhere in the grid.
    if (steps.size() != expected) throw std::invalid_argument("grid of wrong length: " + std::string(grid));
    return steps;
}

// Counted from C, where the octave starts, hence 9 for a. Accidentals add up and aren't wrapped:
// cb is -1, so cb4 comes out as 47, the same as b3.
int Semitone(std::string_view name) {
    static constexpr std::array<int, 7> FromA = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (name.empty() || name[0] < 'a' || name[0] > 'g') throw std::invalid_argument("note name");
    int semitone = FromA[name[0] - 'a'];
    for (char c : name.substr(1)) {
        if (c == '#') ++semitone;
        else if (c == 'b') --semitone;
        else throw std::invalid_argument("note name");
    }
    return semitone;
}

// Semitones between two notes folded into one octave and its inversion, 0..6.
int IntervalClass(int a, int b) {
    // The remainder of a negative number is negative in C++, hence the second step: 50 and 61 give
    // -11, then 1.
    const int d = ((a - b) % 12 + 12) % 12;
    return d > 6 ? 12 - d : d;
}

}  // namespace

// True for a semitone or a tritone in any octave. A major seventh counts too, as 11 folds to 1.
bool Clashes(int a, int b) {
    const int c = IntervalClass(a, b);
    return c == 1 || c == 6;
}

// Tokens read pitch:length, with ~ before a passing note or ^ before a glide, not both. "^c#5:4"
// is a glide to 5 * 12 + 1 = 61 for four rows, before the transpose; "r:8" is a rest, note -1,
// which isn't transposed. Rows follow from the summed lengths, which must fill the pattern
// exactly.
std::vector<MelodyNote> ParseMelody(std::string_view text, int transpose) {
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
        const bool passing = pitch.starts_with('~');
        const bool glide = pitch.starts_with('^');
        if (passing || glide) pitch.remove_prefix(1);
        int note = -1;
        if (pitch != "r") {
            const int octave = pitch.back() - '0';
            note = octave * 12 + Semitone(pitch.substr(0, pitch.size() - 1)) + transpose;
        }
        notes.push_back({row, note, length, passing, glide});
        row += length;
    }
    if (row != gdm::RowsPerPattern) throw std::invalid_argument("melody of " + std::to_string(row) + " rows");
    return notes;
}

// Level 9 is the sample's own default volume. With a default of 44, level 5 gives 24.4, rounded to
// 24.
int PatternWriter::LevelVolume(int sample, int level) const {
    return static_cast<int>(std::lround(defaultVolumes_.at(sample) * level / 9.0));
}

void PatternWriter::Note(int row, int channel, int sample, int note, int volume) {
    gdm::Cell& cell = pattern_.rows.at(row).at(channel);
    if (cell.note >= 0) throw std::logic_error("two notes in one cell");
    cell.note = note;
    cell.sample = static_cast<std::uint8_t>(sample);
    // A note starts at its sample's default volume, so an equal one needs no effect; that saves
    // two bytes and one of the cell's four slots. A negative volume also means the default.
    if (volume >= 0 && volume != defaultVolumes_.at(sample)) cell.AddEffect(gdm::SetVolume, static_cast<std::uint8_t>(volume));
}

// Silences the channel by volume alone, so the cell may lack a note. In a cell with a note it
// would silence that note as well.
void PatternWriter::Cut(int row, int channel) { Effect(row, channel, gdm::SetVolume, 0); }

void PatternWriter::Effect(int row, int channel, std::uint8_t command, std::uint8_t param) {
    pattern_.rows.at(row).at(channel).AddEffect(command, param);
}

void PatternWriter::Drums(int channel, int sample, int note, std::string_view grid) {
    const std::string steps = Steps(grid, gdm::RowsPerPattern);
    for (int row = 0; row < gdm::RowsPerPattern; ++row) {
        const char c = steps[row];
        if (c == '.') continue;
        // Level 0 is rejected: a silent step is written as a dot.
        if (c < '1' || c > '9') throw std::invalid_argument("drum level");
        Note(row, channel, sample, note, LevelVolume(sample, c - '0'));
    }
}

void PatternWriter::Bass(int channel, int sample, const Progression& chords,
                         const std::array<std::string_view, 4>& bars, int level) {
    for (int bar = 0; bar < Bars; ++bar) {
        const std::string steps = Steps(bars[bar], RowsPerBar);
        for (int step = 0; step < RowsPerBar; ++step) {
            const int row = bar * RowsPerBar + step;
            const int root = chords[bar].root;
            // A bar that opens with a dot is cut, or the last bar's root would ring on under the
            // new chord. Elsewhere a dot lets the note sound on.
            if (step == 0 && steps[0] == '.') {
                Cut(row, channel);
                continue;
            }
            switch (steps[step]) {
                case 'R': Note(row, channel, sample, root, LevelVolume(sample, level)); break;
                case 'O': Note(row, channel, sample, root + 12, LevelVolume(sample, level)); break;
                case 'F':  // glides up from the root
                    Note(row, channel, sample, root + 7, LevelVolume(sample, level));
                    Effect(row, channel, gdm::TonePortamento, GlideSpeed);
                    break;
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
    for (int bar = 0; bar < Bars; ++bar) {
        for (int voice = 0; voice < 3; ++voice) {
            const int note = chords[bar].voices[voice];
            // A voice that keeps its pitch is held across the bar instead of being struck again.
            // The first bar writes all three, since the pattern can't rely on what played before
            // it.
            if (bar > 0 && chords[bar - 1].voices[voice] == note) continue;
            Note(bar * RowsPerBar, firstChannel + voice, sample, note, LevelVolume(sample, level));
        }
    }
}

void PatternWriter::Arpeggio(int channel, int sample, const Progression& chords, std::string_view rhythm, int level,
                             int echoChannel, int echoLevel) {
    const std::string steps = Steps(rhythm, RowsPerBar);
    for (int row = 0; row < gdm::RowsPerPattern; ++row) {
        const char c = steps[row % RowsPerBar];
        if (c == '.') continue;
        if (c < '0' || c > '3') throw std::invalid_argument("arpeggio step");
        const Chord& chord = chords[row / RowsPerBar];
        // Steps 0 to 2 pick a chord voice an octave up, and 3 is the first voice two octaves up:
        // with voices[0] at 48, 0 gives 60 and 3 gives 72.
        const int note = c == '3' ? chord.voices[0] + 24 : chord.voices[c - '0'] + 12;
        Note(row, channel, sample, note, LevelVolume(sample, level));
        // Echoes that would fall past the last row are dropped, not carried into the next pattern.
        // A negative echoChannel turns them off.
        if (echoChannel >= 0 && row + EchoDelay < gdm::RowsPerPattern) {
            Note(row + EchoDelay, echoChannel, sample, note, LevelVolume(sample, echoLevel));
        }
    }
}

void PatternWriter::Melody(int channel, int sample, std::string_view melody, int level, int vibratoFrom,
                           int echoChannel, int echoLevel, int transpose) {
    const std::vector<MelodyNote> notes = ParseMelody(melody, transpose);
    // The melody's note at each row (-1 in rests).
    std::array<int, gdm::RowsPerPattern> sounding{};
    for (const MelodyNote& n : notes) {
        for (int row = n.row; row < n.row + n.length; ++row) sounding[row] = n.note;
    }
    struct Echo {
        int note, from, to;
    };
    std::vector<Echo> echoes;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const MelodyNote& n = notes[i];
        if (n.note < 0) {
            Cut(n.row, channel);
        } else {
            Note(n.row, channel, sample, n.note, LevelVolume(sample, level));
            if (n.glide) Effect(n.row, channel, gdm::TonePortamento, GlideSpeed);
        }
        if (n.passing) passing_.push_back({n.row, channel});
        // vibratoFrom is the shortest length that gets vibrato; zero or less turns it off. The
        // effect is repeated on each row from the note's third, so the attack stays steady.
        if (n.note >= 0 && vibratoFrom > 0 && n.length >= vibratoFrom) {
            for (int row = n.row + 2; row < n.row + n.length; ++row) Effect(row, channel, gdm::Vibrato, VibratoParam);
        }
        // Passing notes get no echo, as it would repeat a note outside the chord.
        if (echoChannel < 0 || n.note < 0 || n.passing) continue;
        // The echo sounds until it has died away, the next note's echo begins, a new chord comes
        // in or the melody moves to a note it would clash with; the last row stays free for the
        // cut that keeps it out of the next pattern.
        const int from = n.row + EchoDelay;
        const int nextEcho = i + 1 < notes.size() ? notes[i + 1].row + EchoDelay : gdm::RowsPerPattern;
        const int nextBar = (from / RowsPerBar + 1) * RowsPerBar;
        int to = std::min({from + EchoRows, nextEcho, nextBar, gdm::RowsPerPattern - 1});
        for (int row = from; row < to; ++row) {
            // Lowering the end also stops the loop. A note at row 0 echoes from row 3; if the
            // melody moves to a clashing note at row 4, the end drops from 5 to 4 and one row is
            // left.
            if (sounding[row] >= 0 && Clashes(sounding[row], n.note)) to = row;
        }
        // Echoes are gathered first because ending one depends on where the next begins. An echo
        // left with no rows is dropped.
        if (to > from) echoes.push_back({n.note, from, to});
    }
    // Over its second row the echo slides to silence; one stopped after its first row is cut.
    const int volume = LevelVolume(sample, echoLevel);
    // Rounded up so that five ticks reach zero: volume 15 gives 19 / 5 = 3, and 5 * 3 = 15.
    // Volumes up to 64 give at most 13, which stays in the low four bits, the downward slide.
    const auto fade = static_cast<std::uint8_t>((volume + TicksPerRowSliding - 1) / TicksPerRowSliding);
    for (std::size_t i = 0; i < echoes.size(); ++i) {
        const Echo& e = echoes[i];
        Note(e.from, echoChannel, sample, e.note, volume);
        if (e.to == e.from + EchoRows) {
            // No cut is needed here, as the slide has reached zero by the end of the row.
            Effect(e.from + 1, echoChannel, gdm::VolumeSlide, fade);
        } else if (i + 1 == echoes.size() || echoes[i + 1].from != e.to) {
            Cut(e.to, echoChannel);
        }
    }
}

void PatternWriter::Roll(int channel, int sample, int note, int from, int to, int fromLevel, int toLevel) {
    for (int row = from; row < to; ++row) {
        // The last row, to - 1, reaches toLevel: rows 0 to 8 from level 2 to 9 start at 2 and end
        // at 2 + 7 * 7 / 7 = 9. The max keeps a roll of one row from dividing by zero; it plays at
        // fromLevel.
        const int level = fromLevel + (toLevel - fromLevel) * (row - from) / std::max(1, to - from - 1);
        Note(row, channel, sample, note, LevelVolume(sample, level));
        Effect(row, channel, gdm::Retrigger, RetrigTwiceARow);
    }
}

}  // namespace score
