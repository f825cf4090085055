#include "composition.h"

#include <string>
#include <string_view>

#include "instruments.h"
#include "score.h"

namespace composition {
namespace {

using score::Chord;
using score::PatternWriter;
using score::Progression;
using namespace instruments;

// Low end and lead in the middle; pads, echoes and cymbals spread to either side.
constexpr std::uint8_t PanMap[ChannelCount] = {7, 8, 11, 4, 7, 1, 14, 9, 7, 13, 10, 2, 7, 5};

constexpr int DrumNote = 48;  // drums play at their own rate on C-4
constexpr int BoomNote = 41;  // the kick a fifth down: longer and deeper
// The kick tuned up as toms, high to low.
constexpr std::array<int, 4> Toms = {62, 58, 55, 51};

// Chords in A minor: bass root, three pad voices.
constexpr Chord Am{33, {45, 48, 52}};
constexpr Chord ChordF{29, {45, 48, 53}};
constexpr Chord ChordC{36, {43, 48, 52}};
constexpr Chord G{31, {43, 47, 50}};
constexpr Chord Em{28, {43, 47, 52}};
constexpr Chord E{28, {44, 47, 52}};
constexpr Chord Dm{38, {45, 50, 53}};
constexpr Chord Bb{34, {46, 50, 53}};
constexpr Chord FSharp{30, {46, 49, 54}};

constexpr Progression MainChords{Am, ChordF, ChordC, G};
constexpr Progression DarkChords{Dm, Am, Bb, E};
constexpr Progression DescentChords{Am, G, ChordF, E};
constexpr Progression LiftChords{ChordF, G, Em, Am};
constexpr Progression EndChords{ChordF, G, E, Am};
// The descent turned towards the finale: its last bar the dominant of B minor.
constexpr Progression TurnChords{Am, G, ChordF, FSharp};

// The finale lifts the song a whole tone, to B minor.
constexpr int Lift = 2;

constexpr Progression Transposed(const Progression& chords, int semitones) {
    Progression out = chords;
    for (Chord& c : out) {
        c.root += semitones;
        for (int& v : c.voices) v += semitones;
    }
    return out;
}

std::string Bars(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
    return std::string(a) + std::string(b) + std::string(c) + std::string(d);
}
std::string Bars(std::string_view bar) { return Bars(bar, bar, bar, bar); }

// Drum bars.
constexpr std::string_view FourFloor = "9...8...8...8...";
constexpr std::string_view Backbeat = "....9.......9...";
constexpr std::string_view Offbeats = "..7...6...7...6.";
constexpr std::string_view Eighths = "9.5.7.5.9.5.7.5.";
constexpr std::string_view SixteenthsBetween = ".5.7.5.7.5.7.5.9";
constexpr std::string_view Rest = "................";

// The flash rows of the landscape, two-colour tunnel and ball: 4, 17, 40 and 53. The kick keeps
// the four beats of every bar; crash, snare and an extra kick land on the flash rows that fall
// between them.
constexpr std::string_view AccentKick = "9...9...7...7...|99..7...7...7...|9...7...9...7...|9....9..7...7...";
constexpr std::string_view AccentSnare = "....9.......8...|.9..8.......8...|....8...9...8...|.....9......8...";
constexpr std::string_view AccentCrash = "....9...........|.9..............|........9.......|.....9..........";
// The open hat doubles the crash on the flash rows for a brighter hit.
constexpr std::string_view AccentOpenHat = "....9.........7.|.9............7.|........9.....7.|.....9........7.";
constexpr std::string_view AccentHats = "9.5.9.5.9.5.9.5.|9.5.9.5.9.5.9.5.|9.5.9.5.9.5.9.5.|9.5.9.5.9.5.9.6.";
constexpr std::array<std::string_view, 4> AccentBass = {"R.R.R.RFR.R.R.RF", "RR.RR.RFR.R.R.RF",
                                                         "R.R.R.RFR.R.R.RF", "R.R..R.FR.R.R.RF"};

// A crash at the top of the pattern, where the pictures flash.
const std::string CrashOnOne = Bars("9...............", Rest, Rest, Rest);

// Melodies. Notes marked '~' pass over the chord on purpose; '^' glides into the note.
constexpr std::string_view ThemeA =
    "a4:3 c5:3 e5:2 d5:2 c5:2 d5:2 e5:2 | c5:4 a4:4 f5:6 g5:2 | e5:3 g5:3 e5:2 d5:2 c5:2 d5:2 e5:2 |"
    " d5:6 b4:2 g4:4 b4:2 d5:2";
constexpr std::string_view ThemeB =
    "e5:3 a5:3 g5:2 e5:2 d5:2 c5:2 d5:2 | c5:6 a4:2 c5:2 f5:2 a5:2 g5:2 | e5:4 g5:4 c6:4 e6:2 d6:2 |"
    " b5:6 a5:2 g5:4 d5:4";
constexpr std::string_view ThemeHigh =
    "a5:4 e5:2 a5:2 c6:4 e6:2 d6:2 | a5:4 f5:2 a5:2 c6:4 d6:2 c6:2 | c6:4 g5:2 c6:2 e6:4 d6:2 c6:2 |"
    " b5:8 d6:4 g6:4";
constexpr std::string_view ThemeC =
    "e6:6 d6:2 c6:4 a5:4 | f5:4 a5:4 c6:6 ~b5:2 | c6:4 e6:4 g6:4 e6:2 d6:2 | d6:4 b5:4 ^g5:4 a5:2 b5:2";
constexpr std::string_view Teaser = "r:32 | e4:4 a4:4 c5:4 e5:4 | d5:8 r:8";
constexpr std::string_view CreditsA = "e4:8 a4:4 c5:4 | c5:8 a4:8 | g4:8 e4:4 g4:4 | d5:12 b4:4";
constexpr std::string_view CreditsB = "e5:6 d5:2 c5:4 a4:4 | a4:8 c5:4 f5:4 | e5:8 g4:4 c5:4 | b4:8 d5:4 g5:4";
constexpr std::string_view CreditsEnd = "e4:8 a4:4 c5:4 | c5:8 a4:8 | g4:8 e4:4 g4:4 | d5:8 r:8";
constexpr std::string_view DarkA = "r:8 a4:8 | e5:12 c5:4 | d5:8 f5:8 | e5:16";
constexpr std::string_view DarkB = "d5:4 f5:4 a5:8 | e5:8 c5:8 | d5:4 f5:4 bb5:8 | g#5:8 r:8";
// These start notes on the flash rows.
constexpr std::string_view DescentA = "r:4 e5:4 a5:2 g5:2 e5:4 | r:1 d5:7 b4:4 g4:4 | c5:4 a4:4 f5:4 g5:4 | e5:5 g#5:6 b5:5";
constexpr std::string_view DescentB =
    "a5:4 c6:4 a5:2 g5:2 e5:4 | g5:1 b5:7 a5:4 g5:4 | a5:8 c6:4 a5:4 | g#5:5 b5:6 e6:5";
constexpr std::string_view LiftA = "c6:12 a5:4 | b5:12 g5:4 | g5:8 e5:4 g5:4 | a5:16";
constexpr std::string_view LiftB = "f5:4 a5:4 c6:8 | d6:4 b5:4 g5:8 | e5:4 g5:4 b5:8 | c6:8 a5:8";
constexpr std::string_view WaveA =
    "a4:4 e5:2 a5:2 r:2 e5:2 a5:2 c6:2 | b5:1 d6:3 b5:2 g5:2 d5:2 g5:2 b5:4 | a5:8 c6:2 a5:2 f5:4 |"
    " e5:5 b5:3 g#5:2 e5:2 b4:4";
// The first wave melody with its closing arpeggio a whole tone up, on the dominant of B minor.
constexpr std::string_view WaveTurn =
    "a4:4 e5:2 a5:2 r:2 e5:2 a5:2 c6:2 | b5:1 d6:3 b5:2 g5:2 d5:2 g5:2 b5:4 | a5:8 c6:2 a5:2 f5:4 |"
    " f#5:5 c#6:3 a#5:2 f#5:2 c#5:4";
constexpr std::string_view WaveB = "c6:4 a5:2 g5:2 e5:4 a5:4 | g5:1 b5:3 d6:4 b5:4 g5:4 | f5:4 a5:4 c6:4 f6:4 | e6:5 b5:3 g#5:4 e5:4";
constexpr std::string_view EndingTune = "a5:4 c6:4 f5:4 a5:4 | g5:4 b5:4 d6:8 | b5:4 g#5:4 e5:8 | a5:16";

// Arpeggio rhythms (one bar, repeated).
constexpr std::string_view ArpSlow = "0...1...2...1...";
constexpr std::string_view ArpEighths = "0.1.2.3.2.1.0.1.";
constexpr std::string_view ArpSixteenths = "0121312101213121";

constexpr int VibratoFrom = 6;

// Full master volume: libxmp leaves the master volume out, so the samples' own volumes set the
// level for both players alike.
constexpr std::uint8_t MasterVolume = 64;
// The finale is the loudest section of the song: the song plays below full global volume until
// the finale lifts it.
constexpr std::uint8_t BodyVolume = 55;
constexpr std::uint8_t FinaleVolume = 64;
// Speed 6 at 125 BPM: a row lasts 0.12 s, a pattern 7.68 s, the 31 orders 3:58.
constexpr std::uint8_t SongSpeed = 6;
constexpr std::uint8_t Tempo = 125;

class Song {
public:
    Song() {
        samples_ = MakeAll();
        volumes_.push_back(0);
        for (const gdm::Sample& s : samples_) volumes_.push_back(s.volume);
    }

