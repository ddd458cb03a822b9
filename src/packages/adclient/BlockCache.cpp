/*
 * Stores keyed entries in a file of fixed-size blocks behind an index: rows sorted by key
 * checksum, the block chain each row starts, and a list of rows from least to most recently used.
 * Open adopts a descriptor and loads or resets the index; then Create, Write and CloseEntry save
 * an entry, while OpenEntry, Read and CloseEntry fetch one, with a single entry open at a time.
 * Headers and data pass through one block buffer, written back before another block replaces it.
 * Rows are renumbered by inserts and deletes, so a row number kept across either must be shifted
 * too.
 */
#include "packages/adclient/BlockCache.h"

#include <cstring>
#include <unistd.h>

namespace VastaAdClient3 {

namespace {

uint32_t gCrcTable[256];
bool gCrcReady = false;

// Fills the table for the reflected CRC-32 polynomial, one entry per byte value, so that
// VastaCrc32 can take a whole byte per step.
void MakeCrcTable()
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        gCrcTable[n] = c;
    }
    gCrcReady = true;
}

// The header fields are stored low byte first whatever the host's byte order; Get16 and Get32 read
// them back the same way.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Size of the fixed part of an entry's header: the "LRUC" mark at 0, the checksum at 4, the key's
// checksum at 8, the first block at 12, the area at 14, the three lengths at 16, 18 and 20, the
// tag at 22, the size at 24 and four user words at 28 to 43. The two key parts and the extra bytes
// follow from 44.
constexpr uint32_t kEntryHeader = 44;

} // namespace

// Inverting on the way in and out lets a result be passed back as `crc` to go on where it stopped,
// so Find gets one checksum over both key parts. The split leaves no trace in it: "ab" + "c" and
// "a" + "bc" give the same value, and CheckEntry tells them apart by their lengths.
uint32_t VastaCrc32(const uint8_t* bytes, size_t count, uint32_t crc)
{
    if (!gCrcReady)
        MakeCrcTable();
    uint32_t c = ~crc;
    for (size_t i = 0; i < count; ++i)
        c = gCrcTable[(c ^ bytes[i]) & 0xff] ^ (c >> 8);
    return ~c;
}

// Bytes the header takes at the start of the first block, rounded up to a multiple of 512, or 0
// when they do not fit in one block. With 30 bytes of key and extra, 44 + 30 = 74 gives 512; with
// 469, 513 gives 1024. The entry's data starts right after this area.
uint32_t BlockCache::HeaderArea(uint32_t length1, uint32_t length2, uint32_t extraLength)
{
    uint32_t area = (kEntryHeader + length1 + length2 + extraLength + 511u) & ~511u;
    return area <= kBlockSize ? area : 0;
}

// Makes an empty index in memory; the data blocks in the file are not touched, since a block whose
// link is kFree is simply taken again. The dirty flag makes the next WriteIndex store the whole
// image and not just the recency table.
void BlockCache::Reset()
{
    std::memset(&m_image, 0, sizeof m_image);
    for (uint16_t& c : m_image.chain)
        c = kFree;
    for (uint32_t r = 0; r < kRows; ++r) {
        m_image.recency[r] = kNone;
        m_older[r] = kNone;
    }
    m_mostRecent = m_leastRecent = kNone;
    m_freeBlocks = kBlocks;
    m_entries = 0;
    m_firstTry = 0;
    m_chainDirty = true;
    m_cursor = kNone;
}

// Uses the caller's descriptor. An index that fails LoadIndex's checks is replaced by an empty
// one, which m_wasReset records; without write access that happens in memory alone.
uint32_t BlockCache::Open(int fd, bool writable)
{
    host::CriticalSectionGuard g(m_lock);
    if (m_fd >= 0)
        return SetError(BlockCacheCode::kAlreadyOpen);
    m_fd = fd;
    m_writable = writable;
    m_bufferBlock = -1;
    m_bufferDirty = false;
    m_handle = Handle{};
    m_wasReset = !LoadIndex();
    if (m_wasReset) {
        Reset();
        if (m_writable)
            WriteIndex();
    }
    return 0;
}

void BlockCache::Close()
{
    host::CriticalSectionGuard g(m_lock);
    if (m_fd < 0)
        return;
    // CloseEntry takes m_lock again, so the lock has to be re-entrant. An entry still short of its
    // announced size is dropped here.
    if (m_handle.row != kNone)
        CloseEntry(false);
    FlushBlock();
    // The descriptor itself is not closed; this object just stops using it.
    m_fd = -1;
}

