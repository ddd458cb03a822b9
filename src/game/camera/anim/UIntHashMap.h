#pragma once
// A chained hash map from 32-bit unsigned keys to one pointer-sized value. The bucket of a key is
// key mod bucket count and a new node goes to the head of its bucket's chain. An empty map points
// at one shared one-bucket array and allocates nothing; the bucket array always ends with a
// non-null end marker at which iteration stops. Nodes come from FastMem. Main thread only.
#include <cstddef>
#include <cstdint>
#include <utility>

class UIntHashMap {
public:
    struct Node {
        uint32_t key;
        uintptr_t value;
        Node* next;
    };
    // A found node and its bucket; {EndNode(), BucketCount()} when absent.
    struct Position {
        Node* node;
        size_t bucket;
    };

    UIntHashMap();
    ~UIntHashMap() { Clear(); }
    UIntHashMap(const UIntHashMap&) = delete;
    UIntHashMap& operator=(const UIntHashMap&) = delete;

    Position Find(uint32_t key) const;
    // The node of key, or null.
    Node* FindNode(uint32_t key) const;
    // {node, inserted}: a present key returns its node with inserted = false and keeps its value.
    std::pair<Node*, bool> Insert(uint32_t key, uintptr_t value);
    // Moves every node into a fresh array of n buckets (n of at least 1).
    void Rehash(size_t n);
    // Nodes removed (0 or 1).
    size_t Erase(uint32_t key);
    // Frees every node, zeroes the count and frees an owned bucket array.
    void Clear();

    size_t Size() const { return mCount; }
    size_t BucketCount() const { return mBucketCount; }
    // Whether the map holds a bucket array of its own (false while it points at the shared one).
    bool OwnsBuckets() const;
    static Node* EndNode();

    // Calls f(node) for every node, bucket by bucket; f must not change the map.
    template <class F>
    void ForEach(F&& f) const
    {
        for (size_t b = 0; b < mBucketCount; ++b)
            for (Node* n = mBuckets[b]; n != nullptr; n = n->next)
                f(n);
    }

private:
    static size_t NextBucketCount(size_t wanted);

    Node** mBuckets;
    size_t mBucketCount;
    size_t mCount = 0;
    float mMaxLoadFactor = 1.0f;
    float mGrowthFactor = 2.0f;
    size_t mNextResize = 0;
};
