// The render-state stores: assets shared by content, found again by each key, counted by their
// handles and deleted with the last one; creation indices; unresolved keys; bounded names.
#include "game/core/attrib/Database.h"
#include "game/render/device/states/cStateManager.h"

#include "RenderStateTestSupport.h"

#include <gtest/gtest.h>

using namespace statetest;

namespace {

// The database is a fixture member, so it is destroyed after the test body's locals: the manager
// and its handles are gone before the vault they were built from.
class RenderStoreVault : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE leaves a function with a plain return.
    void Load(const std::vector<StateCollection>& collections)
    {
        ASSERT_TRUE(db.Load(StateVaultPack(collections))) << Attrib::GetLastVaultError();
    }
    attribtest::OwnDatabaseScope db;
};

// Records made here differ only in the compare value at offset 8, so equal arguments give
// byte-identical records and different ones do not.
std::vector<uint8_t> StoreDepthBytes(uint32_t compare)
{
    return DepthStencilRecord().U8(5, 1).U8(6, 1).U32(8, compare).bytes;
}

// A request looks for its name first. If that misses, it builds an asset, which takes an index,
// and then looks for equal content; on a match the new asset is dropped and the handle gets the
// old one, still under its first name.
TEST_F(RenderStoreVault, EqualRecordsShareOneAssetFoundByEachKey)
{
    Load({{eRenderStateKind::DepthStencil, "opaque", StoreDepthBytes(3)},
          {eRenderStateKind::DepthStencil, "opaque_copy", StoreDepthBytes(3)},
          {eRenderStateKind::DepthStencil, "always", StoreDepthBytes(7)}});
    cStateManager manager;
    cDepthStencilStateStore& store = *manager.DepthStencilStore();
    EXPECT_EQ(GetDepthStencilStateStore(), &store) << "the store is published";

    // Declared after the manager, so the handles are destroyed first and the stores still exist
    // when the last reference goes.
    cDepthStencilStateHandle a, b, c, byKey;
    store.AcquireByName(a, "opaque");
    store.AcquireByName(b, "opaque_copy");
    store.AcquireByName(c, "always");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a.Get(), b.Get()) << "byte-identical records share one compiled asset";
    EXPECT_NE(a.Get(), c.Get());
    EXPECT_EQ(a->refCount, 2);
    EXPECT_TRUE(a->Found());
    // The record counts compare functions from 0 and Direct3D from 1: 3 becomes 4
    // (D3DCMP_LESSEQUAL) and 7 becomes 8 (D3DCMP_ALWAYS).
    EXPECT_EQ(a->desc.depthCompare, 4u);
    EXPECT_EQ(c->desc.depthCompare, 8u);
    EXPECT_STREQ(a->name, "opaque");
    // The second name is not entered: each request by it builds and discards a temporary asset.
    EXPECT_EQ(store.FindByName("opaque_copy"), nullptr);
    const int32_t before = store.CreationCounter();
    cDepthStencilStateHandle again;
    store.AcquireByName(again, "opaque_copy");
    EXPECT_EQ(again.Get(), a.Get());
    EXPECT_EQ(store.CreationCounter(), before + 1) << "the discarded duplicate took an index";
    // The search key of a named state is its name's key.
    store.AcquireBySearchKey(byKey, Attrib::StringToKey("always"));
    EXPECT_EQ(byKey.Get(), c.Get());
    EXPECT_EQ(c->index, 2) << "indices 0, (1 discarded), 2";
}

// Copying and assigning a handle each add a reference and Reset gives one back: 1, 2, 3, then 1
// again. The store's own indexes add none, so an asset lives just as long as its handles.
TEST_F(RenderStoreVault, HandlesCountAndTheLastOneDeletes)
{
    Load({{eRenderStateKind::Blend, "additive", BlendRecord().U8(4, 1).U32(16, 1).bytes}});
    cStateManager manager;
    cBlendStateStore& store = *manager.BlendStore();
    const cBlendStateAsset* first = nullptr;
    // The index is copied out because the asset is deleted at the end of the block, and the
    // pointer must not be followed after that.
    int32_t firstIndex = -1;
    {
        cBlendStateHandle h;
        store.AcquireByName(h, "additive");
        first = h.Get();
        firstIndex = h->index;
        cBlendStateHandle copy(h);
        EXPECT_EQ(h->refCount, 2);
        cBlendStateHandle assigned;
        assigned = copy;
        EXPECT_EQ(h->refCount, 3);
        assigned.Reset();
        copy.Reset();
        EXPECT_EQ(h->refCount, 1);
        EXPECT_EQ(store.FindByName("additive"), first);
        EXPECT_EQ(store.ContentEntries(), 1u);
    }
    EXPECT_EQ(store.FindByName("additive"), nullptr) << "the last handle removed it from every index";
    EXPECT_EQ(store.ContentEntries(), 0u);
    EXPECT_EQ(store.SearchKeyEntries(), 0u);
    cBlendStateHandle fresh;
    store.AcquireByName(fresh, "additive");
    // Compares indices, not addresses: the allocator may place the new asset where the old one
    // was.
    EXPECT_GT(fresh->index, firstIndex) << "a new asset with a new index";
}

