/*
 * Maps 32-bit keys to pointer-sized values with chained buckets, taking nodes and bucket arrays
 * from FastMem. An empty map uses a static array shared by all maps, so construction allocates
 * nothing; the first Insert must replace that array before it links a node. Growth relinks the
 * existing nodes, so a Node pointer stays valid until its key is erased or the map is cleared.
 * Values are not owned.
 */
#include "game/camera/anim/UIntHashMap.h"

#include "game/core/memory/FastMem.h"

#include <cmath>

namespace {

UIntHashMap::Node gUIntHashEndNode{0, 0, nullptr};
// The shared array of an empty map: one empty bucket and the end marker.
UIntHashMap::Node* gUIntHashEmptyBuckets[2] = {nullptr, &gUIntHashEndNode};

// Increasing primes, each at least about twice the one before.
constexpr size_t kUIntHashPrimes[] = {
    1u,        3u,        7u,         17u,        37u,        79u,        163u,       331u,
    673u,      1361u,     2729u,      5471u,      10949u,     21911u,     43853u,     87719u,
    175447u,   350899u,   701819u,    1403641u,   2807303u,   5614657u,   11229331u,  22458671u,
    44917381u, 89834777u, 179669557u, 359339171u, 718678369u, 1437356741u, 2874713497u, 4294967291u,
};

UIntHashMap::Node** AllocBuckets(size_t n)
{
    // The extra slot holds the end marker, which is why the frees below count mBucketCount + 1
    // pointers.
    auto** b = static_cast<UIntHashMap::Node**>(gFastMem.Alloc((n + 1) * sizeof(UIntHashMap::Node*), "UIntHashMap"));
    for (size_t i = 0; i < n; ++i)
        b[i] = nullptr;
    b[n] = &gUIntHashEndNode;
    return b;
}

} // namespace

// With one bucket, key % 1 is 0, so lookups in an empty map need no special case.
UIntHashMap::UIntHashMap() : mBuckets(gUIntHashEmptyBuckets), mBucketCount(1) {}

UIntHashMap::Node* UIntHashMap::EndNode() { return &gUIntHashEndNode; }

bool UIntHashMap::OwnsBuckets() const { return mBuckets != gUIntHashEmptyBuckets; }

// Picks the first prime not below wanted: 7 stays 7 and 8 gives 17. Beyond the table the last
// prime is returned.
size_t UIntHashMap::NextBucketCount(size_t wanted)
{
    for (size_t p : kUIntHashPrimes)
        if (p >= wanted)
            return p;
    return kUIntHashPrimes[sizeof(kUIntHashPrimes) / sizeof(kUIntHashPrimes[0]) - 1];
}

UIntHashMap::Position UIntHashMap::Find(uint32_t key) const
{
    const size_t b = key % mBucketCount;
    for (Node* n = mBuckets[b]; n != nullptr; n = n->next)
        if (n->key == key)
            return {n, b};
    // A miss is reported as the end marker with the bucket count as its index, while FindNode
    // reports null.
    return {EndNode(), mBucketCount};
}

UIntHashMap::Node* UIntHashMap::FindNode(uint32_t key) const
{
    for (Node* n = mBuckets[key % mBucketCount]; n != nullptr; n = n->next)
        if (n->key == key)
            return n;
    return nullptr;
}

std::pair<UIntHashMap::Node*, bool> UIntHashMap::Insert(uint32_t key, uintptr_t value)
{
    // An existing key keeps its old value; the caller learns this from the false.
    if (Node* present = FindNode(key))
        return {present, false};
    // Growth comes before the bucket is chosen, because the index depends on the count. With load
    // factor 1 and growth factor 2, an eighth entry in 7 buckets asks for max(8, 14) and gets 17.
    if (mCount + 1 > mNextResize) {
        const size_t byLoad = size_t(std::ceil(double(mCount + 1) / mMaxLoadFactor));
        const size_t byGrowth = size_t(double(mBucketCount) * mGrowthFactor);
        Rehash(NextBucketCount(byLoad > byGrowth ? byLoad : byGrowth));
    }
    auto* node = static_cast<Node*>(gFastMem.Alloc(sizeof(Node), "UIntHashMap"));
    node->key = key;
    node->value = value;
    Node*& head = mBuckets[key % mBucketCount];
    node->next = head;
    head = node;
    ++mCount;
    return {node, true};
}

void UIntHashMap::Rehash(size_t n)
{
    if (n == 0)
        n = 1;
    Node** fresh = AllocBuckets(n);
    for (size_t b = 0; b < mBucketCount; ++b) {
        Node* node = mBuckets[b];
        while (node != nullptr) {
            // Saved first, since relinking overwrites node->next.
            Node* next = node->next;
            Node*& head = fresh[node->key % n];
            node->next = head;
            head = node;
            node = next;
        }
    }
    // Must run while mBucketCount is still the old count; the shared array is never freed.
    if (OwnsBuckets())
        gFastMem.Free(mBuckets, (mBucketCount + 1) * sizeof(Node*), "UIntHashMap");
    mBuckets = fresh;
    mBucketCount = n;
    // Rounded down: 17 buckets at load factor 0.5 give 8, so the ninth entry triggers growth.
    mNextResize = size_t(double(n) * mMaxLoadFactor);
}

size_t UIntHashMap::Erase(uint32_t key)
{
    // link addresses the pointer that leads to n, so the head of a chain and a later node are
    // unlinked in the same way.
    Node** link = &mBuckets[key % mBucketCount];
    for (Node* n = *link; n != nullptr; link = &n->next, n = n->next) {
        if (n->key == key) {
            *link = n->next;
            gFastMem.Free(n, sizeof(Node), "UIntHashMap");
            --mCount;
            return 1;
        }
    }
    return 0;
}

void UIntHashMap::Clear()
{
    if (!OwnsBuckets()) {
        mCount = 0;
        return;
    }
    for (size_t b = 0; b < mBucketCount; ++b) {
        Node* n = mBuckets[b];
        while (n != nullptr) {
            Node* next = n->next;
            gFastMem.Free(n, sizeof(Node), "UIntHashMap");
            n = next;
        }
        mBuckets[b] = nullptr;
    }
    mCount = 0;
    gFastMem.Free(mBuckets, (mBucketCount + 1) * sizeof(Node*), "UIntHashMap");
    // Back to the shared array with a limit of 0, so the next Insert sees 1 > 0 and allocates
    // buckets instead of linking a node into storage other maps use.
    mBuckets = gUIntHashEmptyBuckets;
    mBucketCount = 1;
    mNextResize = 0;
}
