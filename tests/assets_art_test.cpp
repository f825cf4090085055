// The embedded ball object: file layout, a closed and consistently wound surface, its extent,
// and how the last effect's culling sees it. The projection below is a model of the engine's
// rule written here, so the object is checked on its own, whatever the engine does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "common/arithmetic.h"
#include "common/little_endian.h"
#include "platform/embedded_files.h"

namespace {
using platform::GetLe16;

struct Ball {
    std::uint16_t lastPoint = 0, lastFace = 0;
    std::vector<std::array<std::int32_t, 3>> points;
    std::vector<std::array<std::uint16_t, 3>> faces;
};

Ball ReadBall() {
    const auto d = platform::EmbeddedData("kule.fen");
    Ball b;
    b.lastPoint = GetLe16(d, 0);
    b.lastFace = GetLe16(d, 2);
    std::size_t at = 4;
    for (int i = 0; i <= b.lastPoint; ++i, at += 6)
        b.points.push_back({static_cast<std::int16_t>(GetLe16(d, at)), static_cast<std::int16_t>(GetLe16(d, at + 2)),
                            static_cast<std::int16_t>(GetLe16(d, at + 4))});
    for (int i = 0; i <= b.lastFace; ++i, at += 6) b.faces.push_back({GetLe16(d, at), GetLe16(d, at + 2), GetLe16(d, at + 4)});
    return b;
}

class BallFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(platform::EmbeddedData("kule.fen").size(), 3616u);
        ball = ReadBall();
    }
    Ball ball;
};

TEST_F(BallFile, HeaderCountsAndCornersAreInRange) {
    EXPECT_EQ(ball.lastPoint, 201);
    EXPECT_EQ(ball.lastFace, 399);
    std::vector<int> uses(ball.points.size(), 0);
    for (const auto& f : ball.faces) {
        for (auto c : f) {
            ASSERT_LE(c, 201);
            ++uses[c];
        }
        EXPECT_TRUE(f[0] != f[1] && f[1] != f[2] && f[0] != f[2]);
    }
    for (std::size_t p = 0; p < uses.size(); ++p) EXPECT_GE(uses[p], 3) << "point " << p;
}

// Every edge is shared by exactly two faces that run along it in opposite directions:
// the surface is closed and all faces are wound the same way round.
TEST_F(BallFile, SurfaceIsClosedAndConsistentlyWound) {
    std::map<std::pair<int, int>, int> directed;
    for (const auto& f : ball.faces)
        for (int k = 0; k < 3; ++k) ++directed[{f[k], f[(k + 1) % 3]}];
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1) << edge.first << "->" << edge.second;
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << edge.first << "->" << edge.second;
    }
    EXPECT_EQ(directed.size(), 3 * ball.faces.size());
    // Euler characteristic of a sphere.
    EXPECT_EQ(static_cast<int>(ball.points.size()) - static_cast<int>(directed.size() / 2) +
                  static_cast<int>(ball.faces.size()),
              2);
}

TEST_F(BallFile, SpansGiveTheCentringOffsets) {
    const std::array<std::pair<int, int>, 3> spans{{{-228, 101}, {-209, 121}, {-163, 166}}};
    const std::array<int, 3> offsets{63, 44, -1};
    for (int axis = 0; axis < 3; ++axis) {
        int lo = ball.points[0][axis], hi = lo;
        for (const auto& p : ball.points) {
            lo = std::min(lo, p[axis]);
            hi = std::max(hi, p[axis]);
        }
        EXPECT_EQ(lo, spans[axis].first) << "axis " << axis;
        EXPECT_EQ(hi, spans[axis].second) << "axis " << axis;
        EXPECT_EQ(-(hi + lo) / 2, offsets[axis]) << "axis " << axis;
    }
}

using Vec = std::array<double, 3>;

// The ball as the loader's centring leaves it: its bounding box around the origin.
std::vector<Vec> CentredPoints(const Ball& b) {
    std::array<int, 3> lo = b.points[0], hi = b.points[0];
    for (const auto& p : b.points)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    std::vector<Vec> out;
    for (const auto& p : b.points) {
        Vec v{};
        for (int a = 0; a < 3; ++a) v[a] = p[a] - (hi[a] + lo[a]) / 2;
        out.push_back(v);
    }
    return out;
}

