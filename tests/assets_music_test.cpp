// The show's music module as two foreign players see it: header and layout, libopenmpt and
// libxmp agreeing on channels, orders and duration, and the rendered song: headroom, no silence,
// sections of different energy, and drum hits on the rows where the pictures flash. The
// patterns as a tracker shows them hold no clashing notes but the score's named passing notes and
// end on a minor chord; their chords hold, their tune moves by step around one returning motif,
// and they are rich in effects. Both renders keep their headroom and loudness range by ffmpeg's
// EBU R128 meter, are loud enough, wide above the bass, hit hardest where the pictures flash, dip
// nowhere after the title, peak in the finale and end on a cut.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <xmp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/little_endian.h"
#include "composition.h"
#include "gdm_writer.h"
#include "score.h"
#include "song_figures.h"
#include "song_loudness.h"
#include "song_render.h"
#include "song_show.h"

namespace {

constexpr std::size_t ModuleSize = 35012;
constexpr int Channels = 14;
constexpr int OrderCount = 31;
constexpr int Rows = 64;
constexpr double RowSeconds = 6 * 2.5 / 125;  // speed 6 at 125 BPM
constexpr int KickChannel = 0;
constexpr int CrashChannel = 13;

const std::vector<std::uint8_t>& Module() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in(DEMO_SOURCE_DIR "/assets/module.tmp", std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

std::uint32_t U32(std::size_t at) { return platform::GetLe32(Module(), at); }

std::string Field(std::size_t at, std::size_t width) {
    const auto& m = Module();
    std::string s(m.begin() + at, m.begin() + at + width);
    return s.substr(0, s.find('\0'));
}

TEST(AssetsMusicFile, HeaderAsTheShowLoadsIt) {
    const auto& m = Module();
    ASSERT_EQ(m.size(), ModuleSize);
    EXPECT_EQ(std::string(m.begin(), m.begin() + 4), "GDM\xFE");
    EXPECT_EQ(std::string(m.begin() + 71, m.begin() + 75), "GMFS");
    EXPECT_EQ(m[75], 1);
    EXPECT_EQ(m[76], 0);
    EXPECT_EQ(Field(4, 32), "Quarzic Hollowgrind ZiNGoS");
    EXPECT_EQ(Field(36, 32), "Vembry-Q7Z");
    EXPECT_EQ(m[114], 6) << "speed";
    EXPECT_EQ(m[115], 125) << "tempo";
    EXPECT_EQ(platform::GetLe16(m, 116), 3) << "played by S3M rules";
    EXPECT_EQ(m[122] + 1, OrderCount);
    EXPECT_EQ(U32(137) + U32(141), ModuleSize) << "the song message pads the file to its end";

    // The program counts the channels it mixes from the pan map.
    const std::vector<std::uint8_t> pans(m.begin() + 81, m.begin() + 113);
    EXPECT_EQ(std::count_if(pans.begin(), pans.end(), [](std::uint8_t p) { return p != 0xFF; }), Channels);
    const auto used = std::vector<std::uint8_t>(pans.begin(), pans.begin() + Channels);
    EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](std::uint8_t p) { return p <= 15; }))
        << "channels 0 to 13 in use, panned 0..15";
    EXPECT_LE(*std::min_element(used.begin(), used.end()), 3) << "something well to the left";
    EXPECT_GE(*std::max_element(used.begin(), used.end()), 12) << "something well to the right";

    const std::uint32_t orders = U32(118);
    for (int o = 0; o < OrderCount; ++o) EXPECT_LE(m[orders + o], m[127]) << "order " << o << " names a pattern";
}

class AssetsMusicPlayers : public ::testing::Test {
protected:
    static double ExpectedSeconds() { return OrderCount * Rows * RowSeconds; }
};

