// The sound-device dialogue, driver start, module loading and playback control.
#include "sound/sound_setup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "backend/module_mixer.h"
#include "backend/sdl_audio_output.h"
#include "kit_fixture.h"
#include "machine_fixture.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/embedded_files.h"
#include "platform/keyboard.h"
#include "platform/virtual_audio_sink.h"
#include "sound/music.h"
#include "sound/real_music_kit.h"
#include "startup/options.h"

using kit_fixture::ScratchDir;

namespace {
// Keeps what the program asked of the kit, in order, and answers with the codes a test sets.
class LoggingKit : public platform::ScriptedMusicKit {
public:
    // Names in the order they came. Tests that compare the whole list clear it first, so that it
    // covers one step only.
    std::vector<std::string> calls;
    // The results of the two loads. 0 lets the program go on, and so do codes that have no
    // message, such as 5 for the driver or 7 for the module.
    int driverCode = 0;
    int moduleCode = 0;
    // Runs inside LoadModule, before it returns, so a test can change the disk between the load
    // and the deletion of the module file.
    std::function<void()> whileLoadingModule;
    std::string driverName;
    // Starts at 1 because the program passes 0: a test that expects 0 then proves that the value
    // was really handed over. The same holds for amplify.
    std::uint32_t driverOffset = 1;
    int rate = 0, bufferSize = 0;
    std::uint16_t port = 0;
    std::uint8_t irq = 0, dma = 0;
    std::uint16_t channels = 0, amplify = 1;

