/*
 * Checks how models bind to solids by name hash, and how a replacement table swaps a solid's
 * textures around a draw. Solid bundles are written in memory and go through the real solid loader
 * with stubbed mesh services, so no device is needed. A model waits on the unresolved list until a
 * solid of its hash loads, moves to that solid's own model list, and goes back or on to another
 * solid when the solid unloads. Texture replacement works in pairs: ApplyTextureReplacements
 * points the solid at a substitute table and RestoreTextures puts the solid's own table back. The
 * last tests cover marker lookup and the fixed pool of models.
 */
#include "game/render/device/assets/eModel.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eMarker.h"
#include "game/render/device/assets/eSolid.h"

#include "TexturePackTestSupport.h"
#include "formats/SolidListWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Solid bundles (no platform mesh) loaded through the solid loader; everything back at the end.
class ModelTestSolids {
public:
    // The reset comes first so that solids or services left by an earlier test can't affect this
    // one.
    ModelTestSolids()
    {
        eResetSolidsForTests();
        // Platform meshes are not needed here: every mesh chunk "loads" without a device.
        eSolidRendererServices services;
        services.loadMesh = [](eSolid*, bChunk*) { return 1; };
        services.unloadMesh = [](eSolid*, bChunk*) {};
        eSetSolidRendererServices(services);
    }
    ~ModelTestSolids()
    {
        // Bundles go out in reverse order of loading, and those a test already unloaded are
        // skipped. The chunk bytes are members, so they still exist while this body runs.
        for (size_t i = bundles.size(); i-- > 0;)
            if (loaded[i])
                eUnloadSolidBundle(bundles[i]->Chunk());
        eResetSolidsForTests();
    }
    // Returns the index that Unload takes. The two vectors grow together, so an index means the
    // same bundle in both, even when the load failed.
    size_t Load(const std::vector<nrtools::SolidDesc>& solids, const std::string& listName = "L")
    {
        nrtools::SolidListDesc list;
        list.name = listName;
        list.solids = solids;
        bundles.push_back(std::make_unique<texpacktest::AlignedBytes>(nrtools::WriteSolidBundle({list})));
        loaded.push_back(eLoadSolidBundle(bundles.back()->Chunk()) == 1);
        return bundles.size() - 1;
    }
    void Unload(size_t i)
    {
        eUnloadSolidBundle(bundles[i]->Chunk());
        loaded[i] = false;
    }
    std::vector<std::unique_ptr<texpacktest::AlignedBytes>> bundles;
    std::vector<bool> loaded;
};

// Gives the solid values that the tests look for later: a y range of -2 to 3, a pivot whose
// element 12 is 5, and a flag that TestSolidFlags answers to.
nrtools::SolidDesc ModelTestSolid(const std::string& name, std::vector<std::string> textures = {})
{
    nrtools::SolidDesc d;
    d.name = name;
    d.boundsMin[1] = -2.0f;
    d.boundsMax[1] = 3.0f;
    d.pivot[12] = 5.0f;
    d.flags = 0x0800;
    for (const std::string& t : textures)
        d.textures.push_back({bStringHash(t.c_str()), 0});
    return d;
}

// A marker record is 80 bytes: the key at 0 and sixteen floats from 16 to 79. The floats count up
// from base, so frame[0] alone tells which marker was found.
std::vector<uint8_t> ModelTestMarker(uint32_t key, float base)
{
    std::vector<uint8_t> m(80, 0);
    std::memcpy(m.data(), &key, 4);
    for (int i = 0; i < 16; ++i) {
        const float v = base + float(i);
        std::memcpy(m.data() + 16 + 4 * i, &v, 4);
    }
    return m;
}

} // namespace