TEST_F(AssetsMusicPlayers, LibopenmptLoadsItAsGdm) {
    openmpt::module module(Module());
    EXPECT_EQ(module.get_metadata("type"), "gdm");
    EXPECT_EQ(module.get_metadata("title"), "Quarzic Hollowgrind ZiNGoS");
    EXPECT_EQ(module.get_metadata("artist"), "Vembry-Q7Z");
    EXPECT_EQ(module.get_num_channels(), Channels);
    EXPECT_EQ(module.get_num_orders(), OrderCount);
    EXPECT_NEAR(module.get_duration_seconds(), ExpectedSeconds(), 0.01);
    EXPECT_GE(module.get_num_samples(), 6) << "drums, bass, pad and lead at least";

    // Every channel plays notes somewhere in the song.
    std::vector<bool> heard(Channels, false);
    for (int o = 0; o < OrderCount; ++o) {
        const int pattern = module.get_order_pattern(o);
        for (int row = 0; row < Rows; ++row) {
            for (int c = 0; c < Channels; ++c) {
                if (module.get_pattern_row_channel_command(pattern, row, c, openmpt::module::command_note) != 0) heard[c] = true;
            }
        }
    }
    EXPECT_EQ(std::count(heard.begin(), heard.end(), true), Channels);
}

TEST_F(AssetsMusicPlayers, LibxmpAgreesWithLibopenmpt) {
    openmpt::module reference(Module());
    xmp_context context = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(context, Module().data(), static_cast<long>(Module().size())), 0);
    xmp_module_info info{};
    xmp_get_module_info(context, &info);
    EXPECT_NE(std::string(info.mod->type).find("GDM"), std::string::npos) << info.mod->type;
    EXPECT_EQ(info.mod->chn, reference.get_num_channels());
    EXPECT_EQ(info.mod->len, reference.get_num_orders());
    const double seconds = info.seq_data[0].duration / 1000.0;
    EXPECT_NEAR(seconds, reference.get_duration_seconds(), reference.get_duration_seconds() * 0.01);
    xmp_release_module(context);
    xmp_free_context(context);
}

// The whole song rendered once by libopenmpt, with the sample frame at which each row starts.
class AssetsMusicRendered : public ::testing::Test {
protected:
    static constexpr int Rate = 48000;

    static void SetUpTestSuite() {
        openmpt::module module(Module());
        constexpr std::size_t Chunk = 48;  // 1 ms: fine enough to place a row start
        std::vector<float> left(Chunk), right(Chunk);
        song_ = new Song;
        while (true) {
            const std::pair<int, int> at{module.get_current_order(), module.get_current_row()};
            song_->rowStart.try_emplace(at, song_->mono.size() / 2);
            const std::size_t n = module.read(Rate, Chunk, left.data(), right.data());
            if (n == 0) break;
            for (std::size_t i = 0; i < n; ++i) {
                song_->mono.push_back(left[i]);
                song_->mono.push_back(right[i]);
            }
        }
    }
    static void TearDownTestSuite() {
        delete song_;
        song_ = nullptr;
    }

    // Samples are interleaved left, right; positions count frames.
    static std::size_t Frames() { return song_->mono.size() / 2; }
    static std::size_t RowStart(int order, int row) { return song_->rowStart.at({order, row}); }
    static std::size_t OrderStart(int order) { return order < OrderCount ? RowStart(order, 0) : Frames(); }

    static double Rms(std::size_t from, std::size_t to) {
        to = std::min(to, Frames());
        double sum = 0;
        for (std::size_t i = 2 * from; i < 2 * to; ++i) sum += song_->mono[i] * song_->mono[i];
        return std::sqrt(sum / (2.0 * static_cast<double>(to - from)));
    }
    static double Decibels(double rms) { return 20 * std::log10(rms); }
    static double OrdersDb(int first, int last) { return Decibels(Rms(OrderStart(first), OrderStart(last + 1))); }

    // Energy of the first 30 ms of a row against the mean of that measure over the pattern's rows.
    static double HitStrength(int order, int row) {
        const std::size_t window = Rate * 30 / 1000;
        double mean = 0;
        for (int r = 0; r < Rows; ++r) mean += Rms(RowStart(order, r), RowStart(order, r) + window) / Rows;
        return Rms(RowStart(order, row), RowStart(order, row) + window) / mean;
    }

    struct Song {
        std::vector<float> mono;
        std::map<std::pair<int, int>, std::size_t> rowStart;
    };
    static inline Song* song_ = nullptr;
};

