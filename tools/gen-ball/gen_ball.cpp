// Makes kule.fen: a lumpy ball in the engine's object file format.
//   gen-ball OUT.fen
// A latitude-longitude sphere: a pole, 10 rings of 20 points, a pole (202 points) and
// 20 + 9*40 + 20 = 400 triangles. Every face is wound so that (b - a) x (c - a) points
// out of the ball, the winding the engine's default culling keeps when it faces the viewer.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <vector>

#include "common/little_endian.h"

namespace {

constexpr int Rings = 10;
constexpr int Segments = 20;
constexpr int PointCount = 2 + Rings * Segments;
constexpr int FaceCount = 2 * Segments + 2 * Segments * (Rings - 1);

// Extent of the ball on each axis. It sits off the origin on purpose: the loader's
// centring moves it by (63, 44, -1).
struct Span {
    int lo, hi;
};
constexpr std::array<Span, 3> Spans{{{-228, 101}, {-209, 121}, {-163, 166}}};

struct Vec {
    double x, y, z;
};

// Radius over the unit sphere: a few smooth bumps, taken from the direction itself so
// that the poles get one value however they are approached.
double Lumpiness(const Vec& d) {
    return 1.0 + 0.10 * std::sin(2.7 * d.x + 1.3 * d.z + 0.5) + 0.07 * std::cos(3.1 * d.y - 1.7 * d.x) +
           0.05 * std::sin(4.3 * d.z + 2.2 * d.y + 1.0) + 0.04 * std::sin(4.9 * d.x - 4.1 * d.y + 3.7 * d.z + 2.0);
}

Vec SurfacePoint(double polar, double azimuth) {
    const Vec d{std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth)};
    const double r = Lumpiness(d);
    return {r * d.x, r * d.y, r * d.z};
}

// Point 0 is the top pole (+y), then ring by ring from the top, each ring in order of
// increasing azimuth, and the bottom pole last.
std::vector<Vec> BallPoints() {
    std::vector<Vec> pts;
    pts.push_back(SurfacePoint(0.0, 0.0));
    for (int i = 0; i < Rings; ++i)
        for (int j = 0; j < Segments; ++j)
            pts.push_back(SurfacePoint(std::numbers::pi * (i + 1) / (Rings + 1),
                                       2.0 * std::numbers::pi * j / Segments));
    pts.push_back(SurfacePoint(std::numbers::pi, 0.0));
    return pts;
}

struct Face {
    std::uint16_t a, b, c;
};

std::uint16_t RingPoint(int ring, int seg) {
    return static_cast<std::uint16_t>(1 + ring * Segments + seg % Segments);
}

// Going round a ring with increasing azimuth and then down towards the bottom pole turns
// the outward way, so each triangle lists its corners in that order.
std::vector<Face> BallFaces() {
    constexpr std::uint16_t Top = 0;
    constexpr std::uint16_t Bottom = PointCount - 1;
    std::vector<Face> faces;
    for (int j = 0; j < Segments; ++j) faces.push_back({Top, RingPoint(0, j + 1), RingPoint(0, j)});
    for (int i = 0; i + 1 < Rings; ++i)
        for (int j = 0; j < Segments; ++j) {
            faces.push_back({RingPoint(i, j), RingPoint(i, j + 1), RingPoint(i + 1, j + 1)});
            faces.push_back({RingPoint(i, j), RingPoint(i + 1, j + 1), RingPoint(i + 1, j)});
        }
    for (int j = 0; j < Segments; ++j)
        faces.push_back({RingPoint(Rings - 1, j), RingPoint(Rings - 1, j + 1), Bottom});
    return faces;
}

// Scales each axis on its own so the ball spans exactly its given extent; the extreme
// points land on the bounds themselves.
std::vector<std::array<std::int16_t, 3>> FitToSpans(const std::vector<Vec>& pts) {
    std::vector<std::array<std::int16_t, 3>> out(pts.size());
    for (int axis = 0; axis < 3; ++axis) {
        auto coord = [axis](const Vec& v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
        double lo = coord(pts[0]), hi = lo;
        for (const Vec& v : pts) {
            lo = std::min(lo, coord(v));
            hi = std::max(hi, coord(v));
        }
        const Span s = Spans[axis];
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const double t = (coord(pts[i]) - lo) / (hi - lo);
            out[i][axis] = static_cast<std::int16_t>(s.lo + std::nearbyint(t * (s.hi - s.lo)));
        }
    }
    return out;
}

std::vector<std::uint8_t> ObjectFile() {
    const auto points = FitToSpans(BallPoints());
    const auto faces = BallFaces();
    std::vector<std::uint8_t> out;
    platform::AppendLe16(out, static_cast<std::uint16_t>(points.size() - 1));
    platform::AppendLe16(out, static_cast<std::uint16_t>(faces.size() - 1));
    for (const auto& p : points)
        for (std::int16_t c : p) platform::AppendLe16(out, static_cast<std::uint16_t>(c));
    for (const Face& f : faces) {
        platform::AppendLe16(out, f.a);
        platform::AppendLe16(out, f.b);
        platform::AppendLe16(out, f.c);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen-ball OUT.fen\n");
        return 2;
    }
    const std::vector<std::uint8_t> file = ObjectFile();
    static_assert(4 + 6 * PointCount + 6 * FaceCount == 3616);
    std::ofstream f(argv[1], std::ios::binary);
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!f) {
        std::fprintf(stderr, "gen-ball: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
