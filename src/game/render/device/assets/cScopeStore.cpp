/*
 * Fills a parameter scope from an attribute collection and hands out one shared block for equal
 * content. eAcquireScopeAsset first looks for an asset under the reference's key. On a miss it
 * constructs one: the constructor describes the collection's parameters, acquires a schema for
 * them, creates a scope and copies the values in. The asset's content hash is then looked up as
 * well, and a match replaces the new asset, which is otherwise registered for later requests.
 */
#include "game/render/device/assets/cScopeStore.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/render/device/assets/cSchemaStore.h"
#include "game/render/device/assets/cScopeSchemaDesc.h"

#include <cstring>
#include <vector>

namespace {

// What a class definition is as a parameter: kind and element count (false when it is none).
bool ParameterOf(const Attrib::Definition& d, uint32_t* kind, uint16_t* count)
{
    // Size zero has to be refused here, because 0 % 16 == 0 would pass below as a vector of no
    // registers. A size of 32 gives a vector with count 2; 24 fits neither test and is refused.
    if (d.IsArray() || d.IsStatic() || d.mSize == 0)
        return false;
    if (d.mSize == 4) {
        *kind = kScopeParamFloat;
        *count = 1;
        return true;
    }
    if (d.mSize % 16 == 0) {
        *kind = kScopeParamVector;
        *count = uint16_t(d.mSize / 16);
        return true;
    }
    return false;
}

} // namespace

uint32_t eDescribeCollectionParameters(const Attrib::Collection* collection, cScopeSchemaDesc* out)
{
    if (collection == nullptr || out == nullptr || collection->GetClass() == nullptr)
        return 0;
    const Attrib::Class* c = collection->GetClass();
    const Attrib::Definition* defs = c->GetDefinitions();
    uint32_t added = 0;
    for (uint32_t i = 0; defs != nullptr && i < c->GetNumDefinitions(); ++i) {
        uint32_t kind = 0;
        uint16_t count = 0;
        if (!ParameterOf(defs[i], &kind, &count) || !collection->Contains(defs[i].mKey))
            continue;
        if (out->AddParamGrow(kind, defs[i].mKey, count, nullptr, 1))
            ++added;
    }
    return added;
}

cScopeAsset::cScopeAsset(int32_t storeIndex, const cScopeCollectionRef& reference) : ref(reference)
{
    index = storeIndex;
    collectionKey = reference.collectionKey;
    Attrib::Collection* collection = Attrib::FindCollection(reference.classKey, reference.collectionKey);
    cScopeSchemaDesc desc(8);
    // A null collection also ends here, since it describes as 0 parameters; the code below can
    // therefore use `collection` without a test.
    if (eDescribeCollectionParameters(collection, &desc) == 0)
        return;
    hasSchema = eAcquireSchemaByPrototype(schema, desc) != nullptr;
    if (!hasSchema)
        return;
    scope = cScope::Create(schema.Get());
    if (scope == nullptr)
        return;
    owned = true;
    const cScopeSchemaLayout* layout = schema.Get();
    for (uint8_t kind : {uint8_t(kScopeVector), uint8_t(kScopeFloat)}) {
        for (uint16_t i = 0; i < layout->KindCount(kind); ++i) {
            const cParamSchema* p = layout->Param(kind, i);
            void** slot = kind == kScopeVector ? scope->VectorSlot(i) : scope->FloatSlot(i);
            const void* value = collection->GetAttributePointer(p->nameHash, 0);
            if (slot != nullptr && *slot != nullptr && value != nullptr)
                std::memcpy(*slot, value, size_t(p->elementSize) * p->count);
        }
    }
    // The built key: the schema's content with the values, so equal blocks are shared.
    std::vector<uint8_t> bytes(sizeof(uint64_t) + layout->DataBytes());
    // The schema key leads the hashed bytes, so equal values under different parameters give
    // different input. With 48 data bytes the buffer is 56 long.
    const uint64_t schemaKey = schema->contentKey;
    std::memcpy(bytes.data(), &schemaKey, sizeof schemaKey);
    if (layout->DataBytes())
        std::memcpy(bytes.data() + sizeof schemaKey, reinterpret_cast<const uint8_t*>(scope) + layout->DataOffset(),
                    layout->DataBytes());
    scopeHash = UCrc32::HashBuffer(bytes.data(), uint32_t(bytes.size()));
    builtKey = scopeHash;
}

cScopeAsset::~cScopeAsset()
{
    // Destroyed while the schema it was created from is still held.
    if (owned)
        cScope::Destroy(scope);
    scope = nullptr;
    schema.Reset();
}

cScopeAssetStore& eScopeAssetStore()
{
    static cScopeAssetStore store("Scope Asset Store");
    return store;
}

cScopeAsset* eAcquireScopeAsset(cScopeAssetHandle& out, const cScopeCollectionRef& reference)
{
    if (reference.IsEmpty()) {
        out.Reset();
        return nullptr;
    }
    cScopeAssetStore& store = eScopeAssetStore();
    if (cScopeAsset* hit = store.FindBySearchKey(reference.Key())) {
        cScopeAssetStore::Hand(out, hit);
        return hit;
    }
    auto* made = new cScopeAsset(store.TakeIndex(), reference);  // "cRenderStore::cAssetHandle(SearchKey)"
    made->store = &store;
    // An asset without a block has no content to compare, so it goes straight to registration and
    // a repeated request finds it by reference.
    if (made->builtKey != 0) {
        if (cScopeAsset* same = store.FindByBuiltKey(made->builtKey)) {
            // Not registered or handed out yet, so it can be deleted directly.
            delete made;
            cScopeAssetStore::Hand(out, same);
            return same;
        }
    }
    store.Register(made);
    cScopeAssetStore::Hand(out, made);
    return made;
}
