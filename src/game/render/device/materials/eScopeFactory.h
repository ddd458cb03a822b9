#pragma once
// Shader-parameter schemas and scopes made at run time: a parameter description (kind, name,
// register count per parameter), the schema built from it (a named store asset, found again by
// name), persistent scopes of a schema (one value pointer per parameter), transient scopes taken
// from the frame ring for one frame, and the four-slot scope container the draw code binds.
//
// Binding a parameter stores a pointer to its value in the scope's slot; a handle of kind 3 (the
// schema has no parameter of that name and kind), a handle of another schema or a null scope makes
// the bind a no-op. The values a slot points at must live until the frame has been drawn.
#include "game/render/device/ScopeHandle.h"
#include "game/render/device/assets/cScopeSchemaLayout.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/states/cRenderStore.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace eScopeFactory {

// A parameter description: room for a fixed number of parameters, added in order.
class cParameterDescription {
public:
    struct Entry {
        uint8_t kind;       // kScopeVector, kScopeFloat or kScopeSampler
        std::string name;   // at most 63 characters are kept
        uint16_t registers; // vectors: 16-byte registers; floats and samplers: 1
    };
    explicit cParameterDescription(size_t capacity) : mCapacity(capacity) { mEntries.reserve(capacity); }
    // False (nothing added) when the description is full or the kind is not 0..2.
    bool Add(uint8_t kind, const char* name, uint16_t registers = 1);
    bool AddVector(const char* name, uint16_t registers = 1) { return Add(kScopeVector, name, registers); }
    bool AddFloat(const char* name) { return Add(kScopeFloat, name, 1); }
    bool AddSampler(const char* name) { return Add(kScopeSampler, name, 1); }
    const std::vector<Entry>& Entries() const { return mEntries; }
    size_t Capacity() const { return mCapacity; }

private:
    size_t mCapacity;
    std::vector<Entry> mEntries;
};

// A built schema: the global schema class (so scopes and handles of it work everywhere a schema
// does) as an asset of the schema store, entered under its name. A schema built from a
// cScopeSchemaDesc (by prototype) also carries the grouped layout and shader mappings that
// cScope and cScopeSet::Bind use; its name lookups then answer from that layout.
class cScopeSchema : public cRenderStoreAsset, public ::cScopeSchema, public cScopeSchemaLayout {
public:
    using SearchKey = uint64_t;
    using SearchKeyHash = std::hash<uint64_t>;
    static constexpr uint32_t kSourceSize = 0;
    static constexpr bool kHasBuiltKey = false;
    static bool IsEmptyKey(uint64_t k) { return k == 0; }
    uint64_t IndexKey() const { return 0; }

    explicit cScopeSchema(const char* schemaName);
    // The store's constructors (a schema made by key or name starts empty).
    cScopeSchema(int32_t storeIndex, uint64_t key);
    cScopeSchema(int32_t storeIndex, const char* schemaName);
    // The schema store's prototype constructor: built from the description at once, its content
    // key the hash of the description's entries.
    cScopeSchema(int32_t storeIndex, const cScopeSchemaDesc& prototype);
    static uint64_t PrototypeKey(const cScopeSchemaDesc& prototype);

    // Replaces the parameters with those of the description; false when it is empty.
    bool Build(const cParameterDescription& description);
    using cScopeSchemaLayout::Build;
    ScopeHandle FindVector(const char* parameter) const { return FindOfKind(parameter, kScopeVector); }
    ScopeHandle FindFloat(const char* parameter) const { return FindOfKind(parameter, kScopeFloat); }
    ScopeHandle FindSampler(const char* parameter) const { return FindOfKind(parameter, kScopeSampler); }
    ScopeHandle FindOfKind(const char* parameter, uint8_t kind) const;
    size_t ParameterCount() const { return Entries().size(); }
    bool Built() const { return mBuilt; }

private:
    bool mBuilt = false;
};

using cSchemaStore = cRenderStore<cScopeSchema>;
using cSchemaHandle = cSchemaStore::cAssetHandle;

// The program's schema store. The render thread builds the simple draw's and the screen effect's
// schemas while the main thread builds those of the particles, the materials and the solids, so
// every use of the store (its indexes, its counter and its assets' reference counts) is made
// holding SchemaStoreLock().
cSchemaStore& SchemaStore();
std::recursive_mutex& SchemaStoreLock();
// The schema named `name`: the one already built under that name, else a new one built from the
// description (entered under the name). Null when the description is empty.
cScopeSchema* BuildNamedSchema(const char* name, const cParameterDescription& description, cSchemaHandle* out);

// What a scope's samplers hold: texture infos the binder binds, or device textures their owner
// binds by the samplers' names (left out of the scope's layout scope).
enum class eScopeSamplers : uint8_t { TextureInfos, DeviceTextures };

// A persistent scope (heap, lives as long as its owner): every slot empty. Its values are also
// written into a heap layout scope the binder sends (cParameterScope::laid).
cParameterScope* CreatePersistentScope(const ::cScopeSchema* schema,
                                       eScopeSamplers samplers = eScopeSamplers::TextureInfos);
void DestroyPersistentScope(cParameterScope* scope);
// A transient scope (every slot empty) for the draw being bound: one of a per-thread pool of
// records that rotate, valid for the next 255 transient scopes of the thread; its values belong
// in the frame ring, and its layout scope (the same values, for the binder) comes from the frame
// half. Null without a schema.
cParameterScope* CreateTransientScope(const ::cScopeSchema* schema,
                                      eScopeSamplers samplers = eScopeSamplers::TextureInfos);

// Binding: stores `value` in the handle's slot of `scope`; no-op for kind 3, another schema, or an
// index outside the scope.
void BindSlot(cParameterScope* scope, const ScopeHandle& handle, const void* value);
// The slot's value, null when not bound (the same conditions).
const void* SlotOf(const cParameterScope* scope, const ScopeHandle& handle);

} // namespace eScopeFactory

// The four-slot scope container the draw code binds (slot 2: the owner's persistent scope; slots
// 0, 1 and 3 for the draw code), with the name it was made under. `scopes` holds the
// layout-built scopes (cScope) that Bind sends to the shaders.
class cScope;
struct cScopeShader;
struct cBindingCache;
struct cScopeSet {
    const cParameterScope* slots[4] = {};
    const char* name = "";
    cScope* scopes[4] = {};

    void Clear()
    {
        for (const cParameterScope*& s : slots)
            s = nullptr;
        Reset();
    }
    // Binds the four scopes to the vertex and the pixel shader through `cache` (assets/cParamScope).
    static void Bind(cScopeSet* set, const cScopeShader& vertex, const cScopeShader& pixel, cBindingCache* cache);
    // Forgets the set's scopes in the cache and empties its slots.
    static void Release(cScopeSet* set, cBindingCache* cache);
    void Reset()
    {
        for (cScope*& s : scopes)
            s = nullptr;
    }
    void ClearSlot(int i)
    {
        if (i >= 0 && i < 4)
            scopes[i] = nullptr;
    }
};
