#pragma once
// The scaler's loops over whole rows, shared by its portable path and the vector path, which
// compiles the same loops for wider registers.
#include <cstdint>
#include <cstring>
#include <utility>

namespace backend {
// (256 - weight) parts of a and weight parts of b, byte by byte in 16 bits, which the compiler
// turns into vector code; the same as mixing each 8-bit channel on its own.
inline void BlendRow(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight, std::uint32_t* out,
                     int width) {
    const auto* x = reinterpret_cast<const std::uint8_t*>(a);
    const auto* y = reinterpret_cast<const std::uint8_t*>(b);
    auto* z = reinterpret_cast<std::uint8_t*>(out);
    const auto keep = static_cast<std::uint16_t>(256 - weight), take = static_cast<std::uint16_t>(weight);
    for (int i = 0; i < width * 4; ++i)
        z[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(x[i] * keep + y[i] * take) >> 8);
}

namespace rows {
// N pixels in one register (4 or 8), as the compiler's own vectors.
template <int N>
struct PixelVector;
template <>
struct PixelVector<4> {
    using Type = std::uint32_t __attribute__((vector_size(16)));
};
template <>
struct PixelVector<8> {
    using Type = std::uint32_t __attribute__((vector_size(32)));
};
template <int N>
using Pixels = typename PixelVector<N>::Type;

// Output vector j of N source pixels each repeated K times, stored: lane l holds pixel
// (N j + l) / K. (Vectors pass by reference: 32-byte ones would pass otherwise with AVX than without.)
template <int N, int K, int J, int... L>
[[gnu::always_inline]] inline void StoreSpread(const Pixels<N>& v, std::uint32_t* out,
                                               std::integer_sequence<int, L...>) {
    const Pixels<N> spread = __builtin_shufflevector(v, v, (N * J + L) / K...);
    std::memcpy(out + N * J, &spread, sizeof spread);
}

// N source pixels as N K output pixels: K shuffles and K stores, instead of a store per pixel.
template <int N, int K, int... J>
[[gnu::always_inline]] inline void StoreSpreads(const Pixels<N>& v, std::uint32_t* out,
                                                std::integer_sequence<int, J...>) {
    (StoreSpread<N, K, J>(v, out, std::make_integer_sequence<int, N>{}), ...);
}

inline void RepeatEach(const std::uint32_t* in, int count, int k, std::uint32_t* out) {
    for (int x = 0; x < count; ++x)
        for (int j = 0; j < k; ++j) out[x * k + j] = in[x];
}

template <int N, int K>
[[gnu::always_inline]] inline void RepeatBy(const std::uint32_t* in, int count, std::uint32_t* out) {
    int x = 0;
    for (; x + N <= count; x += N) {
        Pixels<N> v;
        std::memcpy(&v, in + x, sizeof v);
        StoreSpreads<N, K>(v, out + K * x, std::make_integer_sequence<int, K>{});
    }
    RepeatEach(in + x, count - x, K, out + K * x);
}
}  // namespace rows

// Each of count pixels k times over, N pixels a register, with the factors of windows up to 2560
// wide (eight times 320) spelt out for the compiler.
template <int N>
[[gnu::always_inline]] inline void RepeatPixels(const std::uint32_t* in, int count, int k, std::uint32_t* out) {
    switch (k) {
        case 1: std::memcpy(out, in, static_cast<std::size_t>(count) * 4); return;
        case 2: rows::RepeatBy<N, 2>(in, count, out); return;
        case 3: rows::RepeatBy<N, 3>(in, count, out); return;
        case 4: rows::RepeatBy<N, 4>(in, count, out); return;
        case 5: rows::RepeatBy<N, 5>(in, count, out); return;
        case 6: rows::RepeatBy<N, 6>(in, count, out); return;
        case 7: rows::RepeatBy<N, 7>(in, count, out); return;
        case 8: rows::RepeatBy<N, 8>(in, count, out); return;
        default: rows::RepeatEach(in, count, k, out);
    }
}
}  // namespace backend
