// demo-capture from the outside: the whole show on its virtual clock, the pictures, the sound, the
// timeline, the block dump, and the command line's refusals. The song's content is not assumed:
// the checks read the timeline and hold it to the sequence and the end test.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <libopenmpt/libopenmpt.hpp>

#include "platform/embedded_files.h"

namespace {
namespace fs = std::filesystem;

const std::string kCapture = DEMO_BINARY_DIR "/tools/capture/demo-capture";

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compared without printing the bytes when they differ.
bool SameFile(const fs::path& a, const fs::path& b) { return fs::exists(a) && ReadFile(a) == ReadFile(b); }

struct Row {
    long frame;
    double seconds;
    std::string part;
    int order;
    int row;
    std::uint32_t ticks;
};

// One call of an effect procedure: its rows of the timeline.
struct PartRun {
    std::string part;
    std::size_t first;
    std::size_t last;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::uint8_t At(int x, int y, int c) const { return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c]; }
    bool operator==(const Picture&) const = default;
};

// Decoded with libpng; also checks the header says 8-bit RGB.
Picture LoadPicture(const fs::path& path) {
    Picture p;
    const std::string bytes = ReadFile(path);
    EXPECT_GE(bytes.size(), 33u) << path;
    if (bytes.size() < 33) return p;
    EXPECT_EQ(bytes.substr(12, 4), "IHDR") << path;
    EXPECT_EQ(bytes[24], 8) << path << ": bit depth";
    EXPECT_EQ(bytes[25], 2) << path << ": colour type RGB";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        ADD_FAILURE() << path << ": " << image.message;
        return p;
    }
    image.format = PNG_FORMAT_RGB;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) ADD_FAILURE() << path << ": " << image.message;
    return p;
}

std::string FrameName(long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06ld.png", frame);
    return name;
}

std::set<long> WrittenFrames(const fs::path& dir) {
    std::set<long> frames;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("frame-", 0) == 0) frames.insert(std::stol(name.substr(6, 6)));
    }
    return frames;
}

struct Wav {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<std::int16_t> samples;
};

Wav ReadWav(const fs::path& path) {
    Wav w;
    const std::string b = ReadFile(path);
    auto u32 = [&](std::size_t o) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b[o]) | static_cast<unsigned char>(b[o + 1]) << 8 |
                                          static_cast<unsigned char>(b[o + 2]) << 16 |
                                          static_cast<unsigned char>(b[o + 3]) << 24);
    };
    auto u16 = [&](std::size_t o) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(b[o]) | static_cast<unsigned char>(b[o + 1]) << 8);
    };
    EXPECT_GE(b.size(), 44u);
    if (b.size() < 44) return w;
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1) << "PCM";
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(u32(4), b.size() - 8);
    EXPECT_EQ(u32(40), b.size() - 44);
    w.channels = u16(22);
    w.rate = static_cast<int>(u32(24));
    w.bits = u16(34);
    w.samples.resize((b.size() - 44) / 2);
    for (std::size_t i = 0; i < w.samples.size(); ++i) w.samples[i] = static_cast<std::int16_t>(u16(44 + 2 * i));
    return w;
}

// The effects in play order with the order each one ends after (-1: when the song has played
// through) and the timer rate number each runs its clock at.
struct Step {
    const char* part;
    int endOrder;
    int rate;
};
const Step kSequence[] = {
    {"TitlePart", 1, 80},        {"LogoTunnelPart", 2, 40},   {"LogoTunnelPart", 3, 40},
    {"LogoTunnelPart", 4, 40},   {"CreditsPart", 5, 90},      {"CreditsPart", 6, 90},
    {"CreditsPart", 7, 90},      {"StripeTunnelPart", 9, 45}, {"TubeFlightPart", 13, 10},
    {"LandscapePart", 16, 60},   {"PulsingTubePart", 20, 20}, {"WaveTunnelPart", 23, 40},
    {"BumpBallPart", -1, 80},
};
constexpr int kSteps = sizeof kSequence / sizeof kSequence[0];

