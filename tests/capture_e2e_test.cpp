// demo-capture from the outside: the whole show on its virtual clock, the pictures, the sound, the
// timeline, the block dump, and the command line's refusals. The song's content is not assumed:
// the checks read the timeline and hold it to the sequence and the end test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <libopenmpt/libopenmpt.hpp>

#include "platform/embedded_files.h"

namespace {
namespace fs = std::filesystem;

const std::string Capture = DEMO_BINARY_DIR "/tools/capture/demo-capture";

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

// Decoded into RGB with libpng; also checks the header says 8-bit palette.
Picture LoadPicture(const fs::path& path) {
    Picture p;
    const std::string bytes = ReadFile(path);
    EXPECT_GE(bytes.size(), 33u) << path;
    if (bytes.size() < 33) return p;
    EXPECT_EQ(bytes.substr(12, 4), "IHDR") << path;
    EXPECT_EQ(bytes[24], 8) << path << ": bit depth";
    EXPECT_EQ(bytes[25], 3) << path << ": colour type palette";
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

// A palette picture as it stands in the file, read with libpng and no transformation: the index of
// every pixel and the palette.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint32_t> palette;  // 0xRRGGBB
};

IndexedPicture LoadIndexed(const fs::path& path) {
    IndexedPicture p;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        ADD_FAILURE() << "cannot open " << path;
        return p;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << path << ": libpng cannot read it";
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(in);
        return {};
    }
    png_init_io(png, in);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_PALETTE) << path;
    EXPECT_EQ(png_get_bit_depth(png, info), 8) << path;
    p.width = static_cast<int>(png_get_image_width(png, info));
    p.height = static_cast<int>(png_get_image_height(png, info));
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < p.height; ++y) p.indices.insert(p.indices.end(), rows[y], rows[y] + p.width);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    for (int i = 0; i < count; ++i)
        p.palette.push_back(std::uint32_t{colours[i].red} << 16 | colours[i].green << 8 | colours[i].blue);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return p;
}

std::string FrameName(long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06ld.png", frame);
    return name;
}

