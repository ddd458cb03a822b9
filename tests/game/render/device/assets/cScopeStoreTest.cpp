/*
 * Checks that parameter blocks are built from database collections and shared when their contents
 * agree. Each test writes a small vault in memory, loads it into a database of its own, and
 * acquires blocks through counted handles by class and collection key. A block joins a schema,
 * made from the parameters the collection has, with a heap scope holding their values. Schemas are
 * shared by parameter set, whole blocks by equal values as well.
 */
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/render/device/assets/cScopeStore.h"
#include "game/render/device/assets/cScopeSchemaDesc.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t ScopeStoreKey(const char* s) { return Attrib::StringToKey(s); }

// One collection to write. Without withPower the cfPower node is left out altogether, so power is
// then ignored.
struct ScopeStoreCollection {
    std::string name;
    float colour[4];
    float power;
    bool withPower;
};

// A vault with the class "render_parameters": cvColour (a vector), cfPower (a float), cmSkipped (a
// 12-byte value, no parameter), and the collections given.
std::vector<uint8_t> ScopeStorePack(const std::vector<ScopeStoreCollection>& collections)
{
    nrtools::VaultWriter w("db");
    w.AddDatabase(8, 256, {{"int32_t", 4}, {"float", 4}, {"bVector4", 16}, {"bVector3", 12}});
    nrtools::VaultClass c;
    c.key = ScopeStoreKey("render_parameters");
    c.collectionSlots = 16;
    // Definitions name the fields the class may have and their sizes; a collection need not supply
    // them all, which is how "flat" comes to lack cfPower.
    c.definitions.push_back({ScopeStoreKey("cvColour"), ScopeStoreKey("bVector4"), 0, 16, 0, 0});
    c.definitions.push_back({ScopeStoreKey("cfPower"), ScopeStoreKey("float"), 0, 4, 0, 0});
    c.definitions.push_back({ScopeStoreKey("cmSkipped"), ScopeStoreKey("bVector3"), 0, 12, 0, 0});
    w.AddClass(c);
    for (const ScopeStoreCollection& s : collections) {
        nrtools::VaultCollection col{ScopeStoreKey(s.name.c_str()), c.key, 0, 0, 0, false, 0, {}};
        col.nodes.push_back({ScopeStoreKey("cvColour"), w.AddData(s.colour, 16, 16), ScopeStoreKey("bVector4"), 0});
        if (s.withPower)
            col.nodes.push_back({ScopeStoreKey("cfPower"), w.AddData(&s.power, 4, 16), ScopeStoreKey("float"), 0});
        // Every collection carries this value, so a parameter count of 2 shows that it was passed
        // over and not merely absent.
        const float skipped[3] = {1, 2, 3};
        col.nodes.push_back({ScopeStoreKey("cmSkipped"), w.AddData(skipped, 12, 16), ScopeStoreKey("bVector3"), 0});
        w.AddCollection(col);
    }
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

// Builds keys only and consults no database, so a reference to a collection that does not exist
// can be made just as well.
cScopeCollectionRef ScopeStoreRef(const char* name)
{
    cScopeCollectionRef r;
    r.classKey = ScopeStoreKey("render_parameters");
    r.collectionKey = ScopeStoreKey(name);
    return r;
}

} // namespace

TEST(cScopeStore, ABlockHoldsTheCollectionsValuesAndEqualBlocksAreShared)
{
    attribtest::OwnDatabaseScope db;
    ASSERT_TRUE(db.Load(ScopeStorePack({{"red", {1, 0, 0, 1}, 8.0f, true},
                                        {"red_again", {1, 0, 0, 1}, 8.0f, true},
                                        {"blue", {0, 0, 1, 1}, 2.0f, true},
                                        {"flat", {0.5f, 0.5f, 0.5f, 1}, 0.0f, false}})));
    // Declared after db, so these handles are destroyed before the database scope.
    cScopeAssetHandle red, again, blue, flat, redTwice;
    cScopeAsset* r = eAcquireScopeAsset(red, ScopeStoreRef("red"));
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->hasSchema);
    ASSERT_NE(r->scope, nullptr);
    EXPECT_EQ(r->name[0], 0);
    const cScopeSchemaLayout* layout = r->schema.Get();
    EXPECT_EQ(layout->KindCount(kScopeVector), 1);
    EXPECT_EQ(layout->KindCount(kScopeFloat), 1);
    EXPECT_EQ(layout->ParamCount(), 2u);  // the 12-byte value is no parameter
    const ScopeHandle colour = layout->FindVectorByHash(ScopeStoreKey("cvColour"));
    const ScopeHandle power = layout->FindFloatByHash(ScopeStoreKey("cfPower"));
    ASSERT_TRUE(colour.IsSet());
    ASSERT_TRUE(power.IsSet());
    const float* c = static_cast<const float*>(*r->scope->Slot(colour));
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[3], 1.0f);
    EXPECT_EQ(*static_cast<const float*>(*r->scope->Slot(power)), 8.0f);

    // The same reference again is the same block; equal values in another collection share it.
    EXPECT_EQ(eAcquireScopeAsset(redTwice, ScopeStoreRef("red")), r);
    EXPECT_EQ(eAcquireScopeAsset(again, ScopeStoreRef("red_again")), r);
    // Held by red, redTwice and again: two by the same reference, one by equal values under
    // another name.
    EXPECT_EQ(r->refCount, 3);
    cScopeAsset* b = eAcquireScopeAsset(blue, ScopeStoreRef("blue"));
    EXPECT_NE(b, r);
    // Same parameters: one schema for both blocks.
    EXPECT_EQ(b->schema.Get(), r->schema.Get());
    // A collection without the float has other parameters, so another schema.
    cScopeAsset* f = eAcquireScopeAsset(flat, ScopeStoreRef("flat"));
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->schema.Get(), r->schema.Get());
    EXPECT_EQ(f->schema->ParamCount(), 1u);

    // Counted while all three blocks are alive. Releasing the three handles on the red block frees
    // one scope, not three, and blue and flat keep theirs.
    const uint32_t heapScopes = cScope::HeapScopes();
    red.Reset();
    redTwice.Reset();
    again.Reset();
    EXPECT_EQ(cScope::HeapScopes(), heapScopes - 1);
    // The search key goes with the block, so a later search does not find a freed one.
    EXPECT_EQ(eScopeAssetStore().FindBySearchKey(ScopeStoreRef("red").Key()), nullptr);
    blue.Reset();
    flat.Reset();
}

TEST(cScopeStore, AMissingCollectionGivesAnEmptyBlockAndTheEmptyReferenceNone)
{
    attribtest::OwnDatabaseScope db;
    ASSERT_TRUE(db.Load(ScopeStorePack({})));
    cScopeAssetHandle h, h2, none;
    cScopeAsset* a = eAcquireScopeAsset(h, ScopeStoreRef("absent"));
    // A missing collection still gives a block, but one with neither schema nor scope, so a
    // non-null result alone does not mean there are values to read. The empty block is shared like
    // others: h2 receives the same one.
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->hasSchema);
    EXPECT_EQ(a->scope, nullptr);
    EXPECT_EQ(eAcquireScopeAsset(h2, ScopeStoreRef("absent")), a);
    // A default reference names no collection at all, and unlike an absent one it yields null and
    // leaves the handle unset.
    EXPECT_EQ(eAcquireScopeAsset(none, cScopeCollectionRef{}), nullptr);
    EXPECT_FALSE(none);
}