double SongSeconds() {
    const auto data = EmbeddedData("module.tmp");
    openmpt::module module(reinterpret_cast<const std::byte*>(data.data()), data.size());
    return module.get_duration_seconds();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class CaptureE2e : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        work_ = fs::path(DEMO_BINARY_DIR) / "capture-e2e" / (std::string(info->test_suite_name()) + "." + info->name());
        fs::remove_all(work_);
        fs::create_directories(work_);
    }

    fs::path Dir(const std::string& name) const { return work_ / name; }

    // A shell command, its output caught in files of the test's own directory.
    Outcome Shell(const std::string& command) {
        const std::string n = std::to_string(runs_++);
        const fs::path out = work_ / ("stdout-" + n), err = work_ / ("stderr-" + n);
        const std::string cmd = command + " >" + out.string() + " 2>" + err.string();
        const int status = std::system(cmd.c_str());
        Outcome o;
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = ReadFile(out);
        o.err = ReadFile(err);
        return o;
    }

    // demo-capture with the arguments; prefix goes before the command (an environment setting).
    Outcome Run(const std::string& args, const std::string& prefix = "") {
        return Shell(prefix + " " + kCapture + " " + args);
    }

    std::vector<Row> ReadTimeline(const fs::path& dir) {
        std::ifstream in(dir / "timeline.csv");
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, "frame,seconds,part,order,row,ticks");
        std::vector<Row> rows;
        while (std::getline(in, line)) {
            std::replace(line.begin(), line.end(), ',', ' ');
            std::istringstream fields(line);
            Row r{};
            fields >> r.frame >> r.seconds >> r.part >> r.order >> r.row >> r.ticks;
            EXPECT_FALSE(fields.fail()) << line;
            rows.push_back(r);
        }
        return rows;
    }

    // A new run begins where the effect changes or its clock starts again from 0.
    static std::vector<PartRun> SplitRuns(const std::vector<Row>& rows) {
        std::vector<PartRun> runs;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (runs.empty() || rows[i].part != runs.back().part || rows[i].ticks < rows[i - 1].ticks)
                runs.push_back({rows[i].part, i, i});
            runs.back().last = i;
        }
        return runs;
    }

    fs::path work_;
    int runs_ = 0;
};

TEST_F(CaptureE2e, TheWholeShowFollowsTheSequenceAndTheMusic) {
    const double fps = 5;
    const Outcome o = Run("--out " + Dir("show").string() + " --fps 5 --seed 3");
    ASSERT_EQ(o.code, 0) << o.err;
    const auto rows = ReadTimeline(Dir("show"));
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].frame, static_cast<long>(i));
        ASSERT_NEAR(rows[i].seconds, static_cast<double>(i) / fps, 1e-6);
        ASSERT_GE(rows[i].row, 0);
        ASSERT_LE(rows[i].row, 63);
    }

    const auto runs = SplitRuns(rows);
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSteps));
    for (int k = 0; k < kSteps; ++k) {
        const Step& step = kSequence[k];
        const PartRun& run = runs[k];
        SCOPED_TRACE(std::string(step.part) + " run " + std::to_string(k));
        EXPECT_EQ(run.part, step.part);
        // The part clock counts from the part's first frame at 1193182 / (257 n) ticks a second.
        for (std::size_t i = run.first; i <= run.last; ++i) {
            const auto at = [&](std::size_t f) { return static_cast<__int128>(std::llround(f * 1e9 / fps)); };
            const auto expected =
                static_cast<std::uint32_t>((at(i) - at(run.first)) * 1193182 / (257LL * step.rate * 1000000000LL));
            ASSERT_EQ(rows[i].ticks, expected) << "frame " << i;
        }
        if (step.endOrder < 0) continue;
        // It plays while the order is at most endOrder and gives way on the first frame after.
        for (std::size_t i = run.first; i <= run.last; ++i) ASSERT_LE(rows[i].order, step.endOrder) << "frame " << i;
        ASSERT_LT(run.last + 1, rows.size());
        EXPECT_GT(rows[run.last + 1].order, step.endOrder);
    }

    // The last effect ends with the song: its last frame is the last one before the song's end.
    const double song = SongSeconds();
    const double lastFrame = rows.back().seconds;
    EXPECT_LT(lastFrame, song);
    EXPECT_GE(lastFrame + 1 / fps, song - 0.01);

    // Then the program shuts down through its exit screen and ends with 0.
    const auto lines = Lines(o.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "GuBo says : 71 117 66 11  101 82  107 117 76 33 33 33 33");
    const auto menu = std::find(lines.begin(), lines.end(), "   7. Nosound");
    const auto bug = std::find(lines.begin(), lines.end(), "ZiNGoS Quarzic bug at E034:4327    (ai ai ai)");
    EXPECT_LT(menu, bug);
    EXPECT_NE(bug, lines.end());

    // The sound: the whole song as mixed, as long as the frames.
    const Wav wav = ReadWav(Dir("show") / "audio.wav");
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 16);
    ASSERT_GT(wav.rate, 0);
    const double frames = static_cast<double>(rows.size());
    EXPECT_NEAR(static_cast<double>(wav.samples.size() / 2), std::floor(frames / fps * wav.rate), 1.0);
    EXPECT_GT(std::count_if(wav.samples.begin(), wav.samples.end(), [](std::int16_t s) { return std::abs(s) > 256; }),
              static_cast<long>(wav.samples.size() / 100))
        << "nearly silent";

    // Every frame was written.
    EXPECT_EQ(WrittenFrames(Dir("show")).size(), rows.size());
}

