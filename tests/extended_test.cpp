// ExtendedSoft, the software extended precision: its rounding of every operation, and the show's
// own arithmetic over the arguments the show gives it, bit for bit against the x87 where there is
// one. Without one (on 64-bit ARM under qemu, tests/extended.cmake, and in the software build) they
// compare with the x87's written-out answers and digests.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/arithmetic.h"
#include "common/extended.h"

namespace {

// Sign, exponent and significand, the way both types can be compared.
struct Bits {
    bool negative;
    std::int32_t exponent;
    std::uint64_t significand;
    bool operator==(const Bits&) const = default;
};
Bits BitsOf(ExtendedSoft x) {
    if (x.Significand() == 0) return {x.Negative(), 0, 0};
    return {x.Negative(), x.Exponent(), x.Significand()};
}
std::string Show(const Bits& b) {
    char text[64];
    std::snprintf(text, sizeof text, "%c0x%016llXp%+d", b.negative ? '-' : '+',
                  static_cast<unsigned long long>(b.significand), b.exponent);
    return text;
}

// Written-out answers (the x87's), for machines without one.
TEST(ExtendedSoft, GivesTheX87sAnswersWithoutOne) {
    const ExtendedSoft pi = PiIn<ExtendedSoft>;
    const struct {
        const char* what;
        ExtendedSoft value;
        Bits expected;
    } cases[] = {
        // cos(pi/3) rounds to 1/2 exactly, so 5 cos(pi/3) is the tie 2.5.
        {"5 cos(pi/3)", 5 * Cos(pi / 3), {false, 1, 0xA000000000000000}},
        {"cos(pi)", Cos(pi * 16 / 16), {true, 0, 0x8000000000000000}},
        {"sin(pi), pi being above the real one", Sin(pi), {true, -65, 0xECE675D1FC8F8CBB}},
        {"sin(pi/6)", Sin(pi / 6), {false, -1, 0x8000000000000000}},
        {"cos(pi k/64), k = 32", Cos(pi * 32 / 64), {true, -66, 0xECE675D1FC8F8CBB}},
        {"sin(-pi m/5), m = 255", Sin(pi * -255 / 5), {true, -61, 0xCCE16872AAF66F6B}},
        {"arctan(1)", ArcTan(ExtendedSoft(1)), {false, -1, 0xC90FDAA22168C235}},
        {"arctan(-160/1)", ArcTan(ExtendedSoft(-160)), {true, 0, 0xC8430E8416CDA740}},
        {"sqrt 2", Sqrt(ExtendedSoft(2)), {false, 0, 0xB504F333F9DE6484}},
        {"1/3", ExtendedSoft(1) / 3, {false, -2, 0xAAAAAAAAAAAAAAAB}},
        {"2^63 + 1/2, a tie to even", ExtendedSoft(std::uint64_t{1} << 63) + 0.5, {false, 63, 0x8000000000000000}},
        {"2^63 + 3/2, a tie to even", ExtendedSoft(std::uint64_t{1} << 63) + 1.5, {false, 63, 0x8000000000000002}},
        {"(2^64 - 1) + 1/2 carries", ExtendedSoft(~std::uint64_t{0}) + 0.5, {false, 64, 0x8000000000000000}},
        {"1 - 2^-65, a tie to even", ExtendedSoft(1) - 0x1p-65, {false, 0, 0x8000000000000000}},
        {"1 - 2^-65 - 2^-70", ExtendedSoft(1) - (0x1p-65 + 0x1p-70), {false, -1, 0xFFFFFFFFFFFFFFFF}},
        {"(2^32 + 1)^2", ExtendedSoft(4294967297) * 4294967297, {false, 64, 0x8000000100000000}},
        {"x - x is +0", ExtendedSoft(-3) - ExtendedSoft(-3), {false, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(Show(BitsOf(c.value)), Show(c.expected)) << c.what;
}

// The program's own type, whichever it is here: in quad precision the first is 1, and with pi to
// a double's precision the second is -1 + 7.5e-33.
TEST(Extended, RoundsAsTheX87) {
    EXPECT_EQ(Round(3 * Cos(Pi / 3)), 2);
    EXPECT_TRUE(Cos(Pi * 16 / 16) == -1);
}

TEST(ExtendedSoft, ConvertsAndRoundsToIntegersAsTheX87) {
    const struct {
        ExtendedSoft value;
        std::int32_t rounded;  // to nearest, ties to even, saturated to 32 bits
        std::int32_t truncated;
    } cases[] = {
        {2.5, 2, 2},
        {3.5, 4, 3},
        {-2.5, -2, -2},
        {-0.5, 0, 0},
        {0.5, 0, 0},
        {0.75, 1, 0},
        {-1.25, -1, -1},
        {ExtendedSoft(1) - 0x1p-64, 1, 0},
        {2147483647.5, 2147483647, 2147483647},
        {-2147483648.0, -2147483647 - 1, -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Round(c.value), c.rounded) << static_cast<double>(c.value);
        EXPECT_EQ(static_cast<std::int32_t>(c.value), c.truncated) << static_cast<double>(c.value);
    }
    EXPECT_EQ(Round(ExtendedSoft(1e12)), 2147483647);
    EXPECT_EQ(Round(ExtendedSoft(-1e12)), -2147483647 - 1);
    EXPECT_EQ(static_cast<std::int64_t>(ExtendedSoft(INT64_MIN)), INT64_MIN);
    // To float and double with one rounding: 1 + 2^-24 is a tie, 2^-60 more is above it.
    EXPECT_EQ(static_cast<float>(ExtendedSoft(1) + 0x1p-24), 1.0f);
    EXPECT_EQ(static_cast<float>(ExtendedSoft(1) + 0x1p-24 + 0x1p-60), 1 + 0x1p-23f);
    EXPECT_EQ(static_cast<double>(ExtendedSoft(1) + 0x1p-53), 1.0);
    EXPECT_EQ(static_cast<double>(ExtendedSoft(1) + 0x1p-53 + 0x1p-63), 1 + 0x1p-52);
}

// What the show keeps of one of its formulas (rounded integers, floats, decisions), at the
// arguments k = from .. to - 1 it is evaluated at. The extended values themselves may differ in the
// last place: glibc's sinl and cosl are not correctly rounded (up to about 0.8 units in the last
// place off), and fpatan's last bits depend on the processor. What the show keeps must not.
using Kept = std::array<double, 4>;
// Machines without an x87 compare a digest of all of them with the x87's.
struct Formula {
    std::string name;
    int from, to;
    std::function<Kept(int)> soft;
#if DEMO_EXTENDED_IS_X87
    std::function<Kept(int)> x87;
#endif
};
// f(one, k) with one of the type to compute in.
template <typename F>
Formula Over(std::string name, int from, int to, F f) {
    return {
        std::move(name), from, to, [f](int k) { return f(ExtendedSoft(1), k); },
#if DEMO_EXTENDED_IS_X87
            [f](int k) { return f(1.0L, k); }
#endif
    };
}

template <typename T>
T PiOf(T) {
    return PiIn<T>;
}
// g(k) for k = 0 .. N - 1, worked out once for each lambda and type, as the show's own tables are.
template <int N, typename G>
const auto& Table(G g) {
    static const auto table = [&] {
        std::array<decltype(g(0)), N> t{};
        for (int k = 0; k < N; ++k) t[k] = g(k);
        return t;
    }();
    return table;
}
// The single-precision sine table the engine fills, in either type.
template <typename T>
float TableSine(T one, int i) {
    return Table<2049>([&](int k) { return static_cast<float>(Sin(k * PiOf(one) / 1024)); })[i];
}

// The longest part, the tube flight, ends before its clock reaches 15000 ticks.
constexpr int Ticks = 16384;

std::vector<Formula> ShowFormulas() {
    std::vector<Formula> f;
    // Tables made before the show.
    f.push_back(Over("sine table", 0, 2049, [](auto one, int i) { return Kept{TableSine(one, i)}; }));
    f.push_back(Over("scaled sines", 0, 2048,
                     [](auto one, int i) { return Kept{1.0 * Round(one * 128 * TableSine(one, i))}; }));
    f.push_back(Over("palette ramps", 0, 128, [](auto one, int i) {
        return Kept{1.0 * Round(63 * Sin(i * PiOf(one) / 255)), 1.0 * Round(63 * Sin(one * i / 127))};
    }));
    f.push_back(Over("logo texture", 0, 256,
                     [](auto one, int y) { return Kept{1.0 * Round(120 * Sin(y * PiOf(one) / 255))}; }));
    f.push_back(Over("angle map", 0, 320 * 200, [](auto one, int k) {
        const int dx = k % 320 - 160, dy = k / 320 - 100;
        return Kept{1.0 * Round(ArcTan(one * dx / (dy == 0 ? 1 : dy)) * 256 / PiOf(one))};
    }));
    f.push_back(
        Over("wavy distance", 0, 182, [](auto one, int d) { return Kept{1.0 * Round(20 * Sin(d * PiOf(one) / 24))}; }));
    f.push_back(Over("landscape heights", 0, 128 * 128 * 36, [](auto one, int k) {
        const int i = k % 128, j = k / 128 % 128, r = k / (128 * 128);
        const auto& waveI = Table<128>([&](int n) { return 45 * Cos(n * PiOf(one) / 32); });
        const auto& waveJ = Table<128>([&](int n) { return 45 * Cos(n * PiOf(one) / 64); });
        return Kept{1.0 * Round(waveI[i] + waveJ[j] + r)};
    }));
    f.push_back(Over("pattern stripes", 0, 511,
                     [](auto one, int k) { return Kept{1.0 * Round(40 * Cos(k * PiOf(one) / 63))}; }));
    f.push_back(Over("pattern cells", 0, 256 * 256, [](auto one, int k) {
        const auto w =
            one * 20 * TableSine(one, 16 * (k % 256) % 2048) + one * 20 * TableSine(one, 16 * (k / 256) % 2048);
        return Kept{w > 0.5 ? 1.0 : 0.0};
    }));
    f.push_back(Over("radial ramp", 0, 320 * 200, [](auto one, int k) {
        const int a = (4 * (k / 320 - 99)) / 5, b = (4 * (k % 320 - 159)) / 5;
        return Kept{1.0 * Round(127 * Sin(PiOf(one) * Sqrt(one * (a * a + b * b)) / 512))};
    }));
    f.push_back(Over("radial textures", 0, 129 * 129, [](auto one, int k) {
        const int i = k % 129, j = k / 129;
        const auto r = Sqrt(one * ((j - 127) * (j - 127) + (i - 127) * (i - 127)));
        return Kept{1.0 * Round(Sin(r / 256 * PiOf(one)) * 127), 1.0 * Round(r), 1.0 * Round(r / 2)};
    }));
    f.push_back(Over("ball warp", -4096, 4097, [](auto one, int x) {
        return Kept{1.0 * Round(Cos(one * x / 100 * PiOf(one)) * 10), 1.0 * Round(Sin(one * x / 140 * PiOf(one)) * 10)};
    }));
    f.push_back(Over("normals", 0, 1 << 16, [](auto one, int k) {
        const std::int32_t s = k * 32767 + k % 7, component = k % 255 - 127, len = k % 300 + 3;
        return Kept{1.0 * Round(Sqrt(one * s)), 1.0 * Round(one * component / len * 127)};
    }));
    f.push_back(Over("ripple depths", 0, 81 * 511, [](auto one, int k) {
        const int a = k / 511 - 40, w = k % 511;
        const auto& over42 = Table<511>([&](int n) { return Cos(PiOf(one) * n / (one * 42.5)); });
        const auto& over16 = Table<511>([&](int n) { return Cos(PiOf(one) * n / 16); });
        const auto& over32 = Table<511>([&](int n) { return Cos(PiOf(one) * n / 32); });
        const auto& over64 = Table<511>([&](int n) { return Cos(PiOf(one) * n / 64); });
        return Kept{1.0 * Round(2 * a * over42[w]), 1.0 * Round(Abs(2 * a * over42[w])),
                    1.0 * Round(a * over16[w]) + 1000.0 * Round(2 * a * over64[w]),
                    1.0 * Round(a * over32[w]) + 1000.0 * Round(-Abs(a * over32[w]))};
    }));
    f.push_back(Over("tunnel wave", 0, 16 * 16 * 256, [](auto one, int k) {
        const int a1 = k % 16, a2 = k / 16 % 16, i = k / 256;
        const auto& cos64 = Table<256>([&](int n) { return Cos(PiOf(one) * n / 64); });
        const auto& sin32 = Table<256>([&](int n) { return Sin(PiOf(one) * n / 32); });
        const auto& sin16 = Table<256>([&](int n) { return Sin(PiOf(one) * n / 16); });
        return Kept{1.0 * Round(-Abs(a1 * cos64[i] + 3) - Abs(a2 * sin32[i]) - Abs(2 * sin16[i]))};
    }));
    f.push_back(Over("stripe texture and schemes", 0, 256, [](auto one, int i) {
        return Kept{1.0 * Round(17 * Sin(PiOf(one) * i / 255)), 1.0 * Round(30 * Sin(PiOf(one) * (i % 16) / 8) + 31),
                    1.0 * Round(30 * Sin(PiOf(one) * (i % 16) / 16) + 31)};
    }));
    f.push_back(Over("credits rings", 0, 511 * 256, [](auto one, int k) {
        const int n = k % 511, j = k / 511;
        const auto& ringCos = Table<511>([&](int m) { return Cos(PiOf(one) * m / 16); });
        return Kept{1.0 * Round(ringCos[n] * (one * j / 6 + 6))};
    }));
    f.push_back(Over("tube wave", 0, 511 * 256, [](auto one, int k) {
        const int m = k % 511 - 255, j = k / 511;
        const auto& sines = Table<511>([&](int n) { return Sin(PiOf(one) * (n - 255) / 5); });
        return Kept{1.0 * Round(one * 8 * j * sines[m + 255])};
    }));
    f.push_back(
        Over("ring table", 0, 256, [](auto one, int k) { return Kept{1.0 * Round(270 * Sin(PiOf(one) * k / 128))}; }));
    // A corner's radius: a ring table entry plus a tube wave entry of the first 15 (|v| <= 382).
    f.push_back(Over("pulsing tube corners", 0, 1024 * 801, [](auto one, int k) {
        const int v = k % 801 - 400;
        return Kept{1.0 * Round(v * (one * TableSine(one, 2 * (k / 801)) / 2 + one * 1.5))};
    }));
    f.push_back(Over("column scale and tilt", 0, 320 * 2048, [](auto one, int k) {
        const int x = k % 320;
        return Kept{1.0 * Round(one * 1.5 * (x - 159) + 2048 + 512),
                    1.0 * Round((x - 159) * (one * TableSine(one, k / 320)))};
    }));
    // The engine's and the tubes' rotation matrices (table sines multiplied in extended precision,
    // kept as floats) and the projections through them.
    f.push_back(Over("rotation matrices", 0, 1 << 16, [](auto one, int k) {
        std::uint64_t state = static_cast<std::uint64_t>(k) * 0x9E3779B97F4A7C15;
        const auto pick = [&] {
            state = state * 6364136223846793005 + 1442695040888963407;
            return static_cast<std::uint32_t>(state >> 32);
        };
        const auto s = [&] { return one * TableSine(one, static_cast<int>(pick() % 2048)); };
        const auto a = s(), b = s(), c = s(), d = s(), e = s();
        const float row[3] = {static_cast<float>(a * b + c * d * e), static_cast<float>(a * c * d - b * e),
                              static_cast<float>(-c * d)};
        const int x = static_cast<std::int16_t>(pick()), y = static_cast<std::int16_t>(pick());
        const int z = static_cast<int>(pick() % 400000) - 200000;
        return Kept{row[0], row[1], row[2], 1.0 * Round(one * row[0] * x + one * row[1] * y + one * row[2] * z)};
    }));
    // Every frame, at every tick.
    f.push_back(Over("title sway", 0, Ticks, [](auto one, int t) {
        return Kept{1.0 * Round(30 * Sin(PiOf(one) * t / 60)), 1.0 * Round(30 * Cos(PiOf(one) * t / 55))};
    }));
    f.push_back(Over("tunnel pulse", 0, Ticks, [](auto one, int t) {
        return Kept{1.0 * Round(8 * Cos(PiOf(one) * t / 63)), 1.0 * Round(4 * Sin(PiOf(one) * t / 32))};
    }));
    f.push_back(Over("logo and stripe tunnels", 0, Ticks, [](auto one, int t) {
        const auto c63 = Cos(PiOf(one) * t / 63), s63 = Sin(PiOf(one) * t / 63);
        return Kept{1.0 * Round(70 * Sin(PiOf(one) * t / 128)), 1.0 * Round(5 * c63) + 100.0 * Round(6 * c63),
                    1.0 * Round(2 * s63) + 100.0 * Round(4 * s63), 1.0 * Round(31 * Sin(PiOf(one) * t / 256) + 32)};
    }));
    f.push_back(Over("credits light", 0, Ticks, [](auto one, int t) {
        return Kept{1.0 * Round(40 * Cos(PiOf(one) * t / 128)), 1.0 * Round(40 * Sin(PiOf(one) * t / 128))};
    }));
    f.push_back(Over("tube angles", 0, Ticks, [](auto one, int t) {
        return Kept{1.0 * Round(900 * Sin(PiOf(one) * t / 512)), 1.0 * Round(512 * Cos(PiOf(one) * t / 256)),
                    1.0 * Round(3512 * Cos(PiOf(one) * t / 2024))};
    }));
    f.push_back(Over("landscape camera", 0, Ticks,
                     [](auto one, int t) { return Kept{1.0 * Round(4096 * Cos(PiOf(one) * t / 127))}; }));
    f.push_back(Over("wave tunnel", 0, Ticks, [](auto one, int t) {
        return Kept{1.0 * Round(100 * Cos(PiOf(one) * t / 510)), 1.0 * Round(40 * Sin(PiOf(one) * t / 128))};
    }));
    f.push_back(Over("bump ball", 0, Ticks, [](auto one, int t) {
        return Kept{1.0 * Round(140 * Sin(PiOf(one) * t / 428)) + 1000.0 * Round(140 * Cos(PiOf(one) * t / 400)),
                    1.0 * Round(340 * Cos(PiOf(one) * t / 412)), 1.0 * Round(340 * Cos(PiOf(one) * t / 256)),
                    1.0 * Round(20 * Sin(PiOf(one) * t / 128))};
    }));
    return f;
}

// The x87's digests of the kept values (FNV-1a over their bytes), formula by formula.
const std::map<std::string, std::uint64_t> X87Digests = {
    {"sine table", 0x1D900834F2F2D69D},
    {"scaled sines", 0xB0AA440AE8D65125},
    {"palette ramps", 0x520C6A590175D4D9},
    {"logo texture", 0x3CE596DE8671FF25},
    {"angle map", 0xB96AB954F3EF74C6},
    {"wavy distance", 0x473B769F768535A9},
    {"landscape heights", 0xEEB5B88E744BCD5D},
    {"pattern stripes", 0x417EA6324324B7AE},
    {"pattern cells", 0xEC3A4A2DD8748125},
    {"radial ramp", 0x15C3852D93D41E3C},
    {"radial textures", 0xC703914B3712C66C},
    {"ball warp", 0x0272A2FE3BB346C1},
    {"normals", 0x06D0C5AD56B6243D},
    {"ripple depths", 0x27C6DF347ECF7D8A},
    {"tunnel wave", 0xA60389A05E641EE5},
    {"stripe texture and schemes", 0xEDF545B13EADBF5D},
    {"credits rings", 0x46CA4319C93EBE98},
    {"tube wave", 0x729479921CBADA85},
    {"ring table", 0x4042B12BB9624A25},
    {"pulsing tube corners", 0xDE8BAF9417BFCAA5},
    {"column scale and tilt", 0x2391484F19F48F35},
    {"rotation matrices", 0x81441D07CD88E2E8},
    {"title sway", 0x3FBF3AD87D2546C9},
    {"tunnel pulse", 0x03908D37B32F95C5},
    {"logo and stripe tunnels", 0x4475E7A4484E04B0},
    {"credits light", 0xFFDEB77DFFDD2325},
    {"tube angles", 0x4E979C63728E4EA3},
    {"landscape camera", 0xAA88CC6E0B9D79ED},
    {"wave tunnel", 0xD665D8B7741AB0B3},
    {"bump ball", 0xEEC76DD48CD56A1D},
};

// Each formula in software against the x87's digest, and where there is an x87, argument by argument
// (the first arguments where they part are reported).
TEST(ExtendedSoft, KeepsWhatTheX87KeepsOfTheShowsArithmetic) {
    for (const Formula& f : ShowFormulas()) {
        std::uint64_t digest = 0xCBF29CE484222325;
        [[maybe_unused]] int differing = 0;
        for (int k = f.from; k < f.to; ++k) {
            const Kept soft = f.soft(k);
            unsigned char bytes[sizeof soft];
            std::memcpy(bytes, soft.data(), sizeof soft);
            for (unsigned char b : bytes) digest = (digest ^ b) * 0x100000001B3;
#if DEMO_EXTENDED_IS_X87
            const Kept x87 = f.x87(k);
            if (x87 == soft || ++differing > 3) continue;
            ADD_FAILURE() << f.name << " at " << k << ": x87 " << x87[0] << " " << x87[1] << " " << x87[2] << " "
                          << x87[3] << ", software " << soft[0] << " " << soft[1] << " " << soft[2] << " " << soft[3];
#endif
        }
        const auto expected = X87Digests.find(f.name);
        char text[64];
        std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(digest));
        EXPECT_TRUE(expected != X87Digests.end() && expected->second == digest)
            << "{\"" << f.name << "\", " << text << "},";
    }
}

#if DEMO_EXTENDED_IS_X87

Bits BitsOf(long double x) {
    std::uint64_t significand;
    std::uint16_t signAndExponent;
    std::memcpy(&significand, &x, 8);
    std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&x) + 8, 2);
    const bool negative = (signAndExponent >> 15) != 0;
    if (significand == 0) return {negative, 0, 0};
    return {negative, (signAndExponent & 0x7FFF) - 16383, significand};
}
ExtendedSoft SoftOf(long double x) {
    const Bits b = BitsOf(x);
    return ExtendedSoft::FromParts(b.negative, b.exponent, b.significand);
}

// + - * / and the square root on operands made to hit ties, carries, cancellation and far
// exponents, each against the x87.
TEST(ExtendedSoft, RoundsEveryOperationOnceAsTheX87) {
    std::mt19937_64 random(23);
    const auto operand = [&] {
        long double v = std::ldexp(static_cast<long double>(random() | (std::uint64_t{1} << 63)),
                                   static_cast<int>(random() % 160) - 80 - 63);
        switch (random() % 4) {
            case 0:
                v = std::ldexp(static_cast<long double>(random() % 4096), static_cast<int>(random() % 20) - 10);
                break;
            case 1: v = std::ldexp(1.0L, static_cast<int>(random() % 130) - 65); break;
            default: break;
        }
        return random() % 2 ? -v : v;
    };
    int differing = 0;
    for (int n = 0; n < 200000 && differing < 5; ++n) {
        const long double a = operand();
        // Near a, for cancellation and sums that land on ties.
        long double b = random() % 3 ? operand() : a + std::ldexp(static_cast<long double>(random() % 9) - 4, -62);
        if (b == 0) b = 1;
        const ExtendedSoft sa = SoftOf(a), sb = SoftOf(b);
        const struct {
            const char* op;
            long double x87;
            ExtendedSoft soft;
        } results[] = {{"+", a + b, sa + sb},
                       {"-", a - b, sa - sb},
                       {"*", a * b, sa * sb},
                       {"/", a / b, sa / sb},
                       {"sqrt", std::sqrt(std::fabs(a)), Sqrt(Abs(sa))}};
        for (const auto& r : results) {
            if (BitsOf(r.x87) == BitsOf(r.soft)) continue;
            ++differing;
            ADD_FAILURE() << Show(BitsOf(a)) << " " << r.op << " " << Show(BitsOf(b)) << ": x87 " << Show(BitsOf(r.x87))
                          << ", software " << Show(BitsOf(r.soft));
        }
    }
}

#endif

}  // namespace
