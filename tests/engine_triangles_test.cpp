// The two triangle fillers: rejection, vertex order, span ends, clipping and interpolation.
#include <memory>
#include <random>

#include "engine_fixtures.h"

namespace {

constexpr std::uint8_t Untouched = 0xEE;

struct Canvas {
    std::unique_ptr<Page> page = std::make_unique<Page>();
    std::unique_ptr<Page> texture = std::make_unique<Page>();

    Canvas() { page->bytes.fill(Untouched); }
    std::uint8_t At(int x, int y) const { return page->bytes[y * 320 + x]; }
    bool Drawn(int x, int y) const { return At(x, y) != Untouched; }
    int DrawnCount() const {
        int n = 0;
        for (auto b : page->bytes) n += b != Untouched;
        return n;
    }
    // The columns drawn in a row, as [first, last], or {-1, -1}.
    std::pair<int, int> RowExtent(int y) const {
        int first = -1, last = -1;
        for (int x = 0; x < 320; ++x) {
            if (!Drawn(x, y)) continue;
            if (first < 0) first = x;
            last = x;
        }
        return {first, last};
    }
    void Flat(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t x3,
              std::int16_t y3, std::int16_t colour = 7) {
        GouraudTriangle(x1, y1, x2, y2, x3, y3, 0, colour, 0, colour, 0, colour, *texture, *page);
    }
};

struct Corners {
    const char* what;
    std::int16_t x1, y1, x2, y2, x3, y3;
    bool drawn;
};

TEST(EngineTriangles, TrianglesOutsideTheFrameAreRejectedBeforeAnythingIsDrawn) {
    for (const Corners& c : {Corners{"all left", -1, 10, -50, 20, -3, 90, false},
                             Corners{"all at 319 or beyond", 319, 10, 400, 20, 330, 90, false},
                             Corners{"one corner at 318", 318, 10, 400, 20, 330, 90, true},
                             Corners{"top on row 199", 10, 199, 100, 199, 50, 300, false},
                             Corners{"top on row 198", 10, 198, 100, 198, 50, 300, true},
                             Corners{"bottom above the frame", 10, -90, 100, -1, 50, -1, false},
                             Corners{"bottom on row 0", 10, -90, 100, 0, 50, 0, true}}) {
        SCOPED_TRACE(c.what);
        Canvas canvas;
        canvas.Flat(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3);
        EXPECT_EQ(canvas.DrawnCount() > 0, c.drawn);
    }
}

TEST(EngineTriangles, ASpanCoversColumnsLeftMinusOneToRightMinusTwo) {
    // Flat top: the top row comes from the lower half, from x 10 to x 20.
    Canvas canvas;
    canvas.Flat(10, 50, 20, 50, 15, 60);
    EXPECT_EQ(canvas.RowExtent(49), std::make_pair(-1, -1));
    EXPECT_EQ(canvas.RowExtent(50), std::make_pair(9, 18));
    EXPECT_EQ(canvas.RowExtent(59), std::make_pair(13, 13));
    EXPECT_EQ(canvas.RowExtent(60), std::make_pair(-1, -1));

    // Flat bottom: the bottom row is drawn, from x 40 to x 60.
    Canvas bottom;
    bottom.Flat(50, 10, 40, 20, 60, 20);
    EXPECT_EQ(bottom.RowExtent(9), std::make_pair(-1, -1));
    EXPECT_EQ(bottom.RowExtent(20), std::make_pair(39, 58));
    EXPECT_EQ(bottom.RowExtent(21), std::make_pair(-1, -1));

    // At the left edge of the frame the first column written is 0.
    Canvas left;
    left.Flat(0, 50, 30, 50, 0, 80);
    EXPECT_EQ(left.RowExtent(50), std::make_pair(0, 28));
}

TEST(EngineTriangles, ATriangleOverTheWholeFrameFillsAllButColumn319) {
    Canvas canvas;
    canvas.Flat(-1000, -1000, 3000, -1000, -1000, 3000);
    for (int y = 0; y < 200; ++y) ASSERT_EQ(canvas.RowExtent(y), std::make_pair(0, 318)) << y;
    EXPECT_EQ(canvas.DrawnCount(), 200 * 319);
}

TEST(EngineTriangles, VertexOrderDoesNotChangeTheRowsCovered) {
    const std::int16_t x[3] = {40, 200, 120}, y[3] = {20, 90, 170};
    Canvas reference;
    reference.Flat(x[0], y[0], x[1], y[1], x[2], y[2]);
    const int order[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& o : order) {
        Canvas canvas;
        canvas.Flat(x[o[0]], y[o[0]], x[o[1]], y[o[1]], x[o[2]], y[o[2]]);
        EXPECT_EQ(canvas.page->bytes, reference.page->bytes) << o[0] << o[1] << o[2];
    }
    // A pointed top has no width on its first row.
    EXPECT_EQ(reference.RowExtent(20), std::make_pair(-1, -1));
    EXPECT_NE(reference.RowExtent(21).first, -1);
    EXPECT_NE(reference.RowExtent(169).first, -1);
    EXPECT_EQ(reference.RowExtent(171), std::make_pair(-1, -1));
}

TEST(EngineTriangles, TheColourFillUsesTheLowByteOfTheColourAndIgnoresU) {
    Canvas seven, other, negative;
    seven.Flat(30, 30, 200, 60, 90, 150, 7);
    GouraudTriangle(30, 30, 200, 60, 90, 150, 12, 7, -300, 7, 255, 7, *other.texture, *other.page);
    negative.Flat(30, 30, 200, 60, 90, 150, -40);
    int drawn = 0;
    for (std::size_t o = 0; o < 65536; ++o) {
        if (seven.page->bytes[o] == Untouched) continue;
        ++drawn;
        ASSERT_EQ(seven.page->bytes[o], 7);
        ASSERT_EQ(other.page->bytes[o], 7);
        ASSERT_EQ(negative.page->bytes[o], 216);
    }
    EXPECT_GT(drawn, 5000);
    EXPECT_EQ(other.DrawnCount(), drawn);
    EXPECT_EQ(negative.DrawnCount(), drawn);
}

// A flat-top triangle whose colour runs 0 .. 100 over the 100 pixels of its top row gives a span
// gradient of exactly one colour step per pixel.
TEST(EngineTriangles, SpansStepTheirValueOnceEveryPixelFromTheLeftEnd) {
    Canvas canvas;
    GouraudTriangle(10, 50, 110, 50, 10, 150, 0, 0, 0, 100, 0, 0, *canvas.texture, *canvas.page);
    for (int y = 50; y < 150; ++y) {
        const auto [first, last] = canvas.RowExtent(y);
        ASSERT_EQ(first, 9) << y;
        for (int x = first; x <= last; ++x) ASSERT_EQ(canvas.At(x, y), x - 9) << x << "," << y;
    }
}

TEST(EngineTriangles, TheTextureFillReadsTexelVTimes256PlusU) {
    Canvas columns, rows;
    for (int o = 0; o < 65536; ++o) {
        columns.texture->bytes[o] = static_cast<std::uint8_t>(o & 0xFF);
        rows.texture->bytes[o] = static_cast<std::uint8_t>(o >> 8);
    }
    TextureTriangle(10, 50, 110, 50, 10, 150, 20, 5, 120, 5, 20, 5, *columns.texture, *columns.page);
    TextureTriangle(10, 50, 110, 50, 10, 150, 20, 5, 120, 5, 20, 5, *rows.texture, *rows.page);
    for (int x = 9; x <= 108; ++x) {
        EXPECT_EQ(columns.At(x, 50), 20 + x - 9) << x;
        EXPECT_EQ(rows.At(x, 50), 5) << x;
    }
}

TEST(EngineTriangles, TheLeftClipStartsColumnZeroWithTheValueOfColumnMinusOne) {
    // The span from x = -5 to x = 95 would write columns -6 .. 93 with 0 .. 99; clipped, column 0
    // takes the value of column -1, and the span ends at column 93 as before.
    Canvas canvas;
    GouraudTriangle(-5, 50, 95, 50, -5, 150, 0, 0, 0, 100, 0, 0, *canvas.texture, *canvas.page);
    EXPECT_EQ(canvas.RowExtent(50), std::make_pair(0, 93));
    for (int x = 0; x <= 93; ++x) EXPECT_EQ(canvas.At(x, 50), x + 5) << x;
}

TEST(EngineTriangles, RowsAboveTheFrameAreSteppedThrough) {
    Canvas clipped, whole;
    GouraudTriangle(10, -50, 250, 20, 60, 150, 0, 10, 0, 200, 0, 90, *clipped.texture, *clipped.page);
    GouraudTriangle(10, 0, 250, 70, 60, 200, 0, 10, 0, 200, 0, 90, *whole.texture, *whole.page);
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 320; ++x) ASSERT_EQ(clipped.At(x, y), whole.At(x, y + 50)) << x << "," << y;
    }
}