TEST_F(CaptureE2e, FramesShowEveryPartMoving) {
    const double fps = 5;
    ASSERT_EQ(Run("--out " + Dir("show").string() + " --fps 5").code, 0);
    const auto rows = ReadTimeline(Dir("show"));
    const auto runs = SplitRuns(rows);
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kSteps));
    for (const PartRun& run : runs) {
        // Early and late in the run, each frame against the one after it.
        for (double at : {0.2, 0.8}) {
            const auto f = static_cast<long>(run.first + std::lround(at * static_cast<double>(run.last - run.first - 1)));
            SCOPED_TRACE(run.part + " frame " + std::to_string(f) + " at " + std::to_string(f / fps) + " s");
            const Picture p = LoadPicture(Dir("show") / FrameName(f));
            const Picture next = LoadPicture(Dir("show") / FrameName(f + 1));
            ASSERT_EQ(p.width, 320);
            ASSERT_EQ(p.height, 200);
            std::map<std::uint32_t, int> colours;
            for (std::size_t i = 0; i < p.rgb.size(); i += 3)
                ++colours[p.rgb[i] << 16 | p.rgb[i + 1] << 8 | p.rgb[i + 2]];
            int most = 0;
            for (const auto& [colour, count] : colours) most = std::max(most, count);
            EXPECT_GE(colours.size(), 8u) << "too few colours";
            EXPECT_LT(most, 320 * 200 * 95 / 100) << "nearly one colour";
            EXPECT_FALSE(p.rgb == next.rgb) << "no motion to the next frame";
            // Six-bit DAC components widened as a monitor shows them: the top two bits again below.
            for (std::uint8_t v : p.rgb) ASSERT_EQ(v & 3, v >> 6) << "component " << int(v);
        }
    }
}

TEST_F(CaptureE2e, SeedsRepeatAndVary) {
    const std::string args = " --fps 10 --to 16";
    ASSERT_EQ(Run("--out " + Dir("a").string() + " --seed 7" + args).code, 0);
    ASSERT_EQ(Run("--out " + Dir("b").string() + " --seed 7" + args).code, 0);
    ASSERT_EQ(Run("--out " + Dir("c").string() + " --seed 8" + args).code, 0);

    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir("a"))) names.insert(entry.path().filename().string());
    std::set<std::string> namesB;
    for (const auto& entry : fs::directory_iterator(Dir("b"))) namesB.insert(entry.path().filename().string());
    EXPECT_EQ(names, namesB);
    for (const std::string& name : names) EXPECT_TRUE(SameFile(Dir("a") / name, Dir("b") / name)) << name;

    // Another seed: the same music and timeline, other pictures where random numbers are drawn
    // (the title's jitter every frame, the logo tunnel's texture).
    EXPECT_TRUE(SameFile(Dir("a") / "timeline.csv", Dir("c") / "timeline.csv"));
    EXPECT_TRUE(SameFile(Dir("a") / "audio.wav", Dir("c") / "audio.wav"));
    const auto rows = ReadTimeline(Dir("a"));
    std::map<std::string, int> differing;
    for (const Row& r : rows)
        if (!SameFile(Dir("a") / FrameName(r.frame), Dir("c") / FrameName(r.frame))) ++differing[r.part];
    EXPECT_GT(differing["TitlePart"], 0);
    EXPECT_GT(differing["LogoTunnelPart"], 0);
}

