#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "platform/dac.h"
#include "platform/embedded_files.h"
#include "startup_support.h"

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A file as the loader reads it: a header it ignores, the encoded bytes, the marker and a palette
// whose bytes are all `paletteByte`.
Bytes PcxFile(const Bytes& encoded, std::uint8_t paletteByte = 0x3C) {
    Bytes file(128 + encoded.size() + 769, paletteByte);
    std::fill_n(file.begin(), 128, 0);
    std::copy(encoded.begin(), encoded.end(), file.begin() + 128);
    file[128 + encoded.size()] = 0x0C;
    return file;
}

class PcxTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = startup_support::FreshTestDir("pcx");
        page->bytes.fill(0xAA);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Put(const Bytes& file, const std::string& name = "pic.pcx") {
        WriteAll(dir / name, file);
        return (dir / name).string();
    }
    // How many leading bytes of the page the load changed from the 0xAA fill.
    int DecodedLength() const {
        int n = 65536;
        while (n > 0 && page->bytes[n - 1] == 0xAA) --n;
        return n;
    }

    fs::path dir;
    std::unique_ptr<Page> page = std::make_unique<Page>();
};

// Runs a Python script with Pillow: the distribution's Python, which carries python3-pil.
bool RunPython(const fs::path& script, const std::string& args) {
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string cmd = python + " " + script.string() + " " + args + " 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// Pillow's reading of a PCX file: the pixels and the 8-bit palette.
bool PillowDecode(const fs::path& dir, const fs::path& pcx, Bytes& pixels, Bytes& palette) {
    std::ofstream(dir / "decode.py") << "import sys\n"
                                        "from PIL import Image\n"
                                        "img = Image.open(sys.argv[1])\n"
                                        "open(sys.argv[2], 'wb').write(img.tobytes())\n"
                                        "open(sys.argv[3], 'wb').write(bytes(img.getpalette()[:768]))\n";
    if (!RunPython(dir / "decode.py", pcx.string() + " " + (dir / "pixels.bin").string() + " " +
                                          (dir / "palette.bin").string()))
        return false;
    pixels = ReadAll(dir / "pixels.bin");
    palette = ReadAll(dir / "palette.bin");
    return true;
}

// Pillow writes the picture; its own reading of the file is what our loader must reproduce.
TEST_F(PcxTest, DecodesWhatPillowWrites) {
    std::ofstream(dir / "make.py") << "import random, sys\n"
                                      "from PIL import Image\n"
                                      "random.seed(7)\n"
                                      "px = bytearray()\n"
                                      "while len(px) < 64000:\n"
                                      "    if random.random() < 0.95:\n"
                                      "        px.append(random.randrange(256))\n"
                                      "    else:\n"
                                      "        v = random.choice([0, 15, 0xC0, 0xFF, random.randrange(256)])\n"
                                      "        px += bytes([v]) * random.choice([2, 3, 5, 63, 64, 65, 130])\n"
                                      "img = Image.frombytes('P', (320, 200), bytes(px[:64000]))\n"
                                      "img.putpalette([random.randrange(256) for _ in range(768)])\n"
                                      "img.save(sys.argv[1])\n";
    const fs::path pcx = dir / "pic.pcx";
    Bytes pixels, palette;
    if (!RunPython(dir / "make.py", pcx.string()) || !PillowDecode(dir, pcx, pixels, palette))
        GTEST_SKIP() << "python3 with Pillow is not available";
    ASSERT_EQ(pixels.size(), 64000u);
    ASSERT_GT(fs::file_size(pcx), 20000u) << "the data should span several buffer loads";
    LoadPcx(pcx.string(), *page, false);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), page->bytes.begin()));
    EXPECT_TRUE(std::all_of(page->bytes.begin() + 64000, page->bytes.end(), [](auto b) { return b == 0xAA; }));
    for (int i = 0; i < 768; ++i) ASSERT_EQ(PcxPalette[i], palette[i] >> 2) << i;
}

// The count byte is the last of the first 10000-byte load; its value comes with the next load.
TEST_F(PcxTest, RunPendingAcrossBufferLoads) {
    Bytes encoded;
    for (int i = 0; i < 9999; ++i) encoded.push_back(static_cast<std::uint8_t>(i % 0xC0));
    encoded.push_back(0xC5);
    encoded.push_back(0x33);
    encoded.push_back(0x44);
    LoadPcx(Put(PcxFile(encoded)), *page, false);
    ASSERT_EQ(DecodedLength(), 9999 + 5 + 1);
    EXPECT_EQ(page->bytes[9998], 9998 % 0xC0);
    for (int k = 9999; k < 10004; ++k) EXPECT_EQ(page->bytes[k], 0x33) << k;
    EXPECT_EQ(page->bytes[10004], 0x44);
}