TEST(EngineTriangles, AMidVertexBelowTheFrameEndsTheFillAtRow199) {
    Canvas canvas;
    canvas.Flat(100, 150, 160, 260, 60, 400);
    EXPECT_NE(canvas.RowExtent(199).first, -1);
    int inRows = 0;
    for (int y = 150; y < 200; ++y) {
        const auto [first, last] = canvas.RowExtent(y);
        inRows += first < 0 ? 0 : last - first + 1;
    }
    EXPECT_EQ(canvas.DrawnCount(), inRows);
}

// Writes of a fill do not depend on what the page holds, so any byte written outside the allowed
// area differs from the fill pattern of at least one of two pages.
TEST(EngineTriangles, NoTriangleWritesOutsideRows0To199AndColumns0To318) {
    auto zeros = std::make_unique<Page>(), ones = std::make_unique<Page>(), texture = std::make_unique<Page>();
    zeros->bytes.fill(0x00);
    ones->bytes.fill(0xFF);
    std::mt19937 rng(20240611);
    for (auto& b : texture->bytes) b = static_cast<std::uint8_t>(rng());

    const auto in = [&rng](int lo, int hi) {
        return static_cast<std::int16_t>(std::uniform_int_distribution<int>(lo, hi)(rng));
    };
    for (int n = 0; n < 60000; ++n) {
        std::int16_t x[3], y[3], u[3], v[3];
        const int kind = n % 6;
        for (int i = 0; i < 3; ++i) {
            switch (kind) {
                case 0: x[i] = in(-40, 360), y[i] = in(-40, 240); break;       // near the frame
                case 1: x[i] = in(-16000, 16000), y[i] = in(-16000, 16000); break;
                case 2: x[i] = in(310, 330), y[i] = in(190, 210); break;       // the far corner
                case 3: x[i] = in(-10, 10), y[i] = in(-10, 10); break;         // the near corner
                case 4: x[i] = in(-32768, 32767), y[i] = in(-32768, 32767); break;
                default: x[i] = in(-400, 700), y[i] = in(-300, 500); break;
            }
            u[i] = in(-300, 600);
            v[i] = in(-300, 600);
        }
        switch (in(0, 3)) {  // degenerate: corners shared or on one line
            case 0: x[2] = x[0], y[2] = y[0]; break;
            case 1:
                x[2] = static_cast<std::int16_t>((x[0] + x[1]) / 2);
                y[2] = static_cast<std::int16_t>((y[0] + y[1]) / 2);
                break;
            default: break;
        }
        for (Page* page : {zeros.get(), ones.get()}) {
            if (n % 2 == 0) {
                TextureTriangle(x[0], y[0], x[1], y[1], x[2], y[2], u[0], v[0], u[1], v[1], u[2], v[2], *texture, *page);
            } else {
                GouraudTriangle(x[0], y[0], x[1], y[1], x[2], y[2], u[0], v[0], u[1], v[1], u[2], v[2], *texture, *page);
            }
        }
    }
    int written = 0;
    for (int o = 0; o < 65536; ++o) {
        const bool allowed = o < 64000 && o % 320 != 319;
        const bool changed = zeros->bytes[o] != 0x00 || ones->bytes[o] != 0xFF;
        if (allowed) {
            written += changed;
        } else {
            ASSERT_FALSE(changed) << "offset " << o;
        }
    }
    EXPECT_EQ(written, 200 * 319);
}

