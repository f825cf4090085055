// The real kit on the virtual sink: driver, module, and the music position as it is heard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "backend/module_mixer.h"
#include "kit_fixture.h"
#include "machine_fixture.h"
#include "platform/clock.h"
#include "platform/embedded_files.h"
#include "platform/virtual_audio_sink.h"
#include "sound/real_music_kit.h"

using kit_fixture::GdmSong;
using kit_fixture::ScratchDir;

namespace {
// Nanoseconds in a millisecond, the unit the clock advances in.
constexpr std::int64_t Ms = 1000000;

// The real kit on a virtual sink, on the virtual clock of MachineTest's machine.
class KitOnVirtualSink : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        dir.Write("gus.mse", platform::EmbeddedData("gus.mse"));
    }
    // The driver is released while the module's descriptor and the machine with its clock still
    // exist. Tests may have released it already, since a second release does nothing.
    void TearDown() override {
        realKit.FreeSoundDriver();
        if (fd >= 0) ::close(fd);
        MachineTest::TearDown();
    }

    // Port, irq and dma go in as all ones, which leaves the kit to find the card; the values it
    // answers are dropped here.
    int LoadDriver(int rate = 45) {
        std::uint16_t port = 0xFFFF;
        std::uint8_t irq = 0xFF, dma = 0xFF;
        return realKit.LoadSoundDriver(dir.Path("GUS.MSE"), 0, rate, 4096, port, irq, dma);
    }

    // Replaces any module file of an earlier call and returns the kit's code, 0 for success. The
    // descriptor is kept in fd, so it stays open while the module is in use, until the next load
    // or TearDown.
    int LoadModuleBytes(std::span<const std::uint8_t> bytes) {
        if (fd >= 0) ::close(fd);
        fd = ::open(dir.Write("module.tmp", bytes).c_str(), O_RDONLY);
        std::uint16_t ems = 0;
        return realKit.LoadModule(fd, 0, ems, header);
    }

    // Driver, module, output and music, as the program starts them.
    void Play(const GdmSong& song) {
        // A failed ASSERT leaves only Play, not the test that called it; the test's own checks
        // then run on.
        ASSERT_EQ(LoadDriver(), 0);
        ASSERT_EQ(LoadModuleBytes(kit_fixture::BuildGdm(song)), 0);
        realKit.StartOutput(static_cast<std::uint16_t>(song.channels), 0);
        realKit.StartMusic();
    }

    // Moves the clock to an absolute time by advancing the difference, so rounding does not add up
    // over many steps. Song times match only if Play ran at clock zero, which is why tests that
    // play more than once first rewind the clock.
    void AdvanceTo(double seconds) {
        clock.Advance(static_cast<std::int64_t>(std::llround(seconds * 1e9)) - clock.Nanoseconds());
    }

    backend::ModuleMixer mixer;
    platform::VirtualAudioSink sink;
    // Works on the mixer and sink above, so it must be declared after them and is destroyed before
    // them.
    RealMusicKit realKit{mixer, sink};
    ScratchDir dir;
    platform::ModuleHeaderBytes header{};
    int fd = -1;
};

bool Silent(std::span<const std::int16_t> samples) {
    return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
}
}  // namespace

TEST_F(KitOnVirtualSink, DriverFindsTheCardAndTakesTheNearestRate) {
    std::uint16_t port = 0xFFFF;
    std::uint8_t irq = 0xFF, dma = 0xFF;
    ASSERT_EQ(realKit.LoadSoundDriver(dir.Path("GUS.MSE"), 0, 45, 4096, port, irq, dma), 0);
    EXPECT_EQ(port, 0x220);
    EXPECT_EQ(irq, 11);
    EXPECT_EQ(dma, 1);
    EXPECT_EQ(sink.Rate(), 44100);

    // Port and irq are given this time and only dma is left open, so a mixed request is covered.
    // The name is in lower case here and in upper case above; both must find the file.
    port = 0x260;
    irq = 5;
    dma = 0xFF;
    ASSERT_EQ(realKit.LoadSoundDriver(dir.Path("gus.mse"), 0, 45, 4096, port, irq, dma), 0);
    EXPECT_EQ(port, 0x260) << "what the user chose stays";
    EXPECT_EQ(irq, 5);
    EXPECT_EQ(dma, 1);

    // The code is roughly the rate in kilohertz. 45 gives 44100, and codes outside the range end
    // at its limits: 1 gives 11025 and 200 gives 48000.
    const std::pair<int, int> rates[] = {{45, 44100}, {48, 48000}, {22, 22050}, {1, 11025}, {200, 48000}};
    for (auto [code, hz] : rates) {
        ASSERT_EQ(LoadDriver(code), 0);
        EXPECT_EQ(sink.Rate(), hz) << code;
    }
}

