#include "composition.h"

#include <initializer_list>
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

// Channels, with their places in the stereo field (0 left .. 15 right).
enum Channel : int {
    kKickCh,
    kSnareCh,
    kHatCh,
    kOpenHatCh,
    kBassCh,
    kPadCh,  // three voices, kPadCh .. kPadCh + 2
    kLeadCh = kPadCh + 3,
    kEchoCh,
    kArpCh,
    kArpEchoCh,
    kTomCh,
    kCrashCh,
    kChannelCount,
};
constexpr std::uint8_t kPanMap[kChannelCount] = {7, 8, 10, 5, 7, 2, 13, 9, 6, 11, 3, 14, 12, 4};

constexpr int kDrumNote = 48;  // drums play at their own rate on C-4
constexpr int kBoomNote = 41;  // the kick a fifth down: longer and deeper
constexpr int kTomNote = 60;   // the kick an octave up

// Chords in A minor: bass root, three pad voices.
constexpr Chord kAm{33, {45, 48, 52}};
constexpr Chord kF{29, {45, 48, 53}};
constexpr Chord kC{36, {43, 48, 52}};
constexpr Chord kG{31, {43, 47, 50}};
constexpr Chord kEm{28, {43, 47, 52}};
constexpr Chord kE{28, {44, 47, 52}};
constexpr Chord kDm{38, {45, 50, 53}};
constexpr Chord kBb{34, {46, 50, 53}};

constexpr Progression kMainChords{kAm, kF, kC, kG};
constexpr Progression kDarkChords{kDm, kAm, kBb, kE};
constexpr Progression kDescentChords{kAm, kG, kF, kE};
constexpr Progression kLiftChords{kF, kG, kEm, kAm};
constexpr Progression kEndChords{kAm, kF, kG, kAm};

std::string Bars(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
    return std::string(a) + std::string(b) + std::string(c) + std::string(d);
}
std::string Bars(std::string_view bar) { return Bars(bar, bar, bar, bar); }

// Drum bars.
constexpr std::string_view kFourFloor = "9...9...9...9...";
constexpr std::string_view kBackbeat = "....9.......9...";
constexpr std::string_view kOffbeats = "..9...9...9...9.";
constexpr std::string_view kEighths = "9.9.9.9.9.9.9.9.";
constexpr std::string_view kSixteenthsBetween = ".9.9.9.9.9.9.9.9";
constexpr std::string_view kRest = "................";
constexpr std::string_view kSofterFourFloor = "9...8...8...8...|8...8...8...8...|8...8...8...8...|8...8...8...8...";

// The flash rows of the landscape, two-colour tunnel and ball: 4, 17, 40 and 53. The kick moves
// onto them where they fall off the beat; snare, crash and bass hit with it.
constexpr std::string_view kAccentKick = "6...9...6...6...|.9..6...6...6...|6...6...9...6...|6....9..6...6...";
constexpr std::string_view kAccentSnare = "....9.......6...|.9..6.......6...|....6...9...6...|.....9......6...";
constexpr std::string_view kAccentCrash = "....9...........|.9..............|........9.......|.....9..........";
constexpr std::array<std::string_view, 4> kAccentBass = {"R.O.R.O.R.O.R.O.", "-R.OR.O.R.O.R.O.",
                                                         "R.O.R.O.R.O.R.O.", "R.O.-R.OR.O.R.O."};

// A crash at the top of the pattern, where the pictures flash.
const std::string kCrashOnOne = Bars("9...............", kRest, kRest, kRest);

// Fills over the last bar.
constexpr std::string_view kRollRise = "5.5.6.6.7.7.8.8.";
constexpr std::string_view kRollPeak = "7777888888889999";
constexpr std::string_view kTomFill = "9..9..9.9.9.9999";

// Melodies.
constexpr std::string_view kThemeA =
    "a4:3 c5:3 e5:2 d5:2 c5:2 b4:2 c5:2 | c5:4 a4:4 f5:6 e5:2 | e5:3 g5:3 e5:2 d5:2 c5:2 d5:2 e5:2 |"
    " d5:6 b4:2 g4:4 b4:2 d5:2";
constexpr std::string_view kThemeB =
    "e5:3 a5:3 g5:2 e5:2 d5:2 c5:2 d5:2 | c5:6 a4:2 c5:2 f5:2 e5:2 d5:2 | e5:4 g5:4 c6:4 b5:2 g5:2 |"
    " b5:6 a5:2 g5:4 d5:4";
constexpr std::string_view kThemeHigh =
    "a5:4 e5:2 a5:2 c6:4 b5:2 a5:2 | a5:4 f5:2 a5:2 c6:4 d6:2 c6:2 | c6:4 g5:2 c6:2 e6:4 d6:2 c6:2 |"
    " b5:8 d6:4 g6:4";