// A case's description as a file name.
std::string Tag(std::string what) {
    std::replace(what.begin(), what.end(), ' ', '-');
    return what;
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
const Step Sequence[] = {
    {"TitlePart", 1, 80},        {"LogoTunnelPart", 2, 40},   {"LogoTunnelPart", 3, 40},
    {"LogoTunnelPart", 4, 40},   {"CreditsPart", 5, 90},      {"CreditsPart", 6, 90},
    {"CreditsPart", 7, 90},      {"StripeTunnelPart", 9, 45}, {"TubeFlightPart", 13, 10},
    {"LandscapePart", 16, 60},   {"PulsingTubePart", 20, 20}, {"WaveTunnelPart", 23, 40},
    {"BumpBallPart", -1, 80},
};
constexpr int Steps = sizeof Sequence / sizeof Sequence[0];

double SongSeconds() {
    const auto data = platform::EmbeddedData("module.tmp");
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
        fs::create_directories(work_ / "tmp");
    }

    // However a capture ended, the program's private directory is gone.
    void TearDown() override {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(work_ / "tmp")) left.push_back(entry.path().filename());
        EXPECT_TRUE(left.empty()) << "left in TMPDIR: " << left.front();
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
        return Shell("TMPDIR=" + (work_ / "tmp").string() + " " + prefix + " " + Capture + " " + args);
    }

    // demo-capture started in the background with its output in files; PATH may be replaced.
    pid_t Start(const std::vector<std::string>& args, const std::string& path = "") {
        std::vector<std::string> argv = {Capture};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = {"TMPDIR=" + (work_ / "tmp").string(),
                                        "PATH=" + (path.empty() ? std::string(std::getenv("PATH")) : path)};
        std::vector<char*> a, e;
        for (auto& s : argv) a.push_back(s.data());
        for (auto& s : env) e.push_back(s.data());
        a.push_back(nullptr);
        e.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, (work_ / "bg-stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, (work_ / "bg-stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, Capture.c_str(), &files, nullptr, a.data(), e.data()), 0);
        posix_spawn_file_actions_destroy(&files);
        return pid;
    }

    // Waits up to 60 s for the file to appear; false if the process ended or time ran out first.
    static bool AwaitFile(const fs::path& file, pid_t pid) {
        for (int i = 0; i < 6000; ++i) {
            if (fs::exists(file)) return true;
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static int WaitStatus(pid_t pid) {
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        return status;
    }

    // A stand-in for ffmpeg: a shell script with this body, alone in a directory for PATH.
    fs::path FakeFfmpeg(const std::string& body, const std::string& dir = "bin") {
        const fs::path bin = Dir(dir);
        fs::create_directories(bin);
        std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n" << body;
        fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
        return bin;
    }

    // A shell command that makes a mount namespace of the test's own with a small disk (a tmpfs of
    // that size) at Dir("small") and runs the given commands in it; it fails where there is no such
    // namespace.
    std::string OnSmallDisk(const std::string& size, const std::string& then) {
        fs::create_directories(Dir("small"));
        return "unshare -rm sh -c 'mount -t tmpfs -o size=" + size + " tmpfs " + Dir("small").string() +
               (then.empty() ? "" : " && " + then) + "'";
    }

    // The names in a directory, hidden ones too.
    static std::vector<std::string> Names(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // What a capture that failed leaves: a WAV with a header that fits its length, and a timeline
    // that lists exactly the frames written as pictures, from 0; the number of them.
    std::size_t ExpectFinishedPrefix(const fs::path& dir) {
        const Wav wav = ReadWav(dir / "audio.wav");
        EXPECT_EQ(wav.channels, 2);
        std::set<long> listed;
        for (const Row& r : ReadTimeline(dir)) listed.insert(r.frame);
        EXPECT_EQ(WrittenFrames(dir), listed);
        EXPECT_TRUE(listed.empty() ||
                    (*listed.begin() == 0 && *listed.rbegin() + 1 == static_cast<long>(listed.size())));
        return listed.size();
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
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(Steps));
    for (int k = 0; k < Steps; ++k) {
        const Step& step = Sequence[k];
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
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(Steps));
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

// The pictures are 8-bit palette PNGs with the 256 DAC entries as their palette, and pixels of one
// colour have one index, the first entry of that colour: a fade, which gives many entries the same
// colour, is a picture of few indices. ffmpeg, a reader of its own, decodes the same pixels.
TEST_F(CaptureE2e, PicturesArePalettePngsWithEqualColoursFolded) {
    if (std::system("command -v ffmpeg >/dev/null") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    // The title's fade in and its first pictures, at a scale whose rows repeat.
    ASSERT_EQ(Run("--out " + Dir("show").string() + " --fps 10 --to 8 --scale 1").code, 0);
    const fs::path raw = Dir("frames.rgb");
    ASSERT_EQ(Shell("ffmpeg -v error -i " + (Dir("show") / "frame-%06d.png").string() +
                    " -f rawvideo -pix_fmt rgb24 " + raw.string())
                  .code,
              0);
    const std::string decoded = ReadFile(raw);
    const std::size_t frameBytes = 320 * 240 * 3;
    ASSERT_EQ(decoded.size(), 80 * frameBytes);
    int folded = 0;  // pictures in which an entry shown shares its colour with a later one
    for (long f = 0; f < 80; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const IndexedPicture p = LoadIndexed(Dir("show") / FrameName(f));
        ASSERT_EQ(p.width, 320);
        ASSERT_EQ(p.height, 240);
        ASSERT_EQ(p.palette.size(), 256u);
        std::set<std::uint8_t> used(p.indices.begin(), p.indices.end());
        bool sharesColour = false;
        for (const std::uint8_t i : used) {
            const auto first = std::find(p.palette.begin(), p.palette.end(), p.palette[i]);
            ASSERT_EQ(first - p.palette.begin(), i) << "index " << int(i) << " has the colour of an earlier entry";
            sharesColour = sharesColour || std::find(first + 1, p.palette.end(), p.palette[i]) != p.palette.end();
        }
        folded += sharesColour;
        const Picture rgb = LoadPicture(Dir("show") / FrameName(f));
        for (std::size_t k = 0; k < p.indices.size(); ++k) {
            const std::uint32_t colour = p.palette[p.indices[k]];
            const auto* ffmpeg = reinterpret_cast<const unsigned char*>(decoded.data() + f * frameBytes + 3 * k);
            ASSERT_EQ(ffmpeg[0] << 16 | ffmpeg[1] << 8 | ffmpeg[2], static_cast<int>(colour)) << "pixel " << k;
            ASSERT_EQ(rgb.rgb[3 * k] << 16 | rgb.rgb[3 * k + 1] << 8 | rgb.rgb[3 * k + 2], static_cast<int>(colour));
        }
    }
    EXPECT_GT(folded, 0) << "no picture showed a colour that several entries have";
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
    EXPECT_EQ(fields["width"][0], "1600") << "at scale 5 unless --scale says otherwise";
    EXPECT_EQ(fields["height"][0], "1200");
    EXPECT_EQ(fields["nb_frames"][0], "15");
    ASSERT_FALSE(fields["duration"].empty());
    EXPECT_NEAR(std::stod(fields["duration"][0]), 3.0, 0.1);
}

// Each quality as ffprobe reads it, and a frame decoded by ffmpeg against the picture it was made
// from: lossless exact, sharp with every pixel its own colour, upload in 2x2 blocks of one colour.
TEST_F(CaptureE2e, Mp4QualitiesKeepThePixels) {
    if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    const struct {
        const char* quality;
        const char* scale;
        const char* pixelFormat;
        int factor;            // the video's pixels for one of the picture's, each way
        // Of any colour value from the picture's. x264 makes one thread a core and its choices follow
        // the threads, so the largest of a lossy quality moves by a few steps from machine to machine
        // (upload: 25 on one to four cores, 20 on fifteen).
        int largestDifference;
    } cases[] = {
        {"lossless", "", "gbrp", 1, 0},
        {"sharp", "", "yuv444p", 1, 32},
        {"upload", "", "yuv420p", 2, 32},
        {"sharp", " --scale 2", "yuv444p", 1, 32},
        {"lossless", " --scale 3", "gbrp", 1, 0},  // 200 rows to 720: each row of the screen 3 or 4 times
    };
    for (const auto& c : cases) {
        const std::string name = Tag(std::string(c.quality) + c.scale);
        SCOPED_TRACE(name);
        const fs::path out = Dir(name), mp4 = Dir(name + ".mp4");
        // A picture full of detail: the stripes and the logo of the striped tunnel.
        const Outcome o = Run("--out " + out.string() + " --fps 10 --from 58 --to 58.5 --video-quality " + c.quality +
                              c.scale + " --mp4 " + mp4.string());
        ASSERT_EQ(o.code, 0) << o.err;
        const Picture png = LoadPicture(out / FrameName(582));
        const Outcome probe =
            Shell("ffprobe -v error -select_streams v -show_entries stream=pix_fmt,width,height -of csv=p=0 " +
                  mp4.string());
        EXPECT_EQ(probe.out, std::to_string(png.width * c.factor) + "," + std::to_string(png.height * c.factor) + "," +
                                 c.pixelFormat + "\n");
        const fs::path raw = Dir(name + ".rgb");
        ASSERT_EQ(Shell("ffmpeg -v error -i " + mp4.string() + " -vf 'select=eq(n\\,2)' -frames:v 1 -f rawvideo " +
                        "-pix_fmt rgb24 " + raw.string())
                      .code,
                  0);
        const std::string decoded = ReadFile(raw);
        const int width = png.width * c.factor;
        ASSERT_EQ(decoded.size(), static_cast<std::size_t>(width) * png.height * c.factor * 3);
        int largest = 0;
        double total = 0;
        for (int y = 0; y < png.height * c.factor; ++y)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k) {
                    const int v = static_cast<unsigned char>(decoded[(static_cast<std::size_t>(y) * width + x) * 3 + k]);
                    const int d = std::abs(v - png.At(x / c.factor, y / c.factor, k));
                    largest = std::max(largest, d);
                    total += d;
                }
        EXPECT_LE(largest, c.largestDifference);
        // 4:2:0 at 320 x 200 is 1.7 off on average here, and still 1.04 at scale 5.
        EXPECT_LT(total / static_cast<double>(decoded.size()), 1.0) << "on average within a step of the picture";
    }
}

// A window of show time that holds no frame is refused before anything is computed: the show lasts
// as long as its song.
TEST_F(CaptureE2e, AWindowPastTheEndIsRefusedBeforeAnyWork) {
    const double song = SongSeconds();
    const auto at = [](double s) { return std::to_string(s); };
    const std::string out = " --out " + Dir("show").string();
    const std::vector<std::string> windows = {"--from 300 --to 400", "--from " + at(song),
                                              "--fps 5 --from " + at(song - 0.05)};
    for (const std::string& window : windows) {
        SCOPED_TRACE(window);
        const Outcome o = Run(window + out);
        EXPECT_EQ(o.code, 2);
        EXPECT_NE(o.err.find("is past the end of the show, which lasts"), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
        EXPECT_FALSE(fs::exists(Dir("show")));
    }
    // The last frame before the song's end is still in a window.
    const Outcome last = Run("--fps 5 --from " + at(song - 0.25) + " --to 400" + out);
    EXPECT_EQ(last.code, 0) << last.err;
    EXPECT_EQ(WrittenFrames(Dir("show")).size(), 1u);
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
        {out + " --threads 0", "--threads"},
        {out + " --threads many", "--threads"},
        {out + " --to 1 --from 2", "--to"},
        {out + " --to 0", "--to"},
        {out + " --from -1", "--from"},
        {"--seed 2", "--out"},
        {out + " --dump-blocks " + Dir("blocks").string(), "--dump-blocks"},
        {"--dump-blocks " + Dir("blocks").string() + " --mp4 x.mp4", "--mp4"},
        {"extra" + out, "unknown option 'extra'"},
        // ffmpeg chooses the container by the extension, and only an MP4 can be checked whole.
        {out + " --mp4 video", "the name for --mp4 must end in .mp4"},
        {out + " --mp4 " + Dir("show.mkv").string(), "must end in .mp4"},
        {out + " --mp4 " + Dir("mp4").string(), "must end in .mp4"},
        {out + " --mp4 v.mp4 --video-quality best", "bad value 'best' for --video-quality"},
        {out + " --video-quality lossless", "--video-quality goes with --mp4"},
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
    const Outcome tty = Shell("script -qec '" + Capture + " " + args + " >/dev/null' /dev/null");
    if (tty.code == 127) GTEST_SKIP() << "no script(1)";
    ASSERT_EQ(tty.code, 0) << tty.out;
    EXPECT_NE(tty.out.find("\r["), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("100%"), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("0:02 of 0:02 show time, 0:00 left"), std::string::npos) << tty.out;
}

TEST_F(CaptureE2e, ThreadsChangeNoByte) {
    const std::string args = " --fps 20 --to 24 --seed 5";
    ASSERT_EQ(Run("--out " + Dir("one").string() + " --threads 1" + args).code, 0);
    ASSERT_EQ(Run("--out " + Dir("many").string() + " --threads 5" + args).code, 0);
    std::set<std::string> one, many;
    for (const auto& entry : fs::directory_iterator(Dir("one"))) one.insert(entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator(Dir("many"))) many.insert(entry.path().filename().string());
    EXPECT_EQ(one, many);
    EXPECT_EQ(one.size(), 24u * 20 + 2);
    for (const std::string& name : one) EXPECT_TRUE(SameFile(Dir("one") / name, Dir("many") / name)) << name;
}

// Whatever stands at a name in --out beforehand: a link is not followed (its target keeps its
// bytes), a FIFO is not waited on, a directory is not written into; the pictures before the name
// that failed are all written, none after it, and the message names the file.
TEST_F(CaptureE2e, PlantedNamesAreRefusedNotFollowed) {
    const struct {
        const char* name;
        const char* plant;  // "link", "fifo" or "dir"
        const char* says;
        long picturesBefore;  // -1: the name is not a picture, none is written
    } cases[] = {
        {"audio.wav", "link", "a symbolic link is in the way", -1},
        {"timeline.csv", "link", "a symbolic link is in the way", -1},
        {"frame-000003.png", "link", "a symbolic link is in the way", 3},
        {"frame-000002.png", "fifo", "something other than a regular file", 2},
        {"frame-000005.png", "dir", "Is a directory", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " as a " + c.plant);
        const fs::path out = Dir(std::string(c.plant) + "-" + c.name);
        const fs::path target = Dir(std::string("kept-") + c.name);
        fs::create_directories(out);
        { std::ofstream(target) << "the user's own"; }
        const fs::path at = out / c.name;
        if (std::string(c.plant) == "link") fs::create_symlink(target, at);
        if (std::string(c.plant) == "fifo") {
            ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
        }
        if (std::string(c.plant) == "dir") fs::create_directories(at);
        const Outcome o = Run("--out " + out.string() + " --fps 10 --to 2");
        EXPECT_EQ(o.code, 1);
        EXPECT_NE(o.err.find("cannot write " + at.string() + ": " + c.says), std::string::npos) << o.err;
        EXPECT_EQ(ReadFile(target), "the user's own");
        std::set<long> expected;
        for (long f = 0; f < c.picturesBefore; ++f) expected.insert(f);
        if (c.picturesBefore >= 0) expected.insert(c.picturesBefore);  // the name planted
        EXPECT_EQ(WrittenFrames(out), expected);
    }
}

// A hard link at a name in --out or in --dump-blocks: the name gets a new file and the file it
// shared its data with keeps it.
TEST_F(CaptureE2e, HardLinkedNamesGetFilesOfTheirOwn) {
    const fs::path out = Dir("out"), blocks = Dir("blocks");
    fs::create_directories(out);
    fs::create_directories(blocks);
    const struct {
        fs::path at;
        const char* starts;  // what the new file begins with
    } names[] = {
        {out / "audio.wav", "RIFF"},
        {out / "timeline.csv", "frame,seconds"},
        {out / "frame-000001.png", "\x89PNG"},
        {blocks / "block03.bin", ""},
    };
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const fs::path kept = Dir("kept-" + std::to_string(i));
        { std::ofstream(kept) << "the user's own"; }
        fs::create_hard_link(kept, names[i].at);
    }
    const Outcome show = Run("--out " + out.string() + " --fps 10 --to 1");
    EXPECT_EQ(show.code, 0) << show.err;
    const Outcome dump = Run("--dump-blocks " + blocks.string());
    EXPECT_EQ(dump.code, 0) << dump.err;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i].at.filename().string());
        const fs::path kept = Dir("kept-" + std::to_string(i));
        EXPECT_TRUE(ReadFile(kept) == "the user's own");
        EXPECT_EQ(fs::hard_link_count(kept), 1u);
        EXPECT_EQ(ReadFile(names[i].at).substr(0, std::strlen(names[i].starts)), names[i].starts);
    }
    EXPECT_EQ(fs::file_size(blocks / "block03.bin"), 65536u);
}

