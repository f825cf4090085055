#pragma once
// Extended precision: a binary floating-point value with a 64-bit significand, every operation
// rounded once to nearest, ties to even, as the x87 computes. Where long double is the x87's own
// type, Extended is long double and compiles to the same instructions. Elsewhere (long double is
// IEEE quad on 64-bit ARM and WebAssembly, which rounds differently) it is ExtendedSoft, which
// works on the significand in integers and so gives the x87's bits on every machine. ExtendedSoft
// is built everywhere, so that it can be checked against the x87 where there is one.
//
// Both spell the operations the same: + - * / and comparisons, Sqrt, Sin, Cos, ArcTan, Abs, Round
// (in common/arithmetic.h), static_cast to an integer (toward zero), to float and to double.
// ExtendedSoft has no infinities, NaNs or subnormals, and takes no zero divisor: the program's
// values stay far from all of them.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <type_traits>

class ExtendedSoft {
public:
    constexpr ExtendedSoft() = default;
    // Integers of up to 64 bits, float and double convert exactly. Quad long double would need a
    // rounding the x87 code never does, so it is left out.
    template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, long double>) ExtendedSoft(T v) {
        if constexpr (std::is_floating_point_v<T>)
            *this = FromDouble(static_cast<double>(v));
        else if constexpr (std::is_signed_v<T>)
            *this = FromMagnitude(v < 0, v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
        else
            *this = FromMagnitude(false, v);
    }

    // (-1)^negative * significand * 2^(exponent - 63); the significand's top bit is set unless it
    // is 0, which makes the value a (signed) zero.
    static constexpr ExtendedSoft FromParts(bool negative, std::int32_t exponent, std::uint64_t significand) {
        ExtendedSoft x;
        x.negative_ = negative;
        x.exponent_ = exponent;
        x.significand_ = significand;
        return x;
    }
    constexpr bool Negative() const { return negative_; }
    constexpr std::int32_t Exponent() const { return exponent_; }
    constexpr std::uint64_t Significand() const { return significand_; }

    friend ExtendedSoft operator+(ExtendedSoft a, ExtendedSoft b);
    friend ExtendedSoft operator-(ExtendedSoft a, ExtendedSoft b) { return a + -b; }
    friend ExtendedSoft operator*(ExtendedSoft a, ExtendedSoft b);
    friend ExtendedSoft operator/(ExtendedSoft a, ExtendedSoft b);
    friend constexpr ExtendedSoft operator-(ExtendedSoft a) {
        a.negative_ = !a.negative_;
        return a;
    }
    ExtendedSoft& operator+=(ExtendedSoft b) { return *this = *this + b; }
    ExtendedSoft& operator-=(ExtendedSoft b) { return *this = *this - b; }
    ExtendedSoft& operator*=(ExtendedSoft b) { return *this = *this * b; }
    ExtendedSoft& operator/=(ExtendedSoft b) { return *this = *this / b; }

    friend bool operator==(ExtendedSoft a, ExtendedSoft b) { return Compare(a, b) == 0; }
    friend bool operator<(ExtendedSoft a, ExtendedSoft b) { return Compare(a, b) < 0; }
    friend bool operator>(ExtendedSoft a, ExtendedSoft b) { return Compare(a, b) > 0; }
    friend bool operator<=(ExtendedSoft a, ExtendedSoft b) { return Compare(a, b) <= 0; }
    friend bool operator>=(ExtendedSoft a, ExtendedSoft b) { return Compare(a, b) >= 0; }

    friend ExtendedSoft Sqrt(ExtendedSoft x);
    // Exact to well beyond 64 bits before the one rounding, for |x| < 2^62.
    friend ExtendedSoft Sin(ExtendedSoft x);
    friend ExtendedSoft Cos(ExtendedSoft x);
    friend ExtendedSoft ArcTan(ExtendedSoft x);
    friend constexpr ExtendedSoft Abs(ExtendedSoft x) {
        x.negative_ = false;
        return x;
    }

    explicit operator float() const { return static_cast<float>(ToBinary(24)); }
    explicit operator double() const { return ToBinary(53); }
    template <std::integral I>
    explicit operator I() const {
        const std::uint64_t m = TruncatedMagnitude();
        return static_cast<I>(negative_ ? 0 - m : m);
    }
    // To the nearest integer, ties to even; beyond 62 bits the magnitude saturates at 2^62.
    std::int64_t RoundedToInteger() const;

private:
    static ExtendedSoft FromMagnitude(bool negative, std::uint64_t magnitude);
    static ExtendedSoft FromDouble(double v);
    // -1, 0 or 1 as a is below, equal to or above b; zeros of either sign are equal.
    static int Compare(ExtendedSoft a, ExtendedSoft b);
    double ToBinary(int bits) const;
    std::uint64_t TruncatedMagnitude() const;

    std::uint64_t significand_ = 0;
    std::int32_t exponent_ = 0;
    bool negative_ = false;
};

// The x87's own pi (what fldpi loads): pi rounded to a 64-bit significand. No library constant is
// trusted for it: some define the long double one with a double literal.
template <typename T>
inline constexpr T PiIn = T(0xC.90FDAA22168C235p-2L);
template <>
inline constexpr ExtendedSoft PiIn<ExtendedSoft> = ExtendedSoft::FromParts(false, 1, 0xC90FDAA22168C235);

#if __LDBL_MANT_DIG__ == 64 && !defined(DEMO_SOFT_EXTENDED)
#define DEMO_EXTENDED_IS_X87 1
using Extended = long double;
// The x87's long double, under the same names as ExtendedSoft's operations. Elsewhere, and in the
// software build, they are left out, so that a long double left in the program does not compile.
inline long double Sqrt(long double x) { return std::sqrt(x); }
inline long double Sin(long double x) { return std::sin(x); }
inline long double Cos(long double x) { return std::cos(x); }
inline long double ArcTan(long double x) { return std::atan(x); }
inline long double Abs(long double x) { return std::fabs(x); }
#else
#define DEMO_EXTENDED_IS_X87 0
using Extended = ExtendedSoft;
#endif