TEST_F(AssetsMusicRendered, EveryRowOfEveryOrderIsPlayedOnce) {
    EXPECT_EQ(song_->rowStart.size(), static_cast<std::size_t>(OrderCount * Rows));
    EXPECT_NEAR(static_cast<double>(RowStart(OrderCount - 1, Rows - 1)) / Rate, (OrderCount * Rows - 1) * RowSeconds, 0.01);
}

TEST_F(AssetsMusicRendered, PeakStaysBelowFullScale) {
    float peak = 0;
    for (float v : song_->mono) peak = std::max(peak, std::abs(v));
    EXPECT_LT(Decibels(peak), -1.0) << "at least 1 dB of headroom";
    EXPECT_GT(Decibels(peak), -9.0) << "and not needlessly quiet";
}

TEST_F(AssetsMusicRendered, NoSecondIsSilent) {
    for (std::size_t from = 0; from + Rate <= Frames(); from += Rate / 2) {
        ASSERT_GT(Decibels(Rms(from, from + Rate)), -50.0) << "silence at " << from / Rate << " s";
    }
}

TEST_F(AssetsMusicRendered, SectionsRiseAsTheShowGoesOn) {
    const double title = OrdersDb(0, 1), logoStart = OrdersDb(2, 2), logoEnd = OrdersDb(4, 4);
    const double credits = OrdersDb(5, 7), tube = OrdersDb(10, 13), landscape = OrdersDb(14, 16);
    EXPECT_LT(title, tube - 6) << "a quiet opening";
    EXPECT_LT(logoStart, logoEnd - 1) << "a build over the logo tunnel";
    EXPECT_LT(credits, tube - 1.5);
    EXPECT_LT(credits, landscape - 1.5);
}

TEST_F(AssetsMusicRendered, DrumsHitWhereThePicturesFlash) {
    openmpt::module module(Module());
    for (const song_check::FlashPart& c : song_check::FlashParts) {
        for (int order = c.first; order <= c.last; ++order) {
            const int pattern = module.get_order_pattern(order);
            for (int row : c.rows) {
                SCOPED_TRACE(std::string(c.name) + ", order " + std::to_string(order) + ", row " + std::to_string(row));
                EXPECT_NE(module.get_pattern_row_channel_command(pattern, row, CrashChannel, openmpt::module::command_note), 0);
                EXPECT_GT(HitStrength(order, row), 1.25);
            }
            for (int row = 0; row < Rows; ++row) {
                if (std::find(c.rows.begin(), c.rows.end(), row) != c.rows.end()) continue;
                EXPECT_EQ(module.get_pattern_row_channel_command(pattern, row, CrashChannel, openmpt::module::command_note), 0)
                    << c.name << ": crash only on the flash rows, not on row " << row << " of order " << order;
            }
        }
    }
}

// The logo zooms on rows 0, 4, 8, ...: the kick plays on exactly those rows.
TEST_F(AssetsMusicRendered, KickOnEveryFourthRowUnderTheLogo) {
    openmpt::module module(Module());
    for (int order = 2; order <= 4; ++order) {
        const int pattern = module.get_order_pattern(order);
        double onBeat = 0, all = 0;
        for (int row = 0; row < Rows; ++row) {
            const bool kick = module.get_pattern_row_channel_command(pattern, row, KickChannel, openmpt::module::command_note) != 0;
            EXPECT_EQ(kick, row % 4 == 0) << "order " << order << ", row " << row;
            const double strength = HitStrength(order, row);
            all += strength / Rows;
            if (row % 4 == 0) onBeat += strength / (Rows / 4);
        }
        EXPECT_GT(onBeat, 1.25 * all) << "order " << order;
    }
}

// The patterns read back by libopenmpt, played in order: which pitched voice sounds on each row.
// A voice sounds from its note until the next note or a cut on its channel, while its volume
// (note volume, volume slides) stays audible and, for a sample without loop, until the sample has
// played out at the note's rate.
class AssetsMusicHarmony : public ::testing::Test {
protected:
    static constexpr int Audible = 4;  // of 64