// The bytes both fills write, pinned as digests of the pages they leave, so that a change made for
// speed or structure shows at once if it alters a single pixel. Each group of triangles is drawn
// one after another onto a page holding a pattern, the texture another pattern; the corners come
// from a fixed linear congruential sequence (the standard distributions differ between libraries).
struct DigestGroup {
    const char* what;
    int xLo, xHi, yLo, yHi;  // corners
    int uvLo, uvHi;          // texture coordinates or colours
    int count;
    std::uint64_t texture, colour;  // FNV-1a of the page after the group
};

struct Sequence {
    std::uint32_t state;
    int In(int lo, int hi) {
        state = state * 1664525u + 1013904223u;
        return lo + static_cast<int>((state >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
    }
};

std::uint64_t Fnv1a(const Page& page) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : page.bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

template <bool texture>
std::uint64_t DrawnDigest(const DigestGroup& g, Sequence& seq) {
    auto page = std::make_unique<Page>(), source = std::make_unique<Page>();
    for (int o = 0; o < 65536; ++o) {
        page->bytes[o] = static_cast<std::uint8_t>(o * 7 + (o >> 9));
        source->bytes[o] = static_cast<std::uint8_t>((o * 37) ^ (o >> 8));
    }
    for (int n = 0; n < g.count; ++n) {
        std::int16_t c[12];
        for (int i = 0; i < 3; ++i) {
            const int x = seq.In(g.xLo, g.xHi), y = seq.In(g.yLo, g.yHi);
            // Small triangles: the later corners near the first.
            const bool near = g.xHi - g.xLo > 40 && n % 3 == 0 && i > 0;
            c[2 * i] = static_cast<std::int16_t>(near ? c[0] + seq.In(-12, 12) : x);
            c[2 * i + 1] = static_cast<std::int16_t>(near ? c[1] + seq.In(-12, 12) : y);
            c[6 + 2 * i] = static_cast<std::int16_t>(seq.In(g.uvLo, g.uvHi));
            c[7 + 2 * i] = static_cast<std::int16_t>(seq.In(g.uvLo, g.uvHi));
        }
        switch (seq.In(0, 5)) {  // degenerate: corners shared, on one line, or on one row
            case 0: c[4] = c[0], c[5] = c[1]; break;
            case 1:
                c[4] = static_cast<std::int16_t>((c[0] + c[2]) / 2);
                c[5] = static_cast<std::int16_t>((c[1] + c[3]) / 2);
                break;
            case 2: c[3] = c[1]; break;
            case 3: c[5] = c[3]; break;
            default: break;
        }
        if constexpr (texture) {
            TextureTriangle(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], *source, *page);
        } else {
            GouraudTriangle(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], *source, *page);
        }
    }
    return Fnv1a(*page);
}

