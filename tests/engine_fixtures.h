#pragma once
// Small objects, the bytes of their object files and a fixture that starts the engine unit
// afresh for every test on a fresh machine.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/engine.h"
#include "machine_fixture.h"
#include "platform/console.h"
#include "common/little_endian.h"

namespace enginetest {

using Point = std::array<std::int16_t, 3>;
using Face = std::array<std::uint16_t, 3>;

struct Shape {
    std::vector<Point> points;
    std::vector<Face> faces;
};

// A tetrahedron with every face wound the same way seen from outside.
inline Shape Tetrahedron() {
    return {{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}};
}

// A cube of side 2h around the origin, two triangles per side, wound alike seen from outside.
inline Shape Cube(std::int16_t h) {
    const auto m = static_cast<std::int16_t>(-h);
    return {{{m, m, m}, {h, m, m}, {h, h, m}, {m, h, m}, {m, m, h}, {h, m, h}, {h, h, h}, {m, h, h}},
            {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
             {2, 3, 7}, {2, 7, 6}, {1, 2, 6}, {1, 6, 5}, {0, 4, 7}, {0, 7, 3}}};
}

inline std::vector<std::uint8_t> ObjectFileBytes(const Shape& shape) {
    std::vector<std::uint8_t> bytes;
    platform::AppendLe16(bytes, static_cast<std::uint16_t>(shape.points.size() - 1));
    platform::AppendLe16(bytes, static_cast<std::uint16_t>(shape.faces.size() - 1));
    for (const auto& p : shape.points)
        for (auto c : p) platform::AppendLe16(bytes, static_cast<std::uint16_t>(c));
    for (const auto& f : shape.faces)
        for (auto c : f) platform::AppendLe16(bytes, c);
    return bytes;
}

// The object as LoadObject would leave it, built without a file.
inline Object3D MakeObject(const Shape& shape) {
    Object3D obj;
    obj.LastPoint = static_cast<std::uint16_t>(shape.points.size() - 1);
    obj.LastFace = static_cast<std::uint16_t>(shape.faces.size() - 1);
    const std::size_t points = shape.points.size(), faces = shape.faces.size();
    obj.PointX.assign(points + 5, 0);
    obj.PointY.assign(points + 5, 0);
    obj.PointZ.assign(points + 5, 0);
    obj.NormalX.assign(points + 7, 0);
    obj.NormalY.assign(points + 7, 0);
    obj.NormalZ.assign(points + 7, 0);
    obj.CornerA.assign(faces + 5, 0);
    obj.CornerB.assign(faces + 5, 0);
    obj.CornerC.assign(faces + 5, 0);
    for (std::size_t i = 0; i < points; ++i) {
        obj.PointX[i] = shape.points[i][0];
        obj.PointY[i] = shape.points[i][1];
        obj.PointZ[i] = shape.points[i][2];
    }
    for (std::size_t i = 0; i < faces; ++i) {
        obj.CornerA[i] = shape.faces[i][0];
        obj.CornerB[i] = shape.faces[i][1];
        obj.CornerC[i] = shape.faces[i][2];
    }
    return obj;
}

// Text rows from `first` on, as the console holds them.
inline std::vector<std::string> Rows(int first, int last) {
    std::vector<std::string> rows;
    for (int r = first; r <= last; ++r) rows.push_back(platform::TheConsole().Row(r));
    return rows;
}

// Makes the pool's free figure exactly `bytes` with what is allocated now.
inline void SetEngineFreeMemory(std::uint32_t bytes) {
    SetEngineMemoryBudget(DefaultEngineMemoryBudget);
    const std::uint32_t inUse = DefaultEngineMemoryBudget - EngineFreeMemory();
    SetEngineMemoryBudget(inUse + bytes);
}

// The machine of MachineTest with the engine unit as its start-up leaves it. The settings callers
// assign are put back afterwards, so that tests of other units in the same binary find them as
// they were.
class EngineTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        saved_ = {MemoryCheck, EngineReport, SortFaces, KeepNegativeFaces, KeepPositiveFaces, DepthFloor, DepthCeiling};
        UninstallEngine();
        SetEngineMemoryBudget(DefaultEngineMemoryBudget);
        InitEngineUnit();
    }
    void TearDown() override {
        UninstallEngine();
        ClearScene();
        SetEngineMemoryBudget(DefaultEngineMemoryBudget);
        MemoryCheck = saved_.memoryCheck;
        EngineReport = saved_.engineReport;
        SortFaces = saved_.sortFaces;
        KeepNegativeFaces = saved_.keepNegativeFaces;
        KeepPositiveFaces = saved_.keepPositiveFaces;
        DepthFloor = saved_.depthFloor;
        DepthCeiling = saved_.depthCeiling;
        MachineTest::TearDown();
    }

private:
    struct Settings {
        bool memoryCheck, engineReport;
        std::uint8_t sortFaces, keepNegativeFaces, keepPositiveFaces;
        std::int16_t depthFloor, depthCeiling;
    };
    Settings saved_{};
};

}  // namespace enginetest