constexpr std::string_view kTeaser = "r:32 | e4:4 a4:4 c5:4 e5:4 | d5:8 r:8";
constexpr std::string_view kCreditsA = "e4:8 a4:4 b4:4 | c5:8 a4:8 | g4:8 e4:4 g4:4 | d5:12 b4:4";
constexpr std::string_view kCreditsB = "e5:6 d5:2 c5:4 b4:4 | a4:8 c5:4 f5:4 | e5:8 g4:4 c5:4 | b4:8 d5:4 g5:4";
constexpr std::string_view kCreditsEnd = "e4:8 a4:4 b4:4 | c5:8 a4:8 | g4:8 e4:4 g4:4 | d5:8 r:8";
constexpr std::string_view kDarkA = "r:8 a4:8 | e5:12 c5:4 | d5:8 f5:8 | e5:16";
constexpr std::string_view kDarkB = "d5:4 f5:4 a5:8 | e5:8 c5:8 | d5:4 f5:4 bb5:8 | g#5:8 r:8";
// These start notes on the flash rows.
constexpr std::string_view kDescentA = "r:4 e5:4 a5:2 g5:2 e5:4 | r:1 d5:7 b4:4 g4:4 | c5:4 a4:4 f5:4 e5:4 | e5:5 g#5:6 b5:5";
constexpr std::string_view kDescentB =
    "a5:4 c6:4 b5:2 a5:2 e5:4 | g5:1 b5:7 a5:4 g5:4 | a5:8 c6:4 a5:4 | g#5:5 b5:6 e6:5";
constexpr std::string_view kLiftA = "c6:12 a5:4 | b5:12 g5:4 | g5:8 e5:4 g5:4 | a5:16";
constexpr std::string_view kLiftB = "f5:4 a5:4 c6:8 | d6:4 b5:4 g5:8 | e5:4 g5:4 b5:8 | c6:8 a5:8";
constexpr std::string_view kWaveA =
    "a4:4 e5:2 a5:2 r:2 e5:2 a5:2 c6:2 | b5:1 d6:3 b5:2 g5:2 d5:2 g5:2 b5:4 | a5:8 c6:2 a5:2 f5:4 |"
    " e5:5 b5:3 g#5:2 e5:2 b4:4";
constexpr std::string_view kWaveB = "c6:4 b5:2 a5:2 e5:4 a5:4 | g5:1 b5:3 d6:4 b5:4 g5:4 | f5:4 a5:4 c6:4 f6:4 | e6:5 d6:3 b5:4 g#5:4";
constexpr std::string_view kEnding = "e5:4 a5:4 c6:4 b5:4 | a5:8 f5:8 | g5:8 b5:8 | a5:16";

// Arpeggio rhythms (one bar, repeated).
constexpr std::string_view kArpSlow = "0...1...2...1...";
constexpr std::string_view kArpEighths = "0.1.2.3.2.1.0.1.";
constexpr std::string_view kArpSixteenths = "0121312101213121";

constexpr int kVibratoFrom = 6;

// Leaves about 3 dB of headroom on the loudest rows of the mix.
constexpr std::uint8_t kMasterVolume = 52;
// Speed 6 at 125 BPM: a row lasts 0.12 s, a pattern 7.68 s, the 31 orders 3:58.
constexpr std::uint8_t kSpeed = 6;
constexpr std::uint8_t kTempo = 125;

class Song {
public:
    Song() {
        samples_ = MakeAll();
        volumes_.push_back(0);
        for (const gdm::Sample& s : samples_) volumes_.push_back(s.volume);
    }

    PatternWriter NewPattern() const { return PatternWriter(volumes_); }

    std::uint8_t Add(const PatternWriter& w) {
        patterns_.push_back(w.Result());
        return static_cast<std::uint8_t>(patterns_.size() - 1);
    }

    gdm::Module Finish(std::vector<std::uint8_t> orders) {
        gdm::Module m;
        m.title = kTitle;
        m.musician = kMusician;
        m.panMap.assign(std::begin(kPanMap), std::end(kPanMap));
        m.masterVolume = kMasterVolume;
        m.speed = kSpeed;
        m.tempo = kTempo;
        m.orders = std::move(orders);
        m.patterns = std::move(patterns_);
        m.samples = std::move(samples_);
        m.message = std::string(kTitle) + " by " + kMusician + ". ";
        return m;
    }

private:
    std::vector<gdm::Sample> samples_;
    std::vector<int> volumes_;
    std::vector<gdm::Pattern> patterns_;
};

