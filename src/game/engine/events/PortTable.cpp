/*
 * Maps nonzero 64-bit keys to message pointers that the table does not own. Insert asks IndexOf
 * whether the key is there, lets Place put it in the first unused entry from its home, and
 * rebuilds when the table is full or the key landed too far out. Lookups rely on the homeProbe
 * kept at each home, so code that adds, moves or drops a key must keep it exact, along with mCount
 * and mLongestProbe. Growth and removal both move entries, so an index is good only until the next
 * change.
 */
#include "game/engine/events/PortTable.h"

#include <algorithm>
#include <new>
#include <vector>

namespace Pellian {
namespace {

// How many sizes one entry apart a rebuild tries before it doubles the table.
constexpr uint32_t kPlusOneSteps = 8;

} // namespace

// Release runs first so that an earlier block goes back to the allocator that supplied it. After a
// false return there are no entries: lookups find nothing and Insert refuses.
bool PortTable::Init(EventSys::IAllocator* allocator, uint32_t capacity)
{
    Release();
    mAllocator = allocator;
    if (allocator == nullptr || capacity == 0)
        return false;
    void* block = allocator->Allocate(std::size_t(capacity) * sizeof(Entry), kTag);
    if (block == nullptr)
        return false;
    mEntries = static_cast<Entry*>(block);
    for (uint32_t i = 0; i < capacity; ++i)
        ::new (&mEntries[i]) Entry{0, 0, nullptr, 0, false};
    mCapacity = capacity;
    mCount = 0;
    mLongestProbe = 0;
    mProbeAllowance = kMaxProbe;
    return true;
}

void PortTable::Release()
{
    // Only the entries are freed, not the messages they point to. The size is computed from
    // mCapacity, so that is cleared afterwards.
    if (mEntries != nullptr && mAllocator != nullptr)
        mAllocator->Free(mEntries, std::size_t(mCapacity) * sizeof(Entry), kTag);
    mEntries = nullptr;
    mCapacity = 0;
    mCount = 0;
    mLongestProbe = 0;
}

int64_t PortTable::IndexOf(uint64_t key) const
{
    if (mEntries == nullptr || key == 0)
        return -1;
    uint32_t home = HomeOf(key);
    uint32_t reach = mEntries[home].homeProbe;
    for (uint32_t d = 0; d <= reach; ++d) {
        uint32_t i = Wrap(uint64_t(home) + d);
        // The used test is needed because an emptied entry keeps its old key words. The walk
        // wraps: at capacity 383 a low word of 765 has home 382, and distance 1 is entry 0.
        if (mEntries[i].used && KeyOf(mEntries[i]) == key)
            return i;
    }
    return -1;
}

PortMessage* PortTable::Find(uint64_t key) const
{
    int64_t i = IndexOf(key);
    return i >= 0 ? mEntries[i].value : nullptr;
}

// Stopping at the first unused entry also proves the key absent, because Remove leaves no gap
// between a home and its farthest key.
bool PortTable::Place(uint64_t key, PortMessage* value)
{
    uint32_t home = HomeOf(key);
    for (uint32_t d = 0; d < mCapacity; ++d) {
        Entry& e = mEntries[Wrap(uint64_t(home) + d)];
        if (e.used && KeyOf(e) == key)
            return true;
        if (!e.used) {
            e.keyLow = uint32_t(key);
            e.keyHigh = uint32_t(key >> 32);
            e.value = value;
            e.used = true;
            // The distance is kept at the home, not at the entry that took the key: a key with
            // home 10 stored at 13 raises entry 10's homeProbe to 3 and mLongestProbe to at least
            // 6.
            if (d > mEntries[home].homeProbe)
                mEntries[home].homeProbe = d;
            if (2 * d > mLongestProbe)
                mLongestProbe = 2 * d;
            ++mCount;
            return true;
        }
    }
    return false;
}

bool PortTable::Insert(uint64_t key, PortMessage* value)
{
    if (key == 0 || mEntries == nullptr)
        return false;
    if (IndexOf(key) >= 0)
        return true;
    // A full table has no room at its own size: it grows.
    if (mCount == mCapacity) {
        // 383 entries grow to 767. The limit keeps the sum within 32 bits, as UINT32_MAX / 2 still
        // gives exactly UINT32_MAX. On failure the old entries stay as they were.
        if (mCapacity > UINT32_MAX / 2 || !Rebuild(mCapacity * 2 + 1)) {
            EventSys::Internal::Diagnostic("Pellian: no memory to grow the port table beyond %u entries\n",
                                           mCapacity);
            return false;
        }
    }
    if (!Place(key, value))
        return false;
    // Both sides are doubled distances: with an allowance of 32 the limit is 65, so distance 32
    // (64) passes and 33 (66) rebuilds. A failed rebuild does not matter to the result, as the key
    // is already stored.
    if (mLongestProbe > 2 * mProbeAllowance + 1)
        RebuildForShortProbes();
    return true;
}

bool PortTable::Rebuild(uint32_t capacity)
{
    // A table smaller than the key count would lose keys, since the result of Place is not checked
    // below.
    if (capacity < mCount || capacity == 0)
        return false;
    // The new block is obtained before the old one is given up, so a failed allocation changes
    // nothing, but both exist during the move.
    void* block = mAllocator->Allocate(std::size_t(capacity) * sizeof(Entry), kTag);
    if (block == nullptr)
        return false;
    Entry* old = mEntries;
    uint32_t oldCapacity = mCapacity;
    mEntries = static_cast<Entry*>(block);
    for (uint32_t i = 0; i < capacity; ++i)
        ::new (&mEntries[i]) Entry{0, 0, nullptr, 0, false};
    // Place derives homes from mCapacity and counts each key again, so these are set before the
    // keys go back in.
    mCapacity = capacity;
    mCount = 0;
    mLongestProbe = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i)
        if (old[i].used)
            Place(KeyOf(old[i]), old[i].value);
    mAllocator->Free(old, std::size_t(oldCapacity) * sizeof(Entry), kTag);
    return true;
}

