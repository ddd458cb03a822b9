/*
 * Stores the speech records and the lookups derived from them. The table keeps records in the
 * order they were added, while the id map and the history copy ids out of it into vectors sorted
 * by id, so the table must be filled before Build or Load runs. The recent list is a separate
 * fixed ring that does not use the table.
 */
#include "game/speech/SpeechData.h"

#include <algorithm>

namespace Speech {

bool SpeechDataTable::Add(const SpeechDataRecord& record)
{
    // The first record with a key wins; a later duplicate is refused, not merged.
    if (record.speechId < 0 || record.speechId >= kSpeechIdCount || Find(record.key))
        return false;
    mRecords.push_back(record);
    return true;
}

const SpeechDataRecord* SpeechDataTable::Find(uint32_t key) const
{
    for (const SpeechDataRecord& r : mRecords)
        if (r.key == key)
            return &r;
    return nullptr;
}

int32_t SpeechHashIDMap::Find(uint32_t key) const
{
    for (const Pair& p : mPairs)
        if (p.key == key)
            return p.id;
    return kNoSpeechId;
}

uint32_t SpeechHashIDMap::FindExact(int32_t id) const
{
    auto it = std::lower_bound(mPairs.begin(), mPairs.end(), id, [](const Pair& p, int32_t v) { return p.id < v; });
    return it != mPairs.end() && it->id == id ? it->key : 0;
}

bool SpeechHashIDMap::Insert(uint32_t key, int32_t id)
{
    if (id < 0 || id >= kSpeechIdCount || int(mPairs.size()) >= kSpeechIdCount)
        return false;
    // The upper bound places equal ids after the ones already there. FindExact searches by lower
    // bound, so for a shared id it returns the key inserted first.
    auto it = std::upper_bound(mPairs.begin(), mPairs.end(), id, [](int32_t v, const Pair& p) { return v < p.id; });
    mPairs.insert(it, Pair{key, id});
    return true;
}

void SpeechHashIDMap::Build(const SpeechDataTable& table)
{
    // A filled map is kept as it is, so switching to another table needs Clear first.
    if (!mPairs.empty())
        return;
    for (const SpeechDataRecord& r : table.Records())
        Insert(r.key, r.speechId);
}

void EventHistory::Load(const SpeechDataTable& table)
{
    mEntries.clear();
    for (const SpeechDataRecord& r : table.Records()) {
        if (r.speechId < 0 || r.speechId >= kSpeechIdCount || int(mEntries.size()) >= kSpeechIdCount)
            continue;
        // Inserting in sorted position keeps the order that FindMutable's binary search relies on.
        auto it = std::upper_bound(mEntries.begin(), mEntries.end(), r.speechId,
                                   [](int32_t v, const Entry& e) { return v < e.id; });
        mEntries.insert(it, Entry{r.speechId, 0, 0, 0});
    }
    Clear();
}

EventHistory::Entry* EventHistory::FindMutable(int32_t id)
{
    auto it = std::lower_bound(mEntries.begin(), mEntries.end(), id, [](const Entry& e, int32_t v) { return e.id < v; });
    return it != mEntries.end() && it->id == id ? &*it : nullptr;
}

const EventHistory::Entry* EventHistory::Find(int32_t id) const
{
    return const_cast<EventHistory*>(this)->FindMutable(id);
}

int EventHistory::Count(int32_t id) const
{
    const Entry* e = Find(id);
    return e ? e->count : -1;
}

void EventHistory::Record(int32_t id, int parameter, int32_t now)
{
    Entry* e = FindMutable(id);
    if (!e)
        return;
    e->lastTime = now;
    // Stops at 65535; wrapping to 0 would make a much-used event look unsaid.
    if (e->count < UINT16_MAX)
        ++e->count;
    // Parameter 3 sets bit 0x8. A parameter outside 0..11 still updates time and count but leaves
    // the mask alone.
    if (parameter >= 0 && parameter < kHistoryMaskBits)
        e->mask = uint16_t(e->mask | (1u << parameter));
}

void EventHistory::Clear()
{
    for (Entry& e : mEntries)
        e.lastTime = 0, e.count = 0, e.mask = 0;
}

void EventHistory::Release()
{
    // Swapping with an empty temporary gives the memory back, while clear() would keep the
    // capacity.
    std::vector<Entry>().swap(mEntries);
}

void RecentEventList::Push(int32_t id)
{
    // The head steps backwards, and adding 9 avoids a negative remainder: from 0 it goes to 9,
    // then 8. At(1) then reads (8 + 1) % 10 = 9, the earlier id. Once ten are held, each push
    // overwrites the oldest.
    mHead = (mHead + kRecentEventCapacity - 1) % kRecentEventCapacity;
    mIds[mHead] = id;
    if (mCount < kRecentEventCapacity)
        ++mCount;
}

int32_t RecentEventList::At(int i) const
{
    if (i < 0 || i >= mCount)
        return kNoSpeechId;
    return mIds[(mHead + i) % kRecentEventCapacity];
}

bool RecentEventList::Contains(int32_t id) const
{
    for (int i = 0; i < mCount; ++i)
        if (At(i) == id)
            return true;
    return false;
}

} // namespace Speech