// Reads the index over m_image and accepts it only when chains, recency links and row order all
// agree, because the other methods follow these numbers without checking them again. On false the
// image holds the rejected data, so Open must call Reset next.
bool BlockCache::LoadIndex()
{
    if (::pread(m_fd, &m_image, sizeof m_image, 0) != ssize_t(sizeof m_image))
        return false;
    // The chain table: free blocks, chain ends, links that only go up.
    uint32_t ends = 0, free = 0;
    // The loop below runs downwards, so the last free block it meets is the lowest one.
    uint16_t lowestFree = 0;
    bool anyFree = false;
    for (int b = int(kBlocks) - 1; b >= 0; --b) {
        uint16_t link = m_image.chain[b];
        if (link == kFree) {
            ++free;
            lowestFree = uint16_t(b);
            anyFree = true;
        } else if (link == kLast) {
            ++ends;
        } else if (link >= kBlocks || link <= b) {
            return false;
        }
    }
    // Each entry has one chain and each chain one end, so the number of ends is also the number of
    // rows in use.
    if (ends > kRows)
        return false;
    // Every chain from its row's first block to its end; no block in two chains, none lost.
    static_assert(kBlocks <= 4096);
    uint8_t used[kBlocks] = {};
    uint32_t usedCount = 0;
    for (uint32_t r = 0; r < ends; ++r) {
        uint16_t b = m_image.firstBlock[r];
        for (uint32_t steps = 0;; ++steps) {
            if (b >= kBlocks || steps >= kBlocks || used[b] || m_image.chain[b] == kFree)
                return false;
            used[b] = 1;
            ++usedCount;
            if (m_image.chain[b] == kLast)
                break;
            b = m_image.chain[b];
        }
    }
    // Blocks reached from the rows plus free blocks must make up the whole file; a shortfall means
    // a chain that no row starts.
    if (usedCount + free != kBlocks)
        return false;
    // The recency links: at most one most recent row; every other plain link names a distinct row.
    uint8_t named[kRows] = {};
    uint32_t mostCount = 0, plain = 0;
    uint16_t most = kNone;
    for (uint32_t r = 0; r < ends; ++r) {
        uint16_t v = m_image.recency[r];
        m_older[r] = kNone;
        if (v == kNone) {
            ++mostCount;
            most = uint16_t(r);
            ++plain;
        } else if (v >= kMarks) {
            continue;
        } else {
            if (v >= ends || v == r || named[v])
                return false;
            named[v] = 1;
            ++plain;
        }
    }
    // A list with any rows in it has exactly one newest row, the one whose link is kNone. Rows
    // marked as being read or written are outside the list and not counted.
    if (mostCount > 1 || (plain > 0 && mostCount != 1))
        return false;
    uint16_t least = kNone;
    for (uint32_t r = 0; r < ends; ++r) {
        uint16_t v = m_image.recency[r];
        if (v < kMarks) {
            if (m_image.recency[v] >= kMarks && m_image.recency[v] != kNone)
                return false; // a link to a row outside the list
            m_older[v] = uint16_t(r);
        }
        // The oldest row is the listed one that no other row names as its newer neighbour.
        if ((v < kMarks || v == kNone) && !named[r])
            least = least == kNone ? uint16_t(r) : least;
    }
    // One list from the least to the most recent through every listed row.
    uint32_t walked = 0;
    for (uint16_t r = least; r != kNone && walked <= ends; r = m_image.recency[r])
        ++walked;
    // Catches a ring beside the real list. If rows 0 and 1 name each other and row 2 is the
    // newest, each check above passes, but the walk from row 2 counts 1 while `plain` is 3.
    if (walked != plain)
        return false;
    // Find searches the rows by halving, so the key checksums must ascend; equal neighbours are
    // allowed.
    for (uint32_t r = 1; r < ends; ++r)
        if (m_image.keyCrc[r] < m_image.keyCrc[r - 1])
            return false;
    m_entries = ends;
    m_freeBlocks = free;
    m_firstTry = anyFree ? lowestFree : 0;
    m_mostRecent = plain > 0 ? most : kNone;
    m_leastRecent = plain > 0 ? least : kNone;
    m_chainDirty = false;
    m_cursor = kNone;
    for (uint32_t r = ends; r < kRows; ++r) {
        m_image.recency[r] = kNone;
        m_older[r] = kNone;
    }
    // Entries open for reading when the index was written go back to the list; entries left
    // being written are incomplete and go.
    for (int r = int(ends) - 1; r >= 0; --r) {
        // Going from the last row down matters: DeleteRow moves the rows above the deleted one,
        // and those have been handled already.
        uint16_t v = m_image.recency[r];
        if (v == kReading)
            LinkMostRecent(uint16_t(r));
        else if (v >= kMarks && v != kNone)
            DeleteRow(uint16_t(r));
    }
    if (m_chainDirty && m_writable)
        WriteIndex();
    return true;
}

