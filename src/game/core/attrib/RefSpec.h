#pragma once
// A reference from attribute data to a collection by class key and collection key, resolved on
// first use. The value is 12 bytes as in the data files: the cache word holds the resolved
// collection's handle (not its address), and a set cache holds one reference on it.
//
// The cache word is never trusted on its own: a reference that arrives in loaded data has its
// word cleared when it is bound (the file's word is no handle of this program), and a cached
// handle counts only while it names a live collection (slot and generation) that carries the
// reference's keys (its class key, and its collection key or "default"). Anything else is
// forgotten without a release, so a damaged word can never release or return another collection.
#include <cstdint>

namespace Attrib {

class Collection;

class RefSpec {
public:
    RefSpec() = default;
    RefSpec(uint32_t classKey, uint32_t collectionKey) : mClassKey(classKey), mCollectionKey(collectionKey) {}
    RefSpec(const RefSpec& other);
    RefSpec& operator=(const RefSpec& other);
    ~RefSpec();

    uint32_t GetClassKey() const { return mClassKey; }
    uint32_t GetCollectionKey() const { return mCollectionKey; }
    // Changes the keys and drops the cache.
    void SetKeys(uint32_t classKey, uint32_t collectionKey);

    // Null for collection key 0; else the cached collection, resolving (and caching, with a
    // reference) first. A failed resolution caches nothing.
    Collection* GetCollection() const;
    // As GetCollection, falling back to the class's "default" collection.
    Collection* GetCollectionWithDefault() const;
    // The cached collection without resolving (null when none).
    Collection* GetCached() const;
    // Releases the cached collection and clears the cache.
    void Clean() const;
    // Clears the cache word without a release (the value came from loaded data).
    void ForgetLoadedCache() { mCache = 0; }

private:
    Collection* Resolve(bool withDefault) const;
    // Whether the collection is one this reference can resolve to.
    bool Names(const Collection* c) const;

    uint32_t mClassKey = 0;
    uint32_t mCollectionKey = 0;
    mutable uint32_t mCache = 0;
};
static_assert(sizeof(RefSpec) == 12, "references are 12 bytes in attribute data");

} // namespace Attrib