    int LoadSoundDriver(const std::string& name, std::uint32_t offset, int r, int size, std::uint16_t& p,
                        std::uint8_t& i, std::uint8_t& d) override {
        calls.push_back("LoadSoundDriver");
        // Copies the seven arguments into the seven fields in one assignment, so both lists must
        // keep the same order. The references p, i and d are only read, which leaves the caller's
        // port, IRQ and DMA as the dialogue chose them.
        std::tie(driverName, driverOffset, rate, bufferSize, port, irq, dma) = std::tie(name, offset, r, size, p, i, d);
        return driverCode;
    }
    bool EmsPresent() override { calls.push_back("EmsPresent"); return true; }
    int LoadModule(int, std::uint32_t, std::uint16_t& useEms, platform::ModuleHeaderBytes& header) override {
        calls.push_back("LoadModule ems " + std::to_string(useEms));
        header.fill(0xFF);
        // Bytes 81 to 94 get the values 0 to 13 and the rest of the header stays 0xFF. The module
        // tests expect 14 channels in StartOutput from this.
        for (int c = 0; c < 14; ++c) header[81 + c] = static_cast<std::uint8_t>(c);
        if (whileLoadingModule) whileLoadingModule();
        return moduleCode;
    }
    std::uint16_t StartOutput(std::uint16_t c, std::uint16_t a) override {
        calls.push_back("StartOutput");
        channels = c;
        amplify = a;
        return 0;
    }
    void StartMusic() override { calls.push_back("StartMusic"); }
    void StopMusic() override { calls.push_back("StopMusic"); }
    void StopOutput() override { calls.push_back("StopOutput"); }
    void FreeModule() override { calls.push_back("FreeModule"); }
    void FreeSoundDriver() override { calls.push_back("FreeSoundDriver"); }
};

using Lines = std::vector<std::string>;

// Snapshots the console's lines each time a key is read, to show what stood there at that moment.
class WatchingKeyboard : public platform::ScriptedKeyboard {
public:
    // Must be set before the first key is read, since calling an empty std::function throws. The
    // fixture does so in SetUp.
    std::function<Lines()> transcript;
    // One entry for each key read, so its size also tells how many keys the dialogue asked for.
    std::vector<Lines> seen;
    int ReadKey() override {
        // Taken before the key is handed out, so the entry holds the screen the user would be
        // answering, without anything the key brings about.
        seen.push_back(transcript());
        return ScriptedKeyboard::ReadKey();
    }
};

const Lines DeviceMenu = {
    "",
    " Select Your ZiNGoS Sound Card: ",
    "   1. Gravis Ultrasound",
    "   2. Sound Blæster 1.0   (not in compo ver)",
    "   3. Sound Blæster 2.0   (not in compo ver)",
    "   4. Sound Blæster Pro   (not in compo ver)",
    "   5. Sound Blæster 16    (not in compo ver)",
    "   6. Pro Audio Spectrum  (not in compo ver, ai ai ai!)",
    "   7. Nosound",
};
const Lines PortMenu = {"", " Select Base I/O Address: ", "   1. 210h", "   2. 220h", "   3. 230h",
                         "   4. 240h", "   5. 250h", "   6. 260h", "   Any other key for auto-detect."};
const Lines IrqMenu = {"", " Select your ZiNGoS IRQ: ", "   1. IRQ 2", "   2. IRQ 3", "   3. IRQ 5",
                        "   4. IRQ 7", "   5. IRQ 11", "   6. IRQ 12",
                        "   Any other ZiNGo key for auto-detect."};
const Lines DmaMenu = {"", " Select the ZiNGo DMA Channel: ", "   1. DMA Channel 1", "   2. DMA Channel 2",
                        "   3. DMA Channel 3", "   4. DMA Channel 5",
                        "   Any other ZiNGo key for auto-detect."};
const std::string Hint = "If soundcard is not detected, please write \"DEMO -S\"";

// Puts the blocks one after another in the order given, which is the order the menus appear in.
Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The machine of MachineTest with the terminal mirror into memory, a keyboard that watches the
// screen, a kit that logs, the real kit on a virtual sink beside it, and the driver in TempDir.
class SoundSetup : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The stream allocates the buffer and keeps the pointer and size up to date only on a
        // flush or close. The buffer belongs to the fixture, which must free it.
        mirror_ = open_memstream(&mirrorText_, &mirrorSize_);
        // The terminal mirror passes every character through, trailing blanks included.
        parts.mirror = platform::TextScreen::Mirror::Terminal;
        parts.mirrorOut = mirror_;
        watchingKeyboard.transcript = [this] { return Transcript(); };
        parts.keyboard = &watchingKeyboard;
        parts.kit = &loggingKit;
        // The mirror, keyboard and kit are set in parts first, because Reinstall is what puts them
        // to use.
        Reinstall();
        AutoDetectSound = true;
        savedTempDir_ = TempDir;
        TempDir = dir.Dir();
        // Written in lower case although DriverFile names it GUS.MSE; the tests with the real kit
        // load it all the same.
        dir.Write("gus.mse", platform::EmbeddedData("gus.mse"));
    }

    void TearDown() override {
        // Handlers left by a test run first, while the kit they release the driver through is
        // still installed.
        platform::RunExitHandlers();
        realKit.FreeSoundDriver();
        ModuleFile.Close();
        parts.mirror = platform::TextScreen::Mirror::None;
        // Takes the mirror off the console before its stream is closed, so that nothing is written
        // to a closed stream. The buffer is freed only after fclose, which may still write to it
        // and move it.
        Reinstall();
        std::fclose(mirror_);
        std::free(mirrorText_);
        AutoDetectSound = true;
        TempDir = savedTempDir_;
        MachineTest::TearDown();
    }

    // The lines written so far, as they went to standard output.
    Lines Transcript() {
        // Without the flush the text and its size could be those of an earlier moment. Nothing is
        // cleared between runs, so the transcript grows through a test, and tests that loop over
        // cases look only at its last lines.
        std::fflush(mirror_);
        Lines lines;
        std::istringstream in(std::string(mirrorText_, mirrorSize_));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    // Runs the dialogue with the keys; the exit code it halts with, or -1.
    int RunDialogue(const std::string& keys) {
        watchingKeyboard.Type(keys);
        return HaltCode(SetupSound);
    }

    // Has to come before RunDialogue, so that the driver is loaded into the real kit and not the
    // logging one.
    void UseRealKit() {
        parts.kit = &realKit;
        Reinstall();
    }

    WatchingKeyboard watchingKeyboard;
    LoggingKit loggingKit;
    backend::ModuleMixer mixer;
    platform::VirtualAudioSink sink;
    // Declared after the mixer and the sink it is built on, so it is also destroyed before them.
    RealMusicKit realKit{mixer, sink};
    ScratchDir dir;

private:
    std::FILE* mirror_ = nullptr;
    char* mirrorText_ = nullptr;
    std::size_t mirrorSize_ = 0;
    std::string savedTempDir_;
};
}  // namespace

