#pragma once
// Writer of hot-position files ("TRACKS\\HotPosition<region>.HOT"): the comment header naming the
// file, then one "HOTPOSITION:" line per record with CR LF line ends, positions and speed with two
// decimals and the angle as four hexadecimal digits. A record may leave out its speed part (the
// reader then gives speed 0).
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

struct HotPositionDesc {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint16_t angle = 0;
    float speed = 0.0f;
    bool withSpeed = true;
};

std::string WriteHotPositionFile(const std::string& path, const std::vector<HotPositionDesc>& records);

} // namespace nrtools
