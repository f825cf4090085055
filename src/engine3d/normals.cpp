// Vertex normals: face normals rescaled into the 127 sphere, summed at the corners, averaged and
// stored as bytes with 128 as zero. The scene arrays serve as scratch: SceneA/B/C hold the face
// normals, ScreenX/Y/Depth the sums, and the object's NormalX the corner counts.
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "engine3d/engine.h"
#include "common/arithmetic.h"
#include "platform/console.h"
#include "platform/halt.h"

namespace {

// Gives an object one normal per point in three passes. FaceNormal works face by face, GatherPoint
// collects for each point what the faces around it contribute, and AveragePoint turns the sums
// into bytes; each pass reads what the one before left, so the order is fixed. The engine must be
// installed with enough capacity, or the program ends. The scratch arrays are written from index
// 0, so a scene already projected is lost: run this before ProjectObject, which copies the X and Y
// bytes as texture coordinates.
[[noreturn]] void NormalsFailure(std::initializer_list<std::string> lines) {
    SetTextMode();
    for (const auto& line : lines) platform::WriteLn(line);
    platform::Halt(1);
}

// Capacities and last indexes are both highest indexes, so equality passes. The install test comes
// first, since MaxFaces and MaxPoints keep their old values after UninstallEngine.
void CheckCapacity(const Object3D& obj) {
    if (!EngineInstalled) {
        NormalsFailure({"Mega fatal error!!!!!!", "-Engine- was not installed!!! Exiting procedure Calcnormals"});
    }
    if (MaxFaces < obj.LastFace) {
        NormalsFailure({"Mega fatal error!!!!!", "Not enough -Engine *FACES*- installed to calculate normals!",
                        "Current engine faces : " + std::to_string(MaxFaces),
                        "Demanded amount      : " + std::to_string(obj.LastFace)});
    }
    if (MaxPoints < obj.LastPoint) {
        NormalsFailure({"Mega fatal error!!!!!", "Not enough -Engine *POINTS*- installed to calculate normals!",
                        "Current engine points : " + std::to_string(MaxPoints),
                        "Demanded amount       : " + std::to_string(obj.LastPoint)});
    }
}

// Round(sqrt(|sumOfSquares|)) + 3, the square root in extended precision.
std::int32_t PaddedLength(std::int32_t sumOfSquares) {
    // The square sum may have wrapped to a negative number, hence the absolute value, taken in 64
    // bits so that the lowest 32-bit value has one too. The added 3 keeps the length above zero.
    const Extended magnitude = std::llabs(std::int64_t{sumOfSquares});
    return Round(Sqrt(magnitude)) + 3;
}

std::int32_t SquareSum32(std::int32_t x, std::int32_t y, std::int32_t z) {
    // Unsigned products wrap where signed overflow would be undefined: 50000 squared, 2500000000,
    // comes back as -1794967296.
    const auto sq = [](std::int32_t v) { return static_cast<std::uint32_t>(v) * static_cast<std::uint32_t>(v); };
    return static_cast<std::int32_t>(sq(x) + sq(y) + sq(z));
}

std::int32_t Rescale(std::int32_t component, std::int32_t len) { return Round(Extended(component) / len * 127); }

// The cross product of two edges, pulled into the 127 sphere.
void FaceNormal(const Object3D& obj, std::uint16_t f) {
    const std::uint16_t a = obj.CornerA[f], b = obj.CornerB[f], c = obj.CornerC[f];
    const auto diff = [](std::int16_t p, std::int16_t q) { return std::int32_t{static_cast<std::int16_t>(p - q)}; };
    const std::int32_t d1x = diff(obj.PointX[a], obj.PointX[b]), d2x = diff(obj.PointX[b], obj.PointX[c]);
    const std::int32_t d1y = diff(obj.PointY[a], obj.PointY[b]), d2y = diff(obj.PointY[b], obj.PointY[c]);
    const std::int32_t d1z = diff(obj.PointZ[a], obj.PointZ[b]), d2z = diff(obj.PointZ[b], obj.PointZ[c]);
    const auto cross = [](std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t s) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::int64_t{p} * q - std::int64_t{r} * s));
    };
    std::int32_t nx = cross(d1y, d2z, d1z, d2y);
    std::int32_t ny = cross(d1z, d2x, d1x, d2z);
    std::int32_t nz = cross(d1x, d2y, d1y, d2x);
    std::int32_t len = PaddedLength(SquareSum32(nx, ny, nz));
    // One pass may not be enough, because of rounding and the added 3: a lone nz of 10000 has
    // length 10003 and becomes 127, whose length of 130 calls for another pass; that gives 124,
    // and its length 127 ends the loop. A face without area starts at length 3 and keeps a zero
    // normal.
    do {
        if (len == 0) len = 1;
        nx = Rescale(nx, len);
        ny = Rescale(ny, len);
        nz = Rescale(nz, len);
        len = PaddedLength(SquareSum32(nx, ny, nz));
    } while (len >= 128);
    SceneA[f] = static_cast<std::uint16_t>(nx);
    SceneB[f] = static_cast<std::uint16_t>(ny);
    SceneC[f] = static_cast<std::uint16_t>(nz);
}