// The flash on row 0: crash and a low boom.
void Downbeat(PatternWriter& w) {
    w.Drums(kCrashCh, kCrash, kDrumNote, kCrashOnOne);
    w.Drums(kTomCh, kKick, kBoomNote, kCrashOnOne);
}

// Under the title: the chords and a slow plucked arpeggio; the second pattern adds the bass and a
// tick every eight rows, where the title swaps its lines.
PatternWriter IntroOpening(const Song& song) {
    PatternWriter w = song.NewPattern();
    w.Pad(kPadCh, kPad, kMainChords, 5);
    w.Arpeggio(kArpCh, kPluck, kMainChords, kArpSlow, 7, kArpEchoCh, 4);
    return w;
}

PatternWriter IntroSecond(const Song& song) {
    PatternWriter w = song.NewPattern();
    w.Pad(kPadCh, kPad, kMainChords, 6);
    w.Arpeggio(kArpCh, kPluck, kMainChords, kArpEighths, 8, kArpEchoCh, 4);
    w.Bass(kBassCh, kBass, kMainChords, "R...............", 5);
    w.Drums(kHatCh, kClosedHat, kDrumNote, Bars("5.......5.......", "5.......5.......", "5.......5.......", "5...5...5.5.5555"));
    return w;
}

// Over the logo tunnel, which zooms on every fourth row: the kick comes in on exactly those rows.
PatternWriter BuildKick(const Song& song) {
    PatternWriter w = song.NewPattern();
    w.Drums(kCrashCh, kCrash, kDrumNote, kCrashOnOne);
    w.Drums(kKickCh, kKick, kDrumNote, Bars("8...7...7...7..."));
    w.Bass(kBassCh, kBass, kMainChords, "R.......O.......", 7);
    w.Pad(kPadCh, kPad, kMainChords, 6);
    w.Arpeggio(kArpCh, kPluck, kMainChords, kArpEighths, 8, kArpEchoCh, 4);
    return w;
}

PatternWriter BuildGroove(const Song& song) {
    PatternWriter w = song.NewPattern();
    w.Drums(kCrashCh, kCrash, kDrumNote, kCrashOnOne);
    w.Drums(kKickCh, kKick, kDrumNote, Bars(kFourFloor));
    w.Drums(kSnareCh, kSnare, kDrumNote, Bars("....7.......7..."));
    w.Drums(kOpenHatCh, kOpenHat, kDrumNote, Bars(kOffbeats));
    w.Bass(kBassCh, kBass, kMainChords, "..R.-.R.-.R.-.R.", 8);
    w.Pad(kPadCh, kPad, kMainChords, 6);
    w.Arpeggio(kArpCh, kPluck, kMainChords, kArpEighths, 8, kArpEchoCh, 4);
    return w;
}

PatternWriter BuildRise(const Song& song) {
    PatternWriter w = song.NewPattern();
    w.Drums(kCrashCh, kCrash, kDrumNote, kCrashOnOne);
    w.Drums(kKickCh, kKick, kDrumNote, Bars(kFourFloor));
    w.Drums(kSnareCh, kSnare, kDrumNote, Bars(kBackbeat, kBackbeat, kBackbeat, kRollPeak));
    w.Drums(kOpenHatCh, kOpenHat, kDrumNote, Bars(kOffbeats));
    w.Drums(kHatCh, kClosedHat, kDrumNote, Bars(kSixteenthsBetween, kSixteenthsBetween, kSixteenthsBetween, kRest));
    w.Bass(kBassCh, kBass, kMainChords, "R.O.R.O.R.O.R.O.", 8);
    w.Pad(kPadCh, kPad, kMainChords, 7);
    w.Arpeggio(kArpCh, kPluck, kMainChords, kArpEighths, 8, kArpEchoCh, 4);
    w.Melody(kLeadCh, kLead, kTeaser, 7, kVibratoFrom, kEchoCh, 3);
    return w;
}

// Credits: each screen opens with a flash, so each pattern opens with a crash.
PatternWriter Credits(const Song& song, std::string_view melody, bool fillAtEnd) {
    PatternWriter w = song.NewPattern();
    Downbeat(w);
    w.Drums(kKickCh, kKick, kDrumNote, Bars("9.....8...8....."));
    w.Drums(kSnareCh, kSnare, kDrumNote, Bars("....8.......8..."));
    w.Drums(kHatCh, kClosedHat, kDrumNote, Bars(kEighths));
    if (fillAtEnd) w.Drums(kTomCh, kKick, kTomNote, Bars(kRest, kRest, kRest, kTomFill));
    w.Bass(kBassCh, kBass, kMainChords, "R.....O...R...O.", 6);
    w.Pad(kPadCh, kPad, kMainChords, 5);
    w.Melody(kLeadCh, kLead, melody, 6, kVibratoFrom, kEchoCh, 3);
    return w;
}