// Then warped as the program does, by (100, 140, 100, 10, 10, 10).
std::vector<Vec> WarpedPoints(std::vector<Vec> pts) {
    for (Vec& p : pts) {
        const auto [x, y, z] = p;
        p = {x + std::nearbyint(std::sin(y / 140.0 * std::numbers::pi) * 10),
             y + std::nearbyint(std::cos(z / 100.0 * std::numbers::pi) * 10),
             z + std::nearbyint(std::cos(x / 100.0 * std::numbers::pi) * 10)};
    }
    return pts;
}

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Centroid(const Vec& a, const Vec& b, const Vec& c) {
    return {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
}

// The face normal the engine computes, (a - b) x (b - c), leaves the ball through every face,
// before and after the warp, so the vertex normals (the texture coordinates) point outward.
TEST_F(BallFile, FaceNormalsPointOutward) {
    const auto centred = CentredPoints(ball);
    for (const auto& pts : {centred, WarpedPoints(centred)})
        for (std::size_t f = 0; f < ball.faces.size(); ++f) {
            const auto& [a, b, c] = ball.faces[f];
            const Vec n = Cross(Sub(pts[a], pts[b]), Sub(pts[b], pts[c]));
            EXPECT_GT(Dot(n, Centroid(pts[a], pts[b], pts[c])), 0) << "face " << f;
        }
}

// One frame of the last effect: the rotation, perspective and culling rule of the engine with
// KeepNegativeFaces 1, KeepPositiveFaces 0 and DepthCeiling -50, at the effect's angles.
struct ProjectedFrame {
    std::vector<std::array<double, 3>> view;  // rotated points, depth added
    std::vector<std::int16_t> sx, sy, depth;
};

std::array<float, 2049> MakeSinTable() {
    std::array<float, 2049> t{};
    for (int i = 0; i <= 2048; ++i) t[i] = static_cast<float>(std::sin(i * std::numbers::pi_v<long double> / 1024));
    return t;
}
const std::array<float, 2049> Sines = MakeSinTable();
float S(std::uint16_t a) { return Sines[a >> 5]; }
float C(std::uint16_t a) { return Sines[PageIndex(a - 16384) >> 5]; }

ProjectedFrame Project(const std::vector<Vec>& pts, std::uint16_t an1, std::uint16_t an2, std::uint16_t an3,
                       std::int16_t distance) {
    const float s1 = S(an1), c1 = C(an1), s2 = S(an2), c2 = C(an2), s3 = S(an3), c3 = C(an3);
    const std::array<std::array<float, 3>, 3> m{{{c2 * c3 + s2 * s1 * s3, -c2 * s3 + c3 * s2 * s1, c1 * s2},
                                                 {c1 * s3, c1 * c3, -s1},
                                                 {-c3 * s2 + c2 * s1 * s3, s2 * s3 + c2 * c3 * s1, c2 * c1}}};
    ProjectedFrame fr;
    for (const Vec& p : pts) {
        std::array<long double, 3> r{};
        for (int k = 0; k < 3; ++k)
            r[k] = static_cast<long double>(m[k][0]) * p[0] + static_cast<long double>(m[k][1]) * p[1] +
                   static_cast<long double>(m[k][2]) * p[2];
        fr.view.push_back({static_cast<double>(r[0]), static_cast<double>(r[1]), static_cast<double>(r[2]) + distance});
        std::int16_t d = static_cast<std::int16_t>(std::nearbyint(r[2]) + distance);
        if (d >= -3) d = -3;
        auto screen = [d](long double v, int centre) {
            std::int32_t q = static_cast<std::int32_t>(std::nearbyint(v)) * 256 / d;
            q = std::clamp(q, -16000, 16000);
            return static_cast<std::int16_t>(q + centre);
        };
        fr.sx.push_back(screen(r[0], 160));
        fr.sy.push_back(screen(r[1], 100));
        fr.depth.push_back(d);
    }
    return fr;
}

// The cross product the culling tests, after its range reduction: exactly, and as the engine
// keeps it in 16 bits. Far off screen the two can differ, and then the wrap decides.
struct Cross16 {
    std::int32_t exact;
    std::int16_t kept;
};

Cross16 CullCross(const ProjectedFrame& fr, int a, int b, int c) {
    std::int16_t dx1 = fr.sx[b] - fr.sx[c], dy1 = fr.sy[b] - fr.sy[c];
    std::int16_t dx2 = fr.sx[b] - fr.sx[a], dy2 = fr.sy[b] - fr.sy[a];
    auto halve = [&] {
        dx1 >>= 1, dy1 >>= 1, dx2 >>= 1, dy2 >>= 1;
    };
    if (dy2 < -127) halve();
    if (dx2 < -127) halve();
    if (dx1 < -127) halve();
    if (dy1 < -127) halve();
    if (dy2 >= 127) halve();
    if (dx2 >= 127) halve();
    if (dx1 >= 127) halve();
    if (dy1 >= 127) halve();
    const std::int32_t exact = dx1 * dy2 - dy1 * dx2;
    return {exact, static_cast<std::int16_t>(exact)};
}

bool Drawn(const ProjectedFrame& fr, const std::array<std::uint16_t, 3>& f) {
    const int key = static_cast<std::int16_t>(fr.depth[f[0]] + fr.depth[f[1]] + fr.depth[f[2]]);
    return CullCross(fr, f[0], f[1], f[2]).kept < 0 && key > -32000 && key < -50;
}

bool Covers(const ProjectedFrame& fr, const std::array<std::uint16_t, 3>& f, int px, int py) {
    auto edge = [&](int i, int j) {
        return static_cast<std::int64_t>(fr.sx[j] - fr.sx[i]) * (py - fr.sy[i]) -
               static_cast<std::int64_t>(fr.sy[j] - fr.sy[i]) * (px - fr.sx[i]);
    };
    const std::int64_t e0 = edge(f[0], f[1]), e1 = edge(f[1], f[2]), e2 = edge(f[2], f[0]);
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

// The effect swings the ball between 30 and 70 units in front of the eye, which is less than
// its radius: the eye is inside the ball and looks at the inner side of its far wall. The
// culling must keep exactly the faces whose inner side is turned to the eye, and those faces
// must fill the screen in every frame.
TEST_F(BallFile, LastEffectSeesTheInnerWallFillingTheScreen) {
    const auto shaped = WarpedPoints(CentredPoints(ball));
    for (int t = 0; t < 3000; t += 37) {
        const double pt = std::numbers::pi * t;
        const auto an1 = static_cast<std::uint16_t>(16 * static_cast<int>(std::nearbyint(340 * std::cos(pt / 412))));
        const auto an2 = static_cast<std::uint16_t>(16 * static_cast<int>(std::nearbyint(340 * std::cos(pt / 256))));
        const auto an3 = static_cast<std::uint16_t>(128 * t);
        const auto dist = static_cast<std::int16_t>(std::nearbyint(20 * std::sin(pt / 128)) - 50);
        const ProjectedFrame fr = Project(shaped, an1, an2, an3, dist);
        const Vec centre{0, 0, static_cast<double>(dist)};

        std::vector<const std::array<std::uint16_t, 3>*> drawn;
        int judged = 0;
        for (const auto& f : ball.faces) {
            if (Drawn(fr, f)) drawn.push_back(&f);
            const Vec &a = fr.view[f[0]], &b = fr.view[f[1]], &c = fr.view[f[2]];
            const bool inFront = fr.depth[f[0]] < -3 && fr.depth[f[1]] < -3 && fr.depth[f[2]] < -3;
            if (!inFront) continue;
            Vec out = Cross(Sub(b, a), Sub(c, a));
            if (Dot(out, Sub(Centroid(a, b, c), centre)) < 0) out = {-out[0], -out[1], -out[2]};
            // Seen nearly edge-on the integer screen rounding may go either way.
            const double facing = Dot(out, a) / std::sqrt(Dot(out, out) * Dot(a, a));
            if (std::abs(facing) < 0.05) continue;
            const Cross16 cross = CullCross(fr, f[0], f[1], f[2]);
            if (cross.exact != cross.kept) continue;
            ++judged;
            EXPECT_EQ(cross.kept < 0, facing > 0) << "t " << t << " face " << (&f - &ball.faces[0]);
        }
        EXPECT_GT(judged, 150) << "t " << t;
        for (int py = 0; py < 200; py += 8)
            for (int px = 0; px < 320; px += 8) {
                bool covered = false;
                for (const auto* f : drawn) covered = covered || Covers(fr, *f, px, py);
                ASSERT_TRUE(covered) << "t " << t << " pixel " << px << "," << py;
            }
    }
}

}  // namespace
