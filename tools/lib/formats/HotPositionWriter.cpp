/*
 * Formats each record as one text line, built in a fixed buffer and appended to the result.
 */
#include "formats/HotPositionWriter.h"

#include <cstdio>

namespace nrtools {

std::string WriteHotPositionFile(const std::string& path, const std::vector<HotPositionDesc>& records)
{
    std::string text = "//\r\n// HotPosition - " + path + "\r\n//\r\n\r\n";
    for (const HotPositionDesc& r : records) {
        char line[160];
        std::snprintf(line, sizeof line, "HOTPOSITION: %8.2f,%8.2f,%8.2f  Angle = 0x%04x", double(r.x), double(r.y),
                      double(r.z), unsigned(r.angle));
        text += line;
        // The first part is already in text, so the buffer can be reused; an angle of 0x1F was
        // printed there as 0x001f.
        if (r.withSpeed) {
            std::snprintf(line, sizeof line, "  Speed = %.2f", double(r.speed));
            text += line;
        }
        text += "\r\n";
    }
    return text;
}

} // namespace nrtools
