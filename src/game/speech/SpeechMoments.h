#pragma once
// The moment voice-over lines by moment speech id: ids 266-305 are "M01"-"M40", 308-313
// "VO_A"-"VO_F", 381-386 "M00_A"-"M00_F" and 388-397 "M00_G"-"M00_P"; every other id has none.
// A line carries {11, p} (the moment voice's type, the moment's parameter), "M00_M" {p, 11}.
#include <cstdint>

namespace Speech {

struct MomentLine {
    const char* event = nullptr; // null: the id has no line
    uint32_t parameters[2] = {};
};

MomentLine MomentLineFor(int32_t speechId, uint32_t parameter);

} // namespace Speech
