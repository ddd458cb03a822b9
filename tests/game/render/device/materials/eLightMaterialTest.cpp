// Car paint records: the conversion of a collection's colours and values into the 14-vector block,
// the record list (names hashed upper-cased, excluded and nameless collections left out, the
// "DEFAULT" record), and the transient paint scope over a block.
#include "game/core/string/bStringHash.h"
#include "game/engine/services/GameFlowMode.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/materials/eLightMaterial.h"
#include "game/render/device/materials/eMaterialServices.h"

#include "MaterialTestSupport.h"

#include <gtest/gtest.h>

using namespace materialtest;

namespace {

using T = TypedAttributeDatabase;

// Layout offsets of the fields the tests fill.
constexpr uint16_t kPaintName = 0, kPaintExcluded = 8, kPaintDiffuse = 16, kPaintDiffuseMax = 32,
                   kPaintDiffuseIntensity = 48, kPaintDiffuseMaxIntensity = 52, kPaintClampA = 56,
                   kPaintClampB = 60, kPaintPower1 = 64, kPaintFlake2 = 68, kPaintFlake3 = 72;

// Each test gets its own database with the car paint class declared; it adds collections with
// Paint, fills fields by offset and then calls LoadPaintRecords. TearDown runs before the db
// member is destroyed, so the records are freed while the collections behind them still exist.
class PaintScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fields not declared here read as zero when a collection is converted; the first test
        // relies on that for v[8].x.
        db.AddClass(kCarMaterialClassKey, {{kCarMaterialNameKey, kPaintName, T::kText},
                                           {kCarMaterialExcludedKey, kPaintExcluded, T::kByte},
                                           {0xD5F579ADu, kPaintDiffuse, T::kColour},
                                           {0x220EF7D4u, kPaintDiffuseMax, T::kColour},
                                           {0xF30DCE85u, kPaintDiffuseIntensity, T::kFloat},
                                           {0xD32994FDu, kPaintDiffuseMaxIntensity, T::kFloat},
                                           {0x4CC61F33u, kPaintClampA, T::kFloat},
                                           {0xE6BB6A96u, kPaintClampB, T::kFloat},
                                           {0xF82EF177u, kPaintPower1, T::kFloat},
                                           {0x5EBA4FD3u, kPaintFlake2, T::kFloat},
                                           {0xFD53CA8Du, kPaintFlake3, T::kFloat}});
    }
    void TearDown() override { FreePaintRecords(); }
    Attrib::Collection* Paint(uint32_t key, const char* name, bool excluded = false)
    {
        Attrib::Collection* c = db.AddCollection(kCarMaterialClassKey, key);
        T::Set(c, kPaintName, name);
        T::Set(c, kPaintExcluded, uint8_t(excluded ? 1 : 0));
        return c;
    }
    TypedAttributeDatabase db;
};

// Red is squared and scaled by its intensity: 0.5 * 0.5 * 2 = 0.5 for the minimum, then 1 * 1 * 1
// - 0.5 = 0.5 for the range above it. The fourth component is neither squared nor scaled: 0.25 - 1
// = -0.75, where squaring would give -0.9375.
TEST_F(PaintScene, TheBlockFollowsTheCollection)
{
    Attrib::Collection* c = Paint(0x100, "Gloss");
    T::Set(c, kPaintDiffuse, bVector4{0.5f, 0.5f, 0.5f, 1.0f});
    T::Set(c, kPaintDiffuseIntensity, 2.0f);
    T::Set(c, kPaintDiffuseMax, bVector4{1.0f, 1.0f, 1.0f, 0.25f});
    T::Set(c, kPaintDiffuseMaxIntensity, 1.0f);
    T::Set(c, kPaintClampA, 0.0f);
    T::Set(c, kPaintClampB, 0.5f);
    T::Set(c, kPaintPower1, 3.0f);
    T::Set(c, kPaintFlake2, 1.0f);
    T::Set(c, kPaintFlake3, 4.0f);
    const int32_t previousMode = GetGameFlowMode();
    // The mode has to be set before loading, because the conversion writes it into the block:
    // v[2].w is 1 here and 0 after the refresh in gameplay.
    SetGameFlowMode(kGameFlowModeFrontEnd);
    LoadPaintRecords();
    ASSERT_EQ(PaintRecordCount(), 1u);
    eLightMaterial* r = FindPaintRecord(bStringHash("GLOSS"), false);
    ASSERT_NE(r, nullptr);
    const bVector4* v = r->block->v;
    EXPECT_FLOAT_EQ(v[0].x, 0.5f) << "0.5 squared times 2";
    EXPECT_EQ(v[0].w, 1.0f);
    EXPECT_FLOAT_EQ(v[1].x, 0.5f) << "1 squared minus the minimum";
    EXPECT_FLOAT_EQ(v[1].w, -0.75f);
    EXPECT_EQ(v[2].w, 1.0f) << "the front end";
    // Powers are stored with 0.0001 added, so 3 becomes 3.0001 and an absent power still ends up
    // above zero.
    EXPECT_FLOAT_EQ(v[8].y, 3.0001f);
    EXPECT_FLOAT_EQ(v[8].x, 0.0001f) << "a missing field reads zero";
    EXPECT_EQ(v[9].x, 0.0f);
    EXPECT_EQ(v[9].z, 512.0f) << "a clamp of 0 scales by 512";
    EXPECT_EQ(v[9].w, 2.0f);
    EXPECT_EQ(v[10].z, 1.0f);
    EXPECT_EQ(v[10].w, 3.0f);
    EXPECT_EQ(v[12].y, 3.0f);
    EXPECT_EQ(v[13].z, 0.0f);

    // A refresh recomputes the block in place.
    const ePaintBlock* block = r->block;
    // The new red is 0.5 * 0.5 * 4 = 1. It is read through the old v, so a block pointer held
    // across a refresh must stay valid and see the new values.
    T::Set(c, kPaintDiffuseIntensity, 4.0f);
    SetGameFlowMode(kGameFlowModeGameplay);
    RefreshPaintRecords();
    EXPECT_EQ(r->block, block);
    EXPECT_FLOAT_EQ(v[0].x, 1.0f);
    EXPECT_EQ(v[2].w, 0.0f);
    SetGameFlowMode(previousMode);
}