TEST_F(CaptureE2e, WindowAndStepChooseThePicturesNotTheShow) {
    ASSERT_EQ(Run("--out " + Dir("window").string() + " --fps 10 --from 1 --to 2 --every 3").code, 0);
    ASSERT_EQ(Run("--out " + Dir("all").string() + " --fps 10 --to 2").code, 0);
    EXPECT_EQ(WrittenFrames(Dir("window")), (std::set<long>{10, 13, 16, 19}));
    EXPECT_EQ(WrittenFrames(Dir("all")).size(), 20u);
    EXPECT_EQ(ReadTimeline(Dir("window")).size(), 20u);
    // The frames before --from were computed all the same.
    for (long f : {10, 13, 16, 19})
        EXPECT_TRUE(SameFile(Dir("window") / FrameName(f), Dir("all") / FrameName(f))) << f;
    EXPECT_TRUE(SameFile(Dir("window") / "timeline.csv", Dir("all") / "timeline.csv"));
    const Wav wav = ReadWav(Dir("window") / "audio.wav");
    EXPECT_EQ(wav.samples.size(), static_cast<std::size_t>(2 * 2 * wav.rate));
}

TEST_F(CaptureE2e, ScaledPicturesAreFourThreeWithSharpPixels) {
    ASSERT_EQ(Run("--out " + Dir("small").string() + " --fps 10 --to 0.5").code, 0);
    ASSERT_EQ(Run("--out " + Dir("big").string() + " --fps 10 --to 0.5 --scale 2").code, 0);
    for (long f : {0L, 4L}) {
        const Picture small = LoadPicture(Dir("small") / FrameName(f));
        const Picture big = LoadPicture(Dir("big") / FrameName(f));
        ASSERT_EQ(big.width, 640);
        ASSERT_EQ(big.height, 480);
        // Each output pixel shows the source pixel under its centre.
        for (int y = 0; y < 480; ++y) {
            const int sy = static_cast<int>(std::floor((y + 0.5) * 200.0 / 480.0));
            for (int x = 0; x < 640; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(big.At(x, y, c), small.At(x / 2, sy, c)) << "frame " << f << " at " << x << "," << y;
        }
    }
    // ImageMagick reads the same size.
    const Outcome id = Shell("identify -format '%w %h' " + (Dir("big") / FrameName(4)).string());
    if (id.code == 0) {
        EXPECT_EQ(id.out, "640 480");
    }
}

TEST_F(CaptureE2e, Mp4HoldsTheFramesAndTheSound) {
    if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    const fs::path mp4 = Dir("show.mp4");
    const Outcome o = Run("--out " + Dir("show").string() + " --fps 10 --to 3 --every 2 --mp4 " + mp4.string());
    ASSERT_EQ(o.code, 0) << o.err;
    const Outcome probe = Shell("ffprobe -v error -show_entries stream=codec_type,nb_frames,width,height:format=duration"
                                " -of default=noprint_wrappers=1 " + mp4.string());
    ASSERT_EQ(probe.code, 0) << probe.err;
    std::map<std::string, std::vector<std::string>> fields;
    for (const std::string& line : Lines(probe.out))
        if (const auto eq = line.find('='); eq != std::string::npos)
            fields[line.substr(0, eq)].push_back(line.substr(eq + 1));
    const auto& types = fields["codec_type"];
    EXPECT_NE(std::find(types.begin(), types.end(), "video"), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), "audio"), types.end());
    ASSERT_FALSE(fields["width"].empty());
    EXPECT_EQ(fields["width"][0], "320");
    EXPECT_EQ(fields["height"][0], "200");
    EXPECT_EQ(fields["nb_frames"][0], "15");
    ASSERT_FALSE(fields["duration"].empty());
    EXPECT_NEAR(std::stod(fields["duration"][0]), 3.0, 0.1);
}

