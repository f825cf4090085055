#include "common/extended.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace {
using u128 = unsigned __int128;

// m * 2^e, plus a fraction of one unit of m below it when sticky, rounded once to 64 bits.
ExtendedSoft Pack(bool negative, std::int32_t e, u128 m, bool sticky) {
    if (m == 0) return ExtendedSoft::FromParts(negative, 0, 0);
    const int top =
        127 - (static_cast<std::uint64_t>(m >> 64) != 0 ? std::countl_zero(static_cast<std::uint64_t>(m >> 64))
                                                        : 64 + std::countl_zero(static_cast<std::uint64_t>(m)));
    if (top <= 63) return ExtendedSoft::FromParts(negative, e + top, static_cast<std::uint64_t>(m) << (63 - top));
    const int shift = top - 63;
    auto sig = static_cast<std::uint64_t>(m >> shift);
    const u128 rest = m & ((u128{1} << shift) - 1);
    const u128 half = u128{1} << (shift - 1);
    std::int32_t exponent = e + top;
    if (rest > half || (rest == half && (sticky || (sig & 1) != 0))) {
        if (++sig == 0) {
            sig = std::uint64_t{1} << 63;
            ++exponent;
        }
    }
    return ExtendedSoft::FromParts(negative, exponent, sig);
}

// A fixed-point number in two's complement: limb 4 is the integer part, limbs 3..0 the 256 bits
// of fraction. Sines, cosines and arctangents are worked out in it before their one rounding.
struct Wide {
    std::array<std::uint64_t, 5> l{};
};

constexpr Wide PiHalf{{0x04177D4C76273644, 0x52049C1114CF98E8, 0x898CC51701B839A2, 0x921FB54442D18469, 1}};
constexpr Wide PiQuarter{{0x020BBEA63B139B22, 0x29024E088A67CC74, 0xC4C6628B80DC1CD1, 0xC90FDAA22168C234, 0}};
constexpr Wide TwoOverPi{{0xFE5163ABDEBBC561, 0xDB6295993C439041, 0xFC2757D1F534DDC0, 0xA2F9836E4E441529, 0}};
constexpr Wide One{{0, 0, 0, 0, 1}};

Wide operator+(const Wide& a, const Wide& b) {
    Wide r;
    u128 carry = 0;
    for (int i = 0; i < 5; ++i) {
        carry += u128{a.l[i]} + b.l[i];
        r.l[i] = static_cast<std::uint64_t>(carry);
        carry >>= 64;
    }
    return r;
}
Wide operator-(const Wide& a) {
    Wide r;
    for (int i = 0; i < 5; ++i) r.l[i] = ~a.l[i];
    return r + Wide{{1, 0, 0, 0, 0}};
}
Wide operator-(const Wide& a, const Wide& b) { return a + -b; }
bool IsNegative(const Wide& a) { return (a.l[4] >> 63) != 0; }
bool IsZero(const Wide& a) { return (a.l[0] | a.l[1] | a.l[2] | a.l[3] | a.l[4]) == 0; }

// a / 2^n, rounded toward minus infinity.
Wide operator>>(const Wide& a, int n) {
    const std::uint64_t fill = IsNegative(a) ? ~std::uint64_t{0} : 0;
    const auto limb = [&](int i) { return i < 5 ? a.l[i] : fill; };
    Wide r;
    const int whole = n / 64, bits = n % 64;
    for (int i = 0; i < 5; ++i) {
        const std::uint64_t lo = limb(i + whole), hi = limb(i + whole + 1);
        r.l[i] = bits == 0 ? lo : (lo >> bits) | (hi << (64 - bits));
    }
    return r;
}

// Products and quotients of non-negative values; the product's fraction is cut after 256 bits.
Wide operator*(const Wide& a, const Wide& b) {
    std::array<std::uint64_t, 10> p{};
    for (int i = 0; i < 5; ++i) {
        u128 carry = 0;
        for (int j = 0; j < 5; ++j) {
            carry += u128{a.l[i]} * b.l[j] + p[i + j];
            p[i + j] = static_cast<std::uint64_t>(carry);
            carry >>= 64;
        }
        p[i + 5] = static_cast<std::uint64_t>(carry);
    }
    return Wide{{p[4], p[5], p[6], p[7], p[8]}};
}
Wide operator*(const Wide& a, std::uint64_t k) {
    Wide r;
    u128 carry = 0;
    for (int i = 0; i < 5; ++i) {
        carry += u128{a.l[i]} * k;
        r.l[i] = static_cast<std::uint64_t>(carry);
        carry >>= 64;
    }
    return r;
}
Wide operator/(const Wide& a, std::uint64_t d) {
    Wide r;
    u128 rest = 0;
    for (int i = 4; i >= 0; --i) {
        rest = (rest << 64) | a.l[i];
        r.l[i] = static_cast<std::uint64_t>(rest / d);
        rest %= d;
    }
    return r;
}

