#pragma once
// Writer of a section's height-triangle set (chunk 0x34159): the record at the first 16-byte
// boundary of the body, {next, previous, section id, triangle count, loaded value, triangle array
// address} (run-time slots written as zero) and 18 bytes a triangle: x0 x1 x2 y0 y1 y2 as signed
// 16-bit quarter metres, z0 z1 z2 as signed 16-bit sixteenths of a metre.
#include "formats/ChunkWriter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace nrtools {

struct HeightTriangleDesc {
    float vertex[3][3] = {}; // metres; rounded to the packed units
};

struct HeightSetDesc {
    int32_t sectionId = 0;
    std::vector<HeightTriangleDesc> triangles;
    // Written as the triangle count when not -1 (a count that disagrees with the triangles, for
    // tests of the reader).
    int32_t countOverride = -1;
};

// The nine packed values of a triangle.
std::array<int16_t, 9> PackHeightTriangle(const HeightTriangleDesc& triangle);
void WriteHeightSet(ChunkWriter& out, const HeightSetDesc& set);

} // namespace nrtools