// An unresolved key still gives a non-null handle, shared by later requests for the same key. Code
// that needs real state must ask Found(), since testing the handle is not enough.
TEST_F(RenderStoreVault, AKeyWithoutCollectionIsEnteredUnderItsSearchKeyOnly)
{
    Load({});
    cStateManager manager;
    cRasterizerStateStore& store = *manager.RasterizerStore();
    cRasterizerStateHandle a, b;
    store.AcquireBySearchKey(a, 0x12345678u);
    store.AcquireBySearchKey(b, 0x12345678u);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_FALSE(a->Found());
    EXPECT_FALSE(a->hasSource);
    EXPECT_EQ(a->searchKey, 0x12345678u);
    EXPECT_EQ(a->collectionKey, 0u);
    EXPECT_EQ(store.ContentEntries(), 0u) << "no content entry without source";
    // 0 is not a Direct3D cull mode, as D3DCULL_NONE is 1, so it can't be taken for a state that
    // was read.
    EXPECT_EQ(a->desc.cullMode, 0u) << "the state stays empty";
}

// The name is cut to 127 characters before the lookups, so the 200-character request resolves to
// the collection named by its first 127. Names that differ only after that point mean the same
// state.
TEST_F(RenderStoreVault, LongStateNamesAreCutToTheNameField)
{
    const std::string longName(200, 'x');
    const std::string kept(127, 'x');
    Load({{eRenderStateKind::Sampler, kept, SamplerRecord().U32(4, 2).bytes}});
    cStateManager manager;
    cSamplerStateHandle a, b;
    manager.SamplerStore()->AcquireByName(a, longName.c_str());
    manager.SamplerStore()->AcquireByName(b, longName.c_str());
    ASSERT_TRUE(a);
    EXPECT_EQ(std::strlen(a->name), 127u);
    EXPECT_EQ(a.Get(), b.Get()) << "found again by the name it keeps";
    EXPECT_TRUE(a->Found()) << "resolved under the kept name";
    // Address modes shift by one as well: 2 in the record becomes 3, D3DTADDRESS_CLAMP.
    EXPECT_EQ(a->desc.addressU, 3u);
}

} // namespace

namespace {

// An asset keyed like the schema and scope stores: a collection reference as its search key and a
// key computed from what it built.
struct StoreTestReference {
    // Both halves default to 0, the pair that IsEmptyKey treats as no key.
    uint32_t classKey = 0, collectionKey = 0;
    bool operator==(const StoreTestReference& o) const { return classKey == o.classKey && collectionKey == o.collectionKey; }
};
struct StoreTestReferenceHash {
    // Puts the class key above the collection key, so {1, 2} hashes to 0x100000002. Equal
    // references hash alike, as a hashed lookup requires.
    size_t operator()(const StoreTestReference& r) const { return (size_t(r.classKey) << 32) ^ r.collectionKey; }
};
// Supplies what the store template asks of an asset type: the search key with its hash, the source
// size, the built-key switch, the empty-key test and IndexKey.
struct StoreTestSchema : cRenderStoreAsset {
    using SearchKey = StoreTestReference;
    using SearchKeyHash = StoreTestReferenceHash;
    static constexpr uint32_t kSourceSize = 8;
    static constexpr bool kHasBuiltKey = true;
    static bool IsEmptyKey(const StoreTestReference& r) { return r.classKey == 0 && r.collectionKey == 0; }
    StoreTestReference IndexKey() const { return reference; }
    StoreTestReference reference;
    // Holds the kSourceSize bytes that the test points source at, so the two sizes must stay
    // equal.
    uint8_t entries[8] = {};
    // Constructions less destructions, which lets the test see a deletion without touching the
    // deleted object.
    static int alive;
    StoreTestSchema() { ++alive; }
    ~StoreTestSchema() { --alive; }
};
int StoreTestSchema::alive = 0;

// Does by hand what an acquire call does for the real stores: take an index, fill in the asset,
// register it, hand it out. Keys and source are set before Register so that the asset can be found
// by each of them.
TEST(cRenderStore, TheTemplateTakesReferenceKeysAndBuiltKeys)
{
    using Store = cRenderStore<StoreTestSchema>;
    Store store("Scope Schema Factory");
    auto* a = new StoreTestSchema;
    a->index = store.TakeIndex();
    a->reference = {1, 2};
    a->builtKey = 0xABCDu;
    a->entries[0] = 9;
    // The source lies inside the asset itself, so it stays valid for as long as the asset does.
    a->source = a->entries;
    a->hasSource = true;
    store.Register(a);
    EXPECT_EQ(store.FindBySearchKey({1, 2}), a);
    EXPECT_EQ(store.FindByBuiltKey(0xABCDu), a);
    EXPECT_EQ(store.FindByContentKey(Store::ContentKey(a)), a);
    // Shares the class key with the registered asset, so a match on half a reference would show
    // here.
    EXPECT_EQ(store.FindBySearchKey({1, 3}), nullptr);
    {
        Store::cAssetHandle h;
        // The first reference; the copy below makes two. When the block ends both go and the asset
        // is deleted, so a must not be used after it.
        Store::Hand(h, a);
        Store::cAssetHandle copy = h;
        EXPECT_EQ(a->refCount, 2);
    }
    EXPECT_EQ(StoreTestSchema::alive, 0) << "the last handle deleted it";
    EXPECT_EQ(store.FindByBuiltKey(0xABCDu), nullptr);
    EXPECT_EQ(store.FindBySearchKey({1, 2}), nullptr);
    // Index 0 went to the deleted asset and is not given out again.
    EXPECT_EQ(store.TakeIndex(), 1);
}

} // namespace