TEST_F(SoundSetup, DeviceMenuStandsInFullBeforeItsKeyAndTheDriverStarts) {
    EXPECT_EQ(RunDialogue("1"), -1);
    ASSERT_EQ(watchingKeyboard.seen.size(), 1u) << "one key, no further menu";
    EXPECT_EQ(watchingKeyboard.seen[0], Join({{Hint}, DeviceMenu}));
    EXPECT_EQ(Transcript(), Join({{Hint}, DeviceMenu}));
    // The text screen holds the æ as CP437 91h; standard output got it as UTF-8.
    EXPECT_EQ(platform::TheConsole().Row(5), "   2. Sound Bl\x91ster 1.0   (not in compo ver)");

    EXPECT_EQ(loggingKit.calls, (Lines{"LoadSoundDriver", "EmsPresent"}));
    EXPECT_EQ(DriverFile, dir.Dir() + "GUS.MSE");
    EXPECT_EQ(loggingKit.driverName, DriverFile);
    EXPECT_EQ(loggingKit.driverOffset, 0u);
    EXPECT_EQ(loggingKit.rate, 45);
    EXPECT_EQ(loggingKit.bufferSize, 4096);
    // With automatic detection the port, IRQ and DMA menus are left out and all three values
    // arrive with every bit set, the same as after an unlisted key in the manual menus.
    EXPECT_EQ(loggingKit.port, 0xFFFF);
    EXPECT_EQ(loggingKit.irq, 0xFF);
    EXPECT_EQ(loggingKit.dma, 0xFF);
    EXPECT_EQ(UseEms, 1);
    EXPECT_FALSE(NoSound);

    platform::RunExitHandlers();
    EXPECT_EQ(loggingKit.calls.back(), "FreeSoundDriver") << "the driver is released however the program ends";
}

TEST_F(SoundSetup, ManualSetupAsksPortIrqAndDmaInThatOrder) {
    AutoDetectSound = false;
    // The keys answer one menu each: 1 for the device, 3 for the port, 4 for the IRQ and 5 for the
    // DMA channel.
    EXPECT_EQ(RunDialogue("1345"), -1);
    ASSERT_EQ(watchingKeyboard.seen.size(), 4u);
    const Lines all = Join({{Hint}, DeviceMenu, PortMenu, IrqMenu, DmaMenu});
    // The hint is one line and the device, port and IRQ menus are nine each: 1 + 9 + 9 = 19 lines
    // stand before the IRQ menu is due, and 28 with it. The snapshot at index 1 is therefore the
    // one for the port key.
    EXPECT_EQ(watchingKeyboard.seen[1], Lines(all.begin(), all.begin() + 19));
    EXPECT_EQ(watchingKeyboard.seen[2], Lines(all.begin(), all.begin() + 28));
    EXPECT_EQ(watchingKeyboard.seen[3], all);
    EXPECT_EQ(Transcript(), all);

    struct Case {
        const char* keys;
        std::uint16_t port;
        std::uint8_t irq, dma;
    };
    // The first key picks the device and the next three index the menus, so "1234" gives 220h
    // (port key 2), IRQ 5 (key 3) and DMA channel 5 (key 4). In "1666" the DMA menu has no 6,
    // which leaves 0xFF. The last literal is split because the 9 would otherwise be read as
    // another digit of the hexadecimal escape.
    const Case cases[] = {
        {"1111", 0x210, 2, 1},     {"1234", 0x220, 5, 5},    {"1666", 0x260, 12, 0xFF},
        {"1x44", 0xFFFF, 7, 5},    {"15 0", 0x250, 0xFF, 0xFF}, {"1700", 0xFFFF, 0xFF, 0xFF},
        {"1\r\x1b" "9", 0xFFFF, 0xFF, 0xFF},
    };
    for (const auto& c : cases) {
        loggingKit.calls.clear();
        EXPECT_EQ(RunDialogue(c.keys), -1) << c.keys;
        EXPECT_EQ(loggingKit.port, c.port) << c.keys;
        EXPECT_EQ(loggingKit.irq, c.irq) << c.keys;
        EXPECT_EQ(loggingKit.dma, c.dma) << c.keys;
        EXPECT_EQ(BasePort, c.port) << c.keys;
    }
}