TEST_F(KitOnVirtualSink, HeaderIsTheFilesFirst157Bytes) {
    ASSERT_EQ(LoadDriver(), 0);
    const auto gdm = kit_fixture::BuildGdm({.channels = 14});
    ASSERT_EQ(LoadModuleBytes(gdm), 0);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), gdm.begin()));
    // Bytes 81 to 112 are the pan map, one for each of 32 channels, with 0xFF for a channel not in
    // use.
    EXPECT_EQ(std::count_if(header.begin() + 81, header.begin() + 113, [](auto p) { return p != 0xFF; }), 14);
}

TEST_F(KitOnVirtualSink, OrderAndRowFollowTheSongToTheLoopFlag) {
    const GdmSong song{.channels = 4, .orders = {0, 1, 0, 1}, .patterns = 2};
    Play(song);
    const double row = kit_fixture::RowSeconds(song);
    const int rows = 64 * static_cast<int>(song.orders.size());
    // In the middle of every row: its order and row, and no loop yet.
    for (int r = 0; r < rows; ++r) {
        // With rows of 0.03 s, r = 64 is asked at 1.935 s and must answer order 1, row 0.
        AdvanceTo((r + 0.5) * row);
        ASSERT_EQ(realKit.MusicOrderQuery(255), r / 64) << r;
        ASSERT_EQ(realKit.MusicRowQuery(), r % 64) << r;
        ASSERT_EQ(realKit.MusicLoopQuery(255), 0) << r;
    }
    // Past the end the loop flag is up and the position stays on the last row heard.
    AdvanceTo(rows * row + 0.005);
    EXPECT_NE(realKit.MusicLoopQuery(255), 0);
    EXPECT_EQ(realKit.MusicOrderQuery(255), song.orders.size() - 1);
    EXPECT_EQ(realKit.MusicRowQuery(), 63);
    AdvanceTo(rows * row + 2);
    EXPECT_NE(realKit.MusicLoopQuery(255), 0);
    EXPECT_EQ(realKit.MusicOrderQuery(255), song.orders.size() - 1);
    // The samples are interleaved stereo at 44100 Hz, so this is the last full second, which
    // starts one second after the song's end.
    EXPECT_TRUE(Silent(std::span(sink.Samples()).last(2 * 44100)));
}

TEST_F(KitOnVirtualSink, RowChangesWithinOneMixingBlockOfItsTime) {
    const GdmSong song;
    Play(song);
    const double row = kit_fixture::RowSeconds(song);
    // The position moves on at block boundaries, so a row may show up to one block late but not
    // early. The half milliseconds below keep the questions clear of both edges.
    const double block = backend::ModuleMixer::BlockFrames / 44100.0;
    for (int r = 1; r < 64; ++r) {
        AdvanceTo(r * row - 0.0005);
        EXPECT_EQ(realKit.MusicRowQuery(), r - 1) << r;
        AdvanceTo(r * row + block + 0.0005);
        EXPECT_EQ(realKit.MusicRowQuery(), r) << r;
    }
}

