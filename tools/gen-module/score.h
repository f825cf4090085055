#pragma once
// Writing music into one pattern: drum grids, note lists, chords, arpeggios and echoes.
#include <array>
#include <string_view>
#include <vector>

#include "gdm_writer.h"

namespace score {

// A chord: the bass root and three pad voices (semitones, C-4 = 48).
struct Chord {
    int root;
    std::array<int, 3> voices;
};

// The four chords of a pattern, one per bar of 16 rows.
using Progression = std::array<Chord, 4>;

constexpr int RowsPerBar = 16;
constexpr int Bars = 4;

// One note of a melody as the pattern plays it; note -1 is a rest.
struct MelodyNote {
    int row;
    int note;
    int length;
    bool passing = false;  // a deliberate passing note against the chord
    bool glide = false;    // slides from the note before instead of striking anew
};

// "a4:3 c#5:2 r:4 ...": note name, octave, colon, length in rows; r is a rest. A leading '~' marks
// a passing note, a leading '^' a glide from the note before. The lengths must add up to the 64
// rows of a pattern; `transpose` moves every note by that many semitones.
std::vector<MelodyNote> ParseMelody(std::string_view text, int transpose = 0);

// A note the generator means to pass over the chord: where it starts.
struct PassingNote {
    int row;
    int channel;
};

// Whether two notes clash: a semitone, a major seventh or a tritone apart, in any octave.
bool Clashes(int a, int b);

class PatternWriter {
public:
    // defaultVolumes[s] is sample s's own volume (index 0 unused); grid levels scale it.
    explicit PatternWriter(const std::vector<int>& defaultVolumes) : defaultVolumes_(defaultVolumes) {}

    // A note with the sample's own volume, or with `volume` (0..64) when that differs.
    void Note(int row, int channel, int sample, int note, int volume = -1);
    // Silences the channel from this row on.
    void Cut(int row, int channel);
    void Effect(int row, int channel, std::uint8_t command, std::uint8_t param);

    // A grid of 64 steps ('|' and spaces ignored): '.' nothing, '1'..'9' a hit, 9 at the
    // sample's own volume and each step below one ninth quieter.
    void Drums(int channel, int sample, int note, std::string_view grid);

    // Bass from one 16-step rhythm per bar: 'R' root, 'O' octave above, 'F' a glide to the fifth above,
    // '-' silence, '.' hold. A bar that opens with '.' cuts the note before, which belongs to
    // another chord.
    void Bass(int channel, int sample, const Progression& chords, const std::array<std::string_view, 4>& bars,
              int level = 9);
    void Bass(int channel, int sample, const Progression& chords, std::string_view rhythm, int level = 9);

    // The chord voices on three channels at the start of each bar (a repeated chord is held).
    void Pad(int firstChannel, int sample, const Progression& chords, int level);

    // Chord tones in a 16-step rhythm: '0'..'2' the voices an octave up, '3' the lowest voice two
    // octaves up, '.' nothing. `echoChannel` (or -1) repeats it three rows later at `echoLevel`.
    void Arpeggio(int channel, int sample, const Progression& chords, std::string_view rhythm, int level,
                  int echoChannel = -1, int echoLevel = 0);

    // A melody; notes of `vibratoFrom` rows or longer get vibrato after their first two rows
    // (0: none). `echoChannel` (or -1) repeats each note three rows later at `echoLevel`, dying
    // away over two rows and stopped at the next bar, where the chord changes, or where it would
    // clash with the melody. `transpose` moves the melody by that many semitones.
    void Melody(int channel, int sample, std::string_view melody, int level, int vibratoFrom = 0,
                int echoChannel = -1, int echoLevel = 0, int transpose = 0);

    // A roll on one note from row `from` to `to` (exclusive): two strokes a row (retriggered),
    // rising from `fromLevel` to `toLevel`.
    void Roll(int channel, int sample, int note, int from, int to, int fromLevel, int toLevel);

    // Sample `sample`'s own volume scaled by level 0..9.
    int LevelVolume(int sample, int level) const;

    const gdm::Pattern& Result() const { return pattern_; }
    const std::vector<PassingNote>& Passing() const { return passing_; }

private:
    const std::vector<int>& defaultVolumes_;
    gdm::Pattern pattern_{};
    std::vector<PassingNote> passing_;
};

}  // namespace score