    PatternWriter NewPattern() const { return PatternWriter(volumes_); }

    std::uint8_t Add(const PatternWriter& w) {
        const int pattern = static_cast<int>(patterns_.size());
        patterns_.push_back(w.Result());
        for (const score::PassingNote& p : w.Passing()) passing_.push_back({pattern, p.row, p.channel});
        return static_cast<std::uint8_t>(pattern);
    }

    Score Finish(std::vector<std::uint8_t> orders) {
        Score score;
        gdm::Module& m = score.module;
        m.title = Title;
        m.musician = Musician;
        m.panMap.assign(std::begin(PanMap), std::end(PanMap));
        m.masterVolume = MasterVolume;
        m.speed = SongSpeed;
        m.tempo = Tempo;
        m.orders = std::move(orders);
        m.patterns = std::move(patterns_);
        m.samples = std::move(samples_);
        m.message = std::string(Title) + " by " + Musician + ". ";
        score.passingNotes = std::move(passing_);
        return score;
    }

private:
    std::vector<gdm::Sample> samples_;
    std::vector<int> volumes_;
    std::vector<gdm::Pattern> patterns_;
    std::vector<PassingNote> passing_;
};

// The boom on row 0: the kick a fifth down, sliding lower.
void Boom(PatternWriter& w, int level = 6) {
    w.Note(0, TomCh, Kick, BoomNote, w.LevelVolume(Kick, level));
    w.Effect(0, TomCh, gdm::PortamentoDown, 0x08);
}

// The flash on row 0: crash, doubled by the open hat, and a low boom that drops in pitch.
void Downbeat(PatternWriter& w, int level = 9) {
    w.Note(0, CrashCh, Crash, DrumNote, w.LevelVolume(Crash, level));
    w.Note(0, OpenHatCh, OpenHat, DrumNote, w.LevelVolume(OpenHat, level));
    Boom(w, level * 2 / 3);
}

// Tracker craft on the drums.
constexpr std::uint8_t NoteDelay = 0xD0;   // extended command: the note starts this many ticks late
constexpr int SwingTicks = 2;              // of the row's six
constexpr std::uint8_t SnareTail = 0x02;   // sample offset: 512 samples in, past the drum tone
constexpr std::uint8_t Stutter = 0x03;     // retrigger every third tick

bool HasNote(const PatternWriter& w, int row, int channel) { return w.Result().rows.at(row).at(channel).note >= 0; }

// The hats between the eighths come a third of a row late: a swing.
void Swing(PatternWriter& w, int channel) {
    for (int row = 2; row < gdm::RowsPerPattern; row += 4) {
        if (HasNote(w, row, channel)) w.Effect(row, channel, gdm::Extended, NoteDelay | SwingTicks);
    }
}

// The accent groove's snares: the stutter of rows 17 and 53 retriggered, and the last snare of
// each bar started past its tone, a lighter stroke of rattle.
void AccentSnareCraft(PatternWriter& w) {
    for (int row : {17, 53}) w.Effect(row, SnareCh, gdm::Retrigger, Stutter);
    for (int row = 12; row < gdm::RowsPerPattern; row += score::RowsPerBar) {
        if (HasNote(w, row, SnareCh)) w.Effect(row, SnareCh, gdm::SampleOffset, SnareTail);
    }
}

// A descending fill on the toms over the last bar.
void TomFill(PatternWriter& w) {
    constexpr int Rows[] = {48, 51, 54, 56, 58, 60, 61, 62, 63};
    constexpr int Levels[] = {7, 7, 8, 8, 8, 9, 9, 9, 9};
    for (int i = 0; i < 9; ++i) w.Note(Rows[i], TomCh, Kick, Toms[i * 4 / 9], w.LevelVolume(Kick, Levels[i]));
}

// Under the title: the chords and a slow plucked arpeggio; the second pattern adds the bass and a
// tick every eight rows, where the title swaps its lines.
PatternWriter IntroOpening(const Song& song) {
    PatternWriter w = song.NewPattern();
    w.Effect(0, KickCh, gdm::GlobalVolume, BodyVolume);
    w.Pad(PadCh, PadSample, MainChords, 6);
    w.Arpeggio(ArpCh, Pluck, MainChords, ArpSlow, 6, ArpEchoCh, 3);
    return w;
}

PatternWriter IntroSecond(const Song& song) {
    PatternWriter w = song.NewPattern();
    w.Pad(PadCh, PadSample, MainChords, 5);
    w.Arpeggio(ArpCh, Pluck, MainChords, ArpEighths, 5, ArpEchoCh, 3);
    w.Bass(BassCh, BassSample, MainChords, "R...............", 4);
    w.Drums(HatCh, ClosedHat, DrumNote, Bars("6.......4.......", "6.......4.......", "6.......4.......", "6...4...6.4.5678"));
    return w;
}

// Over the logo tunnel, which zooms on every fourth row: the kick plays on exactly those rows.
// Each call of the tunnel opens with a white flash, each pattern with the full downbeat.
PatternWriter BuildKick(const Song& song) {
    PatternWriter w = song.NewPattern();
    Downbeat(w);
    w.Drums(KickCh, Kick, DrumNote, Bars("8...6...7...6..."));
    w.Bass(BassCh, BassSample, MainChords, "R.......R...F...", 7);
    w.Pad(PadCh, PadSample, MainChords, 7);
    w.Arpeggio(ArpCh, Pluck, MainChords, ArpEighths, 9);
    return w;
}

PatternWriter BuildGroove(const Song& song) {
    PatternWriter w = song.NewPattern();
    Downbeat(w);
    w.Drums(KickCh, Kick, DrumNote, Bars(FourFloor));
    w.Drums(SnareCh, Snare, DrumNote, Bars("....7.......7...", "....7.......7...", "....7.......7...", "....7.......7.45"));
    w.Drums(OpenHatCh, OpenHat, DrumNote, Bars(Offbeats));
    w.Bass(BassCh, BassSample, MainChords, "..R.-.R.-.R.-.R.", 8);
    w.Pad(PadCh, PadSample, MainChords, 7);
    w.Arpeggio(ArpCh, Pluck, MainChords, ArpEighths, 9);
    return w;
}

PatternWriter BuildRise(const Song& song) {
    PatternWriter w = song.NewPattern();
    Downbeat(w);
    w.Drums(KickCh, Kick, DrumNote, Bars(FourFloor));
    w.Drums(SnareCh, Snare, DrumNote, Bars(Backbeat, Backbeat, Backbeat, Rest));
    w.Roll(SnareCh, Snare, DrumNote, 48, 64, 3, 9);
    w.Drums(OpenHatCh, OpenHat, DrumNote, Bars(Offbeats, Offbeats, Offbeats, Rest));
    w.Bass(BassCh, BassSample, MainChords, "R.F.R.F.R.F.R.F.", 8);
    w.Pad(PadCh, PadSample, MainChords, 8);
    w.Arpeggio(ArpCh, Pluck, MainChords, ArpEighths, 9);
    w.Melody(LeadCh, Lead, Teaser, 7, VibratoFrom, EchoCh, 4);
    return w;
}

// Credits: each screen opens with a flash, so each pattern opens with a crash.
PatternWriter Credits(const Song& song, std::string_view melody, bool fillAtEnd) {
    PatternWriter w = song.NewPattern();
    Downbeat(w);
    w.Drums(KickCh, Kick, DrumNote, Bars("9.....7...8.....", "9.....7...8.....", "9.....7...8.....",
                                            fillAtEnd ? "9..............." : "9.....7...8....."));
    w.Drums(SnareCh, Snare, DrumNote, Bars("....8.......8...", "....8.......8..3", "....8.......8...",
                                             fillAtEnd ? "....8..........." : "....8.......8.34"));
    w.Drums(HatCh, ClosedHat, DrumNote, Bars(Eighths, Eighths, Eighths, fillAtEnd ? Rest : Eighths));
    Swing(w, HatCh);
    if (fillAtEnd) TomFill(w);
    w.Bass(BassCh, BassSample, MainChords, "R.....R...R...F.", 7);
    w.Pad(PadCh, PadSample, MainChords, 7);
    w.Melody(LeadCh, Lead, melody, 7, VibratoFrom, EchoCh, 4);
    return w;
}

// Striped tunnel: half time in the darker chords, a busy arpeggio, the hats only; the second
// ends on a snare roll into the tube flight.
PatternWriter Dark(const Song& song, std::string_view melody, bool rollAtEnd) {
    PatternWriter w = song.NewPattern();
    if (!rollAtEnd) w.Drums(CrashCh, Crash, DrumNote, CrashOnOne);
    constexpr std::string_view halfKick = "8.........6.....";
    constexpr std::string_view halfSnare = "........7.......";
    w.Drums(KickCh, Kick, DrumNote, rollAtEnd ? Bars(halfKick, halfKick, halfKick, FourFloor) : Bars(halfKick));
    w.Drums(SnareCh, Snare, DrumNote, Bars(halfSnare, halfSnare, halfSnare, rollAtEnd ? Rest : halfSnare));
    if (rollAtEnd) w.Roll(SnareCh, Snare, DrumNote, 48, 64, 2, 9);
    w.Drums(HatCh, ClosedHat, DrumNote, Bars("..7...5...7...5."));
    w.Bass(BassCh, BassSample, DarkChords, "R.......R...F...", 7);
    w.Pad(PadCh, PadSample, DarkChords, 7);
    w.Arpeggio(ArpCh, Pluck, DarkChords, ArpEighths, 7);
    w.Melody(LeadCh, Lead, melody, 8, VibratoFrom, EchoCh, 5);
    return w;
}

// Tube flight: everything, with the crash on row 0 where the palette flashes to full.
PatternWriter TubeFlight(const Song& song, std::string_view melody, bool fillAtEnd) {
    PatternWriter w = song.NewPattern();
    Downbeat(w);
    w.Drums(KickCh, Kick, DrumNote, Bars(FourFloor));
    w.Drums(SnareCh, Snare, DrumNote, Bars(Backbeat, Backbeat, Backbeat, fillAtEnd ? "....9..........." : Backbeat));
    w.Drums(OpenHatCh, OpenHat, DrumNote, Bars(Offbeats));
    w.Drums(HatCh, ClosedHat, DrumNote, Bars(SixteenthsBetween));
    if (fillAtEnd) TomFill(w);
    w.Bass(BassCh, BassSample, MainChords, "R.RFR.RFR.RFR.RF", 9);
    w.Pad(PadCh, PadSample, MainChords, 9);
    w.Arpeggio(ArpCh, Pluck, MainChords, ArpEighths, 9);
    w.Melody(LeadCh, Lead, melody, 9, VibratoFrom);
    return w;
}

// The accent groove under the parts that flash on rows 4, 17, 40 and 53, with a boom on the one.
PatternWriter Accented(const Song& song, const Progression& chords, std::string_view melody, int transpose,
                       bool fillAtEnd) {
    PatternWriter w = song.NewPattern();
    w.Drums(CrashCh, Crash, DrumNote, AccentCrash);
    Boom(w);
    w.Drums(KickCh, Kick, DrumNote, AccentKick);
    w.Drums(SnareCh, Snare, DrumNote, AccentSnare);
    AccentSnareCraft(w);
    w.Drums(HatCh, ClosedHat, DrumNote, AccentHats);
    w.Drums(OpenHatCh, OpenHat, DrumNote, AccentOpenHat);
    if (fillAtEnd) TomFill(w);
    w.Bass(BassCh, BassSample, chords, AccentBass, 9);
    w.Pad(PadCh, PadSample, chords, 9);
    w.Melody(LeadCh, Lead, melody, 9, VibratoFrom, -1, 0, transpose);
    return w;
}

PatternWriter Landscape(const Song& song, std::string_view melody, bool fillAtEnd) {
    return Accented(song, DescentChords, melody, 0, fillAtEnd);
}

PatternWriter WaveTunnel(const Song& song, std::string_view melody, bool fillAtEnd,
                         const Progression& chords = DescentChords) {
    PatternWriter w = Accented(song, chords, melody, 0, fillAtEnd);
    w.Arpeggio(ArpCh, Pluck, chords, ArpSixteenths, 9);
    return w;
}

// The finale, a whole tone up.
PatternWriter Finale(const Song& song, std::string_view melody, bool fillAtEnd) {
    const Progression chords = Transposed(MainChords, Lift);
    PatternWriter w = Accented(song, chords, melody, Lift, fillAtEnd);
    w.Effect(0, KickCh, gdm::GlobalVolume, FinaleVolume);
    w.Arpeggio(ArpCh, Pluck, chords, ArpEighths, 9);
    return w;
}

// Pulsing tube, first half: the breakdown. The palette is full on row 0 and dims through the
// pattern, so each pattern still opens with crash and boom; then chords, a slow arpeggio, a held
// bass and the long melody over a soft kick that keeps the pulse.
PatternWriter Breakdown(const Song& song, std::string_view melody, bool hats) {
    PatternWriter w = song.NewPattern();
    Downbeat(w, 6);
    w.Drums(KickCh, Kick, DrumNote, Bars("6.......4.......", "6.......4.......", "6.......4.......", hats ? "6.......4...5.5." : "6.......4......."));
    if (hats) w.Drums(HatCh, ClosedHat, DrumNote, Bars("5...3...5...3...", "5...3...5...3...", "5...3...5...3...", "5.3.5.3.5.3.6.7."));
    w.Bass(BassCh, BassSample, LiftChords, "R...............", 7);
    w.Pad(PadCh, PadSample, LiftChords, 7);
    w.Arpeggio(ArpCh, Pluck, LiftChords, ArpSlow, 7, ArpEchoCh, 4);
    w.Melody(LeadCh, Lead, melody, 7, VibratoFrom, EchoCh, 4);
    return w;
}

// Pulsing tube, second half: the groove comes back and rolls into the next eight bars.
PatternWriter BuildBack(const Song& song, std::string_view melody) {
    PatternWriter w = song.NewPattern();
    Downbeat(w);
    w.Drums(KickCh, Kick, DrumNote, Bars(FourFloor, FourFloor, FourFloor, "9.8.8.8.9.8.9.9."));
    w.Drums(HatCh, ClosedHat, DrumNote, Bars(Eighths));
    w.Drums(SnareCh, Snare, DrumNote, Bars(Backbeat, Backbeat, "....7...7...7...", Rest));
    w.Roll(SnareCh, Snare, DrumNote, 48, 64, 3, 9);
    w.Bass(BassCh, BassSample, LiftChords, "R.R.R.R.R.R.R.R.", 8);
    w.Pad(PadCh, PadSample, LiftChords, 8);
    w.Arpeggio(ArpCh, Pluck, LiftChords, ArpEighths, 9);
    w.Melody(LeadCh, Lead, melody, 9);
    return w;
}

// The row on which the song stops.
constexpr int EndCut = 60;

// The last pattern, still a whole tone up: the accents go on over a cadence that comes home to
// the minor chord on row 48, which rings out under the last crash.
PatternWriter Ending(const Song& song) {
    const Progression chords = Transposed(EndChords, Lift);
    PatternWriter w = song.NewPattern();
    w.Drums(CrashCh, Crash, DrumNote, AccentCrash);
    Boom(w);
    w.Drums(KickCh, Kick, DrumNote, Bars("9...8...8...8...", "99..8...8...8...", "9...8...9...8.8.", "9....9.........."));
    w.Drums(SnareCh, Snare, DrumNote, Bars("....9.......8...", ".9..8.......8...", "....8...9...8.67", ".....9.........."));
    w.Drums(HatCh, ClosedHat, DrumNote, Bars(Eighths, Eighths, Eighths, Rest));
    w.Drums(OpenHatCh, OpenHat, DrumNote, Bars("....9.........7.", ".9............7.", "........9.....7.", ".....9.........."));
    w.Note(48, TomCh, Kick, BoomNote, w.LevelVolume(Kick, 6));
    w.Bass(BassCh, BassSample, chords, {"R.R.R.RFR.R.R.RF", "RR.RR.RFR.R.R.RF", "R.R.R.RFR.R.R.RF", "R..............."}, 9);
    w.Pad(PadCh, PadSample, chords, 9);
    w.Arpeggio(ArpCh, Pluck, chords, "0.1.2.3.........", 8, ArpEchoCh, 4);
    w.Melody(LeadCh, Lead, EndingTune, 9, VibratoFrom, EchoCh, 5, Lift);
    // The last hit rings under the final crash and then everything stops at once, so the show's
    // exit arrives in silence instead of under a fade.
    for (int ch = 0; ch < ChannelCount; ++ch) w.Cut(EndCut, ch);
    return w;
}

}  // namespace

Score BuildSong() {
    Song song;
    const std::uint8_t intro1 = song.Add(IntroOpening(song));
    const std::uint8_t intro2 = song.Add(IntroSecond(song));
    const std::uint8_t build1 = song.Add(BuildKick(song));
    const std::uint8_t build2 = song.Add(BuildGroove(song));
    const std::uint8_t build3 = song.Add(BuildRise(song));
    const std::uint8_t credits1 = song.Add(Credits(song, CreditsA, false));
    const std::uint8_t credits2 = song.Add(Credits(song, CreditsB, false));
    const std::uint8_t credits3 = song.Add(Credits(song, CreditsEnd, true));
    const std::uint8_t dark1 = song.Add(Dark(song, DarkA, false));
    const std::uint8_t dark2 = song.Add(Dark(song, DarkB, true));
    const std::uint8_t tube1 = song.Add(TubeFlight(song, ThemeA, false));
    const std::uint8_t tube2 = song.Add(TubeFlight(song, ThemeB, true));
    const std::uint8_t land1 = song.Add(Landscape(song, DescentA, true));
    const std::uint8_t land2 = song.Add(Landscape(song, DescentB, false));
    const std::uint8_t down1 = song.Add(Breakdown(song, LiftA, false));
    const std::uint8_t down2 = song.Add(Breakdown(song, LiftB, true));
    const std::uint8_t back = song.Add(BuildBack(song, LiftA));
    const std::uint8_t wave1 = song.Add(WaveTunnel(song, WaveA, true));
    const std::uint8_t wave2 = song.Add(WaveTunnel(song, WaveB, false));
    const std::uint8_t turn = song.Add(WaveTunnel(song, WaveTurn, true, TurnChords));
    const std::uint8_t final1 = song.Add(Finale(song, ThemeA, false));
    const std::uint8_t final2 = song.Add(Finale(song, ThemeB, true));
    const std::uint8_t final3 = song.Add(Finale(song, ThemeHigh, false));
    const std::uint8_t final4 = song.Add(Finale(song, ThemeC, true));
    const std::uint8_t ending = song.Add(Ending(song));
    return song.Finish({
        intro1, intro2,                                           // 0-1 title
        build1, build2, build3,                                   // 2-4 logo tunnel
        credits1, credits2, credits3,                             // 5-7 credits
        dark1, dark2,                                             // 8-9 striped tunnel
        tube1, tube2, tube1, tube2,                               // 10-13 tube flight
        land1, land2, land1,                                      // 14-16 landscape
        down1, down2, back, back,                                 // 17-20 pulsing tube
        wave1, wave2, turn,                                       // 21-23 two-colour tunnel
        final1, final2, final4, final3, final1, final4, ending,   // 24-30 ball
    });
}

}  // namespace composition
