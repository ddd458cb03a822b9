#pragma once
// Render stores: assets described by data (render states now; shader-parameter schemas and
// parameter scopes later) shared through counted handles. A store creates an asset on its first
// request, finds it again by any of four keys (search key, content, built key, name), shares
// assets whose defining source bytes are equal, and deletes an asset when its last handle goes.
//
// The asset type supplies:
//   using SearchKey = ...;  struct SearchKeyHash;   // the search-key index's key (64-bit for states)
//   static constexpr uint32_t kSourceSize;         // bytes of source data hashed for content sharing
//   static constexpr bool kHasBuiltKey;            // whether the built-key index is used
//   SearchKey IndexKey() const;                    // the key it is entered under (empty: not entered)
//   static bool IsEmptyKey(const SearchKey&);
// and derives from cRenderStoreAsset (the common fields below). Render-state assets also have the
// constructors (index, uint64_t key) and (index, const char* name) that AcquireBySearchKey and
// AcquireByName use. Game thread only; no lock.
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>

// The fields every store asset carries.
struct cRenderStoreAsset {
    static constexpr size_t kNameSize = 128;

    bool hasSource = false;
    bool ownsSource = false;
    const void* source = nullptr;
    char name[kNameSize] = {};
    int32_t index = 0;
    int32_t refCount = 0;
    uint64_t collectionKey = 0;
    uint64_t searchKey = 0;
    uint64_t builtKey = 0;
    // The content key the store entered it under (0: none), kept so that a later change of the
    // source bytes cannot leave a stale entry behind.
    uint64_t contentKey = 0;
    // The store that made it (where its last handle returns it).
    void* store = nullptr;

    // Copies at most kNameSize - 1 characters (longer names are cut; false then).
    bool SetName(const char* text);
};

inline uint64_t RenderStoreNameKey(const char* name) { return uint64_t(Attrib::StringToKey(name)); }

template <class Asset>
class cRenderStore {
public:
    using SearchKey = typename Asset::SearchKey;

    // A counted reference to an asset (null allowed). Copying adds a reference; assigning releases
    // the asset held before; destroying releases.
    class cAssetHandle {
    public:
        cAssetHandle() = default;
        cAssetHandle(const cAssetHandle& other) : mAsset(other.mAsset) { AddRef(mAsset); }
        cAssetHandle& operator=(const cAssetHandle& other)
        {
            if (this != &other) {
                Asset* previous = mAsset;
                mAsset = other.mAsset;
                AddRef(mAsset);
                ReleaseAsset(previous);
            }
            return *this;
        }
        ~cAssetHandle() { Reset(); }
        // cRenderStore::cAssetHandle::Copy: this handle holds what `other` holds.
        void Copy(const cAssetHandle& other) { *this = other; }
        // Drops the held asset.
        void Reset()
        {
            Asset* previous = mAsset;
            mAsset = nullptr;
            ReleaseAsset(previous);
        }
        Asset* Get() const { return mAsset; }
        Asset* operator->() const { return mAsset; }
        explicit operator bool() const { return mAsset != nullptr; }

    private:
        friend class cRenderStore;
        // Takes a new reference to `asset`.
        void Hold(Asset* asset)
        {
            AddRef(asset);
            Asset* previous = mAsset;
            mAsset = asset;
            ReleaseAsset(previous);
        }
        static void AddRef(Asset* a)
        {
            if (a)
                ++a->refCount;
        }
        static void ReleaseAsset(Asset* a)
        {
            if (a && a->store)
                static_cast<cRenderStore*>(a->store)->Release(a);
        }
        Asset* mAsset = nullptr;
    };

    explicit cRenderStore(const char* label) : mLabel(label) {}
    // Deletes the indexes; assets still referenced stay alive (their handles still return them
    // here, so the store must outlive every handle).
    ~cRenderStore() = default;
    cRenderStore(const cRenderStore&) = delete;
    cRenderStore& operator=(const cRenderStore&) = delete;

    // Render-state stores: the asset for {collection key, 0}, created (from the kind's collection
    // of that key, when one exists) on a miss.
    cAssetHandle& AcquireBySearchKey(cAssetHandle& out, uint64_t key)
    {
        if (Asset* hit = Find(mBySearchKey, key)) {
            out.Hold(hit);
            return out;
        }
        Asset* made = new Asset(mCounter++, key);
        out.Hold(Settle(made));
        return out;
    }
    // Render-state stores: the asset for the collection name.
    // Names are kept to kNameSize - 1 characters (the key is that of the kept name).
    cAssetHandle& AcquireByName(cAssetHandle& out, const char* name)
    {
        char kept[cRenderStoreAsset::kNameSize];
        const size_t n = name ? strnlen(name, sizeof kept - 1) : 0;
        if (n)
            std::memcpy(kept, name, n);
        kept[n] = 0;
        if (Asset* hit = Find(mByName, RenderStoreNameKey(kept))) {
            out.Hold(hit);
            return out;
        }
        Asset* made = new Asset(mCounter++, static_cast<const char*>(name ? name : ""));
        out.Hold(Settle(made));
        return out;
    }

