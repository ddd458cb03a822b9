/*
 * Builds solid bundles in memory, loads them through the solid loader and checks what the loader
 * leaves in its lists, counters, flags, model links, clones and texture scopes. Each test first
 * makes a SolidTestEnv, which supplies a test device, resets the global solid state and routes
 * mesh loading through counting wrappers. The state under test is global, so tests that compare
 * totals either count from a known start or take a snapshot first. Chunk bytes stay owned by the
 * test for as long as solids are loaded from them. Most balance checks compare what was made with
 * what was released after the unload, so a leak shows up as a difference.
 */
#include "game/render/device/assets/eSolid.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/memory/SlotPool.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eClone.h"
#include "game/render/device/assets/cSchemaStore.h"
#include "game/render/device/assets/eSolidTexture.h"
#include "game/render/device/assets/eTexturePack.h"
#include "game/core/attrib/AttribKey.h"

#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eRenderThread.h"

#include "../eD3DBufferManagerTestDevice.h"
#include "formats/SolidListWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Chunk bytes at a 128-byte aligned address, as loaders get them.
struct SolidTestBytes {
    // Gives each vector element 128-byte alignment, so the first byte of the buffer is aligned
    // too. A plain vector of bytes would not promise that.
    struct alignas(128) Line {
        uint8_t b[128];
    };
    std::vector<Line> lines;
    // Rounds the size up to whole lines and adds one spare: 128 bytes take 2 lines, 129 take 3.
    // Even an empty input gets one line, so lines[0] exists. The elements start zeroed, so the
    // bytes after the chunk data are zero.
    explicit SolidTestBytes(const std::vector<uint8_t>& bytes) : lines((bytes.size() + 127) / 128 + 1)
    {
        std::memcpy(lines[0].b, bytes.data(), bytes.size());
    }
    uint8_t* Data() { return lines[0].b; }
    bChunk* Chunk() { return bChunk::At(Data()); }
};

// The platform side as a recording stand-in: every mesh chunk gives `entries` mesh entries read
// from its segment records (no device), or fails when the solid's name starts with "FAIL".
struct SolidTestRenderer {
    // Shared by all tests in the program, which is why the SolidTestEnv constructor sets both back
    // to 0.
    static inline int loads = 0, unloads = 0;
    // Counts the call before the name check, so a load that is made to fail is counted as well. A
    // return of 0 reports the failure to the solid loader.
    static int Load(eSolid* solid, bChunk* chunk)
    {
        ++loads;
        if (std::strncmp(solid->name, "FAIL", 4) == 0)
            return 0;
        const int ok = eDefaultLoadPlatformMesh(solid, chunk);
        eDrainDeferredCommands(); // the device blocks exist before anything can free the mesh
        return ok;
    }
    // Drains the queue after the platform unload, so work deferred by the release has run by the
    // time the caller goes on.
    static void Unload(eSolid* solid, bChunk* chunk)
    {
        ++unloads;
        eDefaultUnloadPlatformMesh(solid, chunk);
        eDrainDeferredCommands();
    }
};

// Members are destroyed in reverse order: the chunk bytes first, then the buffer manager, then the
// device it was made from. All of that happens after the destructor body, so the solids are reset
// while their bytes and the manager still exist.
class SolidTestEnv {
public:
    eResourceTestDevice dev;
    std::unique_ptr<eD3DBufferManager> bm;
    SolidTestEnv()
    {
        // Clears hand-off state left by an earlier test before the new buffer manager is built.
        eResetHandOff();
        bm = std::make_unique<eD3DBufferManager>(dev.device);
        eResetSolidsForTests();
        eSolidRendererServices s;
        s.loadMesh = SolidTestRenderer::Load;
        s.unloadMesh = SolidTestRenderer::Unload;
        eSetSolidRendererServices(s);
        SolidTestRenderer::loads = SolidTestRenderer::unloads = 0;
    }
    ~SolidTestEnv()
    {
        // The order matters: the reset may queue releases, the drain runs them while the buffer
        // manager is alive, and only then is the hand-off state cleared.
        eResetSolidsForTests();
        eDrainDeferredCommands();
        eResetHandOff();
    }

    // The returned chunk stays valid until the environment is destroyed. Each buffer sits behind
    // its own pointer, so a later call that grows the vector does not move the bytes of an earlier
    // bundle.
    bChunk* Bundle(const std::vector<nrtools::SolidListDesc>& lists)
    {
        bundles.push_back(std::make_unique<SolidTestBytes>(nrtools::WriteSolidBundle(lists)));
        return bundles.back()->Chunk();
    }
    std::vector<std::unique_ptr<SolidTestBytes>> bundles;
};