// A delay of the sound after the output moves every answer later by as much, to within a block.
TEST_F(KitOnVirtualSink, AudioDelayMovesTheAnswersLaterByItsLength) {
    const GdmSong song;
    const double row = kit_fixture::RowSeconds(song);
    const double block = backend::ModuleMixer::BlockFrames / 44100.0;
    for (const int delayMs : {0, 37, 250, 3000}) {
        SCOPED_TRACE(delayMs);
        realKit.SetAudioDelay(delayMs);
        // Back to zero, so that AdvanceTo counts from the start of this round's music.
        clock.Advance(-clock.Nanoseconds());
        Play(song);
        const double delay = delayMs / 1000.0;
        AdvanceTo(delay * 0.9);
        EXPECT_EQ(realKit.MusicRowQuery(), 0) << "nothing is heard before the delay has passed";
        for (int r = 1; r < 64; r += 7) {
            // With a delay of 250 ms, row 8 is due at 0.25 + 0.24 = 0.49 s; at 0.4895 s the answer
            // must still be 7.
            AdvanceTo(delay + r * row - 0.0005);
            EXPECT_EQ(realKit.MusicRowQuery(), r - 1) << r;
            AdvanceTo(delay + r * row + block + 0.0005);
            EXPECT_EQ(realKit.MusicRowQuery(), r) << r;
        }
        // Ends this round's output, so the next delay starts from a fresh driver.
        realKit.FreeSoundDriver();
    }
}

// A sink that renders ahead of the clock (as the live program's sink to nowhere does) still hears the
// clock's frame, and holds the sound the kit's look-ahead answers for, as a device's buffer does;
// without it the look-ahead has nothing to answer from.
TEST_F(KitOnVirtualSink, RenderingAheadKeepsTheClocksFrameAndServesTheLookAhead) {
    const GdmSong song;
    const double row = kit_fixture::RowSeconds(song);
    const double block = backend::ModuleMixer::BlockFrames / 44100.0;
    // The answer can run ahead only as far as sound is already rendered: 100 ms rendered with 30
    // ms of look-ahead gives 30, while nothing rendered ahead gives 0.
    const struct {
        int aheadMs, lookAheadMs, answeredAheadMs;
    } cases[] = {{0, 0, 0}, {100, 0, 0}, {100, 30, 30}, {0, 30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aheadMs << " ms ahead, " << c.lookAheadMs << " ms look-ahead");
        sink.RenderAhead(c.aheadMs * Ms);
        realKit.SetLookAheadNs(c.lookAheadMs * Ms);
        clock.Advance(-clock.Nanoseconds());
        Play(song);
        const double ahead = c.answeredAheadMs / 1000.0;
        // Starts at row 2, due at 60 ms, so that the time asked stays above zero with 30 ms taken
        // off.
        for (int r = 2; r < 64; r += 9) {
            AdvanceTo(r * row - ahead - 0.0005);
            EXPECT_EQ(realKit.MusicRowQuery(), r - 1) << r;
            // The sink's own count follows the clock plus the time rendered ahead, whatever the
            // look-ahead. At 29.5 ms with 100 ms ahead that is 0.1295 * 44100, about 5711 frames;
            // one frame is allowed for rounding.
            EXPECT_NEAR(static_cast<double>(sink.Frames()), (r * row - ahead - 0.0005 + c.aheadMs / 1000.0) * 44100, 1)
                << "rendered as far ahead of the clock as asked";
            AdvanceTo(r * row - ahead + block + 0.0005);
            EXPECT_EQ(realKit.MusicRowQuery(), r) << r;
        }
        realKit.FreeSoundDriver();
    }
}

TEST_F(KitOnVirtualSink, SinkRendersUpToTheClockAndKeepsEveryFrame) {
    ASSERT_EQ(LoadDriver(), 0);
    ASSERT_EQ(LoadModuleBytes(kit_fixture::BuildGdm({})), 0);
    clock.Advance(5000 * Ms);  // time before the output starts does not count
    realKit.StartOutput(4, 0);
    clock.Advance(100 * Ms);
    // 100 ms at 44100 Hz are 4410 frames; the five seconds before StartOutput add none.
    EXPECT_EQ(sink.RenderUntilClock(), 4410u);
    EXPECT_EQ(realKit.MusicOrderQuery(255), 0);
    EXPECT_EQ(realKit.MusicRowQuery(), 0);
    realKit.StartMusic();
    clock.Advance(250 * Ms);
    // The return value is the total since the output started, not the frames of this call: 250 ms
    // add 11025.
    EXPECT_EQ(sink.RenderUntilClock(), 4410u + 11025u);
    EXPECT_EQ(sink.Samples().size(), 2 * sink.Frames());
    EXPECT_TRUE(Silent(std::span(sink.Samples()).first(2 * 4410))) << "silence before the music";
    EXPECT_FALSE(Silent(std::span(sink.Samples()).subspan(2 * 4410))) << "music after it";

    realKit.StopMusic();
    // Brings the sink up to the moment of the stop, so that this count marks where silence must
    // begin. Each frame is two samples, hence the factor of two in the offsets.
    const std::uint64_t stopped = sink.RenderUntilClock();
    clock.Advance(100 * Ms);
    sink.RenderUntilClock();
    EXPECT_TRUE(Silent(std::span(sink.Samples()).subspan(2 * stopped)));

    realKit.StopOutput();
    clock.Advance(100 * Ms);
    // The count stays at the 4410 frames rendered between StopMusic and StopOutput, although the
    // clock has gone on by another 100 ms.
    EXPECT_EQ(sink.RenderUntilClock(), stopped + 4410) << "a stopped output renders nothing";
    realKit.FreeModule();
    realKit.FreeSoundDriver();
    // Released twice on purpose: the second call must change nothing, and the questions below must
    // still answer zero.
    realKit.FreeSoundDriver();
    EXPECT_EQ(sink.Frames(), stopped + 4410) << "the samples stay readable after release";
    EXPECT_EQ(realKit.MusicOrderQuery(255), 0);
    EXPECT_EQ(realKit.MusicLoopQuery(255), 0);
}