TEST(eModel, BindsWhenItsSolidLoadsLaterAndFollowsItOut)
{
    ModelTestSolids solids;
    eModel model(bStringHash("CAR_BODY"));
    EXPECT_EQ(model.GetSolid(), nullptr);
    EXPECT_EQ(model.list, &eUnresolvedModels());
    // The 9s are there to be overwritten: a failed GetBounds must still clear the output, not
    // leave old values in it.
    bVector3 lo{9, 9, 9}, hi{9, 9, 9};
    EXPECT_FALSE(model.GetBounds(&lo, &hi));
    EXPECT_EQ(lo.x, 0.0f);
    EXPECT_EQ(model.GetSolidName(), nullptr);
    EXPECT_EQ(model.GetPivotPosition(), nullptr);
    EXPECT_FALSE(model.TestSolidFlags());

    const size_t bundle = solids.Load({ModelTestSolid("CAR_BODY"), ModelTestSolid("WHEEL")});
    eSolid* body = eFindSolid(bStringHash("CAR_BODY"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(model.GetSolid(), body);
    // The model was made before its solid existed, so it is the bundle load itself that moved it
    // from the unresolved list to the solid's list.
    EXPECT_EQ(model.list, &body->models);
    ASSERT_TRUE(model.GetBounds(&lo, &hi));
    EXPECT_EQ(lo.y, -2.0f);
    EXPECT_EQ(hi.y, 3.0f);
    bVector4 lo4, hi4;
    ASSERT_TRUE(model.GetBounds4(&lo4, &hi4));
    EXPECT_EQ(lo4.w, 1.0f);
    EXPECT_STREQ(model.GetSolidName(), "CAR_BODY");
    EXPECT_EQ(model.GetPivotPosition()[0], 5.0f);
    EXPECT_TRUE(model.TestSolidFlags());

    // A model made now binds at once; one of an absent hash waits.
    eModel wheel(bStringHash("WHEEL"));
    EXPECT_NE(wheel.GetSolid(), nullptr);
    // Unloading must detach both models before the solid goes. They are left without a solid but
    // still registered, so a later load could bind them again.
    solids.Unload(bundle);
    EXPECT_EQ(model.GetSolid(), nullptr);
    EXPECT_EQ(model.list, &eUnresolvedModels());
    EXPECT_EQ(wheel.GetSolid(), nullptr);

    model.UnInit();
    EXPECT_EQ(model.list, nullptr);
    EXPECT_EQ(model.GetNameHash(), 0u);
    // A hash of 0 names no solid, so such a model is put on no list, not even the unresolved one.
    eModel none(0);
    EXPECT_EQ(none.list, nullptr);
}

TEST(eModel, UnloadingOneOfTwoSolidsOfAHashMovesItsModelsToTheOther)
{
    ModelTestSolids solids;
    const size_t first = solids.Load({ModelTestSolid("SHARED")}, "FIRST");
    const size_t second = solids.Load({ModelTestSolid("SHARED")}, "SECOND");
    eModel a(bStringHash("SHARED"));
    eSolid* bound = a.GetSolid();
    ASSERT_NE(bound, nullptr);
    // Which of the two equal solids gets bound is not assumed. The list name tells which bundle
    // owns it, so the test unloads exactly the one in use.
    const size_t boundBundle = bound->list && std::string(bound->list->name) == "FIRST" ? first : second;
    solids.Unload(boundBundle);
    ASSERT_NE(a.GetSolid(), nullptr);
    EXPECT_NE(a.GetSolid(), bound);
    EXPECT_EQ(a.GetSolid(), eFindSolid(bStringHash("SHARED")));
    // RebindInList looks in that list only.
    a.RebindInList(nullptr);
    EXPECT_EQ(a.GetSolid(), nullptr);
    // The model has no solid at this point, so the conditional passes eSolidListsHead(), the list
    // that still holds a SHARED solid.
    a.RebindInList(a.GetSolid() ? a.GetSolid()->list : eSolidListsHead());
    EXPECT_NE(a.GetSolid(), nullptr);
}

TEST(eModel, ReplacementTableSwapsTexturesWhileDrawnAndRestores)
{
    texpacktest::Scope textures;
    textures.LoadDefault();
    const size_t livery = textures.Load("LIVERY", {texpacktest::Texture("BODY_PAINT"), texpacktest::Texture("RED_PAINT"),
                                                   texpacktest::Texture("GLASS")},
                                        7);
    // Declared after the textures and before the model, so at the end of the test the model goes
    // first, then the solids, then the textures they point to.
    ModelTestSolids solids;
    solids.Load({ModelTestSolid("CAR", {"BODY_PAINT", "GLASS"})});
    eModel model(bStringHash("CAR"));
    eSolid* car = model.GetSolid();
    ASSERT_NE(car, nullptr);
    eSolidTextureEntry* own = car->textures;
    TextureInfo* paint = eGetTextureInfo(bStringHash("BODY_PAINT"), false, false);
    TextureInfo* red = eGetTextureInfo(bStringHash("RED_PAINT"), false, false);
    // The texture pack was loaded before the solid, so the solid's entries are already resolved
    // here.
    ASSERT_EQ(own[0].info, paint);

    eTextureReplacementEntry entries[3];
    eTextureReplacementTable table;
    table.Init(entries, 3);
    EXPECT_EQ(eReplacementTableCount(), 1);
    model.SetReplacementTable(&table);
    // All replacement hashes 0: nothing changes, but the pointer is still swapped and restored.
    EXPECT_TRUE(model.ApplyTextureReplacements(true));
    EXPECT_NE(car->textures, own);
    EXPECT_EQ(car->textures[0].info, paint);
    model.RestoreTextures();
    EXPECT_EQ(car->textures, own);

    // Entry 0 keeps its zero hashes throughout, so an unused entry sits in front of the ones that
    // count.
    table.SetFrom(1, bStringHash("BODY_PAINT"));
    table.SetTo(1, bStringHash("RED_PAINT"));
    table.SetFrom(2, bStringHash("GLASS"));
    table.SetTo(2, bStringHash("NOT_IN_ANY_PACK")); // resolves to the default texture
    ASSERT_TRUE(model.ApplyTextureReplacements(true));
    EXPECT_EQ(car->textures[0].info, red);
    EXPECT_EQ(car->textures[0].hash, bStringHash("BODY_PAINT"));
    // GLASS itself is loaded, so the default texture can only have come from the replacement that
    // was not found.
    EXPECT_EQ(car->textures[1].info, eGetDefaultTexture());
    EXPECT_EQ(own[0].info, paint); // the solid's own table is untouched
    model.RestoreTextures();
    EXPECT_EQ(car->textures, own);

    // The same hash again keeps the cached info; another clears it.
    table.SetTo(1, bStringHash("RED_PAINT"));
    EXPECT_EQ(entries[1].info, red);
    eTextureReplacementSlot slot{&table, 1};
    EXPECT_EQ(slot.GetFrom(), bStringHash("BODY_PAINT"));
    // Slot 1 writes through to entries[1] of the table. Changing the target hash must drop the
    // cached info, or the next draw would still show the red paint.
    slot.SetTo(bStringHash("GLASS"));
    EXPECT_EQ(entries[1].info, nullptr);
    slot.SetTo(bStringHash("RED_PAINT"));
    // Fills in the infos from the target hashes without a draw.
    table.ResolveInfos();
    EXPECT_EQ(entries[1].info, red);

    // The replacement's data going away forgets it in every table.
    textures.Unload(livery);
    EXPECT_EQ(entries[1].info, nullptr);
    // The table is declared after the model and is destroyed before it, so the model must let go
    // of it first.
    model.SetReplacementTable(nullptr);
    table.Remove();
    EXPECT_EQ(eReplacementTableCount(), 0);
}

TEST(eModel, SolidOfOver128TexturesDrawsWithoutItsReplacementTable)
{
    texpacktest::Scope textures;
    textures.LoadDefault();
    ModelTestSolids solids;
    std::vector<std::string> names;
    // 129 textures is one more than a replacement draw can take.
    for (int i = 0; i < 129; ++i)
        names.push_back("T" + std::to_string(i));
    solids.Load({ModelTestSolid("BIG", names)});
    eModel model(bStringHash("BIG"));
    ASSERT_NE(model.GetSolid(), nullptr);
    ASSERT_EQ(model.GetSolid()->textureCount, 129);
    // This type is used without an Init call or an entry array from the caller, unlike the table
    // in the test above.
    eTextureReplacementTable2 table;
    table.SetFrom(0, bStringHash("T0"));
    table.SetTo(0, bStringHash("DEFAULTALPHA"));
    model.SetReplacementTable(&table);
    eSolidTextureEntry* own = model.GetSolid()->textures;
    // The refusal counter is global, so the test compares it with its earlier value, not with a
    // fixed number.
    const int refusedBefore = eReplacementTablesRefused();
    EXPECT_FALSE(model.ApplyTextureReplacements(true));
    EXPECT_EQ(model.GetSolid()->textures, own);
    EXPECT_EQ(eReplacementTablesRefused(), refusedBefore + 1);
    // Restoring after a refused apply must be harmless, since a caller can then pair the two calls
    // without looking at the result.
    model.RestoreTextures();
    EXPECT_EQ(model.GetSolid()->textures, own);
    model.SetReplacementTable(nullptr);
}

TEST(eModel, MovedTextureInfosShiftInReplacementTables)
{
    // Two neighbouring places for a TextureInfo. The test uses only their addresses, so no object
    // is built in them.
    alignas(TextureInfo) static uint8_t block[2][sizeof(TextureInfo)];
    eTextureReplacementEntry entries[2];
    eTextureReplacementTable table;
    table.Init(entries, 2);
    entries[0].info = reinterpret_cast<TextureInfo*>(block[0]);
    TextureInfo outside;
    entries[1].info = &outside;
    // The arguments are the new address, the old address and the size. Entry 0 points into the old
    // range and shifts by the distance between them; entry 1 points elsewhere and must stay.
    eMoveReplacementTableInfos(block[1], block[0], sizeof(TextureInfo));
    EXPECT_EQ(entries[0].info, reinterpret_cast<TextureInfo*>(block[1]));
    EXPECT_EQ(entries[1].info, &outside);
    eForgetTextureInReplacementTables(&outside);
    EXPECT_EQ(entries[1].info, nullptr);
}

TEST(eModel, MarkersAndPoolAndModelLists)
{
    ModelTestSolids solids;
    nrtools::SolidDesc d = ModelTestSolid("MARKED");
    d.markers = {ModelTestMarker(0x11, 0.0f), ModelTestMarker(0x22, 100.0f), ModelTestMarker(0x11, 200.0f)};
    solids.Load({d});
    eModel model(bStringHash("MARKED"));
    eMarker* m = model.FindMarker(0x11);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->frame[0], 0.0f); // the first of a key
    EXPECT_EQ(model.FindMarker(0x33), nullptr);
    // A null argument starts the walk at the first marker, and null comes back after the last. The
    // walk visits both markers with key 0x11, where FindMarker stops at the first.
    eMarker* walk = model.NextMarker(nullptr);
    int n = 0;
    for (; walk; walk = model.NextMarker(walk))
        ++n;
    EXPECT_EQ(n, 3);

    const int before = eModelsInUse();
    eModelLinkList list;
    for (int i = 0; i < 3; ++i)
        list.PushBack(eNewModel(0));
    EXPECT_EQ(eModelsInUse(), before + 3);
    // Freeing the list returns its models to the pool and leaves the list empty, so it holds no
    // pointers to freed slots.
    eFreeModelList(&list);
    EXPECT_EQ(eModelsInUse(), before);
    EXPECT_TRUE(list.Empty());
    std::vector<eModel*> all;
    // A full pool answers with null, which ends the loop. The count must then equal kModelSlots,
    // whatever was in use before.
    while (eModel* made = eNewModel(0))
        all.push_back(made);
    EXPECT_EQ(eModelsInUse(), kModelSlots);
    for (eModel* made : all)
        eDeleteModel(made);
    EXPECT_EQ(eModelsInUse(), before);
}