// |x| exactly, for 2^-193 <= |x| < 2^62.
Wide ToWide(ExtendedSoft x) {
    const int s = x.Exponent() + 193;  // the bit of 2^-256 units the significand's lowest bit lands on
    Wide r;
    r.l[s / 64] = x.Significand() << (s % 64);
    if (s % 64 != 0 && s / 64 + 1 < 5) r.l[s / 64 + 1] = x.Significand() >> (64 - s % 64);
    return r;
}

// A non-negative value, rounded once.
ExtendedSoft ToExtended(bool negative, const Wide& w) {
    int top = 4;
    while (top > 0 && w.l[top] == 0) --top;
    if (top == 0) return Pack(negative, -256, w.l[0], false);
    const bool sticky = top >= 2 && (w.l[0] | (top >= 3 ? w.l[1] : 0) | (top >= 4 ? w.l[2] : 0)) != 0;
    const u128 m = (u128{w.l[top]} << 64) | w.l[top - 1];
    return Pack(negative, 64 * (top - 1) - 256, m, sticky);
}

// |x| below this many powers of two: sin x and arctan x round to x, cos x to 1 (x^3/6, x^3/3
// and x^2/2 lie below half a unit in the last place).
constexpr std::int32_t TinyExponent = -34;

// sin r and cos r for 0 <= r <= pi/4 (a little beyond, too), by their series.
Wide SinSeries(const Wide& r) {
    const Wide r2 = r * r;
    Wide sum = r, term = r;
    for (std::uint64_t n = 2; !IsZero(term); n += 2) {
        term = term * r2 / (n * (n + 1));
        sum = (n % 4 == 2) ? sum - term : sum + term;
    }
    return sum;
}
Wide CosSeries(const Wide& r) {
    const Wide r2 = r * r;
    Wide sum = One, term = One;
    for (std::uint64_t n = 2; !IsZero(term); n += 2) {
        term = term * r2 / ((n - 1) * n);
        sum = (n % 4 == 2) ? sum - term : sum + term;
    }
    return sum;
}

// sin x (cosine false) or cos x (cosine true): |x| less a multiple k of pi/2, the remainder's
// series, and k's quadrant.
ExtendedSoft SinOrCos(ExtendedSoft x, bool cosine) {
    const Wide a = ToWide(x);
    const std::uint64_t k = (a * TwoOverPi + (One >> 1)).l[4];
    Wide r = a - PiHalf * k;
    const bool rNegative = IsNegative(r);
    if (rNegative) r = -r;
    const unsigned quadrant = (k + (cosine ? 1 : 0)) % 4;  // cos x = sin(x + pi/2)
    const bool useCos = quadrant % 2 == 1;
    bool negative = quadrant >= 2;
    if (!useCos && rNegative) negative = !negative;
    if (!cosine && x.Negative()) negative = !negative;
    return ToExtended(negative, useCos ? CosSeries(r) : SinSeries(r));
}

// arctan 2^-i for the rotations, i = 0..63.
constexpr int ArcTanSteps = 64;
const std::array<Wide, ArcTanSteps>& ArcTanOfHalvings() {
    static const auto table = [] {
        std::array<Wide, ArcTanSteps> t{};
        t[0] = PiQuarter;
        for (int i = 1; i < ArcTanSteps; ++i) {
            Wide power = One >> i, sum{};
            for (std::uint64_t n = 0; !IsZero(power); ++n, power = power >> (2 * i))
                sum = n % 2 == 0 ? sum + power / (2 * n + 1) : sum - power / (2 * n + 1);
            t[i] = sum;
        }
        return t;
    }();
    return table;
}
// 1/x for 1 <= x < 8: the double's reciprocal, refined twice by Newton's step.
Wide Reciprocal(const Wide& x) {
    const double approximate = static_cast<double>(x.l[4]) + std::ldexp(static_cast<double>(x.l[3]), -64);
    Wide z = ToWide(ExtendedSoft(1 / approximate));
    for (int step = 0; step < 2; ++step) z = z * (One + One - x * z);
    return z;
}
}  // namespace