// Makes a small solid with known values on one axis of its bounds, -1 and 2.5, so a test can check
// that they survive writing and loading. Texture entries, markers and morphs are left for the test
// to add.
nrtools::SolidDesc SolidTestSolid(const std::string& name, int entries = 1)
{
    nrtools::SolidDesc d;
    d.name = name;
    d.boundsMin[0] = -1.0f;
    d.boundsMax[0] = 2.5f;
    d.mesh = nrtools::SolidMeshWithEntries(entries, {0}, {bStringHash("DIFFUSE")}, {0x1234}, 0);
    return d;
}

nrtools::SolidListDesc SolidTestList(const std::string& name, const std::vector<nrtools::SolidDesc>& solids)
{
    nrtools::SolidListDesc l;
    l.name = name;
    l.solids = solids;
    return l;
}

} // namespace

// Covers the whole life of one list: ALPHA carries every optional table the test looks at, BETA
// carries none of them, and after the unload every count must be back at zero.
TEST(eSolid, BundleLoadsListsAndSolidsAndUnloadsEverything)
{
    SolidTestEnv env;
    nrtools::SolidDesc a = SolidTestSolid("ALPHA", 2);
    a.markers = {{0x11, 0, 0, 0, 1}, {0x22, 0, 0, 0, 2}};
    a.lightMaterials = {0x5555};
    // The written weight of 0.75 is deliberately not zero, so the later check for 0 shows that the
    // loader does not take the weight from the data.
    a.morphs = {{bStringHash("BETA"), 0.75f}};
    // Three offsets into 8 bytes of data. Entry 1 starts at offset 4 and so reads the value 5,
    // entry 2 points at 100, past the data, and there is no entry 3.
    a.offsets = std::vector<uint32_t>{0, 4, 100};
    a.offsetData = {1, 2, 3, 4, 5, 6, 7, 8};
    nrtools::SolidDesc b = SolidTestSolid("BETA");
    b.flags = kSolidNeverShares;
    bChunk* bundle = env.Bundle({SolidTestList("L1", {a, b})});
    ASSERT_EQ(eLoadSolidBundle(bundle), 1);

    eSolid* sa = eFindSolid(bStringHash("ALPHA"));
    eSolid* sb = eFindSolid(bStringHash("BETA"));
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    EXPECT_STREQ(sa->name, "ALPHA");
    EXPECT_FLOAT_EQ(sa->boundsMin[0], -1.0f);
    EXPECT_FLOAT_EQ(sa->boundsMax[0], 2.5f);
    EXPECT_FLOAT_EQ(sa->pivot[15], 1.0f);
    EXPECT_EQ(sa->initialised, 1);
    ASSERT_NE(sa->mesh, nullptr);
    EXPECT_EQ(sa->mesh->entries.size(), 2u);
    EXPECT_EQ(sa->materialCount, 1);
    EXPECT_EQ(sa->markerCount, 2);
    ASSERT_NE(sa->FindMarker(0x22), nullptr);
    // The last value of the record tells the two markers apart: 2 belongs to 0x22 and 1 to 0x11.
    EXPECT_EQ(sa->FindMarker(0x22)[4], 2);
    EXPECT_EQ(sa->FindMarker(0x33), nullptr);
    EXPECT_TRUE(sa->HasLightMaterial(0x5555));
    EXPECT_FALSE(sa->HasLightMaterial(0x5556));
    ASSERT_EQ(sa->morphCount, 1u);
    EXPECT_EQ(sa->morphs[0].weight, 0.0f); // every weight starts at 0
    ASSERT_NE(sa->offsetTable, nullptr);
    EXPECT_EQ(sa->offsetTable->At(1)[0], 5);
    EXPECT_EQ(sa->offsetTable->At(2), nullptr); // an offset past its data is refused
    EXPECT_EQ(sa->offsetTable->At(3), nullptr);
    // The answer differs by solid: ALPHA was written with two markers, BETA with none.
    EXPECT_TRUE(eSolidHasMarkerRecord(bStringHash("ALPHA")));
    EXPECT_FALSE(eSolidHasMarkerRecord(bStringHash("BETA")));
    EXPECT_EQ(eGetSolidCounters().loadedSolids, 2);
    EXPECT_EQ(eGetSolidCounters().solidLists, 1);
    EXPECT_TRUE(eSolidsChanged());
    EXPECT_STREQ(eSolidNameOfHash(bStringHash("BETA")), "BETA");
    // Searching from the head of the lists must reach the same solid as the lookup by hash alone.
    EXPECT_EQ(eFindSolid(bStringHash("BETA"), eSolidListsHead()), sb);

    // From here on sa and sb point to unloaded solids, so the checks use only hashes, list heads
    // and counters.
    ASSERT_EQ(eUnloadSolidBundle(bundle), 1);
    EXPECT_EQ(eFindSolid(bStringHash("ALPHA")), nullptr);
    EXPECT_EQ(eLoadedSolidsHead(), nullptr);
    EXPECT_EQ(eSolidListsHead(), nullptr);
    const eSolidCounters& c = eGetSolidCounters();
    EXPECT_EQ(c.loadedSolids, 0);
    EXPECT_EQ(c.solidLists, 0);
    EXPECT_EQ(c.solidBytes, 0);
    EXPECT_EQ(c.textureRefs, 0);
    EXPECT_EQ(c.presenceTotal, 0u);
    EXPECT_FALSE(eSolidHasMarkerRecord(bStringHash("ALPHA")));
    // These are running totals, not current counts, so the balance is checked by comparing them
    // rather than by expecting zero.
    EXPECT_EQ(eGetSolidMaterialStats().created, eGetSolidMaterialStats().released);
    EXPECT_EQ(SolidTestRenderer::loads, SolidTestRenderer::unloads);
}