bool PortTable::RebuildForShortProbes()
{
    // The same size first (re-insertion alone can shorten the distances), then a few sizes one entry
    // larger; when that does not bring every key within kMaxProbe of its home the table is too
    // crowded, so it doubles and tries again, up to a size where crowding cannot be the cause.
    uint32_t capacity = mCapacity;
    // With 100 keys at capacity 383 this tries 383 to 391, 767 to 775 and 1535 to 1543, then stops
    // because 1535 is at least 4 * 100 + 383. The table keeps the last size tried.
    for (;;) {
        for (uint32_t step = 0; step <= kPlusOneSteps; ++step) {
            if (!Rebuild(capacity + step))
                return false;
            if (mLongestProbe <= 2 * kMaxProbe) {
                mProbeAllowance = kMaxProbe;
                return true;
            }
        }
        if (uint64_t(capacity) >= 4 * uint64_t(mCount) + kInitialCapacity || capacity > UINT32_MAX / 4)
            break;
        capacity = capacity * 2 + 1;
    }
    // Keys whose low words are equal share their home at every size. Lookups stay correct at any
    // distance; allowing twice the distance reached keeps later insertions from rebuilding each time.
    mProbeAllowance = mLongestProbe;
    EventSys::Internal::Diagnostic("Pellian: port table keys lie up to %u entries from home\n", mLongestProbe / 2);
    return true;
}

// Can only shorten the reach, as it looks no farther than the old one. The full scan is needed
// only if this home held the longest distance: with mLongestProbe at 10, an old reach of 5 did and
// 4 did not.
void PortTable::RecomputeHomeProbe(uint32_t home)
{
    uint32_t old = mEntries[home].homeProbe;
    uint32_t reach = 0;
    for (uint32_t d = 0; d <= old; ++d) {
        const Entry& e = mEntries[Wrap(uint64_t(home) + d)];
        if (e.used && HomeOf(KeyOf(e)) == home)
            reach = d;
    }
    mEntries[home].homeProbe = reach;
    if (reach < old && 2 * old >= mLongestProbe)
        RecomputeLongestProbe();
}

