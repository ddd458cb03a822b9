#pragma once
// The scope-asset store: shared parameter blocks, one per referenced attribute collection. A
// scope asset holds the schema of the collection's parameters (from the schema store, shared by
// every collection of the same parameters) and one heap scope filled with the collection's values.
// Assets are found again by their collection reference and shared by their built key (the
// schema's content with the scope's values), so two collections of equal parameters and values
// give one block; the last handle deletes it. Game thread only.
//
// The parameters of a collection are the attributes of its class it holds, in key order: a value
// of 16 x n bytes is a vector of n registers, one of 4 bytes a float; other sizes and arrays are
// not parameters.
#include "game/render/device/assets/cParamScope.h"
#include "game/render/device/materials/eScopeFactory.h"
#include "game/render/device/states/cRenderStore.h"

#include <cstdint>
#include <functional>

namespace Attrib {
class Collection;
}
class cScopeSchemaDesc;

// An attribute collection reference with the two name buffers it travels with.
struct cScopeCollectionRef {
    uint32_t classKey = 0;
    uint32_t collectionKey = 0;
    char className[48] = {};
    char collectionName[40] = {};

    bool IsEmpty() const { return classKey == 0 && collectionKey == 0; }
    uint64_t Key() const { return (uint64_t(classKey) << 32) | collectionKey; }
};

class cScopeAsset : public cRenderStoreAsset {
public:
    using SearchKey = uint64_t;
    using SearchKeyHash = std::hash<uint64_t>;
    static constexpr uint32_t kSourceSize = 0;
    static constexpr bool kHasBuiltKey = true;
    static bool IsEmptyKey(uint64_t k) { return k == 0; }
    uint64_t IndexKey() const { return ref.Key(); }

    // Builds the block of the collection the reference names (an empty block when there is none
    // or it holds no parameters).
    cScopeAsset(int32_t storeIndex, const cScopeCollectionRef& reference);
    ~cScopeAsset();
    cScopeAsset(const cScopeAsset&) = delete;
    cScopeAsset& operator=(const cScopeAsset&) = delete;

    cScopeCollectionRef ref;
    bool hasSchema = false;
    eScopeFactory::cSchemaHandle schema;
    cScope* scope = nullptr;
    uint32_t scopeHash = 0;
    bool owned = false;
};

using cScopeAssetStore = cRenderStore<cScopeAsset>;
using cScopeAssetHandle = cScopeAssetStore::cAssetHandle;

// The program's scope-asset store.
cScopeAssetStore& eScopeAssetStore();
// The block for the reference (created on first request, shared by built key); null and an empty
// handle for the empty reference.
cScopeAsset* eAcquireScopeAsset(cScopeAssetHandle& out, const cScopeCollectionRef& reference);
// The parameters a collection holds (see above), appended to `out`; their count.
uint32_t eDescribeCollectionParameters(const Attrib::Collection* collection, cScopeSchemaDesc* out);