// The map lookup counter shows which path a search took: it must stand still for a hash the
// presence table rules out and rise by exactly one for a loaded solid.
TEST(eSolid, AbsentHashIsRejectedByThePresenceTableAlone)
{
    SolidTestEnv env;
    ASSERT_EQ(eLoadSolidBundle(env.Bundle({SolidTestList("L", {SolidTestSolid("ONE")})})), 1);
    const uint32_t before = eGetSolidCounters().mapLookups;
    // Presence can be nonzero for a hash that is not loaded, since different hashes may share a
    // slot. The loop steps on from the neighbouring hash until it finds one whose slot is empty.
    uint32_t absent = bStringHash("ONE") + 1;
    while (eSolidPresence(absent) != 0)
        ++absent;
    EXPECT_EQ(eFindSolid(absent), nullptr);
    EXPECT_EQ(eGetSolidCounters().mapLookups, before);
    EXPECT_NE(eFindSolid(bStringHash("ONE")), nullptr);
    EXPECT_EQ(eGetSolidCounters().mapLookups, before + 1);
}

// One failed mesh must not stop the rest of its list: the bundle still loads and GOOD is found,
// while FAILING is kept on a separate list of failed solids.
TEST(eSolid, FailedMeshLeavesTheSolidOutOfTheIndex)
{
    SolidTestEnv env;
    bChunk* bundle = env.Bundle({SolidTestList("L", {SolidTestSolid("FAILING"), SolidTestSolid("GOOD")})});
    ASSERT_EQ(eLoadSolidBundle(bundle), 1);
    EXPECT_EQ(eFindSolid(bStringHash("FAILING")), nullptr);
    EXPECT_NE(eFindSolid(bStringHash("GOOD")), nullptr);
    ASSERT_NE(eFailedSolidsHead(), nullptr);
    EXPECT_STREQ(eFailedSolidsHead()->name, "FAILING");
    // Either condition is enough: a presence count left for this hash is accepted as long as the
    // lookup returns null.
    EXPECT_EQ(eSolidPresence(bStringHash("FAILING")) == 0 || eFindSolid(bStringHash("FAILING")) == nullptr, true);
    eUnloadSolidBundle(bundle);
    // Unloading the bundle must also clear the failed list, because its solids belong to that
    // bundle.
    EXPECT_EQ(eFailedSolidsHead(), nullptr);
    EXPECT_EQ(eGetSolidCounters().loadedSolids, 0);
}

// Two lists hold a solid of the same name. The test follows a model link from the newer solid to
// the older one, and then to the unresolved list when no solid of that hash is left.
TEST(eSolid, SharedHashMarksBothAndUnloadMovesModelsToTheOther)
{
    SolidTestEnv env;
    bChunk* first = env.Bundle({SolidTestList("L1", {SolidTestSolid("SHARED")})});
    bChunk* second = env.Bundle({SolidTestList("L2", {SolidTestSolid("SHARED")})});
    ASSERT_EQ(eLoadSolidBundle(first), 1);
    // Taken before the second load, because afterwards the same lookup returns the newer solid.
    eSolid* a = eFindSolid(bStringHash("SHARED"));
    ASSERT_EQ(eLoadSolidBundle(second), 1);
    eSolid* b = eFindSolid(bStringHash("SHARED"));
    ASSERT_NE(a, b);
    EXPECT_TRUE(a->flags & kSolidShared);
    EXPECT_TRUE(b->flags & kSolidShared);
    EXPECT_TRUE(a->flags & kSolidSharedOutsideSections);
    EXPECT_TRUE(b->flags & kSolidSharedOutsideSections);
    // Presence counts solids, not names, so two loaded solids with one hash give 2. Unloading one
    // of them must therefore leave the other findable.
    EXPECT_EQ(eSolidPresence(bStringHash("SHARED")), 2u);

    eModelLink model;
    model.hash = bStringHash("SHARED");
    // Links the model to the newer solid by hand. The list membership and the solid pointer are
    // separate, so both are set.
    b->models.PushBack(&model);
    model.solid = b;
    eUnloadSolidBundle(second);
    EXPECT_EQ(model.solid, a);
    EXPECT_EQ(model.list, &a->models);
    // The other solid is still found by hash.
    EXPECT_EQ(eFindSolid(bStringHash("SHARED")), a);
    eUnloadSolidBundle(first);
    EXPECT_EQ(model.solid, nullptr);
    EXPECT_EQ(model.list, &eUnresolvedModels());
    // The model is a local that dies before the environment does. Left linked, the global
    // unresolved list would hold a pointer to a dead object.
    eUnlinkModel(&model);
}