TEST_F(SoundSetup, NosoundEndsTheDialogueWithoutTheKit) {
    AutoDetectSound = false;
    EXPECT_EQ(RunDialogue("71"), -1) << "the 1 is for a menu that must not come";
    EXPECT_TRUE(NoSound);
    EXPECT_EQ(watchingKeyboard.seen.size(), 1u);
    EXPECT_EQ(Transcript(), Join({{Hint}, DeviceMenu}));
    EXPECT_TRUE(loggingKit.calls.empty());
    EXPECT_EQ(BasePort, 0xFFFF);
    platform::RunExitHandlers();
    EXPECT_TRUE(loggingKit.calls.empty()) << "no exit handler either";
    // Without sound the position is 0 and the kit is not consulted, as the query count shows.
    EXPECT_EQ(GetMusicOrder(), 0);
    EXPECT_EQ(GetMusicRow(), 0);
    EXPECT_EQ(loggingKit.queries, 0);
}

TEST_F(SoundSetup, DeviceKeysNameTheirDrivers) {
    // Only the first driver is looked for in TempDir; the others are bare names. A key outside the
    // menu gives an empty name and still goes on to the load, with NoSound left false. Key 7 is
    // absent because it loads no driver.
    const std::pair<const char*, std::string> cases[] = {
        {"1", dir.Dir() + "GUS.MSE"}, {"2", "SB1X.MSE"}, {"3", "SB2X.MSE"}, {"4", "SBPRO.MSE"},
        {"5", "SB16.MSE"},            {"6", "PAS.MSE"},  {"8", ""},         {"0", ""},
        {"q", ""},                    {"\r", ""},        {"\x1b", ""},
    };
    for (const auto& [key, name] : cases) {
        EXPECT_EQ(RunDialogue(key), -1) << key;
        EXPECT_EQ(loggingKit.driverName, name) << key;
        EXPECT_FALSE(NoSound);
    }
}

TEST_F(SoundSetup, DriverCodesEndWithTheirMessageAndExitCode0) {
    // The codes with a null message, 0 as well as 5, 13 and 255, count as a successful start.
    const std::pair<int, const char*> cases[] = {
        {1, "Base I/O address autodetection failure"},
        {2, "IRQ level autodetection failure"},
        {3, "DMA channel autodetection failure"},
        {4, "DMA channel not supported"},
        {6, "Sound device does not respond"},
        {7, "Memory control blocks destroyed"},
        {8, "Insufficient memory for mixing buffers"},
        {9, "Insufficient memory for MSE file"},
        {10, "MSE has invalid identification string"},
        {11, "MSE disk read failure"},
        {12, "MVSOUND.SYS not loaded"},
        {0, nullptr}, {5, nullptr}, {13, nullptr}, {255, nullptr},
    };
    for (const auto& [code, message] : cases) {
        loggingKit.calls.clear();
        loggingKit.driverCode = code;
        const int exitCode = RunDialogue("1");
        // Run in every pass, so that a handler registered by one case cannot add its
        // FreeSoundDriver to the next. After a failed load there is none to run, since the handler
        // is registered only once the driver has started.
        platform::RunExitHandlers();
        if (message) {
            EXPECT_EQ(exitCode, 0) << code;
            const Lines out = Transcript();
            EXPECT_EQ(Lines(out.end() - 2, out.end()), (Lines{"", message})) << code;
            EXPECT_EQ(loggingKit.calls, Lines{"LoadSoundDriver"}) << "no exit handler yet: " << code;
        } else {
            EXPECT_EQ(exitCode, -1) << code;
            EXPECT_EQ(loggingKit.calls, (Lines{"LoadSoundDriver", "EmsPresent", "FreeSoundDriver"})) << code;
        }
    }
}