// Three of the five collections make records: 0x201, 0x202 and 0x205. Two names that hash alike
// once upper-cased both stay in the list, and a lookup returns the first it meets.
TEST_F(PaintScene, TheListLeavesOutExcludedAndNamelessCollectionsAndKeysIgnoreCase)
{
    Paint(0x201, "metal");
    Paint(0x202, "METAL");
    Paint(0x203, "Hidden", true);
    Paint(0x204, "");
    Paint(0x205, "Default");
    LoadPaintRecords();
    EXPECT_EQ(PaintRecordCount(), 3u);
    eLightMaterial* metal = FindPaintRecord(bStringHash("METAL"), false);
    ASSERT_NE(metal, nullptr);
    // The expected key comes from the list itself, so either of 0x201 and 0x202 may come first, as
    // long as one of them directly follows the head.
    EXPECT_EQ(metal->collectionKey, PaintRecordListHead()->next->collectionKey) << "the first in list order";
    EXPECT_EQ(FindPaintRecord(bStringHash("HIDDEN"), false), nullptr);
    eLightMaterial* fallback = FindPaintRecord(bStringHash("HIDDEN"), true);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->collectionKey, 0x205u) << "\"DEFAULT\" is the default record";
}

// The list head is a record with a zeroed block of its own, so a lookup that allows the default
// has something to return even with no records loaded. TearDown frees again after this test, so
// freeing an empty list must work.
TEST_F(PaintScene, BeforeLoadingTheHeadIsAnEmptyDefault)
{
    FreePaintRecords();
    eLightMaterial* head = FindPaintRecord(0x1234, true);
    ASSERT_EQ(head, PaintRecordListHead());
    ASSERT_NE(head->block, nullptr);
    EXPECT_EQ(head->block->v[5].y, 0.0f);
    EXPECT_EQ(FindPaintRecord(0x1234, false), nullptr);
}

TEST_F(PaintScene, ARecordOfNoCollectionDerivesARunTimeCollectionFromDefault)
{
    // The record below is built with key 0 and needs this default collection as the parent of its
    // run-time collection.
    db.AddCollection(kCarMaterialClassKey, Attrib::kDefaultCollectionKey);
    eLightMaterial record(0);
    EXPECT_NE(record.collectionKey, 0u);
    EXPECT_TRUE(record.instance.IsDynamic());
    // A copy shares the collection key but has a block of its own, so the two records can be
    // destroyed independently.
    eLightMaterial copy(record);
    EXPECT_NE(copy.block, record.block);
    EXPECT_EQ(copy.collectionKey, record.collectionKey);
}

TEST(PaintScope, TwelveParametersPointAtTheBlock)
{
    BuildPaintSchema();
    ASSERT_NE(PaintSchema(), nullptr);
    EXPECT_STREQ(PaintSchema()->DebugName(), "cDomainScopeManager-cScopeSchema");
    EXPECT_EQ(PaintSchema()->Entries().size(), 12u);
    ePaintBlock block{};
    int car = 0, data = 0;
    // A scope needs both the block and the third pointer; with either one null nothing is created.
    EXPECT_EQ(CreatePaintScope(ePaintSource{&block, &data, nullptr}), nullptr);
    EXPECT_EQ(CreatePaintScope(ePaintSource{nullptr, &data, &car}), nullptr);
    cParameterScope* scope = CreatePaintScope(ePaintSource{&block, &data, &car});
    ASSERT_NE(scope, nullptr);
    // The parameters hold addresses inside the caller's block, not copies of its vectors, so the
    // block must outlive the use of the scope.
    EXPECT_EQ(Bound<bVector4>(scope, "cvDiffuseMin"), &block.v[0]);
    EXPECT_EQ(Bound<bVector4>(scope, "cvVinylScales"), &block.v[11]);
}

TEST(MaterialEffectLookup, TheFxFilenameAttributeNamesTheEffect)
{
    TypedAttributeDatabase db;
    const uint32_t cls = Attrib::StringToKey("render_materials");
    db.AddClass(cls, {{Attrib::StringToKey("fx_filename"), 0, T::kText}});
    T::Set(db.AddCollection(cls, 0x10), 0, static_cast<const char*>("carpaint"));
    T::Set(db.AddCollection(cls, 0x11), 0, static_cast<const char*>("notloaded"));
    cEffect paint;
    paint.name = "carpaint";
    // The registry is given the address of a local, so the effect has to be unregistered before
    // the test returns. The last check shows that the lookup keeps no earlier result: the
    // attribute still names the effect, but nothing is found.
    eRegisterEffect(&paint);
    EXPECT_EQ(FindMaterialEffect(0x10), &paint);
    EXPECT_EQ(FindMaterialEffect(0x11), nullptr) << "a name no loaded effect carries";
    EXPECT_EQ(FindMaterialEffect(0x12), nullptr) << "no such collection";
    eUnregisterEffect(&paint);
    EXPECT_EQ(FindMaterialEffect(0x10), nullptr);
}

} // namespace