// A model may be linked before its solid exists. Loading the list must pick up the waiting model
// with the matching hash and leave the one for NEVER where it is.
TEST(eSolid, ModelOfAHashNotLoadedBindsWhenItsListLoads)
{
    SolidTestEnv env;
    eModelLink model;
    model.hash = bStringHash("LATER");
    eUnresolvedModels().PushBack(&model);
    eModelLink other;
    other.hash = bStringHash("NEVER");
    eUnresolvedModels().PushBack(&other);
    bChunk* bundle = env.Bundle({SolidTestList("L", {SolidTestSolid("LATER")})});
    ASSERT_EQ(eLoadSolidBundle(bundle), 1);
    eSolid* s = eFindSolid(bStringHash("LATER"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(model.solid, s);
    EXPECT_EQ(model.list, &s->models);
    EXPECT_EQ(other.solid, nullptr);
    EXPECT_EQ(other.list, &eUnresolvedModels());
    eUnloadSolidBundle(bundle);
    EXPECT_EQ(model.list, &eUnresolvedModels());
    eUnlinkModel(&model);
    eUnlinkModel(&other);
}

// A clone list takes 256 entries, so 257 clones fill one list and put a single clone in a second.
// That makes it possible to empty the second list by destroying just one clone.
TEST(eClone, TwoHundredFiftySeventhCloneOpensASecondListAndEmptyListsAreFreed)
{
    SolidTestEnv env;
    bChunk* bundle = env.Bundle({SolidTestList("L", {SolidTestSolid("BODY", 2)})});
    ASSERT_EQ(eLoadSolidBundle(bundle), 1);
    eSolid* source = eFindSolid(bStringHash("BODY"));
    ASSERT_NE(source, nullptr);
    // Clone lists are counted together with loaded lists, so later checks are relative to this
    // value.
    const int listsBefore = eGetSolidCounters().solidLists;
    std::vector<eSolid*> clones;
    for (int i = 0; i < 257; ++i) {
        // The second argument alternates so that both of its values are used within the same
        // lists.
        eSolid* c = eCloneSolid(source, i % 2 == 0);
        ASSERT_NE(c, nullptr) << i;
        clones.push_back(c);
    }
    ASSERT_EQ(eClonedSolidListCount(), 2);
    EXPECT_STREQ(eClonedSolidList(0)->name, "Cloned");
    EXPECT_EQ(eClonedSolidList(0)->index.size(), 256u);
    EXPECT_EQ(eClonedSolidList(1)->index.size(), 1u);
    EXPECT_EQ(eGetSolidCounters().solidLists, listsBefore + 2);
    // Clones are found by their own names and share the source's tables.
    EXPECT_STRNE(clones[0]->name, clones[1]->name);
    EXPECT_NE(clones[0]->nameHash, clones[1]->nameHash);
    // The number in the name counts from 0, so the sixth clone ends in 5. Distinct names give
    // distinct hashes, which lets each clone be found on its own.
    EXPECT_EQ(std::string(clones[5]->name), "BODY-c5");
    // Picks the first clone, one well inside the first list and the only one in the second list.
    for (eSolid* c : {clones[0], clones[200], clones[256]})
        EXPECT_EQ(eFindSolid(c->nameHash), c);
    // The clone points at its source's texture table but has a mesh and a material array of its
    // own, with the same number of entries. The shared table is one reason a clone must not
    // outlive its source.
    EXPECT_EQ(clones[3]->source, source);
    EXPECT_EQ(clones[3]->textures, source->textures);
    EXPECT_NE(clones[3]->mesh, source->mesh);
    EXPECT_EQ(clones[3]->mesh->entries.size(), 2u);
    EXPECT_EQ(clones[3]->materialCount, source->materialCount);
    EXPECT_NE(clones[3]->materials, source->materials);

    // Destroying the one clone of the second list frees it.
    eDestroyCloneOfSource(clones[256]);
    EXPECT_EQ(eClonedSolidListCount(), 1);
    EXPECT_EQ(eGetSolidCounters().solidLists, listsBefore + 1);
    // The last clone of the full first list must still be found after the second list is freed.
    EXPECT_EQ(eFindSolid(clones[256 - 1]->nameHash), clones[255]);

    // A model of a clone goes to the unresolved list when its source unloads (which destroys the clones).
    eModelLink model;
    model.hash = clones[10]->nameHash;
    clones[10]->models.PushBack(&model);
    model.solid = clones[10];
    // This also destroys the remaining clones, so every pointer in the vector is dead afterwards
    // and only counters and the model link are checked.
    eUnloadSolidBundle(bundle);
    EXPECT_EQ(eClonedSolidListCount(), 0);
    EXPECT_EQ(eClonedSolidsInUse(), 0);
    EXPECT_EQ(model.solid, nullptr);
    EXPECT_EQ(model.list, &eUnresolvedModels());
    EXPECT_EQ(eGetSolidCounters().solidLists, 0);
    EXPECT_EQ(eGetSolidCounters().presenceTotal, 0u);
    EXPECT_EQ(eGetSolidMaterialStats().created, eGetSolidMaterialStats().released);
    eUnlinkModel(&model);
}

// Fills the clone pools to the last slot, checks that clones and merges are then refused without
// side effects, and checks that freed slots can be used again.
TEST(eClone, ExhaustedPoolGivesNull)
{
    SolidTestEnv env;
    bChunk* bundle = env.Bundle({SolidTestList("L", {SolidTestSolid("PART")})});
    ASSERT_EQ(eLoadSolidBundle(bundle), 1);
    eSolid* source = eFindSolid(bStringHash("PART"));
    for (int i = 0; i < kClonedSolidSlots; ++i)
        ASSERT_NE(eCloneSolid(source, false), nullptr) << i;
    EXPECT_EQ(eCloneSolid(source, false), nullptr);
    // Every list is full at this point, so the number of lists is the slot count divided by the
    // entries per list.
    EXPECT_EQ(eClonedSolidListCount(), kClonedSolidSlots / kClonedListEntries);
    // The clones live in the two fixed pools, one slot of each a clone, all taken now.
    ASSERT_NE(eClonedSolidPool(), nullptr);
    ASSERT_NE(eClonedSolidPlatformPool(), nullptr);
    EXPECT_STREQ(eClonedSolidPool()->name, "Cloned solids");
    EXPECT_STREQ(eClonedSolidPlatformPool()->name, "Cloned solid plat");
    EXPECT_EQ(eClonedSolidPool()->totalSlots, kClonedSolidSlots);
    EXPECT_EQ(eClonedSolidPlatformPool()->totalSlots, kClonedSolidSlots);
    EXPECT_TRUE(eClonedSolidPool()->IsFull());
    EXPECT_EQ(eClonedPlatformsInUse(), kClonedSolidSlots);
    // A merge needs a solid slot too: refused while the pool is full.
    eSolidMergeService merge;
    // This merge always succeeds, so a refusal by Create cannot come from the service. The token
    // is static so that its address stays valid after the call.
    merge.merge = [](eSolid*, const char*, eModelLink* const*, int, const void*) -> void* {
        static int token;
        return &token;
    };
    eSetSolidMergeService(merge);
    {
        eMergedSolid merged;
        EXPECT_FALSE(merged.Create(nullptr, 0, nullptr, 7));
    }
    // The service is global, so the stub is replaced by an empty one before the test goes on.
    eSetSolidMergeService(eSolidMergeService{});
    eDestroyAllClones(source);
    EXPECT_EQ(eClonedSolidsInUse(), 0);
    EXPECT_EQ(eClonedPlatformsInUse(), 0);
    // Released slots are taken again.
    eSolid* again = eCloneSolid(source, true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(eClonedSolidsInUse(), 1);
    EXPECT_GE(eClonedSolidPool()->GetSlotNumber(again), 0);
    eDestroyCloneOfSource(again);
    EXPECT_EQ(eClonedSolidsInUse(), 0);
    // A null source is refused even though slots are free again.
    EXPECT_EQ(eCloneSolid(nullptr, false), nullptr);
    eUnloadSolidBundle(bundle);
}

namespace {

// Texture infos in packs made by hand (not in the pack list): the default texture "DEFAULTALPHA"
// and the textures a test attaches.
struct SolidTestTextures {
    TexturePack defaults;
    std::vector<TextureInfo*> infos;
    uint8_t pixels[64] = {};

    SolidTestTextures()
    {
        eResetTexturePacksForTests();
        TextureInfo* def = Make(defaults, "DEFAULTALPHA");
        // Needs the index entry that Make has just added, so it cannot come before that call.
        defaults.Attach(def, nullptr, defaults.FindEntry(def->nameHash));
        def->pixels = pixels;
    }
    ~SolidTestTextures()
    {
        // The global texture state is cleared before the infos are deleted, so it is not left
        // pointing at freed memory.
        eResetTexturePacksForTests();
        for (TextureInfo* i : infos)
            delete i;
    }
    // Adds an info to the pack's index but does not attach it or give it pixels; the caller sets
    // those. The index must stay sorted by hash for the binary search: with 10 and 30 present, 20
    // goes in before 30.
    TextureInfo* Make(TexturePack& pack, const char* name)
    {
        TextureInfo* info = eNewTextureInfo();
        info->nameHash = bStringHash(name);
        info->pack = &pack;
        infos.push_back(info);
        TexturePack::IndexEntry e;
        e.hash = info->nameHash;
        e.info = info;
        auto at = std::lower_bound(pack.index.begin(), pack.index.end(), e.hash,
                                   [](const TexturePack::IndexEntry& x, uint32_t h) { return x.hash < h; });
        pack.index.insert(at, e);
        return info;
    }
};

// Gives the mesh entry one sampler per texture: the first is the diffuse sampler and any later one
// the normal sampler. For ROAD and LINES the indices are 0 and 1. More than two names would repeat
// the normal key.
nrtools::SolidDesc SolidTestTextured(const std::string& name, const std::vector<const char*>& textures)
{
    nrtools::SolidDesc d;
    d.name = name;
    std::vector<uint8_t> index;
    std::vector<uint32_t> keys;
    for (size_t i = 0; i < textures.size(); ++i) {
        d.textures.push_back({bStringHash(textures[i]), 0});
        index.push_back(uint8_t(i));
        keys.push_back(uint32_t(Attrib::StringToKey(i == 0 ? "DIFFUSE_SAMPLER" : "NORMAL_SAMPLER")));
    }
    d.mesh = nrtools::SolidMeshWithEntries(1, index, keys, {0x77}, 0);
    return d;
}

} // namespace

// Follows ROAD from default to real texture and back. Gaining the texture must only change sampler
// values in the existing scopes, while losing it makes new scopes.
TEST(eSolidTexture, AttachedTextureReplacesTheDefaultWithoutRebuildingScopes)
{
    SolidTestEnv env;
    SolidTestTextures tex;
    const TextureInfo* def = eGetDefaultTexture();
    ASSERT_NE(def, nullptr);
    // Two solids of one list use "ROAD" (the default for now): one default-user node.
    bChunk* bundle = env.Bundle({SolidTestList(
        "L", {SolidTestTextured("S1", {"ROAD", "LINES"}), SolidTestTextured("S2", {"ROAD"})})});
    ASSERT_EQ(eLoadSolidBundle(bundle), 1);
    eSolid* s1 = eFindSolid(bStringHash("S1"));
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->textures[0].info, def);
    const uint32_t diffuse = uint32_t(Attrib::StringToKey("DIFFUSE_SAMPLER"));
    EXPECT_EQ(eMeshEntrySamplerValue(s1, 0, diffuse), def);
    eSolidList* list = s1->list;
    list->BuildTextureUsage();
    // ROAD is used by both solids but counts once for the list, so three uses give a count of 2.
    EXPECT_EQ(list->defaultUserCount, 2); // ROAD once, LINES once
    EXPECT_EQ(list->packUsageCount, 0);

    TexturePack fresh;
    TextureInfo* road = tex.Make(fresh, "ROAD");
    // The pixels are set before the resolve call, since the info has to hold data when the solids
    // switch to it.
    road->pixels = tex.pixels;
    // A copy, not a reference, so it keeps the old totals while the live ones go on counting.
    const eMeshScopeStats before = eGetMeshScopeStats();
    eResolveSolidsForTexturePack(&fresh, road, true);
    EXPECT_EQ(s1->textures[0].info, road);
    EXPECT_EQ(s1->textures[1].info, def);
    EXPECT_EQ(eFindSolid(bStringHash("S2"))->textures[0].info, road);
    EXPECT_EQ(eMeshEntrySamplerValue(s1, 0, diffuse), road);
    EXPECT_EQ(eGetMeshScopeStats().scopesMade, before.scopesMade);
    // LINES is the one name still on the default, so the count falls from 2 to 1 and the new pack
    // appears in the list's usage.
    EXPECT_EQ(list->defaultUserCount, 1);
    ASSERT_EQ(list->packUsage.size(), 1u);
    EXPECT_EQ(list->packUsage[0], &fresh);

    // The pack's data goes away: the solids get new scopes whose samplers hold the default again,
    // and a clone takes its source's new scopes.
    eSolid* clone = eCloneSolid(s1, false);
    ASSERT_NE(clone, nullptr);
    // Clearing the pixels first is what marks the texture's data as gone when the solids are
    // resolved again.
    road->pixels = nullptr;
    eResolveSolidsForTexturePack(&fresh, road, false);
    EXPECT_EQ(s1->textures[0].info, def);
    EXPECT_EQ(eMeshEntrySamplerValue(s1, 0, diffuse), def);
    // Two new scopes: S1 and S2 each have one mesh entry that uses ROAD. The clone adds none
    // because it takes the scope of S1.
    EXPECT_EQ(eGetMeshScopeStats().scopesMade, before.scopesMade + 2);
    EXPECT_EQ(clone->mesh->entries[0].scope, s1->mesh->entries[0].scope);
    EXPECT_EQ(eMeshEntrySamplerValue(clone, 0, diffuse), def);
    eUnloadSolidBundle(bundle);
    // The clone was not destroyed by hand; unloading its source did that, so the totals must
    // balance here.
    const eMeshScopeStats after = eGetMeshScopeStats();
    EXPECT_EQ(after.scopesMade, after.scopesDestroyed);
    EXPECT_EQ(after.schemasAcquired, after.schemasReleased);
}

// A and B use different textures under the same sampler keys. They need separate scopes, but the
// schema describes only the layout and can be shared.
TEST(eSolidTexture, EqualSamplerLayoutsShareOneSchemaAndClonesHoldTheirOwnReference)
{
    SolidTestEnv env;
    SolidTestTextures tex;
    bChunk* bundle = env.Bundle({SolidTestList(
        "L", {SolidTestTextured("A", {"T1", "T2"}), SolidTestTextured("B", {"T3", "T4"})})});
    ASSERT_EQ(eLoadSolidBundle(bundle), 1);
    eSolid* a = eFindSolid(bStringHash("A"));
    eSolid* b = eFindSolid(bStringHash("B"));
    ASSERT_NE(a->mesh->entries[0].scope, nullptr);
    EXPECT_NE(a->mesh->entries[0].scope, b->mesh->entries[0].scope);
    const auto* ha = static_cast<const eScopeFactory::cSchemaHandle*>(a->mesh->entries[0].schema);
    const auto* hb = static_cast<const eScopeFactory::cSchemaHandle*>(b->mesh->entries[0].schema);
    ASSERT_NE(ha->Get(), nullptr);
    EXPECT_EQ(ha->Get(), hb->Get());
    // Only the change from this value matters: the clone has one mesh entry, so it adds one
    // reference and gives back one.
    const int32_t refs = ha->Get()->refCount;
    eSolid* clone = eCloneSolid(a, false);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->mesh->entries[0].scope, a->mesh->entries[0].scope); // the scope is the source's
    EXPECT_EQ(ha->Get()->refCount, refs + 1);
    eDestroyCloneOfSource(clone);
    EXPECT_EQ(ha->Get()->refCount, refs);
    EXPECT_NE(a->mesh->entries[0].scope, nullptr);
    eUnloadSolidBundle(bundle);
    EXPECT_EQ(eGetMeshScopeStats().schemasAcquired, eGetMeshScopeStats().schemasReleased);
}

// Two kinds of damage are handled differently: a count that is too large is lowered to fit, while
// a broken chunk structure makes the whole list fail.
TEST(eSolid, DamagedChunksAreRefusedOrCut)
{
    SolidTestEnv env;
    SolidTestTextures tex;
    // A texture count larger than the table: cut to what is there.
    nrtools::SolidDesc d = SolidTestSolid("CUT");
    // Claims 9 textures while the table holds 2, so the loaded solid must report 2.
    d.textureCount = 9;
    d.textures = {{0x1}, {0x2}};
    d.mesh = nrtools::SolidMeshWithEntries(1, {0}, {}, {}, 255);
    std::vector<uint8_t> bytes = nrtools::WriteSolidBundle({SolidTestList("L", {d})});
    SolidTestBytes ok(bytes);
    ASSERT_EQ(eLoadSolidBundle(ok.Chunk()), 1);
    eSolid* s = eFindSolid(bStringHash("CUT"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->textureCount, 2);
    eUnloadSolidBundle(ok.Chunk());

    // A child that runs past its parent: the list is refused, nothing is loaded.
    std::vector<uint8_t> list = nrtools::WriteSolidList(SolidTestList("L", {d}));
    list[12] = 0xff; // the header child's size
    SolidTestBytes bad(list);
    EXPECT_EQ(eLoadSolidList(bad.Chunk()), nullptr);
    // A refused list must not stay linked in the global chain.
    EXPECT_EQ(eSolidListsHead(), nullptr);
    // Another id is ignored.
    EXPECT_EQ(eLoadSolid(bad.Chunk(), nullptr), nullptr);
}

// Both solids are still marked as shared, but the second load happens while track section loading
// is on, which must keep the outside flag clear on the older solid as well as the new one.
TEST(eSolid, SharingDuringTrackSectionLoadingLeavesTheOutsideFlagClear)
{
    SolidTestEnv env;
    ASSERT_EQ(eLoadSolidBundle(env.Bundle({SolidTestList("L1", {SolidTestSolid("SECTION")})})), 1);
    eSetTrackSectionLoading(true);
    ASSERT_EQ(eLoadSolidBundle(env.Bundle({SolidTestList("L2", {SolidTestSolid("SECTION")})})), 1);
    // The switch is global and would otherwise affect later loads.
    eSetTrackSectionLoading(false);
    for (eSolid* s = eLoadedSolidsHead(); s; s = s->next) {
        EXPECT_TRUE(s->flags & kSolidShared);
        EXPECT_FALSE(s->flags & kSolidSharedOutsideSections);
    }
}

namespace {
int gSolidTestMerges = 0, gSolidTestMergeReleases = 0;
// Stands in for the renderer's merge and fills the mesh the caller has already made: one entry per
// model, all using the single material key. A count of 0 returns null, the failure case. The
// address returned on success is only a token, never read.
void* SolidTestMerge(eSolid* solid, const char* name, eModelLink* const*, int count, const void*)
{
    ++gSolidTestMerges;
    if (count == 0 || std::strcmp(name, "MergedSolid") != 0)
        return nullptr;
    solid->mesh->materialKeys = {0x42};
    solid->mesh->entries.resize(size_t(count));
    for (eSolidMeshEntry& e : solid->mesh->entries) {
        e.materialIndex = 0;
        e.samplerCount = 1;
        e.samplerKeys[0] = uint32_t(Attrib::StringToKey("DIFFUSE_SAMPLER"));
    }
    return &gSolidTestMerges;
}
void SolidTestMergeRelease(void*) { ++gSolidTestMergeReleases; }
} // namespace

// Checks a failed and a successful merge under one service. The inner block ends before the last
// checks, so both objects have been destroyed by then.
TEST(eClone, MergedSolidHoldsTheRenderersMergeAndFreesItAll)
{
    SolidTestEnv env;
    eSolidMergeService service;
    service.merge = SolidTestMerge;
    service.release = SolidTestMergeRelease;
    eSetSolidMergeService(service);
    gSolidTestMerges = gSolidTestMergeReleases = 0;
    eModelLink parts[2];
    eModelLink* list[2] = {&parts[0], &parts[1]};
    {
        eMergedSolid failed;
        // The failed attempt must give its pool slot back and leave the object without a solid.
        EXPECT_FALSE(failed.Create(list, 0, nullptr, 5));
        EXPECT_EQ(failed.solid, nullptr);
        EXPECT_EQ(eClonedSolidsInUse(), 0);

        eMergedSolid merged;
        ASSERT_TRUE(merged.Create(list, 2, nullptr, 9));
        EXPECT_EQ(merged.creator, 9u);
        ASSERT_NE(merged.solid, nullptr);
        EXPECT_EQ(merged.model.solid, merged.solid);
        // The merge stub sets sampler keys but no scope, so a scope here shows that Create built
        // it after the merge returned.
        EXPECT_NE(merged.solid->mesh->entries[1].scope, nullptr);
        EXPECT_EQ(eClonedSolidsInUse(), 1);
    }
    // One release for two Create calls: the failed one got no merge result, so it has nothing to
    // release.
    EXPECT_EQ(gSolidTestMergeReleases, 1);
    EXPECT_EQ(eClonedSolidsInUse(), 0);
    const eMeshScopeStats st = eGetMeshScopeStats();
    EXPECT_EQ(st.scopesMade, st.scopesDestroyed);
    EXPECT_EQ(eGetSolidMaterialStats().created, eGetSolidMaterialStats().released);
}

// Loads and unloads by passing raw bytes to the chunk loader instead of calling the bundle
// functions, which shows that the bundle chunk is registered for both directions.
TEST(eSolid, BundleChunkGoesThroughTheChunkLoaderRegistry)
{
    SolidTestEnv env;
    std::vector<uint8_t> bytes = nrtools::WriteSolidBundle(
        {SolidTestList("A", {SolidTestSolid("REG1")}), SolidTestList("B", {SolidTestSolid("REG2"), SolidTestSolid("REG3")})});
    SolidTestBytes stream(bytes);
    bLoadChunks(stream.Data(), bytes.size(), "solids");
    EXPECT_NE(eFindSolid(bStringHash("REG1")), nullptr);
    EXPECT_NE(eFindSolid(bStringHash("REG3")), nullptr);
    EXPECT_EQ(eGetSolidCounters().solidLists, 2);
    // Must get the same bytes as the load, since the solids to remove are found through their
    // chunks.
    bUnloadChunks(stream.Data(), bytes.size(), "solids", false);
    EXPECT_EQ(eFindSolid(bStringHash("REG1")), nullptr);
    EXPECT_EQ(eGetSolidCounters().loadedSolids, 0);
    EXPECT_EQ(eGetSolidCounters().solidLists, 0);
}
