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
constexpr std::uint8_t PanMap[ChannelCount] = {7, 8, 11, 4, 7, 4, 11, 9, 7, 13, 10, 2, 7, 5};

constexpr int DrumNote = 48;  // drums play at their own rate on C-4
constexpr int BoomNote = 41;  // the kick a fifth down: longer and deeper
// The kick tuned up as toms, high to low.
constexpr std::array<int, 4> Toms = {62, 58, 55, 51};

// Chords in A minor: bass root, three pad voices. The colours (sevenths, added ninths) keep clear
// of semitones and tritones against the other voices.
constexpr Chord Am{33, {45, 48, 52}};
constexpr Chord Am7{33, {43, 48, 52}};
constexpr Chord ChordF{29, {45, 48, 53}};
constexpr Chord Fadd9{29, {43, 45, 48}};
constexpr Chord ChordC{36, {43, 48, 52}};
constexpr Chord G{31, {43, 47, 50}};
constexpr Chord Em7{28, {43, 47, 50}};
constexpr Chord E{28, {44, 47, 52}};
constexpr Chord Dm7{38, {45, 48, 53}};
constexpr Chord Bb{34, {46, 50, 53}};
constexpr Chord FSharp{30, {46, 49, 54}};

// Most chords hold for two bars; the tube flight alone moves once a bar.
constexpr Progression TitleChords{Am7, Am7, Fadd9, Fadd9};
constexpr Progression HeldMinor{Am, Am, ChordF, ChordF};
constexpr Progression HeldMajor{ChordC, ChordC, G, G};
constexpr Progression MainChords{Am, ChordF, ChordC, G};
constexpr Progression DarkChords{Dm7, Dm7, Am, Am};
constexpr Progression DarkTurn{Bb, Bb, E, E};
constexpr Progression DescentChords{Am, Am, G, G};
constexpr Progression DescentEnd{ChordF, ChordF, E, E};
constexpr Progression RiseChords{ChordF, ChordF, G, G};
constexpr Progression SettleChords{Em7, Em7, Am, Am};
constexpr Progression EndChords{ChordF, G, E, Am};
// The descent turned towards the finale: its last bar the dominant of B minor.
constexpr Progression TurnChords{Am, Am, ChordF, FSharp};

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
constexpr std::string_view FourFloor = "9...7...7...7...";
constexpr std::string_view Backbeat = "....7.......7...";
constexpr std::string_view Offbeats = "..5...4...5...4.";
constexpr std::string_view Eighths = "9.5.7.5.9.5.7.5.";
constexpr std::string_view SixteenthsBetween = ".5.6.5.6.5.6.5.7";
constexpr std::string_view Rest = "................";
// Under the logo, which zooms on every fourth row, the kick stands out on exactly those rows.
constexpr std::string_view LogoKick = "9...8...9...8...";

// The flash rows of the landscape, two-colour tunnel and ball: 4, 17, 40 and 53. The kick keeps
// the four beats of every bar; crash, snare and a full kick land on the flash rows, and every
// other hit stays below them.
constexpr std::string_view AccentKick = "6...9...5...5...|69..5...5...5...|6...5...9...5...|6....9..5...5...";
constexpr std::string_view AccentSnare = "....9.......5...|.9..5.......5...|....5...9...5...|.....9......5...";
constexpr std::string_view AccentCrash = "....9...........|.9..............|........9.......|.....9..........";
// Under each flash, the boom fills the low end the bass leaves.
constexpr int AccentBoom = 6;
// The open hat doubles the crash on the flash rows for a brighter hit.
constexpr std::string_view AccentOpenHat = "....9.........4.|.9............4.|........9.....4.|.....9........4.";
constexpr std::string_view AccentHats = "6.4.6.4.6.4.6.4.|6.4.6.4.6.4.6.4.|6.4.6.4.6.4.6.4.|6.4.6.4.6.4.6.4.";
// The bass leaves the flash rows to kick and boom.
constexpr std::array<std::string_view, 4> AccentBass = {"R.R.-.RFR.R.R.RF", "R-.RR.RFR.R.R.RF",
                                                         "R.R.R.RF-.R.R.RF", "R.R..-.FR.R.R.RF"};

