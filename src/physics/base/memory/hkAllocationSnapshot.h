#pragma once
// The list of live allocations a debugging memory manager can report: one address and one
// 84-byte detail record (owned by the manager that fills it) per allocation. Both arrays come
// from hkSystemMalloc and go back with hkSystemFree.
#include <cstdint>

#include "physics/base/system/hkBaseTypes.h"

class hkAllocationSnapshot {
public:
    enum { DETAIL_SIZE = 84 };
    struct Detail {
        unsigned char bytes[DETAIL_SIZE];
    };
    static_assert(sizeof(Detail) == 84, "detail records are 84 bytes");

    hkAllocationSnapshot() = default;
    ~hkAllocationSnapshot() { release(); }
    hkAllocationSnapshot(const hkAllocationSnapshot&) = delete;
    hkAllocationSnapshot& operator=(const hkAllocationSnapshot&) = delete;

    // Makes room for count entries (addresses null, details zero); fails when memory is short.
    hkResult allocate(int count);
    // Frees both arrays; the snapshot is then empty.
    void release();
    // Orders the entries by address (unsigned); fails (unchanged) when temporary memory is short.
    hkResult sortByAddress();
    // Sorts both snapshots and nulls every entry of this one that the other also holds.
    hkResult removeCommon(hkAllocationSnapshot& other);

    int getCount() const { return m_count; }
    void*& address(int i) { return m_addresses[i]; }
    Detail& detail(int i) { return m_details[i]; }

private:
    void** m_addresses = nullptr;
    Detail* m_details = nullptr;
    int m_count = 0;
};