    struct SampleInfo {
        int volume;
        double seconds;  // at C-4, when not looped
        bool looped;
    };

    struct Voice {
        int note = -1;       // semitones, C-4 = 48
        double volume = 0;
        double rowsLeft = 0;  // rows until a one-shot has played out
        int order = 0, row = 0;
    };

    // A voice sounding on one row: where it started, its note.
    struct Sounding {
        int channel, note, order, row;
    };

    static std::vector<SampleInfo> Samples() {
        const auto& m = Module();
        std::vector<SampleInfo> samples;
        const std::uint32_t headers = U32(128);
        for (int i = 0; i <= m[136]; ++i) {
            const std::size_t at = headers + 62 * static_cast<std::size_t>(i);
            const double rate = platform::GetLe16(m, at + 58);
            samples.push_back({m[at + 60], U32(at + 45) / rate, (m[at + 57] & 1) != 0});
        }
        return samples;
    }

    // Every row of the song in play order with the voices sounding on it.
    static std::vector<std::vector<Sounding>> SoundingRows() {
        openmpt::module module(Module());
        const std::vector<SampleInfo> samples = Samples();
        std::array<Voice, Channels> voices{};
        std::vector<std::vector<Sounding>> rows;
        for (int order = 0; order < OrderCount; ++order) {
            const int pattern = module.get_order_pattern(order);
            for (int row = 0; row < Rows; ++row) {
                std::vector<Sounding> sounding;
                for (int c = composition::BassCh; c <= composition::ArpEchoCh; ++c) {
                    Voice& v = voices[c];
                    auto get = [&](int command) { return module.get_pattern_row_channel_command(pattern, row, c, command); };
                    const int note = get(openmpt::module::command_note);
                    const int instrument = get(openmpt::module::command_instrument);
                    if (note > 0 && note <= 120 && instrument > 0) {
                        const SampleInfo& s = samples.at(instrument - 1);
                        v.note = note - 13;  // the tracker shows C-4 as C-5
                        v.volume = s.volume;
                        v.rowsLeft = s.looped ? 1e9 : s.seconds / std::exp2((v.note - 48) / 12.0) / RowSeconds;
                        v.order = order;
                        v.row = row;
                    }
                    if (module.format_pattern_row_channel_command(pattern, row, c, openmpt::module::command_volumeffect) == "v")
                        v.volume = get(openmpt::module::command_volume);
                    if (v.note >= 0 && v.volume >= Audible && v.rowsLeft > 0) sounding.push_back({c, v.note, v.order, v.row});
                    // Slides act over the row; the voice counts as sounding where it began it.
                    const std::string effect = module.format_pattern_row_channel_command(pattern, row, c, openmpt::module::command_effect);
                    const int param = get(openmpt::module::command_parameter);
                    if (effect == "D") {
                        const int up = param >> 4, down = param & 15;
                        if (up == 15 && down > 0) v.volume -= down;
                        else if (down == 15 && up > 0) v.volume += up;
                        else v.volume += 5 * (up - down);
                        v.volume = std::clamp(v.volume, 0.0, 64.0);
                    } else if (effect == "S" && (param >> 4) == 0xC) {
                        v.volume = 0;
                    }
                    v.rowsLeft -= 1;
                }
                rows.push_back(std::move(sounding));
            }
        }
        return rows;
    }
};

