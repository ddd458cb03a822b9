// The compressed-block dispatcher on arbitrary blocks of every method.
// fuzz least_cov: 210
#include <vector>

#include "game/core/compress/bCompression.h"

// The first byte picks the tag stamped over a block of 16 bytes or more, and the header then read
// sizes the output.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* kMethods[] = {"JDLZ", "HUFF", "RFPK", "COMP", "RAWW"};
    if (size < 2)
        return 0;
    std::vector<uint8_t> block(data + 1, data + size);
    if (block.size() >= 16) {
        const char* m = kMethods[data[0] % 5];
        for (int i = 0; i < 4; ++i)
            block[size_t(i)] = uint8_t(m[i]);
        block[4] = (data[0] % 5 == 0) ? 2 : 1;
        // Read as little-endian, bytes 8 to 11 then hold at most 0x0FFFFF, or 1048575.
        block[10] &= 0x0F; // keep stated sizes under 1 MiB
        block[11] = 0;
    }
    bCompressedHeader h;
    const size_t capacity = bReadCompressedHeader(block.data(), block.size(), h) ? h.unpackedSize : 64;
    // A stated size of 0 still allocates one byte, while the capacity passed stays 0.
    std::vector<uint8_t> out(capacity ? capacity : 1);
    bDecompress(block.data(), block.size(), out.data(), capacity);
    return 0;
}
