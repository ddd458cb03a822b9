#pragma once
// The sample nodes of speech sentences and the map that shares them: one node per (bank handle,
// sample offset), found again when a second event uses the same sample. Nodes come from the
// "SpeechSampleData slotpool" (500 slots, no growth); the map is an open-addressing table of at
// least 500 buckets with linear probing whose home bucket is the key's low word modulo the bucket
// count, the key being the bank handle and the offset interleaved bit by bit.
#include <cstdint>
#include <vector>

struct SlotPool;

namespace Speech {

constexpr int kSampleNodeSlots = 500;
constexpr int kMinSampleBuckets = 500;
constexpr int kMaxProbeRun = 500;

struct SpeechSampleNode {
    uint8_t inUse = 0;    // 1 while the sample may play
    int32_t refCount = 0; // one per event that holds it
    int32_t createdTime = 0;
    int32_t startTime = 0;
    uint32_t bankHandle = 0;
    uint32_t dataOffset = 0; // byte offset of the sample in the bank's sample data
    uint32_t byteSize = 0;
    uint32_t streamPosition = 0;
    uint32_t streamLength = 0;
};

// Bank handle bits at even positions, offset bits at odd positions.
uint64_t InterleaveSampleKey(uint32_t bankHandle, uint32_t offset);

class SpeechSampleMap {
public:
    SpeechSampleMap() = default;
    ~SpeechSampleMap();
    SpeechSampleMap(const SpeechSampleMap&) = delete;
    SpeechSampleMap& operator=(const SpeechSampleMap&) = delete;

    // Makes the node pool when missing and gives the map `buckets` (at least 500) empty buckets;
    // nodes still held are returned first.
    void Reset(int buckets = kMinSampleBuckets);
    // Returns every node and frees the pool and the buckets.
    void Destroy();

    // The node of the sample, made (reference count 0) when absent; null when the pool is full.
    SpeechSampleNode* FindOrCreate(uint32_t bankHandle, uint32_t offset, uint32_t size, int32_t now);
    SpeechSampleNode* Find(uint32_t bankHandle, uint32_t offset) const;
    // One holder less; at 0 the node leaves the map and returns to the pool.
    void Release(SpeechSampleNode* node);

    int Used() const { return mUsed; }
    int BucketCount() const { return int(mBuckets.size()); }
    int GreatestRun() const { return mGreatestRun; }
    bool HasPool() const { return mPool != nullptr; }

private:
    struct Bucket {
        uint32_t keyLow = 0;
        uint32_t keyHigh = 0;
        SpeechSampleNode* node = nullptr; // null when empty
    };
    int Home(uint64_t key) const { return int(uint32_t(key) % uint32_t(mBuckets.size())); }
    int FindBucket(uint64_t key) const;
    void Place(uint64_t key, SpeechSampleNode* node);
    void Rebuild(int buckets);

    SlotPool* mPool = nullptr;
    std::vector<Bucket> mBuckets;
    int mUsed = 0;
    int mGreatestRun = 0;
};

} // namespace Speech