TEST_F(AssetsMusicHarmony, NoHeldClashButTheNamedPassingNotes) {
    openmpt::module module(Module());
    const composition::Score score = composition::BuildSong();
    std::set<std::tuple<int, int, int>> passing;  // pattern, row, channel
    for (const composition::PassingNote& p : score.passingNotes) passing.insert({p.pattern, p.row, p.channel});
    auto isPassing = [&](const Sounding& s) {
        return passing.count({module.get_order_pattern(s.order), s.row, s.channel}) > 0;
    };

    // A clash between two voices that lasts two rows or more is held; each is reported once.
    const auto rows = SoundingRows();
    using Pair = std::tuple<int, int, int, int, int, int>;  // each voice: channel, order, row
    std::map<Pair, int> runs;
    std::set<Pair> reported;
    int held = 0;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        std::map<Pair, int> next;
        for (const Sounding& a : rows[at]) {
            for (const Sounding& b : rows[at]) {
                if (a.channel >= b.channel || !score::Clashes(a.note, b.note) || isPassing(a) || isPassing(b)) continue;
                const Pair key{a.channel, a.order, a.row, b.channel, b.order, b.row};
                const int length = (runs.count(key) ? runs[key] : 0) + 1;
                next[key] = length;
                if (length == 2 && reported.insert(key).second) {
                    ++held;
                    ADD_FAILURE() << "order " << (at - 1) / Rows << " row " << (at - 1) % Rows << ": channel " << a.channel
                                  << " note " << a.note << " against channel " << b.channel << " note " << b.note;
                }
            }
        }
        runs = std::move(next);
    }
    ::testing::Test::RecordProperty("held_clashes", held);
}

// The last bar resolves: from its first row on, every voice that sounds is a note of the minor
// chord built on the bass.
TEST_F(AssetsMusicHarmony, SongEndsOnTheMinorChordOverItsBass) {
    const auto rows = SoundingRows();
    constexpr int LastBar = (OrderCount - 1) * Rows + 48;
    int bass = -1;
    for (const Sounding& s : rows[LastBar])
        if (s.channel == composition::BassCh) bass = s.note;
    ASSERT_GE(bass, 0) << "the bass plays on the last bar's first row";
    std::set<int> heard;
    for (std::size_t at = LastBar; at < rows.size(); ++at) {
        for (const Sounding& s : rows[at]) {
            const int degree = ((s.note - bass) % 12 + 12) % 12;
            heard.insert(degree);
            EXPECT_TRUE(degree == 0 || degree == 3 || degree == 7)
                << "row " << at % Rows << ": channel " << s.channel << " note " << s.note << " over bass " << bass;
        }
    }
    EXPECT_EQ(heard, (std::set<int>{0, 3, 7})) << "root, minor third and fifth all sound";
}

// The check itself: a fixture of two voices shows what counts as a held clash.
TEST(AssetsMusicHarmonyRules, SemitonesAndTritonesClashOtherIntervalsDoNot) {
    const struct {
        int a, b;
        bool clash;
    } kCases[] = {{48, 49, true}, {48, 59, true}, {48, 54, true}, {48, 66, true}, {48, 61, true},
                  {48, 50, false}, {48, 52, false}, {48, 55, false}, {48, 60, false}, {45, 52, false}};
    for (const auto& c : kCases) EXPECT_EQ(score::Clashes(c.a, c.b), c.clash) << c.a << " against " << c.b;
}

// Both players' renders measured by ffmpeg's ebur128 filter, a meter nobody here wrote.
class AssetsMusicLoudness : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (std::filesystem::temp_directory_path() / "assets-music-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        scratch_ = new std::filesystem::path(pattern);
        renders_ = new std::vector<std::pair<const char*, song_check::Render>>;
        renders_->emplace_back("libopenmpt", song_check::RenderWithLibopenmpt(Module()));
        renders_->emplace_back("libxmp", song_check::RenderWithLibxmp(Module()));
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*scratch_);
        delete scratch_;
        delete renders_;
    }

    static song_check::Loudness Orders(const song_check::Render& r, int first, int last) {
        return song_check::MeasureLoudness(r, r.orderStart.at(first), r.orderStart.at(last + 1), *scratch_);
    }

    static inline std::filesystem::path* scratch_ = nullptr;
    static inline std::vector<std::pair<const char*, song_check::Render>>* renders_ = nullptr;
};

TEST_F(AssetsMusicLoudness, HeadroomAndRangeInBothPlayers) {
    for (const auto& [player, render] : *renders_) {
        SCOPED_TRACE(player);
        EXPECT_EQ(render.clipped, 0u) << "clipped samples";
        ASSERT_EQ(render.orderStart.size(), static_cast<std::size_t>(OrderCount + 1));
        const song_check::Loudness song = Orders(render, 0, OrderCount - 1);
        EXPECT_LE(song.truePeak, -1.0) << "true peak, dBFS";
        EXPECT_GE(song.range, 4.0) << "loudness range, LU";
        EXPECT_LE(song.range, 8.0) << "loudness range, LU";
    }
}