TEST_F(SoundSetup, MissingForeignAndDamagedDriversWithTheRealKit) {
    UseRealKit();
    const auto good = platform::EmbeddedData("gus.mse");
    auto foreign = std::vector<std::uint8_t>(good.begin(), good.end());
    foreign[0] = 'M';
    auto damaged = std::vector<std::uint8_t>(good.begin(), good.end());
    // One byte far behind the identification is inverted, so the identification check still passes
    // and the fault shows up later, with the message of a failed read.
    damaged[6000] ^= 0xFF;
    struct Case {
        const char* what;
        const char* keys;
        std::vector<std::uint8_t> driver;  // empty: no gus.mse at all
        const char* message;
    };
    // An absent, shortened or altered file ends in the same message; only a wrong start gives the
    // identification one. In the last two cases a good gus.mse is present but not used: key 2 asks
    // for SB1X.MSE and key 9 for an empty name.
    const Case cases[] = {
        {"missing", "1", {}, "MSE disk read failure"},
        {"truncated", "1", std::vector<std::uint8_t>(good.begin(), good.begin() + 4000), "MSE disk read failure"},
        {"a single zero byte", "1", {0}, "MSE has invalid identification string"},
        {"foreign", "1", foreign, "MSE has invalid identification string"},
        {"damaged", "1", damaged, "MSE disk read failure"},
        {"a driver that is not supplied", "2", {good.begin(), good.end()}, "MSE disk read failure"},
        {"a key outside the menu", "9", {good.begin(), good.end()}, "MSE disk read failure"},
    };
    for (const auto& c : cases) {
        // Clears away the file of SetUp or of the case before, without which "missing" would find
        // a driver.
        std::filesystem::remove(dir.Path("gus.mse"));
        if (!c.driver.empty()) dir.Write("gus.mse", c.driver);
        EXPECT_EQ(RunDialogue(c.keys), 0) << c.what;
        const Lines out = Transcript();
        EXPECT_EQ(out.back(), c.message) << c.what;
        EXPECT_EQ(realKit.Output(), nullptr) << c.what;
    }
}

TEST_F(SoundSetup, NoAudioDeviceEndsWithItsMessage) {
    kit_fixture::AudioDriverChoice none("nonexistent");
    backend::SdlAudioOutput device;
    RealMusicKit deviceKit(mixer, device);
    parts.kit = &deviceKit;
    Reinstall();
    // The driver file from SetUp is intact here, so the message can only come from starting the
    // output.
    EXPECT_EQ(RunDialogue("1"), 0);
    EXPECT_EQ(Transcript().back(), "Sound device does not respond");
}

TEST_F(SoundSetup, ModuleLoadsItsFileGoesAndTheMusicPlays) {
    UseRealKit();
    ASSERT_EQ(RunDialogue("1"), -1);
    EXPECT_NE(realKit.Output(), nullptr);
    const kit_fixture::GdmSong song{.channels = 14};
    const std::string file = dir.Write("module.tmp", kit_fixture::BuildGdm(song));
    EXPECT_EQ(HaltCode([&] { LoadMusicModule(file); }), -1);
    EXPECT_FALSE(std::filesystem::exists(file)) << "the module file is deleted once loaded";
    EXPECT_EQ(ChannelCount, 14);

    // The song's first pattern lasts 64 rows. The extra hundredth of a second carries the clock
    // just past its end, so rounding cannot leave the position on the last row, and the next order
    // stands at row 0.
    clock.AdvanceSeconds(kit_fixture::RowSeconds(song) * 64 + 0.01);
    EXPECT_EQ(GetMusicOrder(), 1);
    EXPECT_EQ(GetMusicRow(), 0);

    StopMusicPlayback();
    ReleaseSoundDriver();
    EXPECT_EQ(realKit.Output(), nullptr);
    platform::RunExitHandlers();  // finds the driver released already
    EXPECT_GT(sink.Frames(), 0u);
}