// A file size limit (ulimit -f) that audio.wav or the show's own files reach is a message and exit code 1,
// not death by SIGXFSZ.
TEST_F(CaptureE2e, FileSizeLimitIsAMessage) {
    if (std::system("command -v prlimit >/dev/null") != 0) GTEST_SKIP() << "no prlimit";
    // Two seconds of sound are 352844 bytes; the pictures of the title and the program's own
    // files stay below the limit.
    const Outcome audio = Run("--out " + Dir("audio").string() + " --fps 10 --to 2", "prlimit --fsize=200000");
    EXPECT_EQ(audio.code, 1) << audio.err;
    EXPECT_NE(audio.err.find("cannot write " + (Dir("audio") / "audio.wav").string() +
                             ": the file size limit was reached"),
              std::string::npos)
        << audio.err;
    // What stays is finished: the sound with its header and the timeline of the pictures kept.
    // (A picture is never the first file to reach a limit: the show's own temporary files, of up to
    // 35012 bytes, are larger than any palette picture of the show's first second, in which the
    // sound stays below such a limit.)
    ExpectFinishedPrefix(Dir("audio"));
    // Below the show's own temporary files: the file and the reason are named, not only the show's
    // exit code.
    const Outcome own = Run("--out " + Dir("own").string() + " --fps 10 --to 2", "prlimit --fsize=10000");
    EXPECT_EQ(own.code, 1) << own.err;
    EXPECT_NE(own.err.find("the show could not write its temporary file " + (work_ / "tmp" / "zingos-").string()),
              std::string::npos)
        << own.err;
    EXPECT_NE(own.err.find("module.tmp: the file size limit was reached (ulimit -f allows 10000 bytes"),
              std::string::npos)
        << own.err;
}