// Striped tunnel: half time, darker chords, a busy arpeggio; the second ends on a snare roll.
PatternWriter Dark(const Song& song, std::string_view melody, bool rollAtEnd) {
    PatternWriter w = song.NewPattern();
    w.Drums(kCrashCh, kCrash, kDrumNote, kCrashOnOne);
    constexpr std::string_view halfKick = "9.........9.....";
    constexpr std::string_view halfSnare = "........8.......";
    w.Drums(kKickCh, kKick, kDrumNote, rollAtEnd ? Bars(halfKick, halfKick, halfKick, kFourFloor) : Bars(halfKick));
    w.Drums(kSnareCh, kSnare, kDrumNote, rollAtEnd ? Bars(halfSnare, halfSnare, kRollRise, kRollPeak) : Bars(halfSnare));
    w.Drums(kHatCh, kClosedHat, kDrumNote, Bars(kEighths));
    w.Bass(kBassCh, kBass, kDarkChords, "R.......R...O...", 7);
    w.Pad(kPadCh, kPad, kDarkChords, 6);
    w.Arpeggio(kArpCh, kPluck, kDarkChords, kArpSixteenths, 7);
    w.Melody(kLeadCh, kLead, melody, 7, kVibratoFrom, kEchoCh, 3);
    return w;
}

// Tube flight: everything, with the crash on row 0 where the palette flashes to full.
PatternWriter TubeFlight(const Song& song, std::string_view melody, bool fillAtEnd) {
    PatternWriter w = song.NewPattern();
    Downbeat(w);
    w.Drums(kKickCh, kKick, kDrumNote, kSofterFourFloor);
    w.Drums(kSnareCh, kSnare, kDrumNote, Bars(kBackbeat));
    w.Drums(kOpenHatCh, kOpenHat, kDrumNote, Bars(kOffbeats));
    w.Drums(kHatCh, kClosedHat, kDrumNote, Bars(kSixteenthsBetween));
    if (fillAtEnd) w.Drums(kTomCh, kKick, kTomNote, Bars(kRest, kRest, kRest, kTomFill));
    w.Bass(kBassCh, kBass, kMainChords, "R.ROR.ROR.ROR.RO", 9);
    w.Pad(kPadCh, kPad, kMainChords, 8);
    w.Arpeggio(kArpCh, kPluck, kMainChords, kArpEighths, 9);
    w.Melody(kLeadCh, kLead, melody, 9, kVibratoFrom, kEchoCh, 4);
    return w;
}

// The accent groove under the parts that flash on rows 4, 17, 40 and 53.
PatternWriter Accented(const Song& song, const Progression& chords, std::string_view melody) {
    PatternWriter w = song.NewPattern();
    w.Drums(kCrashCh, kCrash, kDrumNote, kAccentCrash);
    w.Drums(kKickCh, kKick, kDrumNote, kAccentKick);
    w.Drums(kSnareCh, kSnare, kDrumNote, kAccentSnare);
    w.Drums(kOpenHatCh, kOpenHat, kDrumNote, Bars(kOffbeats));
    w.Drums(kHatCh, kClosedHat, kDrumNote, Bars(kSixteenthsBetween));
    w.Bass(kBassCh, kBass, chords, kAccentBass, 9);
    w.Pad(kPadCh, kPad, chords, 8);
    w.Melody(kLeadCh, kLead, melody, 9, kVibratoFrom, kEchoCh, 4);
    return w;
}

PatternWriter Landscape(const Song& song, std::string_view melody) {
    return Accented(song, kDescentChords, melody);
}

PatternWriter WaveTunnel(const Song& song, std::string_view melody) {
    PatternWriter w = Accented(song, kDescentChords, melody);
    w.Arpeggio(kArpCh, kPluck, kDescentChords, kArpSixteenths, 9);
    return w;
}

PatternWriter Finale(const Song& song, std::string_view melody) {
    PatternWriter w = Accented(song, kMainChords, melody);
    w.Arpeggio(kArpCh, kPluck, kMainChords, kArpEighths, 9);
    return w;
}

