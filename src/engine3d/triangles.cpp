// The scan-line rasteriser shared by the texture and colour fills. Edges are 16.16 and span
// attributes 8.24, both kept as unsigned 32-bit values so that every step wraps modulo 2^32; the
// integer part of an edge value is its upper half taken as a signed 16-bit number (floor).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine3d/engine.h"
#include "engine3d/rasteriser.h"

TriangleSetupRecord TriangleSetup{};

namespace {

struct Vertex {
    std::int16_t x, y, u, v;
};

enum class Fill { Texture, Colour };

// (diff << shift) / divisor with the magnitude divided unsigned and the sign applied afterwards.
std::uint32_t SignedQuotient(std::int32_t diff, int shift, std::uint32_t divisor) {
    const auto sign = static_cast<std::uint32_t>(diff >> 31);  // all ones when diff < 0
    const std::uint32_t magnitude = ((static_cast<std::uint32_t>(diff) ^ sign) - sign) << shift;
    return ((magnitude / divisor) ^ sign) - sign;
}

std::int16_t IntegerPart(std::uint32_t fixed1616) { return static_cast<std::int16_t>(fixed1616 >> 16); }

std::uint32_t Fixed(std::int16_t value) { return static_cast<std::uint32_t>(value) << 16; }

std::uint32_t NonZero(std::int32_t d) { return d == 0 ? 1u : static_cast<std::uint32_t>(d); }

struct Edge {
    std::uint32_t x, u, v;     // 16.16
    std::uint32_t dx, du, dv;  // per row