TEST_F(KitOnVirtualSink, SameSongRendersToTheSameSamples) {
    Play({});
    AdvanceTo(3);
    // Both runs are rendered to exactly three seconds before their samples are compared, since a
    // differing length alone would make them unequal.
    sink.RenderUntilClock();
    const std::vector<std::int16_t> first = sink.Samples();
    realKit.FreeSoundDriver();
    clock.Advance(-clock.Nanoseconds());
    Play({});
    AdvanceTo(3);
    sink.RenderUntilClock();
    EXPECT_EQ(sink.Samples(), first);
}

// A streaming sink hands over, block by block and in order, exactly what a keeping sink keeps, and
// keeps none of it; the frame count and the music questions do not change.
TEST_F(KitOnVirtualSink, StreamedSamplesAreTheKeptOnes) {
    // Joins the blocks in the order they come and counts the calls, so both the content and the
    // number of blocks can be checked.
    struct Collected : platform::SampleStream {
        std::vector<std::int16_t> samples;
        int blocks = 0;
        void Write(std::span<const std::int16_t> interleaved) override {
            samples.insert(samples.end(), interleaved.begin(), interleaved.end());
            ++blocks;
        }
    };
    struct Run {
        std::vector<std::int16_t> kept;
        std::vector<int> rows;
        std::uint64_t frames = 0;
    };
    // Uneven steps, from 1 ms to 1.25 s, so that blocks end at odd places. Together they take
    // about 2.08 s, well within the song.
    const double steps[] = {0.001, 0.0137, 0.5, 0.02, 1.25, 0.3};
    // Plays the same song from clock zero over the same steps; a null stream makes the sink keep
    // its samples. The stream is chosen before the output starts.
    const auto play = [&](platform::SampleStream* stream) {
        Run run;
        sink.StreamTo(stream);
        clock.Advance(-clock.Nanoseconds());
        Play({});
        double at = 0;
        for (double step : steps) {
            AdvanceTo(at += step);
            run.rows.push_back(realKit.MusicRowQuery());
        }
        realKit.FreeSoundDriver();
        // Read after the release, as the sink's samples and frame count outlast the driver.
        run.kept = sink.Samples();
        run.frames = sink.Frames();
        return run;
    };
    const Run kept = play(nullptr);
    Collected stream;
    const Run streamed = play(&stream);
    // The stream is local to this test and goes before the fixture's sink, so the sink must let go
    // of it here.
    sink.StreamTo(nullptr);
    EXPECT_TRUE(streamed.kept.empty());
    EXPECT_EQ(streamed.frames, kept.frames);
    EXPECT_EQ(streamed.rows, kept.rows);
    // One block for each step: the row question renders up to the clock in a single write, and the
    // release adds none.
    EXPECT_EQ(stream.blocks, static_cast<int>(std::size(steps)));
    EXPECT_EQ(kept.kept.size(), 2 * kept.frames);
    EXPECT_TRUE(stream.samples == kept.kept);
}