// Every corner of every face that names point j adds its face normal.
void GatherPoint(Object3D& obj, std::uint16_t j) {
    std::int32_t sx = 0, sy = 0, sz = 0;
    std::uint8_t count = 0;
    // A 16-bit k could not pass a LastFace of 65535, and the loop would not end.
    for (std::uint32_t k = 0; k <= obj.LastFace; ++k) {
        for (std::uint16_t corner : {obj.CornerA[k], obj.CornerB[k], obj.CornerC[k]}) {
            if (corner != j) continue;
            sx += static_cast<std::int16_t>(SceneA[k]);
            sy += static_cast<std::int16_t>(SceneB[k]);
            sz += static_cast<std::int16_t>(SceneC[k]);
            ++count;
        }
    }
    ScreenX[j] = static_cast<std::int16_t>(ScreenX[j] + sx);
    ScreenY[j] = static_cast<std::int16_t>(ScreenY[j] + sy);
    ScreenDepth[j] = static_cast<std::int16_t>(ScreenDepth[j] + sz);
    obj.NormalX[j] = static_cast<std::uint8_t>(obj.NormalX[j] + count);
}

std::uint8_t NormalByte(std::int16_t m, std::int32_t len) {
    // A component of up to 127 times 128 is at most 16256 and fits 16 bits. With m = 124 and len =
    // 127 the result is 15872 / 127 = 124, plus 128, so 252; m = -124 gives 4.
    const auto scaled = static_cast<std::int16_t>(m * 128);
    return static_cast<std::uint8_t>(scaled / len + 128);
}

void AveragePoint(Object3D& obj, std::uint16_t i) {
    // A point that no face names would divide by zero; with 1 its normal comes out as 128, 128,
    // 128. The count has to be read before NormalX takes the result below.
    const std::int16_t cnt = obj.NormalX[i] == 0 ? 1 : obj.NormalX[i];
    const auto mx = static_cast<std::int16_t>(ScreenX[i] / cnt);
    const auto my = static_cast<std::int16_t>(ScreenY[i] / cnt);
    const auto mz = static_cast<std::int16_t>(ScreenDepth[i] / cnt);
    const auto sum = static_cast<std::int16_t>(mx * mx + my * my + mz * mz);
    std::int32_t len = PaddedLength(sum);
    if (len == 0) len = 1;
    obj.NormalX[i] = NormalByte(mx, len);
    obj.NormalY[i] = NormalByte(my, len);
    obj.NormalZ[i] = NormalByte(mz, len);
}

// Progress numbers are written over each other at one remembered cursor position.
struct ProgressMark {
    // The position is taken at construction, so each mark has to be made after the heading lines
    // it follows.
    int x = platform::WhereX(), y = platform::WhereY();
    void Show(std::uint32_t n) const {
        platform::GotoXY(x, y);
        platform::Write(std::to_string(n));
    }
};

}  // namespace

void Calcnormals(Object3D& obj) {
    CheckCapacity(obj);
    const std::string lastFace = std::to_string(obj.LastFace), lastPoint = std::to_string(obj.LastPoint);
    if (EngineReport) {
        platform::WriteLn();
        platform::WriteLn("Calculating object normals");
        platform::WriteLn("Faces: " + lastFace + "     Points: " + lastPoint);
        platform::WriteLn();
        platform::WriteLn("Calc face norms (0.." + lastFace + ")");
    }

    const ProgressMark faceMark;
    for (std::uint32_t f = 0; f <= obj.LastFace; ++f) {
        if (EngineReport) faceMark.Show(f);
        FaceNormal(obj, static_cast<std::uint16_t>(f));
    }
    if (EngineReport) {
        platform::WriteLn();
        platform::WriteLn("Face norms -> Pnt norms (0.." + lastPoint + ")  zzzZZ");
    }

    const ProgressMark gatherMark;
    // GatherPoint adds to what it finds, so counts and sums must start from zero; NormalX may
    // still hold the bytes of an earlier run.
    for (std::uint32_t p = 0; p <= obj.LastPoint; ++p) {
        obj.NormalX[p] = 0;
        ScreenX[p] = ScreenY[p] = ScreenDepth[p] = 0;
    }
    // Starting at 10 shows point 0 at once, then every eleventh: 0, 11, 22.
    int counter = 10;
    for (std::uint32_t j = 0; j <= obj.LastPoint; ++j) {
        if (EngineReport && ++counter > 10) {
            gatherMark.Show(j);
            counter = 0;
        }
        GatherPoint(obj, static_cast<std::uint16_t>(j));
    }
    if (EngineReport) {
        gatherMark.Show(obj.LastPoint);
        platform::WriteLn();
        platform::WriteLn("Pnt norms length (0.." + lastPoint + ")");
    }

    const ProgressMark lengthMark;
    for (std::uint32_t i = 0; i <= obj.LastPoint; ++i) {
        if (EngineReport) lengthMark.Show(i);
        AveragePoint(obj, static_cast<std::uint16_t>(i));
    }
}
