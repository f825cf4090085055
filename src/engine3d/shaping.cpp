// Set-up operations: centring and warping an object, radial textures with noise, byte-pair swap.
#include <algorithm>

#include "engine3d/engine.h"
#include "common/arithmetic.h"
#include "platform/random.h"

namespace {

// Shapes objects and generates textures. CentreObject moves each axis by the middle of its extent,
// so that ProjectPoints rotates the object about its own middle, and WarpObject displaces points
// by waves. The two texture makers share MakeRadial and differ in the profile they pass and in
// whether a zero byte may remain; it computes one quarter and mirrors it.
void Shift(EngineArray<std::int16_t>& axis, std::uint16_t lastPoint) {
    std::int16_t lo = axis[0], hi = axis[0];
    for (std::uint32_t i = 1; i <= lastPoint; ++i) {
        hi = std::max(hi, axis[i]);
        lo = std::min(lo, axis[i]);
    }
    // lo = -10 and hi = 31 give 21 / 2 = 10, so the axis ends up running from -20 to 21.
    const std::int32_t offset = -((std::int32_t{hi} + lo) / 2);
    for (std::uint32_t i = 0; i <= lastPoint; ++i) axis[i] = static_cast<std::int16_t>(axis[i] + offset);
}

// The quarter (i, j) in 0..128 and its three mirror images, written in this order.
void WriteMirrored(Page& buffer, int i, int j, std::uint8_t p) {
    const auto at = [&buffer](int row, int column) -> std::uint8_t& {
        return buffer[PageIndex(row * 256 + column)];
    };
    // Rows and columns 127 and 128 are reached by more than one (i, j), since 255 - 128 = 127; the
    // last value written stays.
    at(255 - j, i) = p;
    at(j, 255 - i) = p;
    at(255 - j, 255 - i) = p;
    at(j, i) = p;
}

// Both generators: a profile of the distance from the centre, noise, a cap at 127 and a base.
template <class Profile>
void MakeRadial(Page& buffer, std::uint8_t base, std::uint8_t noise, bool keepZeroOut, Profile profile) {
    for (int i = 0; i <= 128; ++i) {
        for (int j = 0; j <= 128; ++j) {
            const Extended r = Sqrt(Extended((j - 127) * (j - 127) + (i - 127) * (i - 127)));
            const std::int32_t t = std::max<std::int32_t>(profile(r), 0);
            // One random number serves all four mirrored texels.
            auto p = static_cast<std::uint8_t>(t + Random(noise));
            if (p > 127) p = 127;
            p = static_cast<std::uint8_t>(p + base);
            if (keepZeroOut && p == 0) p = 1;
            WriteMirrored(buffer, i, j, p);
        }
    }
}

// Rings: 15 falling in the middle, a plateau of 7, then falling to 0 outwards.
std::int32_t RingProfile(Extended r, std::int32_t innerEdge) {
    const std::int32_t d = std::clamp<std::int32_t>(Round(r), 0, 127);
    std::int32_t t = 7;
    // With either inner edge in use, d = 31 gives 15 - 7 = 8, 32 to 63 give 7, 64 gives 15 - 8 = 7
    // and 127 gives 0.
    if (d < innerEdge) t = 15 - d / 4;
    if (d > 63) t = 15 - d / 8;
    return t;
}

}  // namespace

void CentreObject(Object3D& obj) {
    Shift(obj.PointX, obj.LastPoint);
    Shift(obj.PointY, obj.LastPoint);
    Shift(obj.PointZ, obj.LastPoint);
}

// All three offsets are worked out from the point as it was, before any coordinate changes. The
// divisors p1 to p3 must not be 0. With p1 = 100 and a1 = 20, x = 100 moves z by -20 and x = 50
// leaves it. Normals are not updated, so Calcnormals belongs after this.
void WarpObject(Object3D& obj, std::int16_t p1, std::int16_t p2, std::int16_t p3, std::int16_t a1,
                std::int16_t a2, std::int16_t a3) {
    for (std::uint32_t i = 0; i <= obj.LastPoint; ++i) {
        const Extended x = obj.PointX[i], y = obj.PointY[i], z = obj.PointZ[i];
        const std::int32_t dz = Round(Cos(x / p1 * Pi) * a1);
        const std::int32_t dx = Round(Sin(y / p2 * Pi) * a2);
        const std::int32_t dy = Round(Cos(z / p3 * Pi) * a3);
        obj.PointZ[i] = static_cast<std::int16_t>(obj.PointZ[i] + dz);
        obj.PointX[i] = static_cast<std::int16_t>(obj.PointX[i] + dx);
        obj.PointY[i] = static_cast<std::int16_t>(obj.PointY[i] + dy);
    }
}

void MakeSpotTexture(Page& buffer, std::uint8_t base, std::uint8_t noise) {
    MakeRadial(buffer, base, noise, true, [](Extended r) { return 128 - Round(r); });
}

void MakeRadialTexture(Page& buffer, std::uint8_t base, std::uint8_t noise, std::uint8_t kind) {
    MakeRadial(buffer, base, noise, false, [kind](Extended r) -> std::int32_t {
        switch (kind) {
            case 0: return 63 - Round(r / 2);
            // Falls to 0 at r = 128 and rises again towards the corners, to about 25 near r = 180.
            case 1: return 127 - Round(Sin(r / 256 * Pi) * 127);
            case 2: return RingProfile(r, 32);
            case 3: return RingProfile(r, 36);
            default: return 0;
        }
    });
}

// Both bytes are read before either is written, so source and dest may be the same page. The last
// pair is 64000 and 64001; later bytes of dest are left alone.
void SwapBytePairs(const Page& source, Page& dest) {
    for (int o = 0; o <= 64000; o += 2) {
        const std::uint8_t low = source.bytes[o], high = source.bytes[o + 1];
        dest.bytes[o] = high;
        dest.bytes[o + 1] = low;
    }
}