ExtendedSoft ExtendedSoft::FromMagnitude(bool negative, std::uint64_t magnitude) {
    if (magnitude == 0) return FromParts(false, 0, 0);
    const int zeros = std::countl_zero(magnitude);
    return FromParts(negative, 63 - zeros, magnitude << zeros);
}

ExtendedSoft ExtendedSoft::FromDouble(double v) {
    std::uint64_t bits;  // std::bit_cast is missing from the libc++ of Debian's emscripten
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const auto biased = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0) {
        if (fraction == 0) return FromParts(negative, 0, 0);
        const int zeros = std::countl_zero(fraction);
        return FromParts(negative, -1074 + 63 - zeros, fraction << zeros);
    }
    return FromParts(negative, biased - 1023, (fraction | (std::uint64_t{1} << 52)) << 11);
}

int ExtendedSoft::Compare(ExtendedSoft a, ExtendedSoft b) {
    const bool aZero = a.significand_ == 0, bZero = b.significand_ == 0;
    if (aZero && bZero) return 0;
    if (aZero) return b.negative_ ? 1 : -1;
    if (bZero) return a.negative_ ? -1 : 1;
    if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
    int order = 0;
    if (a.exponent_ != b.exponent_)
        order = a.exponent_ < b.exponent_ ? -1 : 1;
    else if (a.significand_ != b.significand_)
        order = a.significand_ < b.significand_ ? -1 : 1;
    return a.negative_ ? -order : order;
}

ExtendedSoft operator+(ExtendedSoft a, ExtendedSoft b) {
    if (b.significand_ == 0) return a.significand_ != 0 ? a : ExtendedSoft::FromParts(a.negative_ && b.negative_, 0, 0);
    if (a.significand_ == 0) return b;
    if (a.exponent_ < b.exponent_ || (a.exponent_ == b.exponent_ && a.significand_ < b.significand_)) std::swap(a, b);
    // |a| >= |b|: both significands get 62 bits of headroom below, b's cut-off bits become sticky.
    const std::int64_t d = std::int64_t{a.exponent_} - b.exponent_;
    const u128 A = u128{a.significand_} << 62;
    u128 B = u128{b.significand_} << 62;
    bool sticky = false;
    if (d >= 127) {
        sticky = true;
        B = 0;
    } else if (d > 0) {
        sticky = (B & ((u128{1} << d) - 1)) != 0;
        B >>= d;
    }
    const std::int32_t e = a.exponent_ - 63 - 62;
    if (a.negative_ == b.negative_) return Pack(a.negative_, e, A + B, sticky);
    if (A == B && !sticky) return ExtendedSoft::FromParts(false, 0, 0);
    // A - (B + f) with 0 < f < 1 is (A - B - 1) + (1 - f).
    return Pack(a.negative_, e, A - B - (sticky ? 1 : 0), sticky);
}

ExtendedSoft operator*(ExtendedSoft a, ExtendedSoft b) {
    return Pack(a.negative_ != b.negative_, a.exponent_ - 63 + b.exponent_ - 63, u128{a.significand_} * b.significand_,
                false);
}

ExtendedSoft operator/(ExtendedSoft a, ExtendedSoft b) {
    const bool negative = a.negative_ != b.negative_;
    if (a.significand_ == 0) return ExtendedSoft::FromParts(negative, 0, 0);
    // a * 2^64 / b to 64 bits and the next 64, the rest sticky.
    const u128 q1 = (u128{a.significand_} << 64) / b.significand_;
    const u128 r1 = (u128{a.significand_} << 64) % b.significand_;
    const u128 q2 = (r1 << 64) / b.significand_;
    const bool sticky = (q2 & 3) != 0 || (r1 << 64) % b.significand_ != 0;
    return Pack(negative, a.exponent_ - b.exponent_ - 126, (q1 << 62) | (q2 >> 2), sticky);
}