    void Start(const Vertex& from, std::uint32_t xStart) {
        x = xStart;
        u = Fixed(from.u);
        v = Fixed(from.v);
    }
    void Aim(std::int32_t xDiff, std::int32_t uDiff, std::int32_t vDiff, std::uint32_t rows) {
        dx = SignedQuotient(xDiff, 16, rows);
        du = SignedQuotient(uDiff, 16, rows);
        dv = SignedQuotient(vDiff, 16, rows);
    }
    void Step(std::uint32_t rows = 1) {
        x += dx * rows;
        u += du * rows;
        v += dv * rows;
    }
};

// What every span of one triangle shares.
struct SpanSource {
    std::uint8_t* target;
    const std::uint8_t* texture;
    std::uint32_t gu, gv;  // 8.24 per pixel
};

std::uint8_t Texel(const std::uint8_t* texture, std::uint32_t u, std::uint32_t v) {
    return texture[((v >> 24) << 8) | (u >> 24)];
}

// The fill's working values are locals of these functions, passed by value or by reference to
// locals, never members of an object reached through a pointer: a pixel store through the byte
// pointer of the target may alias any object the compiler cannot see the whole of, which would make
// it reload the edges, gradients and texture from memory after every pixel.
template <Fill kind>
inline void Span(const SpanSource& s, std::int32_t y, const Edge& a, const Edge& l) {
    const std::int16_t pA = IntegerPart(a.x), pL = IntegerPart(l.x);
    const bool longEdgeLeft = pL < pA;
    std::int32_t left = longEdgeLeft ? pL : pA;
    std::int32_t right = longEdgeLeft ? pA : pL;
    std::uint32_t u = (longEdgeLeft ? l.u : a.u) << 8, v = (longEdgeLeft ? l.v : a.v) << 8;
    const std::uint32_t gu = s.gu, gv = s.gv;
    if (left < 1) {
        const std::uint32_t steps = static_cast<std::uint32_t>(-left);
        u += gu * steps;
        v += gv * steps;
        left = 1;
    }
    if (left >= 321) return;
    if (right >= 321) right = 320;
    const std::int32_t count = right - left;
    if (count < 1) return;
    // Columns left - 1 .. right - 2 of a row 0..199: inside the frame, never column 319.
    std::uint8_t* out = s.target + 320 * y + (left - 1);
    if constexpr (kind == Fill::Colour) {
        // A plain loop, which the compiler widens to vector stores.
        for (std::int32_t n = 0; n < count; ++n) {
            out[n] = static_cast<std::uint8_t>(v >> 24);
            v += gv;
        }
    } else {
        // The first count mod 4 pixels one by one, the rest four to a 32-bit store.
        const std::uint8_t* texture = s.texture;
        std::int32_t n = 0;
        for (const std::int32_t single = count & 3; n < single; ++n) {
            out[n] = Texel(texture, u, v);
            u += gu;
            v += gv;
        }
        for (; n < count; n += 4) {
            const std::uint8_t four[4] = {Texel(texture, u, v), Texel(texture, u + gu, v + gv),
                                          Texel(texture, u + 2 * gu, v + 2 * gv),
                                          Texel(texture, u + 3 * gu, v + 3 * gv)};
            std::memcpy(out + n, four, 4);
            u += 4 * gu;
            v += 4 * gv;
        }
    }
}

// Rows y .. end - 1. Rows above the frame draw nothing; stepping them all at once gives the same
// values as one by one, since every step wraps modulo 2^32. A drawn row y (0..199) starts at
// offset 320 y, which is what the row offset stepped from 320 yT modulo 2^16 comes to.
template <Fill kind>
inline void Rows(const SpanSource& s, Edge& a, Edge& l, std::int32_t& y, std::int32_t end) {
    if (y < 0) {
        const auto skipped = static_cast<std::uint32_t>(std::min(end, 0) - y);
        a.Step(skipped);
        l.Step(skipped);
        y += static_cast<std::int32_t>(skipped);
    }
    for (; y < end; ++y) {
        Span<kind>(s, y, a, l);
        a.Step();
        l.Step();
    }
}

template <Fill kind>
void Run(const TriangleSetupRecord& s) {
    if (s.X1 < 0 && s.X2 < 0 && s.X3 < 0) return;
    if (s.X1 >= 319 && s.X2 >= 319 && s.X3 >= 319) return;

    const Vertex v[3] = {{s.X1, s.Y1, s.U1, s.V1}, {s.X2, s.Y2, s.U2, s.V2}, {s.X3, s.Y3, s.U3, s.V3}};
    int top = 0, bottom = 0;
    for (int i = 1; i < 3; ++i) {
        if (v[i].y < v[top].y) top = i;
        if (v[i].y >= v[bottom].y) bottom = i;
    }
    const Vertex T = v[top];
    const Vertex M = v[3 - top - bottom];
    const Vertex B = v[bottom];
    if (T.y >= 199 || B.y < 0) return;

    Edge a{}, l{};  // top to mid (then mid to bottom), top to bottom
    const std::int32_t dyTM = M.y - T.y, dyTB = B.y - T.y;
    a.Start(T, Fixed(T.x));
    l.Start(T, Fixed(T.x));
    a.Aim(M.x - T.x, M.u - T.u, M.v - T.v, NonZero(dyTM));
    l.Aim(B.x - T.x, B.u - T.u, B.v - T.v, NonZero(dyTB));

    // The span gradients, from the width of the triangle at the mid row.
    const std::uint32_t k = static_cast<std::uint32_t>(dyTM);
    auto along = [k](std::int16_t start, std::uint32_t slope) {
        return static_cast<std::int16_t>(start + (static_cast<std::int32_t>(slope * k) >> 16));
    };
    const std::int16_t xLM = along(T.x, l.dx), uLM = along(T.u, l.du), vLM = along(T.v, l.dv);
    const std::int32_t w = std::abs(static_cast<std::int32_t>(M.x) - xLM);
    const bool midRight = M.x >= xLM;
    const std::int32_t du = midRight ? M.u - uLM : uLM - M.u;
    const std::int32_t dv = midRight ? M.v - vLM : vLM - M.v;
    const SpanSource spans{s.TargetSeg->data(), kind == Fill::Texture ? s.TextureSeg->data() : nullptr,
                           SignedQuotient(du, 24, NonZero(w)), SignedQuotient(dv, 24, NonZero(w))};

    const std::int32_t yMid = std::min<std::int32_t>(M.y, 200);
    std::int32_t y = T.y;
    if (dyTM == 0) {
        a.u += a.du;
        a.v += a.dv;
    } else {
        Rows<kind>(spans, a, l, y, yMid);
    }
    if (yMid == 200) return;

    a.x = Fixed(M.x);
    const std::uint32_t dyMB = NonZero(B.y - M.y);
    a.dx = SignedQuotient(B.x - M.x, 16, dyMB);
    a.du = SignedQuotient(B.u - IntegerPart(a.u), 16, dyMB);
    a.dv = SignedQuotient(B.v - IntegerPart(a.v), 16, dyMB);
    Rows<kind>(spans, a, l, y, std::min<std::int32_t>(B.y, 199) + 1);
}

}  // namespace

void RunTextureFill() { Run<Fill::Texture>(TriangleSetup); }

void RunColourFill() { Run<Fill::Colour>(TriangleSetup); }

void TextureTriangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t x3,
                     std::int16_t y3, std::int16_t u1, std::int16_t v1, std::int16_t u2, std::int16_t v2,
                     std::int16_t u3, std::int16_t v3, const Page& textureSeg, Page& targetSeg) {
    TriangleSetup = {u1, v1, x1, y1, u2, v2, x2, y2, u3, v3, x3, y3, &targetSeg, &textureSeg};
    RunTextureFill();
}

void GouraudTriangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t x3,
                     std::int16_t y3, std::int16_t u1, std::int16_t c1, std::int16_t u2, std::int16_t c2,
                     std::int16_t u3, std::int16_t c3, const Page& textureSeg, Page& targetSeg) {
    TriangleSetup = {u1, c1, x1, y1, u2, c2, x2, y2, u3, c3, x3, y3, &targetSeg, &textureSeg};
    RunColourFill();
}
