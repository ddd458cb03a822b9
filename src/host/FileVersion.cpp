#include "host/FileVersion.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace host {

bool GetFileVersion(const char* path, FileVersion* out)
{
    if (path == nullptr || out == nullptr)
        return false;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    constexpr size_t kChunk = 1 << 16;
    constexpr size_t kLimit = size_t(64) << 20;
    constexpr size_t kBlock = 16; // signature, structure version, two version words
    std::vector<uint8_t> buffer(kChunk + 2 * kBlock);
    size_t carried = 0; // bytes kept from the previous chunk (a block may straddle two)
    size_t offset = 0;  // file offset of buffer[0]
    bool found = false;
    while (!found && offset < kLimit) {
        const size_t n = std::fread(buffer.data() + carried, 1, kChunk, f);
        const size_t have = carried + n;
        size_t k = (4 - offset % 4) % 4;
        for (; k + kBlock <= have; k += 4) {
            const uint8_t* p = buffer.data() + k;
            if (p[0] == 0xBD && p[1] == 0x04 && p[2] == 0xEF && p[3] == 0xFE) {
                out->mostSignificant = uint32_t(p[8]) | uint32_t(p[9]) << 8 | uint32_t(p[10]) << 16 | uint32_t(p[11]) << 24;
                out->leastSignificant =
                    uint32_t(p[12]) | uint32_t(p[13]) << 8 | uint32_t(p[14]) << 16 | uint32_t(p[15]) << 24;
                found = true;
                break;
            }
        }
        if (n == 0)
            break;
        // Keep the tail from the first unexamined aligned position on.
        const size_t keepFrom = k < have ? k : have;
        carried = have - keepFrom;
        std::memmove(buffer.data(), buffer.data() + keepFrom, carried);
        offset += keepFrom;
    }
    std::fclose(f);
    return found;
}

} // namespace host