ExtendedSoft Sqrt(ExtendedSoft x) {
    if (x.significand_ == 0) return x;
    // x = m * 2^(2h) with m of 127 or 128 bits, whose root has 64 bits.
    const std::int32_t e = x.exponent_ - 63;
    const int shift = (e % 2 == 0) ? 64 : 63;
    const u128 m = u128{x.significand_} << shift;
    std::uint64_t root = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const std::uint64_t t = root | (std::uint64_t{1} << bit);
        if (u128{t} * t <= m) root = t;
    }
    // The root lies in [root, root + 1); no square of an odd half lies between integers, so there
    // is no tie, and it rounds up when m - root^2 > root.
    const bool up = m - u128{root} * root > root;
    return Pack(false, (e - shift) / 2, u128{root} + (up ? 1 : 0), false);
}

ExtendedSoft Sin(ExtendedSoft x) {
    if (x.significand_ == 0 || x.exponent_ < TinyExponent) return x;
    return SinOrCos(x, false);
}

ExtendedSoft Cos(ExtendedSoft x) {
    if (x.significand_ == 0 || x.exponent_ < TinyExponent) return ExtendedSoft(1);
    return SinOrCos(x, true);
}

// The angle of the vector (1, |x|), turned near the first axis by rotations of arctan 2^-i whose
// sum is most of the answer (the rotations' growth in length does not change the angle). The
// angle left, below 2^-63, is Y / X to far beyond 64 bits (its cube is below 2^-189).
ExtendedSoft ArcTan(ExtendedSoft x) {
    if (x.significand_ == 0 || x.exponent_ < TinyExponent) return x;
    const ExtendedSoft a = Abs(x);
    Wide X = One, Y;
    if (a.exponent_ >= 0) {  // (1, a) as (2^-e, a * 2^-e), both in [0, 2)
        X = One >> a.exponent_;
        Y = ToWide(ExtendedSoft::FromParts(false, 0, a.significand_));
    } else {
        Y = ToWide(a);
    }
    const auto& steps = ArcTanOfHalvings();
    Wide angle;
    for (int i = 0; i < ArcTanSteps; ++i) {
        const Wide dx = Y >> i, dy = X >> i;
        if (IsNegative(Y)) {
            X = X - dx;
            Y = Y + dy;
            angle = angle - steps[i];
        } else {
            X = X + dx;
            Y = Y - dy;
            angle = angle + steps[i];
        }
    }
    const Wide rest = (IsNegative(Y) ? -Y : Y) * Reciprocal(X);
    angle = IsNegative(Y) ? angle - rest : angle + rest;
    return ToExtended(x.negative_, angle);
}

std::int64_t ExtendedSoft::RoundedToInteger() const {
    if (significand_ == 0 || exponent_ < -1) return 0;
    std::uint64_t magnitude = std::uint64_t{1} << 62;
    if (exponent_ < 62) {
        // The integer part above 64 bits of fraction.
        const u128 v = (u128{significand_} << 64) >> (63 - exponent_);
        magnitude = static_cast<std::uint64_t>(v >> 64);
        const auto fraction = static_cast<std::uint64_t>(v);
        const std::uint64_t half = std::uint64_t{1} << 63;
        if (fraction > half || (fraction == half && (magnitude & 1) != 0)) ++magnitude;
    }
    return negative_ ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

std::uint64_t ExtendedSoft::TruncatedMagnitude() const {
    if (significand_ == 0 || exponent_ < 0) return 0;
    return exponent_ >= 63 ? significand_ << (exponent_ - 63) : significand_ >> (63 - exponent_);
}

double ExtendedSoft::ToBinary(int bits) const {
    if (significand_ == 0) return negative_ ? -0.0 : 0.0;
    const int cut = 64 - bits;
    std::uint64_t kept = significand_ >> cut;
    const std::uint64_t rest = significand_ & ((std::uint64_t{1} << cut) - 1), half = std::uint64_t{1} << (cut - 1);
    std::int32_t exponent = exponent_;
    if (rest > half || (rest == half && (kept & 1) != 0)) {
        if (++kept == std::uint64_t{1} << bits) {
            kept >>= 1;
            ++exponent;
        }
    }
    const double v = std::ldexp(static_cast<double>(kept), exponent - (bits - 1));
    return negative_ ? -v : v;
}
