#pragma once
// The x86-64 vector path of the window's scaler (parts/vector_paths.h says when it is built and
// taken). It writes every pixel as the scaler's portable loop does.
#include <cstdint>

#include "backend/sharp_bilinear.h"
#include "parts/vector_paths.h"

namespace backend {
// A line in its colours (readable seven pixels past its end) widened by count blocks of eight
// columns into out (writable up to the end of the last block).
// BlendRow and RepeatPixels (backend/scaler_rows.h) in AVX2's registers.
DEMO_AVX2 void BlendRowAvx2(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight, std::uint32_t* out,
                            int width);
DEMO_AVX2 void RepeatAvx2(const std::uint32_t* in, int count, int k, std::uint32_t* out);
DEMO_AVX2 void WidenAvx2(const std::uint32_t* in, const WideningBlock* blocks, int count, std::uint32_t* out);
}  // namespace backend