// A crash at the top of the pattern, where the pictures flash.
const std::string CrashOnOne = Bars("9...............", Rest, Rest, Rest);

// Melodies, one bar of 16 rows per phrase. Notes marked '~' pass over the chord on purpose; '^'
// glides into the note.
std::string NoteName(int note) {
    static constexpr const char* Names[] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
    return Names[note % 12] + std::to_string(note / 12);
}

// The hook, on the show's stutter: a pickup, then the accent a whole tone up (a sixth over a
// major chord, a fourth over a minor one) that falls back by step. It starts on the fifth of a
// major chord or the third of a minor one.
std::string Hook(int start) {
    const struct {
        int step, rows;
    } Shape[] = {{0, 1}, {2, 3}, {0, 2}, {-3, 2}, {-5, 2}, {-3, 2}, {0, 4}};
    std::string bar;
    for (const auto& n : Shape) bar += NoteName(start + n.step) + ":" + std::to_string(n.rows) + " ";
    return bar;
}

// Notes as the hook takes them.
constexpr int C5 = 60, D5 = 62, G5 = 67, B5 = 71, C6 = 72, D6 = 74, CSharp6 = 73;

std::string Tune(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
    return std::string(a) + " | " + std::string(b) + " | " + std::string(c) + " | " + std::string(d);
}

// The answers between the hooks: a turn around a chord tone, mostly by step.
constexpr std::string_view TurnAm = "e5:4 d5:2 c5:2 d5:4 e5:4";
constexpr std::string_view TurnAmHigh = "a5:4 g5:2 e5:2 g5:4 a5:4";
constexpr std::string_view RiseAm = "e5:4 g5:2 a5:2 c6:4 a5:4";
constexpr std::string_view TurnF = "c5:4 d5:2 f5:2 g5:4 f5:2 d5:2";
constexpr std::string_view TurnFHigh = "a5:4 g5:2 f5:2 g5:4 a5:4";
constexpr std::string_view RiseF = "f5:4 a5:2 c6:2 d6:4 c6:4";
constexpr std::string_view TurnC = "e5:4 g5:2 a5:2 g5:4 e5:4";
constexpr std::string_view TurnCHigh = "c6:4 d6:2 e6:2 d6:4 c6:4";
constexpr std::string_view TurnG = "d5:4 b4:2 a4:2 b4:4 d5:4";
constexpr std::string_view TurnGHigh = "b5:4 a5:2 g5:2 a5:4 b5:4";
constexpr std::string_view RiseG = "d6:4 b5:2 g5:2 a5:4 b5:4";
constexpr std::string_view TurnE = "b5:4 g#5:2 e5:2 f#5:4 g#5:4";
constexpr std::string_view RiseE = "e5:4 g#5:2 b5:2 c#6:4 b5:4";