// After the title no stretch falls into a hole: the quietest 10 s stay within 6 LU of the song's
// median short-term loudness.
TEST_F(AssetsMusicLoudness, NoDeepDipAfterTheTitle) {
    for (const auto& [player, render] : *renders_) {
        const song_check::Dip dip = song_check::DeepestDip(render, render.orderStart.at(2));
        EXPECT_LE(dip.deepest, 6.0) << player << ": 10 s from " << dip.at << " s against the median "
                                    << dip.medianShortTerm << " LUFS";
    }
}

// The finale peaks: louder than every section of the show before it.
TEST_F(AssetsMusicLoudness, FinaleIsTheLoudestSection) {
    const song_check::ShowPart& finale = std::end(song_check::ShowParts)[-1];
    for (const auto& [player, render] : *renders_) {
        const double peak = Orders(render, finale.first, finale.last).integrated;
        for (const song_check::ShowPart& part : song_check::ShowParts) {
            if (part.first >= finale.first) continue;
            EXPECT_GE(peak - Orders(render, part.first, part.last).integrated, 1.0) << player << ": against the " << part.name;
        }
    }
}

// Wide where the pads, echoes and cymbals are, centred in the low end where kick and bass are.
TEST_F(AssetsMusicLoudness, WideAboveCentredBelow) {
    for (const auto& [player, render] : *renders_) {
        SCOPED_TRACE(player);
        const double whole = song_check::SideMidDb(render, 0, render.Frames());
        EXPECT_GE(whole, -12.0) << "side against mid over the song, dB";
        EXPECT_LE(whole, -8.0) << "side against mid over the song, dB";
        EXPECT_LT(song_check::SideMidDb(render, 0, render.Frames(), 150), -15.0) << "side against mid below 150 Hz, dB";
    }
}

// As loud as the pieces it stands beside, in the player the show uses.
TEST_F(AssetsMusicLoudness, IntegratedLoudnessAsTheShowPlaysIt) {
    const auto& [player, render] = renders_->front();
    const double integrated = Orders(render, 0, OrderCount - 1).integrated;
    EXPECT_GE(integrated, -17.0) << player << ": integrated loudness, LUFS";
    EXPECT_LE(integrated, -13.0) << player << ": integrated loudness, LUFS";
}

// Wherever the pictures flash, each flash row hits harder than every row of its pattern that does
// not flash: its rise in the 2-8 kHz band and its loudness over the first 30 ms.
TEST_F(AssetsMusicLoudness, FlashesAreTheStrongestHits) {
    for (const auto& [player, render] : *renders_) {
        for (const song_check::FlashPart& part : song_check::FlashParts) {
            const song_check::FlashMargins m = song_check::MeasureFlashes(render, part);
            EXPECT_GT(m.onsetDb, 0.0) << player << ", " << part.name << ": onset against order " << m.onsetOrder << " row "
                                      << m.onsetRow;
            EXPECT_GT(m.loudness, 0.0) << player << ", " << part.name << ": 30 ms loudness against order "
                                       << m.loudnessOrder << " row " << m.loudnessRow;
        }
    }
}

// The song stops on a cut: the exit screen comes in silence, not under a fade.
TEST_F(AssetsMusicLoudness, EndsOnACut) {
    for (const auto& [player, render] : *renders_) {
        const std::size_t lastRows = 3 * song_check::RowFrames(render);
        EXPECT_LT(song_check::PeakDb(render, render.Frames() - lastRows, render.Frames()), -60.0)
            << player << ": the last three rows are silent";
    }
}

// The patterns' craft: glides, slides, vibrato, delays, offsets, retriggers, of many kinds.
TEST(AssetsMusicPatterns, EffectsOfManyKinds) {
    const song_check::Effects effects = song_check::CountEffects(Module());
    std::string kinds;
    for (const std::string& k : effects.kinds) kinds += " " + k;
    EXPECT_GE(effects.kinds.size(), 7u) << "kinds:" << kinds;
    EXPECT_GE(effects.perSecond, 8.0) << "effect cells a second";
}

