#pragma once
// Writer of the car recorder's file "CarAnimRec.raw": a 16-byte header {u32 header size 16, u32
// record size 80, u32 car count, f32 start time}, then frames of car-count 80-byte records of 20
// floats (quaternion x y z w, position x y z, six controls, 0, five audio values, 0).
#include <array>
#include <cstdint>
#include <vector>

namespace nrtools {

using CarAnimRecRecord = std::array<float, 20>;

struct CarAnimRecSpec {
    uint32_t headerSize = 16;
    uint32_t recordSize = 80;
    uint32_t carCount = 0;
    float startTime = 0.0f;
    // frames[f][car]
    std::vector<std::vector<CarAnimRecRecord>> frames;
};

std::vector<uint8_t> CarAnimRecBytes(const CarAnimRecSpec& spec);

} // namespace nrtools