TEST_F(KitOnVirtualSink, ForeignAndDamagedModulesGiveTheirCodes) {
    ASSERT_EQ(LoadDriver(), 0);
    const auto good = kit_fixture::BuildGdm({});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int code;
    };
    // Code 3 means the bytes are not a GDM module, code 1 that the identification is there but the
    // data ends too early. Three bytes are too few to identify, so they give 3, while the four
    // bytes alone give 1.
    std::vector<Case> cases{
        {"empty", {}, 3},
        {"three bytes", {'G', 'D', 'M'}, 3},
        {"a text file", {'h', 'e', 'l', 'l', 'o', '\n'}, 3},
        {"the identification only", {'G', 'D', 'M', 0xFE}, 1},
        {"half a header", std::vector<std::uint8_t>(good.begin(), good.begin() + 100), 1},
    };
    auto noGmfs = good;
    noGmfs[71] = 'X';
    cases.push_back({"no GMFS", noGmfs, 3});
    auto mod = good;
    mod[3] = 0;
    cases.push_back({"another identification", mod, 3});
    // The header and three orders fill 160 bytes and each pattern takes 114, so the second pattern
    // runs from 274 to 387 and is cut at 300.
    cases.push_back({"cut inside the patterns", std::vector<std::uint8_t>(good.begin(), good.begin() + 300), 1});
    for (const auto& c : cases) EXPECT_EQ(LoadModuleBytes(c.bytes), c.code) << c.what;
}

// A module past the largest the kit takes (32 MB) is refused as too big for its memory, after no
// more than that has been read; up to that size the kit loads it.
TEST_F(KitOnVirtualSink, ModuleLargerThanTheKitTakesIsRefused) {
    ASSERT_EQ(LoadDriver(), 0);
    const auto good = kit_fixture::BuildGdm({});
    const std::string path = dir.Write("big.gdm", good);
    std::uint16_t ems = 0;
    // Exactly 32 << 20 = 33554432 bytes must load with code 0, and a single byte more must give 4.
    for (const auto& [size, code] : {std::pair{std::uintmax_t{32} << 20, 0}, std::pair{(std::uintmax_t{32} << 20) + 1, 4}}) {
        SCOPED_TRACE(size);
        std::filesystem::resize_file(path, size);  // the module, then zeros
        const int big = ::open(path.c_str(), O_RDONLY);
        EXPECT_EQ(realKit.LoadModule(big, 0, ems, header), code);
        // Called after the refused load as well, where there is no new module to release.
        realKit.FreeModule();
        ::close(big);
    }
}

// Whatever the bytes, the kit answers a code and, having loaded something, plays it without fault.
TEST_F(KitOnVirtualSink, TruncatedAndScrambledModulesNeverFault) {
    ASSERT_EQ(LoadDriver(), 0);
    // One output runs through all the inputs, so each module is loaded, played and freed while the
    // sink is active.
    realKit.StartOutput(4, 0);
    const auto good = kit_fixture::BuildGdm({});
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(1993);
    auto tryBytes = [&](const std::vector<std::uint8_t>& bytes) {
        const int code = LoadModuleBytes(bytes);
        EXPECT_TRUE(code == 0 || code == 1 || code == 3) << code;
        if (code != 0) return;
        realKit.StartMusic();
        clock.Advance(200 * Ms);
        // Damaged orders may lead anywhere in the song, so only the row has a bound to check: a
        // pattern has 64 rows.
        EXPECT_LT(realKit.MusicRowQuery(), 64);
        realKit.StopMusic();
        realKit.FreeModule();
    };
    // Prefixes of 0, 7, 14 and so on up to 959 of the 962 bytes, so the cuts fall in the header,
    // the orders, the patterns and the sample.
    for (std::size_t length = 0; length <= good.size(); length += 7)
        tryBytes(std::vector<std::uint8_t>(good.begin(), good.begin() + length));
    for (int i = 0; i < 200; ++i) {
        auto bytes = good;
        // Offsets start at 4 to leave the identification whole; otherwise many inputs would be
        // turned away at once and never reach the deeper parsing. The same place may be hit twice.
        for (int n = 0; n < 8; ++n) bytes[4 + random() % (bytes.size() - 4)] = static_cast<std::uint8_t>(random());
        tryBytes(bytes);
    }
}
