#include <cstring>
#include <vector>

#include "game/core/compress/bCompression.h"
#include "game/core/memory/MemoryStartup.h"
#include "game/core/memory/bMalloc.h"
#include "packages/byteio/ByteReader.h"

namespace {

constexpr size_t kRecordHeader = 24;
constexpr uint32_t kTemporaryBlock = 0x40;

struct Record {
    size_t at;          // of the record in the buffer
    uint32_t size;      // record size
    uint32_t destination;
};

} // namespace

uint32_t bDecompressChunksInPlace(uint8_t* buffer, size_t bufferSize, uint32_t total)
{
    if (total == 0 || !buffer)
        return 0;
    // Walk and check every record before anything is written. The records are remembered in a
    // list of offsets rather than by links written into the buffer.
    std::vector<Record> records;
    byteio::ByteReader words(buffer, bufferSize);
    uint64_t sum = 0;
    size_t at = 0;
    for (;;) {
        if (!words.Has(at, kRecordHeader + kCompressedHeaderSize))
            return 0;
        const uint8_t* r = buffer + at;
        const Record rec{at, words.U32(at + 8), words.U32(at + 12)};
        if (rec.size < kRecordHeader + kCompressedHeaderSize || rec.size > bufferSize - at)
            return 0;
        bCompressedHeader h;
        if (!bReadCompressedHeader(r + kRecordHeader, rec.size - kRecordHeader, h) ||
            rec.destination > bufferSize || bufferSize - rec.destination < h.unpackedSize)
            return 0;
        records.push_back(rec);
        sum += words.U32(at + 4);
        if (rec.destination == 0 || sum > total)
            break;
        at += rec.size;
    }

    // The last record is copied aside: unpacking the others may overwrite it.
    const Record last = records.back();
    uint8_t* copy = static_cast<uint8_t*>(bMalloc(last.size, kTemporaryBlock, gMemoryCategoryTable.Global));
    if (!copy)
        return 0;
    std::memcpy(copy, buffer + last.at, last.size);
    uint32_t unpacked = 0;
    for (size_t i = records.size() - 1; i-- > 0;) {
        const Record& rec = records[i];
        const uint8_t* block = buffer + rec.at + kRecordHeader;
        const size_t blockSize = rec.size - kRecordHeader;
        if (bDecompress(block, blockSize, buffer + rec.destination, bufferSize - rec.destination))
            ++unpacked;
    }
    if (bDecompress(copy + kRecordHeader, last.size - kRecordHeader, buffer + last.destination,
                    bufferSize - last.destination))
        ++unpacked;
    bFree(copy);
    return unpacked;
}