// Over the two held chords of a pattern: answer, hook, answer, hook.
const std::string ThemeMinor = Tune(TurnAm, Hook(C5), TurnF, Hook(C5));
const std::string ThemeMajor = Tune(TurnC, Hook(G5), TurnG, Hook(D5));
// Over the tube flight's chord a bar.
const std::string ThemeA = Tune(TurnAm, Hook(C5), TurnC, Hook(D5));
const std::string ThemeB = Tune(TurnAmHigh, Hook(C6), TurnCHigh, Hook(D6));
const std::string Teaser = Tune("r:16", Hook(C5), TurnC, Hook(D5));
const std::string CreditsA = Tune("e5:8 d5:4 c5:4", Hook(C5), "a4:8 c5:4 d5:4", "c5:12 a4:4");
const std::string CreditsB = Tune("e5:8 d5:4 e5:4", Hook(G5), "d5:8 b4:4 a4:4", "b4:12 d5:4");
const std::string CreditsEnd = Tune("e5:8 d5:4 c5:4", Hook(C5), "a4:8 g4:4 a4:4", "c5:8 r:8");
const std::string DarkA = Tune("r:8 a4:8", "d5:4 c5:4 d5:4 f5:4", "e5:12 d5:4", "c5:8 a4:8");
const std::string DarkB = Tune("d5:8 c5:4 d5:4", "f5:12 d5:4", "b4:8 g#4:4 b4:4", "e5:8 r:8");
const std::string DescentA = Tune(TurnAmHigh, Hook(C6), TurnGHigh, Hook(D6));
const std::string DescentB = Tune(TurnFHigh, Hook(C6), TurnE, Hook(B5));
const std::string LiftA = Tune("a5:12 g5:4", "f5:8 g5:4 a5:4", "b5:12 a5:4", "g5:8 a5:4 b5:4");
const std::string LiftB = Tune("b5:12 a5:4", "g5:8 a5:4 b5:4", "c6:12 d6:4", "e6:8 d6:4 c6:4");
const std::string BackTune = Tune(TurnFHigh, Hook(C6), TurnGHigh, Hook(D6));
const std::string WaveA = Tune(RiseAm, Hook(C6), RiseG, Hook(D6));
const std::string WaveB = Tune(RiseF, Hook(C6), RiseE, Hook(B5));
// Closing on the hook over F sharp, the dominant of B minor.
const std::string WaveTurn = Tune(RiseAm, Hook(C6), TurnFHigh, Hook(CSharp6));
const std::string EndingTune = Tune(TurnFHigh, Hook(D6), "b5:4 g#5:2 f#5:2 g#5:8", "a5:16");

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
constexpr std::uint8_t BodyVolume = 49;
constexpr std::uint8_t FinaleVolume = 58;
// Speed 6 at 125 BPM: a row lasts 0.12 s, a pattern 7.68 s, the 31 orders 3:58.
constexpr std::uint8_t SongSpeed = 6;
constexpr std::uint8_t Tempo = 125;

// Tracker craft that every pattern gets as it is added.
constexpr std::uint8_t NoteDelay = 0xD0;   // extended command: the note starts this many ticks late
constexpr int SwingTicks = 1;              // of the row's six

bool HasNote(const PatternWriter& w, int row, int channel) { return w.Result().rows.at(row).at(channel).note >= 0; }

// Everything hats and arpeggio play off the beat (the off-beat eighths and the sixteenths between
// them) comes a tick late: the whole song swings.
void Swing(PatternWriter& w) {
    for (int channel : {HatCh, OpenHatCh, ArpCh}) {
        for (int row = 0; row < gdm::RowsPerPattern; ++row) {
            if (row % 4 != 0 && HasNote(w, row, channel)) w.Effect(row, channel, gdm::Extended, NoteDelay | SwingTicks);
        }
    }
}

constexpr std::uint8_t SnareTail = 0x02;  // sample offset: 512 samples in, past the drum tone

// The last snare of each bar started past its tone, a lighter stroke of rattle.
void SnareTails(PatternWriter& w) {
    for (int row = 12; row < gdm::RowsPerPattern; row += score::RowsPerBar) {
        if (HasNote(w, row, SnareCh)) w.Effect(row, SnareCh, gdm::SampleOffset, SnareTail);
    }
}

class Song {
public:
    Song() {
        samples_ = MakeAll();
        volumes_.push_back(0);
        for (const gdm::Sample& s : samples_) volumes_.push_back(s.volume);
    }

    PatternWriter NewPattern() const { return PatternWriter(volumes_); }