TEST_F(SoundSetup, ModuleFailuresEndInGraphicsModeAndTheExitHandlerReleasesTheDriver) {
    UseRealKit();
    auto corrupt = kit_fixture::BuildGdm({});
    // The first 120 bytes keep the format's identification, so the load gets past that check and
    // reports a corrupt module instead.
    corrupt.resize(120);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;  // empty: no file
        const char* message;
    };
    const Case cases[] = {
        {"missing", {}, "Module does not exist"},
        {"not a module", {'M', 'Z', 0x90, 0x00, 1, 2, 3}, "Bad file format ID string"},
        {"corrupt", corrupt, "Module is corrupt"},
    };
    for (const auto& c : cases) {
        // The dialogue runs again for each case because the exit handlers at the end of the
        // previous one released the driver.
        ASSERT_EQ(RunDialogue("1"), -1) << c.what;
        const std::string file = dir.Path("module.tmp");
        std::filesystem::remove(file);
        if (!c.bytes.empty()) dir.Write("module.tmp", c.bytes);
        EXPECT_EQ(HaltCode([&] { LoadMusicModule(file); }), 0) << c.what;
        EXPECT_EQ(Transcript().back(), c.message) << c.what;
        // The halt itself leaves the output open; releasing it is left to the exit handlers run
        // next.
        EXPECT_NE(realKit.Output(), nullptr);
        platform::RunExitHandlers();
        EXPECT_EQ(realKit.Output(), nullptr) << c.what;
    }
}

TEST_F(SoundSetup, ModuleCodesWithTheirMessages) {
    const std::pair<int, const char*> cases[] = {
        {1, "Module is corrupt"},
        {2, "Could not autodetect module type (N/A)"},
        {3, "Bad file format ID string"},
        {4, "Insufficient memory to load module"},
        {5, "Can not unpack samples"},
        {6, "AdLib instruments not supported"},
        {0, nullptr}, {7, nullptr},
    };
    ASSERT_EQ(RunDialogue("1"), -1);
    for (const auto& [code, message] : cases) {
        loggingKit.calls.clear();
        loggingKit.moduleCode = code;
        // Written anew for each code, since a load that succeeds deletes it. After a failed one
        // the file is still there.
        const std::string file = dir.Write("module.tmp", kit_fixture::BuildGdm({}));
        const int exitCode = HaltCode([&] { LoadMusicModule(file); });
        if (message) {
            EXPECT_EQ(exitCode, 0) << code;
            EXPECT_EQ(Transcript().back(), message);
            EXPECT_TRUE(std::filesystem::exists(file)) << code;
        } else {
            EXPECT_EQ(exitCode, -1) << code;
            EXPECT_EQ(loggingKit.calls, (Lines{"LoadModule ems 1", "StartOutput", "StartMusic"})) << code;
            EXPECT_EQ(loggingKit.channels, 14);
            // Differs from the kit's initial 1, so the 0 was passed by the program.
            EXPECT_EQ(loggingKit.amplify, 0);
            EXPECT_FALSE(std::filesystem::exists(file)) << code;
        }
    }
}

TEST_F(SoundSetup, FailedDeletionIsARunTimeError) {
    ASSERT_EQ(RunDialogue("1"), -1);
    const std::string file = dir.Write("module.tmp", kit_fixture::BuildGdm({}));
    // The file vanishes while it is being loaded, so the load succeeds and the deletion after it
    // fails. The program then halts with the run-time error's number, 2, as its exit code.
    loggingKit.whileLoadingModule = [&] { std::filesystem::remove(file); };
    EXPECT_EQ(HaltCode([&] { LoadMusicModule(file); }), 2);
    EXPECT_EQ(Transcript().back(), "Runtime error 2: File not found");
    // Shows that the deletion comes before StartOutput: had the output been started first, its
    // entry would be the last.
    EXPECT_EQ(loggingKit.calls.back(), "LoadModule ems 1") << "no output started";
}

TEST_F(SoundSetup, ShutdownStopsMusicOutputAndModuleThenReleasesTheDriver) {
    ASSERT_EQ(RunDialogue("1"), -1);
    // Drops the entries of the dialogue, leaving those of the shutdown.
    loggingKit.calls.clear();
    StopMusicPlayback();
    ReleaseSoundDriver();
    // No module was loaded in this test, yet the kit is asked for the full sequence, with the
    // driver last.
    EXPECT_EQ(loggingKit.calls, (Lines{"StopMusic", "StopOutput", "FreeModule", "FreeSoundDriver"}));
}
