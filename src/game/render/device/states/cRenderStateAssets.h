#pragma once
// The render-state assets: one class per kind (depth-stencil, blend, rasterizer, sampler). An
// asset is made by collection key or by name; it reads the `data` attribute of that collection of
// its kind's class ("render_state_depthstencil", "render_state_blend", "render_state_rasterizer",
// "render_state_sampler"), keeps a private copy of the record (so it never points into a vault
// that may be unloaded), and holds the compiled Direct3D state decoded from it. Assets are shared
// through the kind's cRenderStore and reference counted.
//
// Resolution: no collection -> unresolved, empty state, no source; a collection without `data` ->
// the all-zero record, resolved; a record with an index outside its table -> refused with a
// message, empty state, unresolved (its source is still kept, so equal records share one asset).
#include "game/render/device/states/cRenderStore.h"
#include "game/render/device/states/eRenderStateDescs.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Attrib {
class Collection;
}

enum class eRenderStateKind : uint8_t { DepthStencil = 0, Blend = 1, Rasterizer = 2, Sampler = 3 };

// The attribute class of each kind, its key, and the key of the attribute "data".
const char* RenderStateClassName(eRenderStateKind kind);
uint32_t RenderStateClassKey(eRenderStateKind kind);
uint32_t RenderStateDataKey();
uint32_t RenderStateRecordSize(eRenderStateKind kind);

// The `data` record of collection `collectionKey` of the kind's class: null when the collection
// does not exist; the shared zero block when it has no `data` (or a shorter one: then *shortData).
const void* FindRenderStateRecord(eRenderStateKind kind, uint32_t collectionKey, bool* shortData = nullptr);
// The same for a collection at hand (null collection: null).
const void* RenderStateRecordOf(eRenderStateKind kind, const Attrib::Collection* collection, bool* shortData = nullptr);

// Common part of the four kinds.
class cRenderStateAsset : public cRenderStoreAsset {
public:
    using SearchKey = uint64_t;
    using SearchKeyHash = std::hash<uint64_t>;
    static constexpr bool kHasBuiltKey = false;
    static bool IsEmptyKey(uint64_t k) { return k == 0; }
    // The search-key index key: the collection key when non-zero, else the search key.
    uint64_t IndexKey() const { return collectionKey != 0 ? collectionKey : searchKey; }

    cRenderStateAsset(const cRenderStateAsset&) = delete;
    cRenderStateAsset& operator=(const cRenderStateAsset&) = delete;
    virtual ~cRenderStateAsset();

    eRenderStateKind Kind() const { return mKind; }
    // The description was found (and accepted) in the attribute database.
    bool Found() const { return mFound; }
    // Why the record was refused ("" when it was not).
    const std::string& Error() const { return mError; }
    // The key pair {collection key, 0} the asset was resolved (or not) with.
    uint64_t ResolvedKey() const { return mKey; }

    // Replaces the record with `record` (record-size bytes; null: the collection is gone) and
    // decodes it again (an attribute edit). The store keeps the asset under the content key it
    // was entered with.
    void Refresh(const void* record);

protected:
    cRenderStateAsset(eRenderStateKind kind, int32_t index, uint64_t key);
    cRenderStateAsset(eRenderStateKind kind, int32_t index, const char* name);
    // Keeps a private copy of the kind's record size of `record`.
    void Capture(const void* record);
    // Decodes the kept copy (none: unresolved, empty state); a refused record is reported.
    void DecodeSource();
    virtual bool Decode(const void* record, std::string* error) = 0;
    virtual void ClearDesc() = 0;

private:
    eRenderStateKind mKind;
    bool mFound = false;
    uint64_t mKey = 0;
    std::string mError;
};

class cDepthStencilStateAsset final : public cRenderStateAsset {
public:
    static constexpr uint32_t kSourceSize = kDepthStencilRecordSize;
    static constexpr eRenderStateKind kKind = eRenderStateKind::DepthStencil;
    cDepthStencilStateAsset(int32_t index, uint64_t key);
    cDepthStencilStateAsset(int32_t index, const char* name);
    ~cDepthStencilStateAsset() override;
    eDepthStencilDesc desc;

private:
    bool Decode(const void* record, std::string* error) override;
    void ClearDesc() override { desc = eDepthStencilDesc{}; }
};

class cBlendStateAsset final : public cRenderStateAsset {
public:
    static constexpr uint32_t kSourceSize = kBlendRecordSize;
    static constexpr eRenderStateKind kKind = eRenderStateKind::Blend;
    cBlendStateAsset(int32_t index, uint64_t key);
    cBlendStateAsset(int32_t index, const char* name);
    ~cBlendStateAsset() override;
    eBlendDesc desc;

private:
    bool Decode(const void* record, std::string* error) override;
    void ClearDesc() override { desc = eBlendDesc{}; }
};

class cRasterizerStateAsset final : public cRenderStateAsset {
public:
    static constexpr uint32_t kSourceSize = kRasterizerRecordSize;
    static constexpr eRenderStateKind kKind = eRenderStateKind::Rasterizer;
    cRasterizerStateAsset(int32_t index, uint64_t key);
    cRasterizerStateAsset(int32_t index, const char* name);
    ~cRasterizerStateAsset() override;
    eRasterizerDesc desc;

private:
    bool Decode(const void* record, std::string* error) override;
    void ClearDesc() override { desc = eRasterizerDesc{}; }
};

class cSamplerStateAsset final : public cRenderStateAsset {
public:
    static constexpr uint32_t kSourceSize = kSamplerRecordSize;
    static constexpr eRenderStateKind kKind = eRenderStateKind::Sampler;
    cSamplerStateAsset(int32_t index, uint64_t key);
    cSamplerStateAsset(int32_t index, const char* name);
    ~cSamplerStateAsset() override;
    eSamplerDesc desc;

private:
    bool Decode(const void* record, std::string* error) override;
    void ClearDesc() override { desc = eSamplerDesc{}; }
};

using cDepthStencilStateStore = cRenderStore<cDepthStencilStateAsset>;
using cBlendStateStore = cRenderStore<cBlendStateAsset>;
using cRasterizerStateStore = cRenderStore<cRasterizerStateAsset>;
using cSamplerStateStore = cRenderStore<cSamplerStateAsset>;
using cDepthStencilStateHandle = cDepthStencilStateStore::cAssetHandle;
using cBlendStateHandle = cBlendStateStore::cAssetHandle;
using cRasterizerStateHandle = cRasterizerStateStore::cAssetHandle;
using cSamplerStateHandle = cSamplerStateStore::cAssetHandle;

// The four stores as the state manager publishes them (null while no manager exists).
cDepthStencilStateStore* GetDepthStencilStateStore();
cBlendStateStore* GetBlendStateStore();
cRasterizerStateStore* GetRasterizerStateStore();
cSamplerStateStore* GetSamplerStateStore();
