#include "formats/CarAnimRecWriter.h"

#include <cstring>

namespace nrtools {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void PutF32(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

} // namespace

std::vector<uint8_t> CarAnimRecBytes(const CarAnimRecSpec& spec)
{
    std::vector<uint8_t> out;
    PutU32(out, spec.headerSize);
    PutU32(out, spec.recordSize);
    PutU32(out, spec.carCount);
    PutF32(out, spec.startTime);
    // A header declared longer than 16 bytes is padded with zeros up to the first frame.
    while (out.size() < spec.headerSize)
        out.push_back(0);
    for (const auto& frame : spec.frames)
        for (const CarAnimRecRecord& r : frame)
            for (float f : r)
                PutF32(out, f);
    return out;
}

} // namespace nrtools
