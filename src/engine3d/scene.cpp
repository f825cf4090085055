// The scene: objects rotated and projected into the scene arrays, back faces culled, the queue
// sorted far to near and painted in that order.
#include <algorithm>
#include <utility>

#include "engine3d/engine.h"
#include "engine3d/rasteriser.h"
#include "common/arithmetic.h"
#include "platform/console.h"
#include "platform/halt.h"

namespace {


// Builds a frame from up to four objects and paints it. The calls go ClearScene, ProjectObject for
// each object, SortScene, then DrawScene, with SceneObjects, SceneFaces and ScenePoints carrying
// the fill level between them. ProjectObject places the points, queues the faces whose winding and
// depth pass, and only then advances the counters and records which faces are the object's.
// DrawScene follows FaceOrder and looks up each face's owner for its pages and draw mode. A
// missing install or an exceeded capacity ends the program.
[[noreturn]] void SceneFailure() {
    SetTextMode();
    platform::WriteLn("Ehh");
    platform::Halt(1);
}

Extended S(std::uint16_t angle) { return SinTable[angle >> 5]; }
// The sine a quarter turn back: -cos at table precision.
Extended C(std::uint16_t angle) { return SinTable[PageIndex(angle - 16384) >> 5]; }

struct Matrix {
    float x[3], y[3], d[3];
};

// With all angles 0 the sines are 0 and each C is -1; every diagonal term multiplies two C values,
// so the signs cancel and the matrix is the identity.
Matrix RotationMatrix(std::uint16_t angle1, std::uint16_t angle2, std::uint16_t angle3) {
    const Extended s1 = S(angle1), c1 = C(angle1), s2 = S(angle2), c2 = C(angle2), s3 = S(angle3), c3 = C(angle3);
    const auto f = [](Extended v) { return static_cast<float>(v); };
    return {{f(c2 * c3 + s2 * s1 * s3), f(-c2 * s3 + c3 * s2 * s1), f(c1 * s2)},
            {f(c1 * s3), f(c1 * c3), f(-s1)},
            {f(-c3 * s2 + c2 * s1 * s3), f(s2 * s3 + c2 * c3 * s1), f(c2 * c1)}};
}

std::int32_t RoundedDot(const float row[3], std::int16_t x, std::int16_t y, std::int16_t z) {
    const Extended sum = Extended(row[0]) * x + Extended(row[1]) * y + Extended(row[2]) * z;
    return Round(sum);
}

void ProjectPoints(const Object3D& obj, const Matrix& m, std::int16_t centreX, std::int16_t centreY,
                   std::int16_t distance) {
    const std::uint32_t s = ScenePoints;
    for (std::uint32_t i = 0; i <= obj.LastPoint; ++i) {
        const std::int16_t x = obj.PointX[i], y = obj.PointY[i], z = obj.PointZ[i];
        auto depth = static_cast<std::int16_t>(RoundedDot(m.d, x, y, z) + distance);
        // Points in front of the viewer have negative depth; nearer ones and those behind are held
        // at -3, which also keeps the divisor below from being 0.
        if (depth >= -3) depth = -3;
        // With a rotated x of 100 and depth -500 this is 25600 / -500 = -51, so centreX 160 gives
        // column 109. The clamp leaves room to add the centre in 16 bits.
        const std::int32_t px = std::clamp(RoundedDot(m.x, x, y, z) * 256 / depth, -16000, 16000);
        const std::int32_t py = std::clamp(RoundedDot(m.y, x, y, z) * 256 / depth, -16000, 16000);
        ScreenX[s + i] = static_cast<std::int16_t>(px + centreX);
        ScreenY[s + i] = static_cast<std::int16_t>(py + centreY);
        ScreenDepth[s + i] = depth;
    }
}

// The screen-space winding of the face, with the edges halved until the product fits 16 bits.
std::int16_t Winding(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    const auto diff = [](std::int16_t p, std::int16_t q) { return static_cast<std::int16_t>(p - q); };
    std::int16_t dx1 = diff(ScreenX[b], ScreenX[c]), dy1 = diff(ScreenY[b], ScreenY[c]);
    std::int16_t dx2 = diff(ScreenX[b], ScreenX[a]), dy2 = diff(ScreenY[b], ScreenY[a]);
    const auto halve = [&] {
        dx1 = static_cast<std::int16_t>(dx1 >> 1);
        dy1 = static_cast<std::int16_t>(dy1 >> 1);
        dx2 = static_cast<std::int16_t>(dx2 >> 1);
        dy2 = static_cast<std::int16_t>(dy2 >> 1);
    };
    // All four differences are halved together, which keeps their proportion, and each test sees
    // the result of those before it. With dx1 = dy2 = 300 and the others 0, dy2 halves both to
    // 150, then dx1 halves them to 75, and the product is 5625.
    if (dy2 < -127) halve();
    if (dx2 < -127) halve();
    if (dx1 < -127) halve();
    if (dy1 < -127) halve();
    if (dy2 >= 127) halve();
    if (dx2 >= 127) halve();
    if (dx1 >= 127) halve();
    if (dy1 >= 127) halve();
    return static_cast<std::int16_t>(dx1 * dy2 - dy1 * dx2);
}

bool Visible(std::int16_t cross) {
    // Zero counts as positive, so a face seen edge-on goes with KeepPositiveFaces.
    return (KeepNegativeFaces != 0 && cross < 0) || (KeepPositiveFaces != 0 && cross >= 0);
}

// Faces are written from SceneFaces on without advancing it; the caller commits the returned
// count. Corner numbers are shifted by ScenePoints so that they name this object's projected
// points.
std::uint16_t QueueFaces(const Object3D& obj) {
    const auto s = ScenePoints;
    std::uint16_t n = 0;
    for (std::uint32_t j = 0; j <= obj.LastFace; ++j) {
        const auto a = static_cast<std::uint16_t>(obj.CornerA[j] + s);
        const auto b = static_cast<std::uint16_t>(obj.CornerB[j] + s);
        const auto c = static_cast<std::uint16_t>(obj.CornerC[j] + s);
        if (!Visible(Winding(a, b, c))) continue;
        const auto key = static_cast<std::int16_t>(ScreenDepth[a] + ScreenDepth[b] + ScreenDepth[c]);
        if (!(DepthFloor < key && key < DepthCeiling)) continue;
        const auto q = static_cast<std::uint16_t>(SceneFaces + n);
        FaceOrder[q] = q;
        SceneA[q] = a;
        SceneB[q] = b;
        SceneC[q] = c;
        FaceKey[q] = key;
        ++n;
    }
    return n;
}

std::int16_t KeyAt(int i) { return FaceKey[FaceOrder[i]]; }

// Quicksort by ascending key, so the most negative sums, the farthest faces, come first. Keys
// -900, -3000, -1500 give the order 1, 2, 0. It needs lo <= hi and may reorder equal keys.
void Sort(int lo, int hi) {
    int i = lo, j = hi;
    const std::int16_t pivot = KeyAt((lo + hi) / 2);
    do {
        while (KeyAt(i) < pivot) ++i;
        while (KeyAt(j) > pivot) --j;
        if (i <= j) {
            std::swap(FaceOrder[i], FaceOrder[j]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (lo < j) Sort(lo, j);
    if (i < hi) Sort(i, hi);
}

void SetVertex(std::int16_t& x, std::int16_t& y, std::int16_t& u, std::int16_t& v, std::uint16_t p) {
    x = ScreenX[p];
    y = ScreenY[p];
    u = TexU[p];
    v = TexV[p];
}

}  // namespace

void ClearScene() {
    SceneObjects = 0;
    SceneFaces = 0;
    ScenePoints = 0;
}

void ProjectObject(const Object3D& obj, std::uint16_t angle1, std::uint16_t angle2, std::uint16_t angle3,
                   std::uint8_t colour, std::int16_t centreX, std::int16_t centreY, std::int16_t distance,
                   std::uint8_t drawMode, const Page& textureSeg, Page& targetSeg) {
    // Sums in 32 bits: a 16-bit sum that wrapped would pass the check and overrun the arrays.
    if (!EngineInstalled || std::uint32_t{obj.LastFace} + SceneFaces > MaxFaces ||
        std::uint32_t{obj.LastPoint} + ScenePoints > MaxPoints) {
        SceneFailure();
    }
    ProjectPoints(obj, RotationMatrix(angle1, angle2, angle3), centreX, centreY, distance);
    const std::uint16_t n = QueueFaces(obj);
    // Nothing is committed here: ScenePoints stays, and the next object overwrites these points.
    if (n == 0) return;
    // The object table is full: a fifth object would have nowhere to say where its faces go.
    if (SceneObjects >= SceneObjectLimit) SceneFailure();

    const std::uint32_t s = ScenePoints;
    for (std::uint32_t i = 0; i <= obj.LastPoint; ++i) {
        // The normal bytes are copied unrotated, so a point keeps its texel whatever the angles.
        TexU[s + i] = obj.NormalX[i];
        TexV[s + i] = obj.NormalY[i];
    }
    ++SceneObjects;
    SceneFaces = static_cast<std::uint16_t>(SceneFaces + n);
    ScenePoints = static_cast<std::uint16_t>(ScenePoints + obj.LastPoint + 1);
    // FaceEnd is exclusive and runs on over the objects: 8 faces and then 5 give 8 and 13. The
    // entry keeps the addresses of both pages, so they must live until DrawScene is done.
    SceneObject[SceneObjects - 1] = {SceneFaces, &textureSeg, &targetSeg, drawMode, colour};
}

void SortScene() {
    if (SceneFaces != 0 && SortFaces == 1) Sort(0, SceneFaces - 1);
}

void DrawScene() {
    for (std::uint32_t i = 0; i < SceneFaces; ++i) {
        const std::uint16_t f = FaceOrder[i];
        // The queue index f, not the draw position i, tells the owner: with ends 8 and 13, face 9
        // belongs to k = 1. The last end equals SceneFaces, which stops the search.
        int k = 0;
        while (SceneObject[k].FaceEnd <= f) ++k;
        const SceneObjectEntry& entry = SceneObject[k];
        TriangleSetup.TargetSeg = entry.TargetSeg;
        TriangleSetup.TextureSeg = entry.TextureSeg;
        const std::uint16_t a = SceneA[f], b = SceneB[f], c = SceneC[f];
        // Mode 1 draws the three edges, 3 and 4 fill alike, and other values draw nothing.
        if (entry.DrawMode == 1) {
            Page& page = *entry.TargetSeg;
            DrawLine(ScreenX[a], ScreenY[a], ScreenX[b], ScreenY[b], entry.Colour, page);
            DrawLine(ScreenX[c], ScreenY[c], ScreenX[b], ScreenY[b], entry.Colour, page);
            DrawLine(ScreenX[a], ScreenY[a], ScreenX[c], ScreenY[c], entry.Colour, page);
        } else if (entry.DrawMode == 3 || entry.DrawMode == 4) {
            auto& t = TriangleSetup;
            SetVertex(t.X1, t.Y1, t.U1, t.V1, a);
            SetVertex(t.X2, t.Y2, t.U2, t.V2, b);
            SetVertex(t.X3, t.Y3, t.U3, t.V3, c);
            RunTextureFill();
        }
    }
}
