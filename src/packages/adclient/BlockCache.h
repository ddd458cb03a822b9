#pragma once
// The media cache file: a 16 KB index (a u16 chain link per 8192-byte data block, and per entry
// row its key CRC, first block and recency link), then 4094 data blocks. Entries are found by the
// CRC-32 of their key (rows kept in ascending CRC order), hold a header area (magic "LRUC", CRCs,
// lengths, the key and extra bytes, padded to a multiple of 512) followed by their data, and the
// least recently used ones are evicted to make room. One entry handle and one block buffer serve
// every transfer. A file whose index fails any check is reset to empty.
#include "packages/adclient/VastaBase.h"

#include <cstddef>
#include <cstdint>

namespace VastaAdClient3 {

uint32_t VastaCrc32(const uint8_t* bytes, size_t count, uint32_t crc = 0);

namespace BlockCacheCode {
constexpr uint32_t kAlreadyOpen = 32769, kNotOpen = 32770, kBusy = 32771, kTooLarge = 32772, kNoRoom = 32773,
                   kNoHandle = 32774, kNotFound = 32775, kTransfer = 32776, kEnd = 32777, kNoCurrent = 32778,
                   kBadHeader = 32779;
}

struct BlockCacheImage {
    uint16_t chain[4094];
    uint8_t unused[4];
    uint32_t keyCrc[1024];
    uint16_t firstBlock[1024];
    uint16_t recency[1024];
};
static_assert(sizeof(BlockCacheImage) == 16384);
static_assert(offsetof(BlockCacheImage, keyCrc) == 0x2000);
static_assert(offsetof(BlockCacheImage, firstBlock) == 0x3000);
static_assert(offsetof(BlockCacheImage, recency) == 0x3800);

struct BlockCacheKey {
    const uint8_t* part1 = nullptr;
    uint16_t length1 = 0;
    const uint8_t* part2 = nullptr;
    uint16_t length2 = 0;
    uint16_t tag = 0;
};

struct BlockCacheInfo {
    uint32_t size = 0;
    uint32_t sizeHigh = 0;
    uint32_t user[4] = {};
    const uint8_t* extra = nullptr; // create: the extra bytes
    uint16_t extraLength = 0;
    uint16_t length1 = 0, length2 = 0, tag = 0; // open: the key's lengths and tag
};

class BlockCache : public CVastaBaseObject {
public:
    static constexpr uint32_t kBlocks = 4094;
    static constexpr uint32_t kRows = 1024;
    static constexpr uint32_t kBlockSize = 8192;
    static constexpr uint32_t kIndexSize = 16384;
    static constexpr uint32_t kCapacity = 0x2000000;
    static constexpr uint16_t kFree = 0xffff, kLast = 0xfffe;
    static constexpr uint16_t kNone = 0xffff, kWriting = 0xfffe, kReading = 0xfffd, kMarks = 0xfff1;

    BlockCache() : CVastaBaseObject("BlockCache") {}
    ~BlockCache() override { Close(); }

    // The file descriptor stays the caller's to close after Close.
    uint32_t Open(int fd, bool writable);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    uint32_t Create(const BlockCacheKey& key, const BlockCacheInfo& info);
    uint32_t OpenEntry(const BlockCacheKey& key, BlockCacheInfo* info);
    uint32_t Read(void* buffer, uint32_t count);
    uint32_t Write(const void* bytes, uint32_t count);
    uint32_t CloseEntry(bool remove);
    // Modes: 0 from the least recent, 1 from the most recent, 2 next, 3 delete and move on,
    // other values re-read the current entry.
    uint32_t Enumerate(uint32_t mode, BlockCacheInfo* info, uint8_t* key1 = nullptr, uint32_t key1Capacity = 0);
    uint32_t Flush();

    uint32_t FreeBlocks() const { return m_freeBlocks; }
    uint32_t EntryCount() const { return m_entries; }
    // True when the last Open had to reset the index.
    bool WasReset() const { return m_wasReset; }
    // The header area of an entry with these key and extra lengths (0 when beyond 8192).
    static uint32_t HeaderArea(uint32_t length1, uint32_t length2, uint32_t extraLength);

private:
    struct Handle {
        uint32_t bytesLeft = 0;
        uint16_t row = kNone;
        uint16_t block = 0;
        uint16_t offset = 0;
        uint16_t headerLength = 0;
        uint16_t extraLength = 0;
        uint8_t read = 0;
        uint8_t error = 0;
    };

    void Reset();
    bool LoadIndex();
    uint32_t WriteIndex();
    // The row of the key (or -1) and the insertion position of its CRC.
    int32_t Find(const BlockCacheKey& key, uint32_t* crc, uint32_t* position);
    bool CheckEntry(uint16_t row, const BlockCacheKey* key, BlockCacheInfo* info, uint8_t* key1, uint32_t capacity);
    void Unlink(uint16_t row);
    void LinkMostRecent(uint16_t row);
    void DeleteRow(uint16_t row);
    void InsertRow(uint32_t position, uint32_t crc, uint16_t first);
    bool LoadBlock(uint16_t block, bool fresh);
    bool FlushBlock();
    uint32_t ChainLength(uint16_t first) const;

    int m_fd = -1;
    bool m_writable = false;
    bool m_wasReset = false;
    BlockCacheImage m_image{};
    uint16_t m_older[kRows] = {}; // next less recently used row
    uint16_t m_mostRecent = kNone, m_leastRecent = kNone;
    uint32_t m_freeBlocks = kBlocks;
    uint32_t m_entries = 0;
    uint16_t m_firstTry = 0;
    bool m_chainDirty = false;
    Handle m_handle;
    uint16_t m_cursor = kNone; // enumeration position
    bool m_cursorUp = false;   // true: walking toward the most recent
    uint8_t m_block[kBlockSize] = {};
    int32_t m_bufferBlock = -1;
    bool m_bufferDirty = false;
    host::CriticalSection m_lock;
};

} // namespace VastaAdClient3