TEST(EngineTriangles, FillsWriteTheBytesTheyAlwaysHave) {
    const DigestGroup groups[] = {
        {"small, in the frame", -4, 324, -4, 204, 0, 255, 3000, 0xbfc32e937ded58c4ull, 0x9b9f246367e178aull},
        {"near the frame", -40, 360, -40, 240, -300, 600, 3000, 0x37dd3a396fb50ec2ull, 0x6e228e78cc885b28ull},
        {"the near corner", -10, 10, -10, 10, 0, 255, 3000, 0x9ae578755028a6a9ull, 0x50807926fd4f9fa5ull},
        {"the far corner", 310, 330, 190, 210, 0, 255, 3000, 0xd86224bcbdd96e1bull, 0xdf6f0852121714acull},
        {"as far as the effects reach", -16000, 16000, -16000, 16000, -300, 600, 1000, 0x47d7638d46c395a4ull, 0xc1b482cd56b717afull},
        {"any 16-bit corner and value", -32768, 32767, -32768, 32767, -32768, 32767, 1000, 0xf3c4d797eb340bd2ull, 0x49da9e3f9059c69eull},
    };
    for (const DigestGroup& g : groups) {
        SCOPED_TRACE(g.what);
        Sequence textureSeq{20261225}, colourSeq{20261225};
        EXPECT_EQ(DrawnDigest<true>(g, textureSeq), g.texture);
        EXPECT_EQ(DrawnDigest<false>(g, colourSeq), g.colour);
    }
}

}  // namespace
