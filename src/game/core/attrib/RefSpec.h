#pragma once
// A reference from attribute data to a collection by class key and collection key, resolved on
// first use. The value is 12 bytes as in the data files: the cache word holds the resolved
// collection's handle (not its address), and a set cache holds one reference on it.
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

private:
    Collection* Resolve(bool withDefault) const;

    uint32_t mClassKey = 0;
    uint32_t mCollectionKey = 0;
    mutable uint32_t mCache = 0;
};
static_assert(sizeof(RefSpec) == 12, "references are 12 bytes in attribute data");

} // namespace Attrib
