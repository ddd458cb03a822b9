#pragma once
// Speech data: the tuning record of every speech event (its id, priority, timing and repeat
// limits, prerequisites and conditions), the id map and event history built from the records
// when speech starts, and the list of recently spoken events.
//
// Records are held decoded, keyed by their collection key (the lower-case name key of the event).
#include <cfloat>
#include <cstdint>
#include <vector>

namespace Speech {

constexpr int kSpeechIdCount = 407;  // ids 0..406
constexpr int32_t kNoSpeechId = 407; // an absent key
constexpr int kRecentEventCapacity = 10;
constexpr int kHistoryMaskBits = 12;

struct SpeechDataRecord {
    uint32_t key = 0;               // collection key
    float distanceRange[2] = {};    // upper bound, then lower bound
    int distanceRangeCount = 0;     // 0, 1 or 2 values
    int32_t speechId = kNoSpeechId; // 0..406
    float minSpeed = 0.0f;
    float maxSpeed = FLT_MAX;
    float minRepeatSeconds = 0.0f;
    uint8_t interruptible = 0;
    float startDelaySeconds = 0.0f;
    float lifetimeSeconds = FLT_MAX;
    float sentenceLifetimeSeconds = 0.0f; // 0 or less: until the samples end
    uint8_t always = 0;
    float prerequisiteWindowSeconds = 0.0f;
    uint8_t priority = 0;
    int32_t maxCount = -1; // negative: no limit
    float minSilenceSeconds = 0.0f;
    std::vector<uint32_t> prerequisites; // collection keys
    std::vector<uint32_t> cancels;       // collection keys
    uint8_t requiresPursuingCar = 0;
    uint8_t requiresSpeakingActor = 0;
    int8_t maxHeat = INT8_MAX;
    int8_t minHeat = INT8_MIN;
    uint8_t interrupt = 0;
    uint8_t radioEffectLevel = 0; // tenths
    uint8_t radioEffectOn = 0;
    uint8_t chirps = 0;
};

// The records of one language's speech data, in collection order.
class SpeechDataTable {
public:
    // Refuses (false) a speech id outside 0..406 and a key already present.
    bool Add(const SpeechDataRecord& record);
    const SpeechDataRecord* Find(uint32_t key) const;
    const std::vector<SpeechDataRecord>& Records() const { return mRecords; }
    void Clear() { mRecords.clear(); }

private:
    std::vector<SpeechDataRecord> mRecords;
};

// At most 407 {collection key, speech id} pairs sorted by id.
class SpeechHashIDMap {
public:
    struct Pair {
        uint32_t key;
        int32_t id;
    };
    // Id of a key by a linear scan; 407 when absent.
    int32_t Find(uint32_t key) const;
    // The key of an id by binary search; 0 unless the id is present.
    uint32_t FindExact(int32_t id) const;
    // Inserts at the upper bound of the id; false when full or the id is out of range.
    bool Insert(uint32_t key, int32_t id);
    // Fills the map from every record, once (nothing when it already holds pairs).
    void Build(const SpeechDataTable& table);
    void Clear() { mPairs.clear(); }
    int Size() const { return int(mPairs.size()); }
    bool Empty() const { return mPairs.empty(); }

private:
    std::vector<Pair> mPairs;
};

// At most 407 entries sorted by id: when each event was last said, how often, and by which
// voice types (a bit per voice type below 12).
class EventHistory {
public:
    struct Entry {
        int32_t id;
        int32_t lastTime; // game clock ticks
        uint16_t count;
        uint16_t mask;
    };
    void Load(const SpeechDataTable& table);
    const Entry* Find(int32_t id) const;
    // The count of an id, -1 when absent.
    int Count(int32_t id) const;
    void Record(int32_t id, int parameter, int32_t now);
    void Clear();
    // Releases the storage (a stop of speech).
    void Release();
    int Size() const { return int(mEntries.size()); }

private:
    Entry* FindMutable(int32_t id);
    std::vector<Entry> mEntries;
};

// The ids of the latest spoken sentences, newest first, at most 10.
class RecentEventList {
public:
    void Push(int32_t id);
    void Clear() { mCount = 0; }
    int Size() const { return mCount; }
    bool Empty() const { return mCount == 0; }
    // The i-th newest id (0 the newest); 407 past the end.
    int32_t At(int i) const;
    bool Contains(int32_t id) const;

private:
    int32_t mIds[kRecentEventCapacity] = {};
    int mHead = 0; // position of the newest
    int mCount = 0;
};

} // namespace Speech