TEST_F(CaptureE2e, Mp4WithoutFfmpegIsRefusedBeforeAnyWork) {
    fs::create_directories(Dir("empty-path"));
    const Outcome o = Run("--out " + Dir("show").string() + " --mp4 " + Dir("show.mp4").string(),
                          "PATH=" + Dir("empty-path").string());
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("ffmpeg"), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_FALSE(fs::exists(Dir("show")));
    EXPECT_TRUE(o.out.empty()) << o.out;
}

TEST_F(CaptureE2e, BadCommandLinesEndWithCodeTwo) {
    const std::string out = " --out " + Dir("show").string();
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"--bogus" + out, "unknown option '--bogus'"},
        {out + " --fps", "--fps needs a value"},
        {out + " --fps 0", "--fps"},
        {out + " --fps fast", "--fps"},
        {out + " --seed -1", "--seed"},
        {out + " --every 0", "--every"},
        {out + " --scale 9", "--scale"},
        {out + " --to 1 --from 2", "--to"},
        {out + " --to 0", "--to"},
        {out + " --from -1", "--from"},
        {"--seed 2", "--out"},
        {out + " --dump-blocks " + Dir("blocks").string(), "--dump-blocks"},
        {"--dump-blocks " + Dir("blocks").string() + " --mp4 x.mp4", "--mp4"},
        {"extra" + out, "unknown option 'extra'"},
    };
    for (const auto& c : cases) {
        const Outcome o = Run(c.args);
        EXPECT_EQ(o.code, 2) << c.args;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.args << "\n" << o.err;
        EXPECT_NE(o.err.find("usage: demo-capture"), std::string::npos) << c.args;
    }
    EXPECT_FALSE(fs::exists(Dir("show")));
    EXPECT_FALSE(fs::exists(Dir("blocks")));

    const Outcome help = Run("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("usage: demo-capture --out DIR", 0), 0u) << help.out;
}

TEST_F(CaptureE2e, BlockDumpHoldsTheTwelveBlocks) {
    ASSERT_EQ(Run("--dump-blocks " + Dir("a").string() + " --seed 3").code, 0);
    ASSERT_EQ(Run("--dump-blocks " + Dir("b").string() + " --seed 3").code, 0);
    ASSERT_EQ(Run("--dump-blocks " + Dir("c").string() + " --seed 4").code, 0);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir("a"))) names.insert(entry.path().filename().string());
    ASSERT_EQ(names.size(), 12u);
    // Only the landscape maps, the noise and pattern textures and the logo texture draw random numbers.
    const std::set<int> seeded = {5, 6, 7, 8, 12};
    for (int block = 1; block <= 12; ++block) {
        char name[32];
        std::snprintf(name, sizeof name, "block%02d.bin", block);
        ASSERT_TRUE(names.count(name)) << name;
        EXPECT_EQ(fs::file_size(Dir("a") / name), 65536u) << name;
        const std::string a = ReadFile(Dir("a") / name);
        EXPECT_TRUE(a == ReadFile(Dir("b") / name)) << name;
        EXPECT_EQ(a != ReadFile(Dir("c") / name), seeded.count(block) == 1) << name;
        EXPECT_GT(std::count_if(a.begin(), a.end(), [](char b) { return b != 0; }), 1000) << name << " is empty";
    }
}

TEST_F(CaptureE2e, ProgressBarOnlyOnATerminal) {
    const std::string args = "--out " + Dir("show").string() + " --fps 10 --to 2";
    const Outcome piped = Run(args);
    ASSERT_EQ(piped.code, 0);
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
    // script(1) gives the capture a terminal; its standard output goes elsewhere.
    const Outcome tty = Shell("script -qec '" + kCapture + " " + args + " >/dev/null' /dev/null");
    if (tty.code == 127) GTEST_SKIP() << "no script(1)";
    ASSERT_EQ(tty.code, 0) << tty.out;
    EXPECT_NE(tty.out.find("\r["), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("100%"), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("0:02 of 0:02 show time, 0:00 left"), std::string::npos) << tty.out;
}

}  // namespace
