/*
 * Looks up fixed-size records by hash in tables that stay where the chunk loader found them, and
 * bisects sorted records handed in by a caller. Loading appends a pointer and a count to a small
 * array, lookups scan it in load order, and unloading empties it. Nothing is copied, so a returned
 * record is valid only while its chunk stays loaded.
 */
#include "game/render/device/assets/eKeyedTable.h"

#include "game/core/chunk/bChunk.h"
#include "host/Fatal.h"

#include <cstring>

namespace {

struct KeyedTable {
    const uint8_t* records = nullptr;
    int count = 0;
};
constinit KeyedTable gKeyedTables[kKeyedTables];
constinit int gKeyedTableCount = 0;

uint32_t KeyedU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Scans from the front, so the records need no order and the first of several equal keys wins.
const uint8_t* KeyedFindIn(const KeyedTable& t, uint32_t key)
{
    for (int i = 0; i < t.count; ++i) {
        const uint8_t* r = t.records + size_t(i) * kKeyedRecordSize;
        if (KeyedU32(r + kKeyedRecordKeyOffset) == key)
            return r;
    }
    return nullptr;
}

} // namespace

const uint8_t* eFindKeyedRecord(uint32_t key, int table)
{
    if (gKeyedTableCount == 0)
        return nullptr;
    if (table >= 1) {
        if (table <= gKeyedTableCount)
            if (const uint8_t* r = KeyedFindIn(gKeyedTables[table - 1], key))
                return r;
    } else {
        for (int i = 0; i < gKeyedTableCount; ++i)
            if (const uint8_t* r = KeyedFindIn(gKeyedTables[i], key))
                return r;
    }
    // The fallback looks like a hit, so a caller that must tell the two apart has to compare the
    // record's key itself.
    return gKeyedTables[0].count > 0 ? gKeyedTables[0].records : nullptr;
}

int eKeyedRecordChunkLoader(bChunk* chunk)
{
    if (chunk->GetID() != kKeyedRecordChunkId)
        return 0;
    if (gKeyedTableCount >= kKeyedTables) {
        host::Reportf("keyed record table: %d tables are loaded already; this one is refused", kKeyedTables);
        return 0;
    }
    uint8_t* aligned = chunk->GetAlignedData(16);
    const uint8_t* end = chunk->GetData() + chunk->GetSize();
    // Alignment can step past the end of a tiny chunk; the count is then 0, but the table still
    // takes a slot. A partial tail is dropped: 100 bytes give 3 records.
    const size_t bytes = aligned < end ? size_t(end - aligned) : 0;
    gKeyedTables[gKeyedTableCount++] = KeyedTable{aligned, int(bytes / kKeyedRecordSize)};
    return 1;
}

int eKeyedRecordChunkUnloader(bChunk* chunk)
{
    if (chunk->GetID() != kKeyedRecordChunkId)
        return 0;
    for (KeyedTable& t : gKeyedTables)
        t = KeyedTable{};
    gKeyedTableCount = 0;
    return 1;
}

int eKeyedTableCount() { return gKeyedTableCount; }
int eKeyedTableRecordCount(int table)
{
    return table >= 1 && table <= gKeyedTableCount ? gKeyedTables[table - 1].count : 0;
}

namespace {
bChunkLoader gKeyedRecordLoader(kKeyedRecordChunkId, &eKeyedRecordChunkLoader, &eKeyedRecordChunkUnloader);
}

const uint8_t* eBinarySearch(uint32_t key, const uint8_t* records, int count, size_t keyOffset, size_t stride,
                             bool insert)
{
    if (!records || stride < keyOffset + 4)
        return nullptr;
    if (count <= 0)
        return insert && count == 0 ? records : nullptr;
    // The first record whose key is not below `key`.
    int lo = 0, hi = count;
    // The records must be sorted by key, ascending. With keys 10, 20, 20, 30 and key 20, mid goes
    // 2, 1, 0 and lo ends at 1, the first of the equal keys.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (KeyedU32(records + size_t(mid) * stride + keyOffset) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < count && KeyedU32(records + size_t(lo) * stride + keyOffset) == key)
        return records + size_t(lo) * stride;
    if (!insert)
        return nullptr;
    // lo can equal count here, one past the last record: a place to insert at, not one to read.
    return records + size_t(lo) * stride;
}

const uint8_t* eBinarySearchByte(uint8_t key, const uint8_t* records, int count, size_t keyOffset, size_t stride)
{
    if (!records || count <= 0 || stride < keyOffset + 4)
        return nullptr;
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (records[size_t(mid) * stride + keyOffset] < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < count && records[size_t(lo) * stride + keyOffset] == key ? records + size_t(lo) * stride : nullptr;
}