    // Schema store: the asset built from `prototype` (Asset::PrototypeKey gives its content key),
    // shared with an existing asset of the same content; created on a miss.
    template <class Prototype>
    cAssetHandle& AcquireByPrototype(cAssetHandle& out, const Prototype& prototype)
    {
        const uint64_t key = Asset::PrototypeKey(prototype);
        if (Asset* hit = key != 0 ? Find(mByContent, key) : nullptr) {
            out.Hold(hit);
            return out;
        }
        Asset* made = new Asset(mCounter++, prototype);
        made->contentKey = key;
        made->store = this;
        Register(made);
        out.Hold(made);
        return out;
    }

    // Enters a newly built asset in the indexes it qualifies for.
    void Register(Asset* asset)
    {
        asset->store = this;
        const SearchKey k = asset->IndexKey();
        if (!Asset::IsEmptyKey(k))
            mBySearchKey[k] = asset;
        // Assets without source bytes of a fixed size (schemas) carry their own content key.
        if constexpr (Asset::kSourceSize != 0)
            asset->contentKey = ContentKey(asset);
        if (asset->contentKey != 0)
            mByContent[asset->contentKey] = asset;
        if constexpr (Asset::kHasBuiltKey) {
            if (asset->builtKey != 0)
                mByBuiltKey[asset->builtKey] = asset;
        }
        if (asset->name[0] != 0)
            mByName[RenderStoreNameKey(asset->name)] = asset;
    }

    // Drops one reference; the last one removes the asset from every index and deletes it.
    void Release(Asset* asset)
    {
        if (asset == nullptr || --asset->refCount > 0)
            return;
        if (asset->name[0] != 0)
            Erase(mByName, RenderStoreNameKey(asset->name), asset);
        if (mReleaseListener != nullptr)
            mReleaseListener(mReleaseContext, asset);
        const SearchKey k = asset->IndexKey();
        if (!Asset::IsEmptyKey(k))
            Erase(mBySearchKey, k, asset);
        if (asset->contentKey != 0)
            Erase(mByContent, asset->contentKey, asset);
        if constexpr (Asset::kHasBuiltKey) {
            if (asset->builtKey != 0)
                Erase(mByBuiltKey, asset->builtKey, asset);
        }
        delete asset;
    }

    // Lookups (null when absent) and the creation counter, for the stores whose acquisition
    // differs (schemas, scopes).
    Asset* FindBySearchKey(const SearchKey& k) const { return Find(mBySearchKey, k); }
    Asset* FindByContentKey(uint64_t k) const { return Find(mByContent, k); }
    Asset* FindByBuiltKey(uint64_t k) const { return Find(mByBuiltKey, k); }
    Asset* FindByName(const char* name) const { return Find(mByName, RenderStoreNameKey(name)); }
    int32_t TakeIndex() { return mCounter++; }
    int32_t CreationCounter() const { return mCounter; }
    // Writes a handle to `asset` (one reference added) into `out`.
    static cAssetHandle& Hand(cAssetHandle& out, Asset* asset)
    {
        out.Hold(asset);
        return out;
    }

    // The content key of an asset: {HashBuffer(source, kSourceSize), 0}; 0 without source.
    static uint64_t ContentKey(const Asset* asset)
    {
        if (!asset->hasSource || asset->source == nullptr)
            return 0;
        return uint64_t(UCrc32::HashBuffer(asset->source, Asset::kSourceSize));
    }

    // Called with each asset about to be deleted (its last handle gone), so whoever remembers
    // its address (the state manager's current states) forgets it. One listener; null removes it.
    using ReleaseListener = void (*)(void* context, const Asset* asset);
    void SetReleaseListener(ReleaseListener listener, void* context)
    {
        mReleaseListener = listener;
        mReleaseContext = context;
    }

    size_t SearchKeyEntries() const { return mBySearchKey.size(); }
    size_t ContentEntries() const { return mByContent.size(); }
    size_t NameEntries() const { return mByName.size(); }
    const char* Label() const { return mLabel; }

private:
    // A freshly constructed asset: an existing one of equal content replaces it (the new one is
    // deleted); otherwise it is registered.
    Asset* Settle(Asset* made)
    {
        made->store = this;
        if (const uint64_t c = Asset::kSourceSize != 0 ? ContentKey(made) : made->contentKey) {
            if (Asset* same = Find(mByContent, c)) {
                delete made;
                return same;
            }
        }
        Register(made);
        return made;
    }
    template <class Map, class K>
    static Asset* Find(const Map& map, const K& k)
    {
        auto it = map.find(k);
        return it == map.end() ? nullptr : it->second;
    }
    template <class Map, class K>
    static void Erase(Map& map, const K& k, const Asset* asset)
    {
        auto it = map.find(k);
        if (it != map.end() && it->second == asset)
            map.erase(it);
    }

    const char* mLabel;
    int32_t mCounter = 0;
    ReleaseListener mReleaseListener = nullptr;
    void* mReleaseContext = nullptr;
    std::unordered_map<SearchKey, Asset*, typename Asset::SearchKeyHash> mBySearchKey;
    std::unordered_map<uint64_t, Asset*> mByContent;
    std::unordered_map<uint64_t, Asset*> mByBuiltKey;
    std::unordered_map<uint64_t, Asset*> mByName;
};