// Pulsing tube: the palette is full on row 0 and dims through the pattern; a pumping bass and a
// long-held melody.
PatternWriter Pulse(const Song& song, std::string_view melody) {
    PatternWriter w = song.NewPattern();
    Downbeat(w);
    w.Drums(kKickCh, kKick, kDrumNote, kSofterFourFloor);
    w.Drums(kSnareCh, kSnare, kDrumNote, Bars(kBackbeat));
    w.Drums(kOpenHatCh, kOpenHat, kDrumNote, Bars(kOffbeats));
    w.Bass(kBassCh, kBass, kLiftChords, ".RRR.RRR.RRR.RRR", 8);
    w.Pad(kPadCh, kPad, kLiftChords, 8);
    w.Arpeggio(kArpCh, kPluck, kLiftChords, kArpEighths, 9);
    w.Melody(kLeadCh, kLead, melody, 9, kVibratoFrom, kEchoCh, 4);
    return w;
}

// The last pattern: the accents go on, the song comes home to A minor and fades.
PatternWriter Ending(const Song& song) {
    PatternWriter w = song.NewPattern();
    w.Drums(kCrashCh, kCrash, kDrumNote, kAccentCrash);
    w.Drums(kKickCh, kKick, kDrumNote, Bars("7...9...7...7...", ".9..7...7...7...", "7...7...9...7...", "7....9.........."));
    w.Drums(kSnareCh, kSnare, kDrumNote, Bars("....9.......7...", ".9..7.......7...", "....7...9...7...", ".....9.........."));
    w.Drums(kOpenHatCh, kOpenHat, kDrumNote, Bars(kOffbeats, kOffbeats, kOffbeats, kRest));
    w.Bass(kBassCh, kBass, kEndChords, {"R.O.R.O.R.O.R.O.", "-R.OR.O.R.O.R.O.", "R.O.R.O.R.O.R.O.", "R....R.........."}, 9);
    w.Pad(kPadCh, kPad, kEndChords, 7);
    w.Melody(kLeadCh, kLead, kEnding, 9, kVibratoFrom, kEchoCh, 4);
    for (int ch : std::initializer_list<int>{kBassCh, kPadCh, kPadCh + 1, kPadCh + 2, kLeadCh, kEchoCh}) w.FadeOut(ch, 54, 64, 0x01);
    return w;
}

}  // namespace

gdm::Module BuildSong() {
    Song song;
    const std::uint8_t intro1 = song.Add(IntroOpening(song));
    const std::uint8_t intro2 = song.Add(IntroSecond(song));
    const std::uint8_t build1 = song.Add(BuildKick(song));
    const std::uint8_t build2 = song.Add(BuildGroove(song));
    const std::uint8_t build3 = song.Add(BuildRise(song));
    const std::uint8_t credits1 = song.Add(Credits(song, kCreditsA, false));
    const std::uint8_t credits2 = song.Add(Credits(song, kCreditsB, false));
    const std::uint8_t credits3 = song.Add(Credits(song, kCreditsEnd, true));
    const std::uint8_t dark1 = song.Add(Dark(song, kDarkA, false));
    const std::uint8_t dark2 = song.Add(Dark(song, kDarkB, true));
    const std::uint8_t tube1 = song.Add(TubeFlight(song, kThemeA, false));
    const std::uint8_t tube2 = song.Add(TubeFlight(song, kThemeB, false));
    const std::uint8_t tube3 = song.Add(TubeFlight(song, kThemeB, true));
    const std::uint8_t land1 = song.Add(Landscape(song, kDescentA));
    const std::uint8_t land2 = song.Add(Landscape(song, kDescentB));
    const std::uint8_t pulse1 = song.Add(Pulse(song, kLiftA));
    const std::uint8_t pulse2 = song.Add(Pulse(song, kLiftB));
    const std::uint8_t wave1 = song.Add(WaveTunnel(song, kWaveA));
    const std::uint8_t wave2 = song.Add(WaveTunnel(song, kWaveB));
    const std::uint8_t final1 = song.Add(Finale(song, kThemeA));
    const std::uint8_t final2 = song.Add(Finale(song, kThemeB));
    const std::uint8_t final3 = song.Add(Finale(song, kThemeHigh));
    const std::uint8_t ending = song.Add(Ending(song));
    return song.Finish({
        intro1, intro2,                                        // 0-1 title
        build1, build2, build3,                                // 2-4 logo tunnel
        credits1, credits2, credits3,                          // 5-7 credits
        dark1, dark2,                                          // 8-9 striped tunnel
        tube1, tube2, tube1, tube3,                            // 10-13 tube flight
        land1, land2, land1,                                   // 14-16 landscape
        pulse1, pulse2, pulse1, pulse2,                        // 17-20 pulsing tube
        wave1, wave2, wave1,                                   // 21-23 two-colour tunnel
        final1, final2, final1, final3, final1, final2, ending,  // 24-30 ball
    });
}

}  // namespace composition