// A signal that would end the program, during the show: the capture ends through the show's own
// shutdown, keeps the pictures, the timeline and the sound up to there, finished, says so, and then
// ends by the signal. A signal sent twice (as timeout(1) sends it, to the process and to its group)
// ends it the same way.
TEST_F(CaptureE2e, SignalsEndTheCaptureCleanly) {
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT's default action would leave a core file
    const struct {
        int sig;
        int times;
    } cases[] = {{SIGINT, 1},  {SIGTERM, 1}, {SIGTERM, 2}, {SIGQUIT, 1},
                 {SIGPIPE, 1}, {SIGUSR1, 1}, {SIGXCPU, 1}, {SIGRTMIN + 1, 1}};
    for (const auto [sig, times] : cases) {
        SCOPED_TRACE(std::string(strsignal(sig)) + " x" + std::to_string(times));
        const fs::path out = Dir("show-" + std::to_string(sig) + "-" + std::to_string(times));
        const pid_t pid = Start({"--out", out.string(), "--fps", "70"});
        ASSERT_TRUE(AwaitFile(out / "frame-000100.png", pid));
        ASSERT_EQ(kill(pid, sig), 0);
        // The second once the first has been taken, while the capture is ending (or already gone).
        if (times == 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            kill(pid, sig);
        }
        const int status = WaitStatus(pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        const std::string err = ReadFile(work_ / "bg-stderr");
        EXPECT_NE(err.find("demo-capture: interrupted after "), std::string::npos) << err;
        EXPECT_NE(err.find(out.string()), std::string::npos) << err;

        // Every frame of the timeline is a picture, the sound is as long as the frames, and the
        // show's own end has run (the exit screen is written).
        const auto rows = ReadTimeline(out);
        ASSERT_GT(rows.size(), 100u);
        EXPECT_LT(rows.size(), 16000u);
        std::set<long> all;
        for (const Row& r : rows) all.insert(r.frame);
        EXPECT_EQ(WrittenFrames(out), all);
        const Wav wav = ReadWav(out / "audio.wav");
        EXPECT_NEAR(static_cast<double>(wav.samples.size() / 2), std::floor(rows.size() / 70.0 * wav.rate), 1.0);
        EXPECT_NE(ReadFile(work_ / "bg-stdout").find("GuBo says"), std::string::npos);
    }
}

// An interrupt while the MP4 is made leaves no MP4, neither under its name nor under the temporary
// one, whether it comes during the show (ffmpeg takes the pictures as they come) or after it, while
// ffmpeg finishes; the ffmpeg here is a stand-in that begins an output file and then reads slowly
// or not at all.
TEST_F(CaptureE2e, InterruptWhileTheMp4IsMadeLeavesNoMp4) {
    const std::string marker = ": > " + (work_ / "muxing").string() + "\n";
    const struct {
        const char* when;
        std::string then;  // after the output file is begun
        const char* says;
    } cases[] = {
        {"during the show", marker + "while read -r line; do sleep 0.01; done\n", "interrupted after "},
        {"after the show", "cat > /dev/null; cat <&3 > /dev/null\n" + marker + "sleep 600\n",
         "interrupted while making "},
    };
    for (const auto& c : cases) {
        for (const int sig : {SIGTERM, SIGUSR1}) {
            SCOPED_TRACE(std::string(c.when) + ", " + strsignal(sig));
            const std::string tag = Tag(c.when) + "-" + std::to_string(sig);
            const fs::path bin = FakeFfmpeg("for last; do :; done\necho half > \"${last#file:}\"\n" + c.then,
                                            "bin-" + tag);
            fs::remove(work_ / "muxing");
            const fs::path out = Dir("show-" + tag);
            const fs::path mp4 = Dir("videos-" + tag) / "show.mp4";
            fs::create_directories(mp4.parent_path());
            const pid_t pid = Start({"--out", out.string(), "--fps", "10", "--to", "3", "--mp4", mp4.string()},
                                    bin.string() + ":/usr/bin:/bin");
            ASSERT_TRUE(AwaitFile(work_ / "muxing", pid));
            ASSERT_EQ(kill(pid, sig), 0);
            const int status = WaitStatus(pid);
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), sig);
            EXPECT_TRUE(fs::is_empty(mp4.parent_path())) << fs::directory_iterator(mp4.parent_path())->path();
            const std::string err = ReadFile(work_ / "bg-stderr");
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
            if (std::string(c.when) == "after the show") {
                EXPECT_NE(err.find("interrupted while making " + mp4.string() + ", which is not kept"),
                          std::string::npos)
                    << err;
                EXPECT_EQ(WrittenFrames(out).size(), 30u);
            } else {
                EXPECT_NE(err.find("no MP4 was made"), std::string::npos) << err;
                ExpectFinishedPrefix(out);
            }
        }
    }
}

