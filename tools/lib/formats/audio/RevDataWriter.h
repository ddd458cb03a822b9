#pragma once
// Writer (and reader, for round trips) of a cinematic scene's rev data
// ("sound\NISRevData\<scene>.bin"): 8 groups x 4 tables, each a little-endian count n followed
// by n records of three 32-bit words; nothing follows the 32nd table.
#include <array>
#include <cstdint>
#include <vector>

namespace nrtools {

struct RevDataDesc {
    using Record = std::array<uint32_t, 3>;
    std::array<std::array<std::vector<Record>, 4>, 8> tables;
    bool operator==(const RevDataDesc&) const = default;
};

std::vector<uint8_t> WriteRevData(const RevDataDesc& desc);
// False when the bytes are not exactly one rev-data file.
bool ReadRevData(const std::vector<uint8_t>& bytes, RevDataDesc* out);

} // namespace nrtools
