#pragma once
// The post office's table of (port, type) pairs: open addressing over 64-bit keys. A key's home is
// its low word modulo the capacity; every home entry records how far its farthest key lies
// (homeProbe), so a lookup inspects only home .. home + homeProbe. Insertion doubles the table when
// it is full and rebuilds it (larger if need be) when a key lands more than 32 entries from its
// home; removal pulls later keys back into the hole so the distances stay short.
#include "game/engine/events/EventSys.h"

#include <cstdint>

namespace Pellian {

class PortMessage;

class PortTable {
public:
    struct Entry {
        uint32_t keyLow;
        uint32_t keyHigh;
        PortMessage* value;
        uint32_t homeProbe; // the largest distance of a key whose home is this entry
        bool used;
    };

    static constexpr uint32_t kInitialCapacity = 383;
    static constexpr uint32_t kMaxProbe = 32;

    PortTable() = default;
    PortTable(const PortTable&) = delete;
    PortTable& operator=(const PortTable&) = delete;
    ~PortTable() { Release(); }

    bool Init(EventSys::IAllocator* allocator, uint32_t capacity = kInitialCapacity);
    void Release();

    // The value stored under `key`, or null when absent.
    PortMessage* Find(uint64_t key) const;
    // Stores `value` under `key` (a key already present keeps its value). False when the key is 0
    // or memory for a larger table could not be had.
    bool Insert(uint64_t key, PortMessage* value);
    // Removes `key`; false when absent.
    bool Remove(uint64_t key);

    uint32_t Capacity() const { return mCapacity; }
    uint32_t Count() const { return mCount; }
    // Twice the longest distance of any key from its home.
    uint32_t LongestProbe() const { return mLongestProbe; }
    uint32_t HomeOf(uint64_t key) const { return mCapacity != 0 ? uint32_t(key) % mCapacity : 0; }
    const Entry& EntryAt(uint32_t index) const { return mEntries[index]; }
    // Re-derives every distance and count from the entries and compares; for tests.
    bool CheckConsistency() const;

    static constexpr const char* kTag = "Pellian::System::TablePolicy";

private:
    static uint64_t KeyOf(const Entry& e) { return uint64_t(e.keyLow) | (uint64_t(e.keyHigh) << 32); }
    uint32_t Distance(uint32_t home, uint32_t at) const { return (at + mCapacity - home) % mCapacity; }
    uint32_t Wrap(uint64_t index) const { return uint32_t(index % mCapacity); }
    int64_t IndexOf(uint64_t key) const;
    bool Place(uint64_t key, PortMessage* value);
    bool Rebuild(uint32_t capacity);
    bool RebuildForShortProbes();
    void RecomputeHomeProbe(uint32_t home);
    void RecomputeLongestProbe();
    void MoveFarthestInto(uint32_t home, uint32_t hole, uint32_t* vacated);

    EventSys::IAllocator* mAllocator = nullptr;
    Entry* mEntries = nullptr;
    uint32_t mCapacity = 0;
    uint32_t mCount = 0;
    uint32_t mLongestProbe = 0;
    // Distances up to this trigger no rebuild: kMaxProbe, raised only when keys that share their low
    // word cannot be spread by any table size.
    uint32_t mProbeAllowance = kMaxProbe;
};

} // namespace Pellian
