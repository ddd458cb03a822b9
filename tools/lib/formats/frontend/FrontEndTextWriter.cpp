/*
 * Turns text and timing data into little-endian 16-bit units. WriteCreditsText decodes each UTF-8
 * line by hand and re-encodes it through PutCodePoint, while WriteSubtitleFile packs fixed 8-byte
 * entries with the same unit helper. Both fill a local vector and keep nothing between calls.
 */
#include "formats/frontend/FrontEndTextWriter.h"

namespace nrtools {

namespace {

void PutUnit(std::vector<uint8_t>& out, uint32_t u)
{
    out.push_back(uint8_t(u & 0xFF));
    out.push_back(uint8_t((u >> 8) & 0xFF));
}

void PutCodePoint(std::vector<uint8_t>& out, uint32_t c)
{
    // Above 0xFFFF a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D,
    // then 0xDE00.
    if (c >= 0x10000) {
        c -= 0x10000;
        PutUnit(out, 0xD800 + (c >> 10));
        PutUnit(out, 0xDC00 + (c & 0x3FF));
    } else {
        PutUnit(out, c);
    }
}

} // namespace

std::vector<uint8_t> WriteCreditsText(const std::vector<std::string>& lines, bool byteOrderMark)
{
    std::vector<uint8_t> out;
    if (byteOrderMark)
        PutUnit(out, 0xFEFF);
    for (const std::string& line : lines) {
        const auto* p = reinterpret_cast<const unsigned char*>(line.c_str());
        while (*p != 0) {
            uint32_t c = *p;
            // The lead byte fixes the number of continuation bytes and its own payload mask: 0xC3
            // 0xA9 gives 3, then (3 << 6) | 0x29 = 0xE9.
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
            ++p;
            // The zero test ends a sequence cut short by the end of the line.
            for (int i = 0; i < extra && *p != 0; ++i, ++p)
                c = (c << 6) | (*p & 0x3F);
            PutCodePoint(out, c);
        }
        PutUnit(out, '\r');
        PutUnit(out, '\n');
    }
    return out;
}

std::vector<uint8_t> WriteSubtitleFile(const std::vector<SubtitleSpec>& entries)
{
    std::vector<uint8_t> out;
    auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    for (const SubtitleSpec& e : entries) {
        PutUnit(out, e.start);
        PutUnit(out, 0);
        put32(e.key);
    }
    PutUnit(out, 0xFFFF);
    PutUnit(out, 0);
    put32(0);
    return out;
}

} // namespace nrtools
