/*
 * Checks how a sound driver file is decoded, encoded and found on disk. The tests start from the
 * embedded driver, spoil a copy of it as raw bytes or as a decoded image, and compare the code
 * that comes back: 0 for accepted, 10 for a foreign identification or major version, 11 for a file
 * that is missing, cut short, damaged or holds a value out of range. The last two tests use real
 * files in a scratch directory, where names match without regard to case.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "kit_fixture.h"
#include "platform/embedded_files.h"
#include "platform/files.h"
#include "sound/driver_file.h"

using kit_fixture::ScratchDir;

namespace {
// Returns a fresh copy, so that a test can change the bytes without touching the embedded data.
std::vector<std::uint8_t> Driver() {
    const auto data = platform::EmbeddedData("gus.mse");
    return {data.begin(), data.end()};
}
}  // namespace

TEST(KitDriverFile, EmbeddedDriverIsOurGravisUltrasoundDriver) {
    const auto bytes = Driver();
    ASSERT_EQ(bytes.size(), 12278u);
    DriverImage d;
    ASSERT_EQ(DecodeDriverImage(bytes, d), 0);
    EXPECT_EQ(d.device, DriverDeviceGravisUltrasound);
    EXPECT_EQ(d.deviceName, "Gravis Ultrasound");
    EXPECT_EQ(d.length, 12278);
    EXPECT_EQ(d.detectedPort, 0x220);
    EXPECT_EQ(d.detectedIrq, 11);
    EXPECT_EQ(d.detectedDma, 1);
    EXPECT_EQ(d.rates, (std::vector<std::uint32_t>{11025, 22050, 32000, 44100, 48000}));
    // Encoding what was read gives the file back, byte for byte.
    EXPECT_EQ(EncodeDriverImage(d), bytes);
}

// CBF43926h is the well-known check value of the CRC-32 used by zlib and PNG, taken over these
// nine digits.
TEST(KitDriverFile, CrcIsTheCommonOne) {
    const std::string text = "123456789";
    EXPECT_EQ(Crc32({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}), 0xCBF43926u);
}

TEST(KitDriverFile, ShortForeignAndDamagedFilesGiveTheirCodes) {
    const auto good = Driver();
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
        int code;
    };
    // The codes also pin the order of the checks. A changed byte 0 or 32 spoils the CRC too, yet
    // must give 10, so identification and version are judged first. A cut inside the
    // identification still matches as far as it goes and counts as damage, 11.
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, 11},
        {"part of the identification", [](auto& b) { b.resize(10); }, 11},
        {"the identification only", [](auto& b) { b.resize(32); }, 11},
        {"header cut short", [](auto& b) { b.resize(100); }, 11},
        {"one byte short", [](auto& b) { b.pop_back(); }, 11},
        {"another identification", [](auto& b) { b[0] = 'X'; }, 10},
        {"identification with a zero early", [](auto& b) { b[6] = 0; }, 10},
        {"another major version", [](auto& b) { b[32] = 2; }, 10},
        {"a flipped byte in the padding", [](auto& b) { b[5000] ^= 0x01; }, 11},
        {"a flipped byte in the rates", [](auto& b) { b[77] ^= 0x40; }, 11},
        {"a flipped CRC", [](auto& b) { b.back() ^= 0x80; }, 11},
        {"a length that claims more than there is", [](auto& b) { b[68] = 0xFF; b[69] = 0xFF; }, 11},
    };
    for (const auto& c : cases) {
        auto bytes = good;
        c.spoil(bytes);
        DriverImage d;
        EXPECT_EQ(DecodeDriverImage(bytes, d), c.code) << c.what;
    }
}

TEST(KitDriverFile, ValuesOutOfRangeAreDamagedEvenWithAGoodCrc) {
    DriverImage base;
    ASSERT_EQ(DecodeDriverImage(Driver(), base), 0);
    struct Case {
        const char* what;
        std::function<void(DriverImage&)> spoil;
    };
    // Each case breaks one rule and, where it can, keeps the others: 8192 is a power of two, so
    // only the comparison with the largest buffer can refuse it, and 201 is the first separation
    // past the limit.
    const Case cases[] = {
        {"another device", [](auto& d) { d.device = 2; }},
        {"no rates", [](auto& d) { d.rates.clear(); }},
        {"rate 0", [](auto& d) { d.rates = {0}; }},
        {"rates not ascending", [](auto& d) { d.rates = {44100, 22050}; }},
        {"buffer not a power of two", [](auto& d) { d.minBufferFrames = 300; }},
        {"smallest buffer above the largest", [](auto& d) { d.minBufferFrames = 8192; }},
        {"three interpolation taps", [](auto& d) { d.interpolationTaps = 3; }},
        {"separation above 200", [](auto& d) { d.stereoSeparation = 201; }},
        {"gain out of range", [](auto& d) { d.masterGainMillibel = -100000; }},
        {"length below the header", [](auto& d) { d.length = 100; }},
    };
    // The field is spoilt before encoding, not in the finished bytes, so the refusal has to come
    // from the range checks and not from the CRC.
    for (const auto& c : cases) {
        DriverImage d = base;
        c.spoil(d);
        DriverImage read;
        EXPECT_EQ(DecodeDriverImage(EncodeDriverImage(d), read), 11) << c.what;
    }
}

TEST(KitDriverFile, RandomBytesAndEveryTruncationAreRefused) {
    // The fixed seed gives the same fifty inputs on each run. A drawn size of 0 would give 11, as
    // the empty file does, so another seed or count could change the expected code.
    std::mt19937 random(77);
    for (int i = 0; i < 50; ++i) {
        std::vector<std::uint8_t> bytes(random() % 20000);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        DriverImage d;
        EXPECT_EQ(DecodeDriverImage(bytes, d), 10);
    }
    const auto good = Driver();
    // Steps of 37 end at 12247, short of the full 12278 bytes, so the whole driver is never among
    // the prefixes.
    for (std::size_t length = 0; length < good.size(); length += 37) {
        DriverImage d;
        EXPECT_EQ(DecodeDriverImage(std::span(good).first(length), d), 11) << length;
    }
}

TEST(KitDriverFile, ReadsByNameIgnoringCaseAndAtAnOffset) {
    ScratchDir dir;
    const auto good = Driver();
    dir.Write("gus.mse", good);
    DriverImage d;
    EXPECT_EQ(ReadDriverImage(dir.Path("GUS.MSE"), 0, d), 0);
    EXPECT_EQ(ReadDriverImage(dir.Path("Gus.Mse"), 0, d), 0);
    EXPECT_EQ(ReadDriverImage(dir.Path("GUS.MS"), 0, d), 11);
    EXPECT_EQ(ReadDriverImage(dir.Path("nothing/GUS.MSE"), 0, d), 11);
    EXPECT_EQ(ReadDriverImage("", 0, d), 11);
    EXPECT_EQ(ReadDriverImage(dir.Dir(), 0, d), 11) << "a directory";

    // The driver sits at offset 1000 of a 13278-byte file. Read from 0, the AAh filler is a
    // foreign identification, 10; past the end there is nothing to read, 11.
    std::vector<std::uint8_t> packed(1000 + good.size(), 0xAA);
    std::copy(good.begin(), good.end(), packed.begin() + 1000);
    dir.Write("packed.bin", packed);
    EXPECT_EQ(ReadDriverImage(dir.Path("PACKED.BIN"), 1000, d), 0);
    EXPECT_EQ(ReadDriverImage(dir.Path("packed.bin"), 0, d), 10);
    EXPECT_EQ(ReadDriverImage(dir.Path("packed.bin"), 999999, d), 11) << "offset past the end";
}

TEST(KitDriverFile, ExactNameComesFirstThenTheFirstInByteOrder) {
    // The three names differ only in case, so this needs a file system that keeps them apart.
    // Capitals sort before small letters, which puts GUS.mse first when no name matches exactly.
    ScratchDir dir;
    const std::uint8_t one[] = {1};
    dir.Write("gus.mse", one);
    dir.Write("GUS.mse", one);
    dir.Write("Gus.MSE", one);
    EXPECT_EQ(platform::FindFileIgnoringCase(dir.Path("Gus.MSE")), dir.Path("Gus.MSE"));
    EXPECT_EQ(platform::FindFileIgnoringCase(dir.Path("GUS.MSE")), dir.Path("GUS.mse"));
    EXPECT_EQ(platform::FindFileIgnoringCase(dir.Path("none")), dir.Path("none"));

    // A bare name is looked for in the current directory.
    const auto here = std::filesystem::current_path();
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow; EXPECT lets that happen even after a mismatch.
    std::filesystem::current_path(dir.Dir());
    EXPECT_EQ(platform::FindFileIgnoringCase("gUS.mSE"), "GUS.mse");
    std::filesystem::current_path(here);
}