// Does nothing and reports success when the cache is closed or read-only. When just the recency
// links have changed, that table alone is written, so it must lie at offset 0x3800 of the image,
// and a change to the chains, key checksums or first blocks needs m_chainDirty set to reach the
// file.
uint32_t BlockCache::WriteIndex()
{
    if (m_fd < 0 || !m_writable)
        return 0;
    bool ok;
    if (m_chainDirty)
        ok = ::pwrite(m_fd, &m_image, sizeof m_image, 0) == ssize_t(sizeof m_image);
    else
        ok = ::pwrite(m_fd, m_image.recency, sizeof m_image.recency, 0x3800) == ssize_t(sizeof m_image.recency);
    if (ok)
        m_chainDirty = false;
    return ok ? 0 : SetError(BlockCacheCode::kTransfer);
}

uint32_t BlockCache::Flush()
{
    host::CriticalSectionGuard g(m_lock);
    if (m_fd < 0)
        return SetError(BlockCacheCode::kNotOpen);
    return WriteIndex();
}

// Blocks in a chain, or 0 when it does not arrive at kLast. CheckEntry relies on the 0: an entry
// needs at least one block for its header, so a broken chain can never match its size.
uint32_t BlockCache::ChainLength(uint16_t first) const
{
    uint32_t n = 0;
    for (uint16_t b = first; b < kBlocks && n <= kBlocks; b = m_image.chain[b]) {
        ++n;
        if (m_image.chain[b] == kLast)
            return n;
    }
    return 0; // broken
}

// Writes the buffered block back if it was changed; true also when there was nothing to write.
// Data blocks lie after the index, at kIndexSize plus the block number times kBlockSize.
bool BlockCache::FlushBlock()
{
    if (m_bufferBlock < 0 || !m_bufferDirty)
        return true;
    m_bufferDirty = false;
    off_t at = off_t(kIndexSize) + off_t(m_bufferBlock) * kBlockSize;
    return m_writable && ::pwrite(m_fd, m_block, kBlockSize, at) == ssize_t(kBlockSize);
}

// Brings a block into m_block, writing the previous one back first. `fresh` starts from zeros
// without reading the file, for blocks about to be filled; a block already in the buffer is kept
// as it is in both cases. Pointers into m_block are good only until another block is loaded.
bool BlockCache::LoadBlock(uint16_t block, bool fresh)
{
    if (block >= kBlocks)
        return false;
    if (m_bufferBlock == int32_t(block))
        return true;
    if (!FlushBlock()) {
        m_bufferBlock = -1;
        return false;
    }
    m_bufferBlock = -1;
    if (fresh) {
        std::memset(m_block, 0, kBlockSize);
    } else {
        off_t at = off_t(kIndexSize) + off_t(block) * kBlockSize;
        ssize_t n = ::pread(m_fd, m_block, kBlockSize, at);
        if (n < 0)
            return false;
        // The file may end before this block, as it grows only when blocks are written; what lies
        // past the end counts as zeros.
        if (n < ssize_t(kBlockSize))
            std::memset(m_block + n, 0, kBlockSize - size_t(n));
    }
    m_bufferBlock = block;
    return true;
}