    std::uint8_t Add(PatternWriter w) {
        Swing(w);
        SnareTails(w);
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

// The boom: the kick a fifth down, sliding lower.
void Boom(PatternWriter& w, int row, int level) {
    w.Note(row, TomCh, Kick, BoomNote, w.LevelVolume(Kick, level));
    w.Effect(row, TomCh, gdm::PortamentoDown, 0x08);
}

// The flash on row 0: crash doubled by the open hat, a full snare over the pattern's first kick,
// and a low boom that drops in pitch; every other hit of the pattern stays below it.
void Downbeat(PatternWriter& w, int level = 9) {
    w.Note(0, CrashCh, Crash, DrumNote, w.LevelVolume(Crash, level));
    w.Note(0, OpenHatCh, OpenHat, DrumNote, w.LevelVolume(OpenHat, level));
    w.Note(0, SnareCh, Snare, DrumNote, w.LevelVolume(Snare, level));
    Boom(w, 0, level * 2 / 3);
}

constexpr std::uint8_t Stutter = 0x03;  // retrigger every third tick

// The accent groove's snares: the stutter of rows 17 and 53 retriggered.
void AccentSnareCraft(PatternWriter& w) {
    for (int row : {17, 53}) w.Effect(row, SnareCh, gdm::Retrigger, Stutter);
}

constexpr std::uint8_t NoteCut = 0xC0;  // extended command: the note stops after this many ticks
constexpr int StaccatoTicks = 4;

// The driving sections' bass: every note that another follows two rows later is cut short, so
// the repeated roots pump instead of droning.
void Staccato(PatternWriter& w) {
    for (int row = 0; row + 2 < gdm::RowsPerPattern; ++row) {
        if (HasNote(w, row, BassCh) && !HasNote(w, row + 1, BassCh) && HasNote(w, row + 2, BassCh))
            w.Effect(row, BassCh, gdm::Extended, NoteCut | StaccatoTicks);
    }
}

// A descending fill on the toms over the last bar, quiet before the next pattern's flash.
void TomFill(PatternWriter& w) {
    constexpr int Rows[] = {48, 51, 54, 56, 58, 60, 61, 62};
    constexpr int Levels[] = {4, 4, 5, 5, 5, 6, 6, 6};
    for (int i = 0; i < 8; ++i) w.Note(Rows[i], TomCh, Kick, Toms[i / 2], w.LevelVolume(Kick, Levels[i]));
}

// Under the title: the chords held over a pedal and a slow plucked arpeggio; the second pattern
// adds the bass and a tick every eight rows, where the title swaps its lines.
PatternWriter IntroOpening(const Song& song) {
    PatternWriter w = song.NewPattern();
    w.Effect(0, KickCh, gdm::GlobalVolume, BodyVolume);
    w.Pad(PadCh, PadSample, TitleChords, 6);
    w.Arpeggio(ArpCh, Pluck, TitleChords, ArpSlow, 6, ArpEchoCh, 3);
    return w;
}

PatternWriter IntroSecond(const Song& song) {
    PatternWriter w = song.NewPattern();
    w.Pad(PadCh, PadSample, HeldMajor, 6);
    w.Arpeggio(ArpCh, Pluck, HeldMajor, ArpEighths, 5, ArpEchoCh, 3);
    w.Bass(BassCh, BassSample, HeldMajor, "R...............", 5);
    w.Drums(HatCh, ClosedHat, DrumNote, Bars("6.......4.......", "6.......4.......", "6.......4.......", "6...4...6.4.5676"));
    return w;
}

// Over the logo tunnel, which zooms on every fourth row: the kick plays on exactly those rows.
// Each call of the tunnel opens with a white flash, each pattern with the full downbeat.
PatternWriter BuildKick(const Song& song) {
    PatternWriter w = song.NewPattern();
    Downbeat(w);
    w.Drums(KickCh, Kick, DrumNote, Bars(LogoKick));
    w.Bass(BassCh, BassSample, HeldMinor, "R.......R...F...", 6);
    w.Pad(PadCh, PadSample, HeldMinor, 6);
    w.Arpeggio(ArpCh, Pluck, HeldMinor, ArpEighths, 6);
    return w;
}

PatternWriter BuildGroove(const Song& song) {
    PatternWriter w = song.NewPattern();
    Downbeat(w);
    w.Drums(KickCh, Kick, DrumNote, Bars(LogoKick));
    w.Drums(SnareCh, Snare, DrumNote, Bars(Backbeat, Backbeat, Backbeat, "....7.......6.45"));
    w.Drums(OpenHatCh, OpenHat, DrumNote, Bars(Offbeats));
    w.Bass(BassCh, BassSample, HeldMajor, "..R.-.R.-.R.-.R.", 7);
    w.Pad(PadCh, PadSample, HeldMajor, 6);
    w.Arpeggio(ArpCh, Pluck, HeldMajor, ArpEighths, 6);
    return w;
}

// The hook first heard: over the logo tunnel, before the credits.
PatternWriter BuildRise(const Song& song) {
    PatternWriter w = song.NewPattern();
    Downbeat(w);
    w.Drums(KickCh, Kick, DrumNote, Bars(LogoKick));
    w.Drums(SnareCh, Snare, DrumNote, Bars(Backbeat, Backbeat, Backbeat, Rest));
    w.Roll(SnareCh, Snare, DrumNote, 48, 63, 2, 6);
    w.Bass(BassCh, BassSample, MainChords, "R.F.R.F.R.F.R.F.", 7);
    w.Pad(PadCh, PadSample, MainChords, 7);
    w.Arpeggio(ArpCh, Pluck, MainChords, ArpEighths, 6);
    w.Melody(LeadCh, Lead, Teaser, 6, VibratoFrom);
    return w;
}

// Credits: each screen opens with a flash, so each pattern opens with a crash.
PatternWriter Credits(const Song& song, const Progression& chords, std::string_view melody, bool fillAtEnd) {
    PatternWriter w = song.NewPattern();
    Downbeat(w);
    w.Drums(KickCh, Kick, DrumNote, Bars("9.....6...7.....", "7.....6...7.....", "7.....6...7.....",
                                            fillAtEnd ? "7..............." : "7.....6...7....."));
    w.Drums(SnareCh, Snare, DrumNote, Bars("....7.......7...", "....7.......7..3", "....7.......7...",
                                             fillAtEnd ? "....7..........." : "....7.......6.34"));
    w.Drums(HatCh, ClosedHat, DrumNote, Bars(Eighths, Eighths, Eighths, fillAtEnd ? Rest : Eighths));
    if (fillAtEnd) TomFill(w);
    w.Bass(BassCh, BassSample, chords, "R.....R...R...F.", 6);
    w.Pad(PadCh, PadSample, chords, 6);
    w.Melody(LeadCh, Lead, melody, 7, VibratoFrom, EchoCh, 4);
    return w;
}

// Striped tunnel: half time in the darker chords, a busy arpeggio, the hats only; the second
// ends on a snare roll into the tube flight.
PatternWriter Dark(const Song& song, const Progression& chords, std::string_view melody, bool rollAtEnd) {
    PatternWriter w = song.NewPattern();
    if (!rollAtEnd) w.Drums(CrashCh, Crash, DrumNote, CrashOnOne);
    constexpr std::string_view halfKick = "8.........6.....";
    constexpr std::string_view halfSnare = "........7.......";
    w.Drums(KickCh, Kick, DrumNote, rollAtEnd ? Bars(halfKick, halfKick, halfKick, FourFloor) : Bars(halfKick));
    w.Drums(SnareCh, Snare, DrumNote, Bars(halfSnare, halfSnare, halfSnare, rollAtEnd ? Rest : halfSnare));
    if (rollAtEnd) w.Roll(SnareCh, Snare, DrumNote, 48, 63, 2, 6);
    w.Drums(HatCh, ClosedHat, DrumNote, Bars("..7...5...7...5."));
    w.Bass(BassCh, BassSample, chords, "R.......R...F...", 8);
    w.Pad(PadCh, PadSample, chords, 9);
    w.Arpeggio(ArpCh, Pluck, chords, ArpEighths, 8);
    w.Melody(LeadCh, Lead, melody, 9, VibratoFrom, EchoCh, 5);
    return w;
}

// Tube flight: everything, with the crash on row 0 where the palette flashes to full.
PatternWriter TubeFlight(const Song& song, std::string_view melody, bool fillAtEnd) {
    PatternWriter w = song.NewPattern();
    Downbeat(w);
    w.Drums(KickCh, Kick, DrumNote, Bars(FourFloor));
    w.Drums(SnareCh, Snare, DrumNote, Bars(Backbeat, Backbeat, Backbeat, fillAtEnd ? "....7..........." : Backbeat));
    w.Drums(OpenHatCh, OpenHat, DrumNote, Bars(Offbeats));
    w.Drums(HatCh, ClosedHat, DrumNote, Bars(SixteenthsBetween));
    if (fillAtEnd) TomFill(w);
    w.Bass(BassCh, BassSample, MainChords, "R.RFR.RFR.RFR.RF", 9);
    Staccato(w);
    w.Pad(PadCh, PadSample, MainChords, 9);
    w.Arpeggio(ArpCh, Pluck, MainChords, ArpEighths, 8);
    w.Melody(LeadCh, Lead, melody, 9, VibratoFrom);
    return w;
}

// The accent groove under the parts that flash on rows 4, 17, 40 and 53. Row 0, under a picture
// that does not flash, stays lighter than every flash.
PatternWriter Accented(const Song& song, const Progression& chords, std::string_view melody, int transpose,
                       bool fillAtEnd) {
    PatternWriter w = song.NewPattern();
    w.Drums(CrashCh, Crash, DrumNote, AccentCrash);
    for (int row : {4, 17, 40, 53}) Boom(w, row, AccentBoom);
    w.Drums(KickCh, Kick, DrumNote, AccentKick);
    w.Drums(SnareCh, Snare, DrumNote, AccentSnare);
    AccentSnareCraft(w);
    w.Drums(HatCh, ClosedHat, DrumNote, AccentHats);
    w.Drums(OpenHatCh, OpenHat, DrumNote, AccentOpenHat);
    if (fillAtEnd) TomFill(w);
    w.Bass(BassCh, BassSample, chords, AccentBass, 9);
    w.Pad(PadCh, PadSample, chords, 9);
    w.Melody(LeadCh, Lead, melody, 8, VibratoFrom, -1, 0, transpose);
    return w;
}

PatternWriter Landscape(const Song& song, const Progression& chords, std::string_view melody, bool fillAtEnd) {
    return Accented(song, chords, melody, 0, fillAtEnd);
}

PatternWriter WaveTunnel(const Song& song, const Progression& chords, std::string_view melody, bool fillAtEnd) {
    PatternWriter w = Accented(song, chords, melody, 0, fillAtEnd);
    w.Arpeggio(ArpCh, Pluck, chords, ArpSixteenths, 8);
    return w;
}

// The finale, a whole tone up; `octaves` lifts the tune further.
PatternWriter Finale(const Song& song, const Progression& held, std::string_view melody, int octaves, bool fillAtEnd) {
    const Progression chords = Transposed(held, Lift);
    PatternWriter w = Accented(song, chords, melody, Lift + 12 * octaves, fillAtEnd);
    w.Effect(0, KickCh, gdm::GlobalVolume, FinaleVolume);
    Staccato(w);
    w.Arpeggio(ArpCh, Pluck, chords, ArpEighths, 8);
    return w;
}

// Pulsing tube, first half: the breakdown. The palette is full on row 0 and dims through the
// pattern, so each pattern still opens with crash and boom; then held chords, a slow arpeggio, a
// held bass and the long melody over a soft kick that keeps the pulse.
PatternWriter Breakdown(const Song& song, const Progression& chords, std::string_view melody, bool hats) {
    PatternWriter w = song.NewPattern();
    Downbeat(w, 7);
    w.Drums(KickCh, Kick, DrumNote, Bars("6.......4.......", "5.......4.......", "5.......4.......", hats ? "5.......4...5.5." : "5.......4......."));
    if (hats) w.Drums(HatCh, ClosedHat, DrumNote, Bars("5...3...5...3...", "5...3...5...3...", "5...3...5...3...", "5.3.5.3.5.3.5.4."));
    w.Bass(BassCh, BassSample, chords, "R...............", 7);
    w.Pad(PadCh, PadSample, chords, 8);
    w.Arpeggio(ArpCh, Pluck, chords, ArpSlow, 8, ArpEchoCh, 4);
    w.Melody(LeadCh, Lead, melody, 7, VibratoFrom, EchoCh, 4);
    return w;
}

// Pulsing tube, second half: the groove comes back with the hook and rolls into the next eight
// bars.
PatternWriter BuildBack(const Song& song, std::string_view melody) {
    PatternWriter w = song.NewPattern();
    Downbeat(w, 8);
    w.Drums(KickCh, Kick, DrumNote, Bars(FourFloor, FourFloor, FourFloor, "7.6.6.6.7.6.7.6."));
    w.Drums(HatCh, ClosedHat, DrumNote, Bars(Eighths));
    w.Drums(SnareCh, Snare, DrumNote, Bars(Backbeat, Backbeat, "....6...6...6...", Rest));
    w.Roll(SnareCh, Snare, DrumNote, 48, 63, 2, 6);
    w.Bass(BassCh, BassSample, RiseChords, "R.R.R.R.R.R.R.R.", 8);
    Staccato(w);
    w.Pad(PadCh, PadSample, RiseChords, 9);
    w.Arpeggio(ArpCh, Pluck, RiseChords, ArpEighths, 8);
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
    w.Drums(KickCh, Kick, DrumNote, Bars("7...9...6...6...", "79..6...6...6...", "7...6...9...6.6.", "7....9.........."));
    w.Drums(SnareCh, Snare, DrumNote, Bars("....9.......6...", ".9..6.......6...", "....6...9...6.56", ".....9.........."));
    w.Drums(HatCh, ClosedHat, DrumNote, Bars(Eighths, Eighths, Eighths, Rest));
    w.Drums(OpenHatCh, OpenHat, DrumNote, Bars("....9.........5.", ".9............5.", "........9.....5.", ".....9.........."));
    for (int row : {4, 17, 40, 53}) Boom(w, row, AccentBoom);
    w.Bass(BassCh, BassSample, chords, {AccentBass[0], AccentBass[1], AccentBass[2], "R..............."}, 9);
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
    const std::uint8_t credits1 = song.Add(Credits(song, HeldMinor, CreditsA, false));
    const std::uint8_t credits2 = song.Add(Credits(song, HeldMajor, CreditsB, false));
    const std::uint8_t credits3 = song.Add(Credits(song, HeldMinor, CreditsEnd, true));
    const std::uint8_t dark1 = song.Add(Dark(song, DarkChords, DarkA, false));
    const std::uint8_t dark2 = song.Add(Dark(song, DarkTurn, DarkB, true));
    const std::uint8_t tube1 = song.Add(TubeFlight(song, ThemeA, false));
    const std::uint8_t tube2 = song.Add(TubeFlight(song, ThemeB, true));
    const std::uint8_t land1 = song.Add(Landscape(song, DescentChords, DescentA, true));
    const std::uint8_t land2 = song.Add(Landscape(song, DescentEnd, DescentB, false));
    const std::uint8_t down1 = song.Add(Breakdown(song, RiseChords, LiftA, false));
    const std::uint8_t down2 = song.Add(Breakdown(song, SettleChords, LiftB, true));
    const std::uint8_t back = song.Add(BuildBack(song, BackTune));
    const std::uint8_t wave1 = song.Add(WaveTunnel(song, DescentChords, WaveA, true));
    const std::uint8_t wave2 = song.Add(WaveTunnel(song, DescentEnd, WaveB, false));
    const std::uint8_t turn = song.Add(WaveTunnel(song, TurnChords, WaveTurn, true));
    const std::uint8_t final1 = song.Add(Finale(song, HeldMinor, ThemeMinor, 0, false));
    const std::uint8_t final2 = song.Add(Finale(song, HeldMajor, ThemeMajor, 0, false));
    const std::uint8_t final3 = song.Add(Finale(song, HeldMinor, ThemeMinor, 1, false));
    const std::uint8_t final4 = song.Add(Finale(song, HeldMajor, ThemeMajor, 1, false));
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
        final1, final2, final3, final4, final1, final4, ending,   // 24-30 ball
    });
}

}  // namespace composition
