/*
 * Turns the save header into its disk bytes and back, least significant byte first whatever the
 * machine's own order, and seals it with a checksum taken over the encoded bytes, so building has
 * to encode once before the last field is known.
 */
#include "packages/savestorage/SaveHeader.h"

#include "packages/savestorage/OstmcChecksum.h"

namespace Ostmc {
namespace {

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

bool BuildSaveHeader(const void* block1, uint32_t size1, const void* block2, uint32_t size2, SaveHeader* out)
{
    // Adding in 64 bits lets the sum pass 32 bits and be caught: 28 + 0xFFFFFFF0 + 0 is
    // 0x10000000C and is refused, with *out left as it was.
    const uint64_t total = uint64_t(kSaveHeaderSize) + size1 + size2;
    if (total > 0xFFFFFFFFull) {
        return false;
    }
    SaveHeader h;
    h.magic = kSaveMagic;
    h.totalSize = uint32_t(total);
    h.size1 = size1;
    h.size2 = size2;
    h.checksum1 = block1 ? Checksum(block1, size1) : 0;
    h.checksum2 = block2 ? Checksum(block2, size2) : 0;
    uint8_t bytes[kSaveHeaderSize];
    // headerChecksum is still 0 in these bytes, which does no harm because the checksum stops at
    // byte 24, just before it.
    EncodeSaveHeader(h, bytes);
    h.headerChecksum = Checksum(bytes, 24);
    *out = h;
    return true;
}

void EncodeSaveHeader(const SaveHeader& h, uint8_t out[kSaveHeaderSize])
{
    Put32(out + 0, h.magic);
    Put32(out + 4, h.totalSize);
    Put32(out + 8, h.size1);
    Put32(out + 12, h.size2);
    Put32(out + 16, h.checksum1);
    Put32(out + 20, h.checksum2);
    Put32(out + 24, h.headerChecksum);
}

SaveHeader DecodeSaveHeader(const uint8_t in[kSaveHeaderSize])
{
    SaveHeader h;
    h.magic = Get32(in + 0);
    h.totalSize = Get32(in + 4);
    h.size1 = Get32(in + 8);
    h.size2 = Get32(in + 12);
    h.checksum1 = Get32(in + 16);
    h.checksum2 = Get32(in + 20);
    h.headerChecksum = Get32(in + 24);
    return h;
}

bool SaveHeaderIsSound(const uint8_t in[kSaveHeaderSize])
{
    return Get32(in) == kSaveMagic && Get32(in + 24) == Checksum(in, 24);
}

} // namespace Ostmc