// Checks a row's header against the index and, with a key, against that key, then fills the
// outputs asked for. A different key returns false without setting an error, which is how Find
// passes over rows that merely share a checksum; a failed read or a damaged header sets one.
bool BlockCache::CheckEntry(uint16_t row, const BlockCacheKey* key, BlockCacheInfo* info, uint8_t* key1,
                            uint32_t capacity)
{
    uint16_t first = m_image.firstBlock[row];
    if (!LoadBlock(first, false)) {
        SetError(BlockCacheCode::kTransfer);
        return false;
    }
    const uint8_t* h = m_block;
    // The area must equal the one worked out from the lengths, and so be non-zero and within the
    // block, before the checksum in the last test runs over `area - 8` bytes of the buffer.
    uint16_t area = Get16(h + 14), l1 = Get16(h + 16), l2 = Get16(h + 18), le = Get16(h + 20);
    if (std::memcmp(h, "LRUC", 4) != 0 || Get32(h + 8) != m_image.keyCrc[row] || Get16(h + 12) != first ||
        HeaderArea(l1, l2, le) == 0 || area != HeaderArea(l1, l2, le) ||
        Get32(h + 4) != VastaCrc32(h + 8, area - 8u)) {
        SetError(BlockCacheCode::kBadHeader);
        return false;
    }
    uint32_t size = Get32(h + 24);
    // Header area and data together, rounded up to whole blocks, must match the chain's length.
    uint64_t blocks = (uint64_t(area) + size + kBlockSize - 1) / kBlockSize;
    if (blocks != ChainLength(first)) {
        SetError(BlockCacheCode::kBadHeader);
        return false;
    }
    if (key != nullptr) {
        if (l1 != key->length1 || l2 != key->length2 || Get16(h + 22) != key->tag ||
            (l1 > 0 && std::memcmp(h + kEntryHeader, key->part1, l1) != 0) ||
            (l2 > 0 && std::memcmp(h + kEntryHeader + l1, key->part2, l2) != 0))
            return false;
    }
    if (info != nullptr) {
        info->size = size;
        info->sizeHigh = 0;
        for (int i = 0; i < 4; ++i)
            info->user[i] = Get32(h + 28 + 4 * i);
        info->extra = nullptr;
        info->extraLength = le;
        info->length1 = l1;
        info->length2 = l2;
        info->tag = Get16(h + 22);
    }
    if (key1 != nullptr && capacity > 0) {
        // A key part longer than the buffer is cut so that the closing zero always fits.
        uint32_t n = l1 < capacity - 1 ? l1 : capacity - 1;
        std::memcpy(key1, h + kEntryHeader, n);
        key1[n] = 0;
    }
    return true;
}