// Chords that hold, a tune that moves by step, and one motif that returns through the song.
TEST(AssetsMusicPatterns, HarmonyBreathesAndTheHookReturns) {
    const song_check::Writing writing = song_check::MeasureWriting(Module(), composition::PadCh, composition::LeadCh);
    EXPECT_LE(writing.chordChangesPerMinute, 20.0);
    EXPECT_GE(writing.stepwise, 0.45) << "share of the lead's intervals that are steps";
    EXPECT_GE(writing.motifOrders, 10) << "orders that hold the motif";
}

// The measure itself, on a module of two orders: a shape of four notes moved up a fourth in the
// second, chords that change on two bars of eight, and a lead that steps twice in six intervals.
TEST(AssetsMusicPatternsRules, MotifChordChangesAndStepsAsWritten) {
    gdm::Module m;
    m.title = "fixture";
    m.panMap.assign(composition::ChannelCount, 7);
    m.samples.push_back({"tone", "tone.smp", std::vector<std::uint8_t>(64, 0x80), true, 0, 64});
    m.patterns.resize(2);
    auto note = [](gdm::Pattern& p, int row, int channel, int n) {
        p.rows[row][channel].note = n;
        p.rows[row][channel].sample = 1;
    };
    const int shape[][2] = {{0, 60}, {1, 62}, {4, 60}, {6, 57}};  // row, note: the hook's opening
    for (int p = 0; p < 2; ++p) {
        for (const auto& [row, n] : shape) note(m.patterns[p], row, composition::LeadCh, n + 5 * p);
        for (int v = 0; v < 3; ++v) note(m.patterns[p], 0, composition::PadCh + v, 48 + 4 * v + p);
        for (int v = 0; v < 3; ++v) note(m.patterns[p], 32, composition::PadCh + v, 48 + 4 * v + p);
    }
    m.orders = {0, 1};
    const std::vector<std::uint8_t> bytes = gdm::WriteModule(m, 4096);
    const song_check::Writing writing = song_check::MeasureWriting(bytes, composition::PadCh, composition::LeadCh);
    EXPECT_EQ(writing.motifOrders, 2);
    // Pads struck on rows 0 and 32 of each order: the second order's first bar changes chord, its
    // bar on row 32 repeats the chord, and the first order's row 32 repeats its own: one change.
    EXPECT_NEAR(writing.chordChangesPerMinute, 1 / (2 * Rows * RowSeconds / 60), 0.01);
    // 2, -2, -3, then 8 into the second order, 2, -2, -3: four steps of seven intervals.
    EXPECT_NEAR(writing.stepwise, 4.0 / 7, 1e-9);
}

// The crash keeps its highs: a dull one makes the flashes dull.
TEST(AssetsMusicSamples, CrashIsBright) {
    const std::vector<std::uint8_t> crash = song_check::GdmSampleData(Module(), song_check::CrashSample);
    EXPECT_GE(song_check::EnergyAbove(crash, song_check::GdmSampleRate(Module(), song_check::CrashSample), 8000), 0.05)
        << "share of the crash's energy above 8 kHz";
}

// The full-band sections: tube flight, landscape, the groove's return, two-colour tunnel, finale.
TEST_F(AssetsMusicLoudness, SectionsOfOneEnergyWithinTwoDecibels) {
    const std::pair<int, int> Full[] = {{10, 13}, {14, 16}, {19, 20}, {21, 23}, {24, 29}};
    for (const auto& [player, render] : *renders_) {
        std::vector<double> levels;
        for (const auto& [first, last] : Full) levels.push_back(Orders(render, first, last).integrated);
        const auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.end());
        EXPECT_LE(*loudest - *quietest, 2.0) << player << ": orders " << Full[quietest - levels.begin()].first << " at "
                                             << *quietest << " LUFS, orders " << Full[loudest - levels.begin()].first
                                             << " at " << *loudest << " LUFS";
    }
}

}  // namespace