TEST_F(PcxTest, RunOfLengthZeroConsumesItsValue) {
    LoadPcx(Put(PcxFile({0xC0, 0x77, 0x05, 0xC2, 0xC0})), *page, false);
    ASSERT_EQ(DecodedLength(), 3);
    EXPECT_EQ(page->bytes[0], 0x05);
    EXPECT_EQ(page->bytes[1], 0xC0);
    EXPECT_EQ(page->bytes[2], 0xC0);
}

// The marker and palette arrive in the same read as the pixels but are never decoded, even though
// their bytes would be literals.
TEST_F(PcxTest, StopsBeforeTheMarker) {
    LoadPcx(Put(PcxFile({0x01, 0x02, 0x03}, 0x11)), *page, false);
    EXPECT_EQ(DecodedLength(), 3);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(PcxPalette[i], 0x11 >> 2);
}

TEST_F(PcxTest, MoreThan64KiBWrapsInsideThePage) {
    Bytes encoded;
    for (int k = 0; k < 1040; ++k) encoded.insert(encoded.end(), {0xFF, 0x01});  // 65520 bytes of 1
    encoded.insert(encoded.end(), {0xD0, 0x01});                                // 16 more: 65536
    encoded.insert(encoded.end(), {0xCA, 0x02});                                // 10 wrap to offset 0
    LoadPcx(Put(PcxFile(encoded)), *page, false);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(page->bytes[k], 2) << k;
    EXPECT_TRUE(std::all_of(page->bytes.begin() + 10, page->bytes.end(), [](auto b) { return b == 1; }));
}

TEST_F(PcxTest, MissingFileChangesNothingNotEvenTheDac) {
    auto& dac = platform::TheDac();
    SetDacColour(7, 1, 2, 3);
    for (const std::string& name : {std::string{}, (dir / "absent.pcx").string(), dir.string()}) {
        LoadPcx(name, *page, true);
        EXPECT_EQ(DecodedLength(), 0) << name;
        EXPECT_EQ(dac.Component(7, 2), 3) << name;
    }
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists((dir / "absent.pcx").string()));
}

TEST_F(PcxTest, BlankPaletteClearsTheWholeDac) {
    for (int i = 0; i < 256; ++i) SetDacColour(static_cast<std::uint8_t>(i), 63, 32, 1);
    LoadPcx(Put(PcxFile({0x01})), *page, true);
    auto& dac = platform::TheDac();
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(dac.Component(i, c), 0) << i;
}

// Shorter than a header, a marker and a palette: nothing decoded, nothing read from outside the
// file, the palette of the last picture kept. 897 bytes is the shortest complete file.
TEST_F(PcxTest, FilesTooShortForAPaletteDecodeNothing) {
    LoadPcx(Put(PcxFile({}, 0x20)), *page, false);  // 897 bytes: palette read, nothing decoded
    EXPECT_EQ(DecodedLength(), 0);
    EXPECT_EQ(PcxPalette[0], 0x20 >> 2);
    for (std::size_t size : {0u, 1u, 127u, 128u, 129u, 500u, 896u}) {
        SCOPED_TRACE(size);
        Bytes file(size, 0xC1);
        LoadPcx(Put(file), *page, false);
        EXPECT_EQ(DecodedLength(), 0);
        EXPECT_EQ(PcxPalette[767], 0x20 >> 2);
    }
}

TEST_F(PcxTest, EmbeddedFontPicture) {
    const auto font = platform::EmbeddedData("font2.pcx");
    ASSERT_EQ(font.size(), 4274u);
    const std::string path = Put(Bytes(font.begin(), font.end()));
    LoadPcx(path, *page, false);
    EXPECT_EQ(DecodedLength(), 25600);
    EXPECT_TRUE(std::all_of(page->bytes.begin(), page->bytes.begin() + 25600,
                            [](auto b) { return b == 0 || b == 15; }));
    Bytes pixels, palette;
    if (!PillowDecode(dir, path, pixels, palette)) GTEST_SKIP() << "python3 with Pillow is not available";
    ASSERT_EQ(pixels.size(), 25600u);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), page->bytes.begin()));
}

}  // namespace