// Looks a key up by its checksum and gives the row, or -1. `position` is set either way to the
// first row whose checksum is not below the key's, the place where InsertRow keeps the order. With
// checksums 3, 5, 5, 9 and a key of 5, it is 1, and rows 1 and 2 are compared in full.
int32_t BlockCache::Find(const BlockCacheKey& key, uint32_t* crc, uint32_t* position)
{
    uint32_t c = VastaCrc32(key.part1, key.length1);
    c = VastaCrc32(key.part2, key.length2, c);
    uint32_t lo = 0, hi = m_entries;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (m_image.keyCrc[mid] < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    *crc = c;
    *position = lo;
    for (uint32_t r = lo; r < m_entries && m_image.keyCrc[r] == c; ++r)
        if (CheckEntry(uint16_t(r), &key, nullptr, nullptr, 0))
            return int32_t(r);
    return -1;
}

// Takes a row out of the recency list by joining its neighbours. recency[] leads to the newer row
// and m_older[] to the older one, and both ends of the list must be kept in step with them.
void BlockCache::Unlink(uint16_t row)
{
    if (row != m_mostRecent && m_image.recency[row] >= kMarks)
        return; // not in the list
    uint16_t newer = m_image.recency[row], older = m_older[row];
    if (older != kNone)
        m_image.recency[older] = newer;
    else
        m_leastRecent = newer;
    if (newer != kNone)
        m_older[newer] = older;
    else
        m_mostRecent = older;
    m_image.recency[row] = kNone;
    m_older[row] = kNone;
}

// Puts a row at the newest end. The row must not be in the list already, or its old neighbours
// would go on naming it.
void BlockCache::LinkMostRecent(uint16_t row)
{
    m_image.recency[row] = kNone;
    m_older[row] = m_mostRecent;
    if (m_mostRecent != kNone)
        m_image.recency[m_mostRecent] = row;
    else
        m_leastRecent = row;
    m_mostRecent = row;
}

namespace {
// A row number after the row at `at` left (down) or a row was put in at `at` (up).
uint16_t Shift(uint16_t link, uint16_t at, bool up)
{
    // Values from kMarks up are not row numbers and stay as they are.
    if (link >= BlockCache::kMarks)
        return link;
    // Inserting at 3 turns link 3 into 4 and leaves 2 alone; deleting row 3 turns 4 into 3.
    if (up)
        return link >= at ? uint16_t(link + 1) : link;
    return link > at ? uint16_t(link - 1) : link;
}
} // namespace

// Frees a row's blocks and closes the gap in the table. The row is unlinked first, while the links
// still use the old numbers; then the rows above move down one, and each stored row number, the
// cursor's and the open handle's included, is shifted to match. Deleting row 2 of 5 moves rows 3
// and 4 to 2 and 3. The file's index is left for the caller to write.
void BlockCache::DeleteRow(uint16_t row)
{
    uint32_t guard = 0;
    for (uint16_t b = m_image.firstBlock[row]; b < kBlocks && guard++ < kBlocks;) {
        uint16_t next = m_image.chain[b];
        m_image.chain[b] = kFree;
        ++m_freeBlocks;
        // Keeps m_firstTry at or below the lowest free block, since Create searches upwards from
        // it and never looks below.
        if (b < m_firstTry)
            m_firstTry = b;
        if (next == kLast || next == kFree)
            break;
        b = next;
    }
    m_chainDirty = true;
    if (m_image.recency[row] < kMarks || row == m_mostRecent)
        Unlink(row);
    if (m_cursor == row)
        m_cursor = kNone;
    if (m_handle.row == row)
        m_handle.row = kNone;
    for (uint32_t r = row; r + 1 < m_entries; ++r) {
        m_image.keyCrc[r] = m_image.keyCrc[r + 1];
        m_image.firstBlock[r] = m_image.firstBlock[r + 1];
        m_image.recency[r] = m_image.recency[r + 1];
        m_older[r] = m_older[r + 1];
    }
    --m_entries;
    m_image.keyCrc[m_entries] = 0;
    m_image.firstBlock[m_entries] = 0;
    m_image.recency[m_entries] = kNone;
    m_older[m_entries] = kNone;
    for (uint32_t r = 0; r < m_entries; ++r) {
        m_image.recency[r] = Shift(m_image.recency[r], row, false);
        m_older[r] = Shift(m_older[r], row, false);
    }
    m_mostRecent = Shift(m_mostRecent, row, false);
    m_leastRecent = Shift(m_leastRecent, row, false);
    m_cursor = Shift(m_cursor, row, false);
    if (m_handle.row != kNone)
        m_handle.row = Shift(m_handle.row, row, false);
}

// Opens a gap at `position`, which must come from a Find made after the last change to the rows,
// and needs a spare row. The new row is marked kWriting and stays out of the recency list, so
// making room cannot evict it before CloseEntry.
void BlockCache::InsertRow(uint32_t position, uint32_t crc, uint16_t first)
{
    uint16_t at = uint16_t(position);
    for (uint32_t r = 0; r < m_entries; ++r) {
        m_image.recency[r] = Shift(m_image.recency[r], at, true);
        m_older[r] = Shift(m_older[r], at, true);
    }
    m_mostRecent = Shift(m_mostRecent, at, true);
    m_leastRecent = Shift(m_leastRecent, at, true);
    m_cursor = Shift(m_cursor, at, true);
    if (m_handle.row != kNone)
        m_handle.row = Shift(m_handle.row, at, true);
    for (uint32_t r = m_entries; r > position; --r) {
        m_image.keyCrc[r] = m_image.keyCrc[r - 1];
        m_image.firstBlock[r] = m_image.firstBlock[r - 1];
        m_image.recency[r] = m_image.recency[r - 1];
        m_older[r] = m_older[r - 1];
    }
    m_image.keyCrc[position] = crc;
    m_image.firstBlock[position] = first;
    m_image.recency[position] = kWriting;
    m_older[position] = kNone;
    ++m_entries;
}

uint32_t BlockCache::Create(const BlockCacheKey& key, const BlockCacheInfo& info)
{
    host::CriticalSectionGuard g(m_lock);
    if (m_fd < 0 || !m_writable)
        return SetError(BlockCacheCode::kNotOpen);
    if (m_handle.row != kNone)
        return SetError(BlockCacheCode::kNoHandle);
    uint32_t limit = kBlockSize - kEntryHeader;
    uint32_t area = HeaderArea(key.length1, key.length2, info.extraLength);
    if (key.length1 >= limit || uint32_t(key.length1) + key.length2 >= limit ||
        uint32_t(key.length1) + key.length2 + info.extraLength > limit || info.sizeHigh != 0 || area == 0 ||
        uint64_t(info.size) > uint64_t(kBlocks) * kBlockSize - area)
        return SetError(BlockCacheCode::kTooLarge);
    uint32_t crc = 0, position = 0;
    int32_t row = Find(key, &crc, &position);
    if (row >= 0) {
        if (m_image.recency[row] == kWriting || m_image.recency[row] == kReading)
            return SetError(BlockCacheCode::kBusy);
        DeleteRow(uint16_t(row));
    }
    uint32_t needed = uint32_t((uint64_t(area) + info.size + kBlockSize - 1) / kBlockSize);
    // Adds up what evicting from the oldest end could free before deleting anything, so a request
    // that cannot be met evicts nothing here. Needing 5 with 2 free and oldest chains of 1 and 3
    // blocks, the sum goes 2, 3, 6, and both entries are then deleted.
    if (m_freeBlocks < needed) {
        uint32_t could = m_freeBlocks;
        for (uint16_t r = m_leastRecent; r != kNone && could < needed; r = m_image.recency[r])
            could += ChainLength(m_image.firstBlock[r]);
        if (could < needed)
            return SetError(BlockCacheCode::kNoRoom);
        while (m_freeBlocks < needed && m_leastRecent != kNone)
            DeleteRow(m_leastRecent);
    }
    if (m_entries >= kRows) {
        if (m_leastRecent == kNone)
            return SetError(BlockCacheCode::kNoRoom);
        DeleteRow(m_leastRecent);
    }
    // The deletions above may have moved rows, so the insert position is worked out again.
    Find(key, &crc, &position);
    // Blocks in ascending order from the first to try, chained, the last marked as the end.
    uint16_t first = kNone, previous = kNone;
    uint32_t got = 0;
    for (uint32_t b = m_firstTry; b < kBlocks && got < needed; ++b) {
        if (m_image.chain[b] != kFree)
            continue;
        // Taking blocks in ascending order gives links that only go up, which LoadIndex demands.
        if (previous != kNone)
            m_image.chain[previous] = uint16_t(b);
        else
            first = uint16_t(b);
        m_image.chain[b] = kLast;
        previous = uint16_t(b);
        ++got;
    }
    if (got < needed) { // cannot happen while the free count is right; undo what was taken
        for (uint16_t b = first; b < kBlocks;) {
            uint16_t next = m_image.chain[b];
            m_image.chain[b] = kFree;
            if (next == kLast)
                break;
            b = next;
        }
        return SetError(BlockCacheCode::kNoRoom);
    }
    m_freeBlocks -= needed;
    m_chainDirty = true;
    while (m_firstTry < kBlocks && m_image.chain[m_firstTry] != kFree)
        ++m_firstTry;
    if (m_firstTry >= kBlocks)
        m_firstTry = 0;
    InsertRow(position, crc, first);
    // The header goes into the first block, which is taken without reading it.
    if (!LoadBlock(first, true)) {
        DeleteRow(uint16_t(position));
        return SetError(BlockCacheCode::kTransfer);
    }
    uint8_t* h = m_block;
    std::memcpy(h, "LRUC", 4);
    Put32(h + 8, crc);
    Put16(h + 12, first);
    Put16(h + 14, uint16_t(area));
    Put16(h + 16, key.length1);
    Put16(h + 18, key.length2);
    Put16(h + 20, info.extraLength);
    Put16(h + 22, key.tag);
    Put32(h + 24, info.size);
    for (int i = 0; i < 4; ++i)
        Put32(h + 28 + 4 * i, info.user[i]);
    if (key.length1 > 0)
        std::memcpy(h + kEntryHeader, key.part1, key.length1);
    if (key.length2 > 0)
        std::memcpy(h + kEntryHeader + key.length1, key.part2, key.length2);
    if (info.extraLength > 0 && info.extra != nullptr)
        std::memcpy(h + kEntryHeader + key.length1 + key.length2, info.extra, info.extraLength);
    // Computed last, as it covers everything from offset 8 to the end of the area, the filling
    // after the extra bytes included.
    Put32(h + 4, VastaCrc32(h + 8, area - 8u));
    m_bufferDirty = true;
    m_handle = Handle{};
    m_handle.row = uint16_t(position);
    m_handle.block = first;
    // Data starts behind the header area. If the area fills the whole block, the first Write finds
    // the offset at the block's end and moves to the next one.
    m_handle.offset = uint16_t(area);
    m_handle.headerLength = uint16_t(kEntryHeader + key.length1 + key.length2);
    m_handle.extraLength = info.extraLength;
    m_handle.bytesLeft = info.size;
    m_handle.read = 0;
    // The index on disk marks the row as being written until the entry is closed, so an
    // interrupted save is recognised (and dropped) at the next open.
    WriteIndex();
    return 0;
}

// Opens an entry for reading, positioned at its first data byte. It leaves the recency list while
// open, so it cannot be evicted under the reader; CloseEntry puts it back as the most recent.
uint32_t BlockCache::OpenEntry(const BlockCacheKey& key, BlockCacheInfo* info)
{
    host::CriticalSectionGuard g(m_lock);
    if (m_fd < 0)
        return SetError(BlockCacheCode::kNotOpen);
    if (m_handle.row != kNone)
        return SetError(BlockCacheCode::kNoHandle);
    uint32_t crc = 0, position = 0;
    int32_t row = Find(key, &crc, &position);
    if (row < 0)
        return SetError(BlockCacheCode::kNotFound);
    if (m_image.recency[row] == kWriting || m_image.recency[row] == kReading)
        return SetError(BlockCacheCode::kBusy);
    BlockCacheInfo found;
    if (!CheckEntry(uint16_t(row), &key, &found, nullptr, 0))
        return GetLastError();
    if (info != nullptr)
        *info = found;
    Unlink(uint16_t(row));
    m_image.recency[row] = kReading;
    m_handle = Handle{};
    m_handle.row = uint16_t(row);
    m_handle.block = m_image.firstBlock[row];
    m_handle.offset = uint16_t(HeaderArea(found.length1, found.length2, found.extraLength));
    m_handle.headerLength = uint16_t(kEntryHeader + found.length1 + found.length2);
    m_handle.extraLength = found.extraLength;
    m_handle.bytesLeft = found.size;
    m_handle.read = 1;
    return 0;
}

// Copies the next bytes of the open entry. A request beyond the end is cut to what is left and
// still returns 0, so the caller has to go by the size OpenEntry reported. After a failure the
// handle's error flag makes later reads fail as well.
uint32_t BlockCache::Read(void* buffer, uint32_t count)
{
    host::CriticalSectionGuard g(m_lock);
    if (m_handle.row == kNone || !m_handle.read)
        return SetError(BlockCacheCode::kNoHandle);
    if (m_handle.error)
        return SetError(BlockCacheCode::kTransfer);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (count > m_handle.bytesLeft)
        count = m_handle.bytesLeft;
    while (count > 0) {
        // The next block is looked up only when another byte is needed, so ending exactly on a
        // block's edge does not run off the chain.
        if (m_handle.offset >= kBlockSize) {
            uint16_t next = m_image.chain[m_handle.block];
            if (next >= kBlocks) {
                m_handle.error = 1;
                return SetError(BlockCacheCode::kTransfer);
            }
            m_handle.block = next;
            m_handle.offset = 0;
        }
        if (!LoadBlock(m_handle.block, false)) {
            m_handle.error = 1;
            return SetError(BlockCacheCode::kTransfer);
        }
        uint32_t n = kBlockSize - m_handle.offset;
        n = n < count ? n : count;
        std::memcpy(out, m_block + m_handle.offset, n);
        out += n;
        count -= n;
        m_handle.offset = uint16_t(m_handle.offset + n);
        m_handle.bytesLeft -= n;
    }
    return 0;
}

uint32_t BlockCache::Write(const void* bytes, uint32_t count)
{
    host::CriticalSectionGuard g(m_lock);
    if (m_handle.row == kNone || m_handle.read)
        return SetError(BlockCacheCode::kNoHandle);
    if (m_handle.error)
        return SetError(BlockCacheCode::kTransfer);
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    // Writing more than Create was told is refused whole, and the error sticks, so CloseEntry will
    // delete the entry.
    if (count > m_handle.bytesLeft) {
        m_handle.error = 1;
        return SetError(BlockCacheCode::kTransfer);
    }
    uint16_t first = m_image.firstBlock[m_handle.row];
    while (count > 0) {
        if (m_handle.offset >= kBlockSize) {
            uint16_t next = m_image.chain[m_handle.block];
            if (next >= kBlocks) {
                m_handle.error = 1;
                return SetError(BlockCacheCode::kTransfer);
            }
            m_handle.block = next;
            m_handle.offset = 0;
        }
        // The first block already holds the header, so it is never started from zeros.
        if (!LoadBlock(m_handle.block, m_handle.block != first)) {
            m_handle.error = 1;
            return SetError(BlockCacheCode::kTransfer);
        }
        uint32_t n = kBlockSize - m_handle.offset;
        n = n < count ? n : count;
        std::memcpy(m_block + m_handle.offset, in, n);
        m_bufferDirty = true;
        in += n;
        count -= n;
        m_handle.offset = uint16_t(m_handle.offset + n);
        m_handle.bytesLeft -= n;
    }
    return 0;
}

// Ends the open entry, deleting it when asked to or when a write failed or fell short.
uint32_t BlockCache::CloseEntry(bool remove)
{
    host::CriticalSectionGuard g(m_lock);
    if (m_handle.row == kNone)
        return SetError(BlockCacheCode::kNoHandle);
    uint16_t row = m_handle.row;
    bool failed = false;
    // The last data block goes out before the index below stops marking the row as being written;
    // the other way round, an interruption could leave an entry listed as complete without its
    // data.
    if (!m_handle.read) {
        if (!FlushBlock())
            m_handle.error = 1;
        failed = m_handle.error || m_handle.bytesLeft != 0;
    }
    // The row rejoins the list even if it is about to go, so that DeleteRow finds it linked like
    // any other.
    LinkMostRecent(row);
    m_handle = Handle{};
    if (failed || remove)
        DeleteRow(row);
    uint32_t code = WriteIndex();
    return failed ? SetError(BlockCacheCode::kTransfer) : code;
}

// Walks the listed entries with a cursor: 0 starts at the oldest and goes towards newer ones, 1
// starts at the newest and goes back, 2 steps on, 3 deletes the current entry and moves to the
// next, and other modes give the current entry again. Open entries are not in the list and are
// passed over. Stepping past the end gives kEnd, and a further step kNoCurrent.
uint32_t BlockCache::Enumerate(uint32_t mode, BlockCacheInfo* info, uint8_t* key1, uint32_t key1Capacity)
{
    host::CriticalSectionGuard g(m_lock);
    if (m_fd < 0)
        return SetError(BlockCacheCode::kNotOpen);
    switch (mode) {
    case 0:
        m_cursor = m_leastRecent;
        m_cursorUp = true;
        break;
    case 1:
        m_cursor = m_mostRecent;
        m_cursorUp = false;
        break;
    case 2:
        if (m_cursor == kNone)
            return SetError(BlockCacheCode::kNoCurrent);
        m_cursor = m_cursorUp ? m_image.recency[m_cursor] : m_older[m_cursor];
        if (m_cursor >= kMarks)
            m_cursor = kNone;
        break;
    case 3: {
        if (m_cursor == kNone)
            return SetError(BlockCacheCode::kNoCurrent);
        uint16_t row = m_cursor;
        uint16_t next = m_cursorUp ? m_image.recency[row] : m_older[row];
        if (next >= kMarks)
            next = kNone;
        DeleteRow(row);
        // DeleteRow cleared the cursor and renumbered the rows above the deleted one. With row 2
        // deleted, a next row of 5 is now 4, while 1 stays 1.
        m_cursor = next != kNone && next > row ? uint16_t(next - 1) : next;
        return 0;
    }
    default:
        if (m_cursor == kNone)
            return SetError(BlockCacheCode::kNoCurrent);
        break;
    }
    if (m_cursor == kNone)
        return SetError(BlockCacheCode::kEnd);
    BlockCacheInfo found;
    if (!CheckEntry(m_cursor, nullptr, &found, key1, key1Capacity))
        return GetLastError();
    if (info != nullptr)
        *info = found;
    return 0;
}

} // namespace VastaAdClient3