// A capture whose standard output is a pipe closed early (| head) ends by SIGPIPE, with its files
// finished as far as it got.
TEST_F(CaptureE2e, OutputClosedEarlyEndsBySigpipeWithFinishedFiles) {
    const Outcome o = Shell("bash -c 'TMPDIR=" + (work_ / "tmp").string() + " " + Capture + " --out " +
                            Dir("show").string() + " --fps 10 --to 2 | head -1; exit ${PIPESTATUS[0]}'");
    EXPECT_EQ(o.code, 128 + SIGPIPE) << o.err;
    EXPECT_NE(o.err.find("demo-capture: interrupted after "), std::string::npos) << o.err;
    ExpectFinishedPrefix(Dir("show"));
}

// ffmpeg may end with 0 and leave no whole MP4 (a trailer that could not be written on a full disk,
// a stand-in that writes nothing): the capture checks the file, keeps none, says why and ends with 1.
TEST_F(CaptureE2e, Mp4ThatIsNotWholeIsNotKept) {
    // The boxes are written with printf's octal escapes: a 24-byte ftyp, then an mdat.
    const std::string ftyp = "\\000\\000\\000\\030ftypisom\\000\\000\\002\\000isomiso2";
    const struct {
        const char* what;
        std::string writes;  // printf's format for the file
        const char* says;
    } cases[] = {
        {"nothing", "", "it is empty"},
        {"no index", ftyp + "\\000\\000\\000\\014mdat1234", "it has no moov box"},
        {"cut short", ftyp + "\\000\\000\\020\\000mdat1234", "its mdat box reaches past the end of the file"},
        {"no MP4 at all", "RIFF1234WAVE", "it does not begin with an ftyp box"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path bin = FakeFfmpeg("for last; do :; done\n"
                                        "cat > /dev/null\n"
                                        "printf '" + c.writes + "' > \"${last#file:}\"\n",
                                        "bin-" + Tag(c.what));
        const fs::path videos = Dir("videos-" + Tag(c.what));
        fs::create_directories(videos);
        const Outcome o = Run("--out " + Dir("show").string() + " --fps 10 --to 1 --mp4 " + (videos / "v.mp4").string(),
                              "PATH=" + bin.string() + ":/usr/bin:/bin");
        EXPECT_EQ(o.code, 1) << o.err;
        EXPECT_NE(o.err.find("no MP4 was made at " + (videos / "v.mp4").string() + ": ffmpeg ended with 0, but " +
                             c.says),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(Names(videos), std::vector<std::string>{});
    }
}

// The real ffmpeg on a disk that fills up: it says "Error writing trailer" and may end with 0 all
// the same. The small disk is a tmpfs in a mount namespace of the test's own.
TEST_F(CaptureE2e, Mp4OnAFullDiskIsNotKept) {
    if (std::system("command -v ffmpeg >/dev/null") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    if (Shell(OnSmallDisk("24k", "")).code != 0) GTEST_SKIP() << "no mount namespace with a tmpfs here";
    const fs::path mp4 = Dir("small") / "v.mp4";
    const Outcome o = Shell(OnSmallDisk("24k", "TMPDIR=" + (work_ / "tmp").string() + " " + Capture + " --out " +
                                                   Dir("show").string() + " --fps 10 --to 1 --mp4 " + mp4.string() +
                                                   "; code=$?; ls -A " + Dir("small").string() + " > " +
                                                   Dir("left").string() + "; exit $code"));
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_NE(o.err.find("no MP4 was made at " + mp4.string() + ": ffmpeg "), std::string::npos)
        << o.err;
    EXPECT_EQ(ReadFile(Dir("left")), "");
}

// A full --out: the file that failed is named, the pictures before it, the timeline of their frames
// and the sound so far are kept and finished (the WAV has its header), and the message says so.
TEST_F(CaptureE2e, FullOutputDirectoryKeepsFinishedFiles) {
    if (Shell(OnSmallDisk("400k", "")).code != 0) GTEST_SKIP() << "no mount namespace with a tmpfs here";
    // What is on the small disk is copied out before the namespace goes.
    const fs::path out = Dir("small") / "show";
    const Outcome o = Shell(OnSmallDisk("400k", "TMPDIR=" + (work_ / "tmp").string() + " " + Capture + " --out " +
                                                    out.string() + " --fps 10 --to 4 --threads 1; code=$?; cp -r " +
                                                    out.string() + " " + Dir("kept").string() + "; exit $code"));
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_NE(o.err.find(": No space left on device"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("demo-capture: kept in " + out.string() + ": "), std::string::npos)
        << o.err;
    const std::size_t frames = ExpectFinishedPrefix(Dir("kept"));
    EXPECT_GT(frames, 0u);
    EXPECT_NE(o.err.find("timeline.csv with frames 0 to " + std::to_string(frames - 1)), std::string::npos) << o.err;
}

// A capture can always be stopped: when ffmpeg is a wrapper whose child takes no input (the
// capture is blocked writing to it) and hangs, or even ignores the signal, a SIGTERM to the capture
// ends it, with no MP4 and no child of ffmpeg left.
TEST_F(CaptureE2e, CaptureStopsWhenFfmpegsChildHangs) {
    const struct {
        const char* what;
        const char* child;  // the wrapper's child, which writes its process number first
    } cases[] = {
        {"hangs", "exec sleep 600"},
        {"ignores the signal", "trap \"\" TERM; exec sleep 600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path child = Dir("child-" + Tag(c.what));
        const fs::path bin = FakeFfmpeg("sh -c 'echo $$ > \"" + child.string() + ".new\"; mv \"" + child.string() +
                                        ".new\" \"" + child.string() + "\"; " + c.child + "'\n",
                                        "bin-" + Tag(c.what));
        const fs::path videos = Dir("videos-" + Tag(c.what));
        fs::create_directories(videos);
        const pid_t pid = Start({"--out", Dir("show-" + Tag(c.what)).string(), "--fps", "10", "--to", "4",
                                 "--scale", "2", "--mp4", (videos / "v.mp4").string()},
                                bin.string() + ":/usr/bin:/bin");
        ASSERT_TRUE(AwaitFile(child, pid));
        const pid_t childPid = std::stoi(ReadFile(child));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the writes fill the pipe
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 3000 && !ended; ++i) {  // 30 s: a margin far beyond the few seconds it takes
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        const std::string state = ReadFile("/proc/" + std::to_string(childPid) + "/stat");
        const bool childGone = state.empty() || state.find(") Z ") != std::string::npos;
        if (!childGone) kill(childPid, SIGKILL);
        ASSERT_TRUE(ended) << "the capture did not end";
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_TRUE(childGone) << "ffmpeg's child is left: " << state;
        EXPECT_EQ(Names(videos), std::vector<std::string>{});
    }
}

// ffmpeg that is installed but cannot be started is not reported missing: the reason is said.
TEST_F(CaptureE2e, FfmpegThatCannotBeStartedIsSaidSo) {
    const fs::path bin = Dir("bin");
    fs::create_directories(bin);
    std::ofstream(bin / "ffmpeg") << "\x7f" "ELF, but not a program";
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    const Outcome o = Run("--out " + Dir("show").string() + " --fps 10 --to 1 --mp4 " + Dir("v.mp4").string(),
                          "PATH=" + bin.string() + ":/usr/bin:/bin");
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_NE(o.err.find("cannot start ffmpeg (" + (bin / "ffmpeg").string() + "): Exec format error"),
              std::string::npos)
        << o.err;
    EXPECT_FALSE(fs::exists(Dir("v.mp4")));
}

// Worker threads that cannot be made (a limit on memory or processes) are a message and exit code
// 1 before any file is begun, not an abort; and ffmpeg, which is installed, is not said to be
// missing.
TEST_F(CaptureE2e, ThreadsThatCannotBeMadeAreAMessage) {
    const fs::path bin = FakeFfmpeg("cat > /dev/null\n");
    fs::permissions(work_, fs::perms::all);  // for the unprivileged user below
    fs::permissions(work_ / "tmp", fs::perms::all);
    fs::permissions(bin, fs::perms::all);
    fs::permissions(bin / "ffmpeg", fs::perms::all);
    // Root may start processes past any limit: the process limit is tried as nobody.
    const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const struct {
        const char* what;
        std::string prefix;
        std::string options;
        bool underSanitizers;  // the sanitizers' shadow memory does not fit a small address space
    } cases[] = {
        {"address space", "ulimit -v 2000000 &&", " --threads 256", false},
        {"processes", asUser + "prlimit --nproc=1", "", true},
    };
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool sanitized = true;
#else
    constexpr bool sanitized = false;
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (sanitized && !c.underSanitizers) continue;
        const fs::path out = Dir("show-" + Tag(c.what));
        const Outcome o = Shell("PATH=" + bin.string() + ":/usr/bin:/bin TMPDIR=" + (work_ / "tmp").string() +
                                " sh -c '" + c.prefix + " " + Capture + " --out " + out.string() +
                                " --fps 10 --to 1 --mp4 " + Dir("v.mp4").string() + c.options + "'");
        EXPECT_EQ(o.code, 1) << o.err;
        EXPECT_NE(o.err.find("threads to encode the pictures: Resource temporarily unavailable"), std::string::npos)
            << o.err;
        EXPECT_EQ(o.err.find("not installed"), std::string::npos) << o.err;
        ASSERT_TRUE(fs::is_directory(out));
        EXPECT_EQ(Names(out), std::vector<std::string>{});
    }
}

// The MP4's name goes to ffmpeg as a file whatever it looks like, and a link planted at it is
// replaced, not written through.
TEST_F(CaptureE2e, Mp4NameIsNeverAnOption) {
    if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    { std::ofstream(Dir("kept.txt")) << "the user's own"; }
    fs::create_symlink(Dir("kept.txt"), Dir("linked.mp4"));
    const std::string capture = Capture + " --out show --fps 10 --to 1 --mp4 ";
    const Outcome o = Shell("cd " + work_.string() + " && export TMPDIR=" + (work_ / "tmp").string() + " && " +
                            capture + "-y.mp4 && " + capture + "linked.mp4");
    ASSERT_EQ(o.code, 0) << o.err;
    for (const char* name : {"-y.mp4", "linked.mp4"}) {
        const Outcome probe = Shell("ffprobe -v error -show_entries format=format_name -of csv=p=0 file:" +
                                    (work_ / name).string());
        EXPECT_EQ(probe.code, 0) << name << ": " << probe.err;
        EXPECT_NE(probe.out.find("mp4"), std::string::npos) << name << ": " << probe.out;
    }
    EXPECT_FALSE(fs::is_symlink(Dir("linked.mp4")));
    // The mode a new file gets, not that of a private temporary one.
    { std::ofstream(Dir("plain")) << ""; }
    EXPECT_EQ(fs::status(work_ / "-y.mp4").permissions(), fs::status(Dir("plain")).permissions());
    EXPECT_EQ(ReadFile(Dir("kept.txt")), "the user's own");
    for (const auto& entry : fs::directory_iterator(work_))
        EXPECT_NE(entry.path().filename().string().rfind(".demo-capture-", 0), 0u) << entry.path();
}

}  // namespace