void PortTable::RecomputeLongestProbe()
{
    uint32_t longest = 0;
    for (uint32_t i = 0; i < mCapacity; ++i)
        if (mEntries[i].homeProbe > longest)
            longest = mEntries[i].homeProbe;
    mLongestProbe = 2 * longest;
}

void PortTable::MoveFarthestInto(uint32_t home, uint32_t hole, uint32_t* vacated)
{
    uint32_t reach = mEntries[home].homeProbe;
    uint32_t far = Wrap(uint64_t(home) + reach);
    *vacated = hole;
    // With home 10, its farthest key at 15 and the hole at 12, reach 5 exceeds distance 2: the key
    // moves to 12 and 15 becomes the hole. homeProbe stays behind, as it describes the position
    // and not the key.
    if (reach > Distance(home, hole) && far != hole) {
        Entry& from = mEntries[far];
        if (from.used && HomeOf(KeyOf(from)) == home) {
            Entry& to = mEntries[hole];
            to.keyLow = from.keyLow;
            to.keyHigh = from.keyHigh;
            to.value = from.value;
            to.used = true;
            from.used = false;
            from.value = nullptr;
            *vacated = far;
        }
    }
    // Needed even when nothing moved, because the removed key may itself have been the farthest.
    RecomputeHomeProbe(home);
}

bool PortTable::Remove(uint64_t key)
{
    int64_t found = IndexOf(key);
    if (found < 0)
        return false;
    uint32_t hole = uint32_t(found);
    mEntries[hole].used = false;
    mEntries[hole].value = nullptr;
    --mCount;

    // The removed key's own home gives its farthest key first; then, for each new hole, the home
    // whose keys reach past it gives its farthest one. Every move brings a key nearer its home, so
    // this ends.
    uint32_t vacated;
    MoveFarthestInto(HomeOf(key), hole, &vacated);
    hole = vacated;
    for (;;) {
        int64_t supplier = -1;
        // Keys whose home is the hole come first, since one moved here lands exactly on its home.
        if (mEntries[hole].homeProbe != 0) {
            supplier = hole;
        } else {
            uint32_t reach = mLongestProbe / 2;
            if (reach >= mCapacity)
                reach = mCapacity - 1;
            // Searches the homes before the hole, farthest first. For hole 20 and back 3, entry 17
            // must reach at least 4, that is to 21 or beyond. Adding mCapacity keeps the index
            // from dropping below zero.
            for (uint32_t back = reach; back >= 1; --back) {
                uint32_t s = Wrap(uint64_t(hole) + mCapacity - back);
                if (mEntries[s].homeProbe > back) {
                    supplier = s;
                    break;
                }
            }
        }
        if (supplier < 0)
            break;
        MoveFarthestInto(uint32_t(supplier), hole, &vacated);
        if (vacated == hole)
            break;
        hole = vacated;
    }
    return true;
}

bool PortTable::CheckConsistency() const
{
    if (mEntries == nullptr)
        return mCount == 0;
    std::vector<uint32_t> reach(mCapacity, 0);
    uint32_t used = 0;
    for (uint32_t i = 0; i < mCapacity; ++i) {
        if (!mEntries[i].used)
            continue;
        ++used;
        uint32_t home = HomeOf(KeyOf(mEntries[i]));
        reach[home] = std::max(reach[home], Distance(home, i));
        // The lookup must lead back to this very entry, which exposes a key stored twice or lying
        // beyond its home's reach.
        if (IndexOf(KeyOf(mEntries[i])) != int64_t(i))
            return false;
    }
    uint32_t longest = 0;
    for (uint32_t h = 0; h < mCapacity; ++h) {
        if (reach[h] != mEntries[h].homeProbe)
            return false;
        longest = std::max(longest, reach[h]);
    }
    return used == mCount && 2 * longest == mLongestProbe;
}

} // namespace Pellian
