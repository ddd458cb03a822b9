/*
 * Drives the solid pack loader against in-memory pack files and checks what becomes findable,
 * bound and freed. A fixture builds the packs with the writers from formats, registers a memory
 * pool and puts scripted file access behind the global pack manager. Loads and requests then only
 * queue reads, deferred calls and resident loads, and nothing finishes until a test calls Service
 * or Complete. The manager, the solid tables and the list of unresolved models are global, so the
 * fixture resets them on both ends, and a test unlinks its own models before they go out of scope.
 */
#include "game/render/device/assets/eSolid.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/memory/MemoryQueries.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/TSMemoryPool.h"
#include "game/render/device/assets/eClone.h"
#include "game/render/device/assets/ePackManager.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eRenderThread.h"

#include "formats/SolidListWriter.h"
#include "formats/StreamingPackWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Scripted pack files: reads wait until the test completes them (in order or at random).
class SolidPackFiles final : public IStreamingPackFiles {
public:
    // One read that was asked for but not yet answered. The destination stays untouched until
    // Complete copies into it, so the memory behind it has to live that long.
    struct Pending {
        std::string name;
        uint32_t offset, size;
        void* destination;
        ReadDone done;
        void* context;
    };
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<Pending> reads;
    std::vector<std::pair<Deferred, void*>> deferred;
    std::vector<std::pair<Deferred, void*>> residents;
    int residentsStarted = 0;

    // Returns -1 for an unknown name, which keeps a missing file apart from an empty one with size
    // 0.
    int64_t FileSize(const char* name) override
    {
        auto it = files.find(name);
        return it == files.end() ? -1 : int64_t(it->second.size());
    }
    void Read(const char* name, uint32_t offset, uint32_t size, void* destination, ReadDone done, void* context) override
    {
        reads.push_back(Pending{name, offset, size, destination, done, context});
    }
    bool Defer(Deferred fn, void* argument) override
    {
        deferred.emplace_back(fn, argument);
        return true;
    }
    // Copies no resident bytes; it counts the start and queues the callback for a later Service.
    // The returned handle only has to be non-null, so the object hands out itself.
    void* StartResident(const char*, uint32_t, uint32_t, int, Deferred done, void* context) override
    {
        ++residentsStarted;
        residents.emplace_back(done, context);
        return this;
    }
    void FreeResident(void*) override {}
    void Sleep(uint32_t) override {}
    // Runs deferred calls first, then resident callbacks, then reads. Both queues are moved out
    // before they are walked, so a callback may queue more work without disturbing the loop; that
    // work waits for the next Service. Reads differ: the loop goes on until none are left, so a
    // read issued by another read's callback still completes in this call. Work that a read
    // callback defers therefore needs a second Service, which is why the tests often call it
    // twice.
    void Service() override
    {
        auto calls = std::move(deferred);
        deferred.clear();
        for (auto& c : calls)
            c.first(c.second);
        auto res = std::move(residents);
        residents.clear();
        for (auto& r : res)
            r.first(r.second);
        while (!reads.empty())
            Complete(0);
    }
    void Complete(size_t index)
    {
        // Copied and erased before the callback runs, because the callback may push new reads and
        // reallocate the vector.
        Pending r = reads[index];
        reads.erase(reads.begin() + ptrdiff_t(index));
        // The copy is cut at the end of the file: with 100 bytes stored, a read of 64 at offset 80
        // delivers 20 and leaves the rest of the destination as it was. Success is reported either
        // way.
        const std::vector<uint8_t>& bytes = files[r.name];
        if (r.offset <= bytes.size())
            std::memcpy(r.destination, bytes.data() + r.offset, std::min<size_t>(r.size, bytes.size() - r.offset));
        r.done(r.context, true);
    }
};

// Solids whose platform mesh is a stand-in (no device): the mesh loader makes one entry.
int SolidPackMeshLoad(eSolid* solid, bChunk*)
{
    // A solid that already has a mesh keeps it, so loading again after a move neither leaks the
    // old one nor changes its address.
    if (!solid->mesh) {
        solid->mesh = new eSolidPlatform();
        solid->mesh->entries.resize(1);
        solid->mesh->entries[0].materialIndex = 0;
        solid->mesh->materialKeys = {0x99};
    }
    return 1;
}
void SolidPackMeshUnload(eSolid* solid, bChunk* chunk)
{
    // The mesh is kept when the arena flag is set for the chunk; otherwise the object made by the
    // loader above is deleted here and the pointer cleared, so a later load makes a new one.
    if (solid->mesh && !bArenaFlagForPointer(chunk)) {
        delete solid->mesh;
        solid->mesh = nullptr;
    }
}

// Must build the same name as AddPack, since entries are requested by this hash: pack 0, solid 1
// gives "P0S1".
uint32_t SolidPackHash(int pack, int i) { return bStringHash(("P" + std::to_string(pack) + "S" + std::to_string(i)).c_str()); }

// A 1 MB track-streaming pool as pool 7, scripted files and the solid loader's hooks.
class SolidPackEnv {
public:
    // The member order matters: area is declared before pool and so is already allocated when the
    // pool takes it over. aligned_alloc needs a size that is a multiple of the alignment, and 1 <<
    // 20 is 128 times 8192.
    SolidPackEnv() : area(static_cast<uint8_t*>(std::aligned_alloc(128, kAreaSize))), pool(area, kAreaSize)
    {
        pool.Register();
        eSetStreamingPackFiles(&files);
        eResetSolidsForTests();
        eSolidRendererServices s;
        s.loadMesh = SolidPackMeshLoad;
        s.unloadMesh = SolidPackMeshUnload;
        eSetSolidRendererServices(s);
        eInstallSolidPackHooks();
    }
    ~SolidPackEnv()
    {
        eStreamingPackManager& m = eSolidPackManager();
        // A pack loaded several times needs as many unloads, so the head is unloaded again until
        // the list is empty.
        while (m.packs)
            m.UnloadPack(m.packs->name);
        // Runs the work that unloading deferred while the scripted files are still installed and
        // the pool still registered; the area is freed last, once nothing refers to it.
        files.Service();
        eSetStreamingPackFiles(nullptr);
        eResetSolidsForTests();
        pool.Unregister();
        std::free(area);
    }
    // Builds a pack file in memory with the given number of one-entry solids. It has to be called
    // before LoadPack for that name, because file size and reads are answered from this map.
    void AddPack(const std::string& name, int pack, int solids, std::vector<uint8_t> resident = {})
    {
        nrtools::StreamingPackDesc desc;
        desc.resident = std::move(resident);
        for (int i = 0; i < solids; ++i) {
            nrtools::SolidDesc d;
            d.name = "P" + std::to_string(pack) + "S" + std::to_string(i);
            d.withMesh = true;
            d.mesh = nrtools::SolidMeshWithEntries(1, {}, {}, {0x99}, 0);
            nrtools::StreamingPackResource r;
            r.hash = SolidPackHash(pack, i);
            r.bytes = nrtools::WriteSolid(d);
            desc.resources.push_back(r);
        }
        files.files[name] = nrtools::WriteStreamingPack(desc).bytes;
    }
    // Checks bytes and block count together, so a leaked block shows up as well as lost space.
    bool AllMemoryBack() const { return pool.GetFreeBytes() == kAreaSize && pool.GetBlocksInUse() == 0; }

    static constexpr size_t kAreaSize = 1 << 20;
    uint8_t* area;
    TSMemoryPool pool;
    SolidPackFiles files;
};

// Success adds 1 and failure adds 1000, so the sum tells both the result and the number of calls:
// 1 is one success, 1000 one failure, 2 a callback that ran twice.
void SolidPackDone(void* argument, bool ok) { *static_cast<int*>(argument) += ok ? 1 : 1000; }

} // namespace

TEST(eSolidPack, PackEntriesLoadAsSolidsAndBindWaitingModels)
{
    SolidPackEnv env;
    env.AddPack("SOLIDS.BIN", 0, 3);
    eModelLink model;
    model.hash = SolidPackHash(0, 1);
    // The model waits here before its solid exists; the load has to find it by hash and bind it.
    eUnresolvedModels().PushBack(&model);
    eStreamingPackManager& m = eSolidPackManager();
    eStreamingPack* pack = m.LoadPack("SOLIDS.BIN", nullptr, nullptr, 0, 0);
    env.files.Service();
    env.files.Service();
    ASSERT_NE(pack, nullptr);
    ASSERT_NE(pack->headerObject, nullptr);
    eSolidList* list = static_cast<eSolidList*>(pack->headerObject);
    EXPECT_EQ(list->solidCount, 3);
    // Loading the pack brings in only its header with the solid count. The solids themselves
    // appear after a request.
    EXPECT_EQ(eFindSolid(SolidPackHash(0, 1)), nullptr);

    const uint32_t hashes[] = {SolidPackHash(0, 1), SolidPackHash(0, 2)};
    int done = 0;
    m.RequestResources(hashes, 2, SolidPackDone, &done, 7, -1, 0);
    env.files.Service();
    env.files.Service();
    // One callback for the whole request, although it names two solids.
    EXPECT_EQ(done, 1);
    eSolid* s = eFindSolid(SolidPackHash(0, 1));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "P0S1");
    EXPECT_EQ(model.solid, s);
    EXPECT_STREQ(eSolidNameOfHash(SolidPackHash(0, 2)), "P0S2");

    m.ReleaseResources(hashes, 2);
    env.files.Service();
    EXPECT_EQ(eFindSolid(SolidPackHash(0, 1)), nullptr);
    // Releasing the solid puts its model back among the waiting ones, ready to bind again on a
    // later load.
    EXPECT_EQ(model.list, &eUnresolvedModels());
    m.UnloadPack("SOLIDS.BIN");
    env.files.Service();
    EXPECT_EQ(eSolidListsHead(), nullptr);
    EXPECT_TRUE(env.AllMemoryBack());
    // The model is a local that dies before env does, so it must leave the global list first.
    eUnlinkModel(&model);
}

TEST(eSolidPack, ListWithAResidentBlockLoadsItBeforeThePackIsReady)
{
    SolidPackEnv env;
    env.AddPack("RES.BIN", 0, 1, std::vector<uint8_t>(300, 7));
    int ready = 0;
    eStreamingPack* pack = eSolidPackManager().LoadPack("RES.BIN", [](void* r) { ++*static_cast<int*>(r); }, &ready, 0, 0);
    ASSERT_NE(pack, nullptr);
    // Resident callbacks run only at the next Service after they were queued, so the load needs
    // several rounds; four are enough here.
    for (int i = 0; i < 4; ++i)
        env.files.Service();
    EXPECT_EQ(env.files.residentsStarted, 1);
    EXPECT_EQ(ready, 1);
    EXPECT_NE(static_cast<eSolidList*>(pack->headerObject)->residentSize, 0u);
}

// A block moved by the move protocol takes its solid along: the models stay bound, the solid is
// found at once afterwards and its morph weights are 0 again.
TEST(eSolidPack, MovedBlockTakesItsSolidAndModelsAlong)
{
    SolidPackEnv env;
    nrtools::StreamingPackDesc desc;
    nrtools::SolidDesc d;
    d.name = "MOVER";
    d.morphs = {{0x1234, 1.0f}};
    d.mesh = nrtools::SolidMeshWithEntries(1, {}, {}, {0x99}, 0);
    nrtools::StreamingPackResource r;
    r.hash = bStringHash("MOVER");
    r.bytes = nrtools::WriteSolid(d);
    desc.resources.push_back(r);
    env.files.files["MOVE.BIN"] = nrtools::WriteStreamingPack(desc).bytes;
    eStreamingPackManager& m = eSolidPackManager();
    m.LoadPack("MOVE.BIN", nullptr, nullptr, 0, 0);
    env.files.Service();
    env.files.Service();
    const uint32_t h[] = {r.hash};
    m.RequestResources(h, 1, nullptr, nullptr, 7, -1, 0);
    env.files.Service();
    eSolid* s = eFindSolid(r.hash);
    ASSERT_NE(s, nullptr);
    eSolid* clone = eCloneSolid(s, false);
    ASSERT_NE(clone, nullptr);
    eModelLink model;
    model.hash = r.hash;
    // Binding by hand needs both sides: the model in the solid's list and the solid's pointer in
    // the model.
    s->models.PushBack(&model);
    model.solid = s;
    // A value other than 0, so that the reset by the move can be seen below.
    s->morphs[0].weight = 0.5f;
    eSolidPlatform* platform = s->mesh;
    const int materialsMade = eGetSolidMaterialStats().created;

    eStreamingPackEntry* entry = m.FindEntry(r.hash);
    void* old = entry->data;
    TSMemoryBlock* block = env.pool.FindBlock(old);
    ASSERT_NE(block, nullptr);
    // Plays the pool's part in a move: allocate a block of the same size, run the callback with
    // both addresses, and only then free the old block, since the callback is still given its
    // address.
    void* fresh = env.pool.Allocate(block->size, nullptr, "moved", true, false);
    ASSERT_NE(fresh, nullptr);
    const uint32_t carMoves = eCarRenderDataMoveCalls();
    block->moveCallback(fresh, old, block->size);
    env.pool.Free(old);
    EXPECT_EQ(eCarRenderDataMoveCalls(), carMoves + 1);

    eSolid* moved = eFindSolid(r.hash);
    // The solid object keeps its address while its data moves, so pointers held by models and
    // clones stay valid. Only the lookup by the old chunk address must stop finding it.
    ASSERT_EQ(moved, s);
    EXPECT_EQ(eSolidOfChunk(old), nullptr);
    EXPECT_EQ(model.solid, s);
    EXPECT_EQ(model.list, &s->models);
    EXPECT_EQ(s->mesh, platform); // kept across the move
    ASSERT_EQ(s->morphCount, 1u);
    EXPECT_EQ(s->morphs[0].weight, 0.0f);
    EXPECT_GT(eGetSolidMaterialStats().created, materialsMade); // materials are made again
    // The clone survived the move and follows the source's tables.
    EXPECT_EQ(eFindSolid(clone->nameHash), clone);
    EXPECT_EQ(clone->source, s);
    EXPECT_EQ(clone->morphs, s->morphs);
    // The clone is findable but does not count as a loaded solid.
    EXPECT_EQ(eGetSolidCounters().loadedSolids, 1);

    m.ReleaseResource(r.hash, nullptr);
    env.files.Service();
    EXPECT_EQ(eFindSolid(r.hash), nullptr);
    // The clone goes away with its source; the test never frees it itself.
    EXPECT_EQ(eClonedSolidsInUse(), 0);
    EXPECT_EQ(model.list, &eUnresolvedModels());
    eUnlinkModel(&model);
}

// The decisive run with solids: seeded random pack loads and unloads, requests and releases, and
// reads completing in random order, checked after every step against a plain model (which solids
// are findable, which models are bound, the solid counters); at the end all memory is back.
TEST(eSolidPack, RandomRunMatchesThePlainModel)
{
    for (uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        SolidPackEnv env;
        std::mt19937 rng(seed);
        constexpr int kPacks = 3, kPer = 6;
        const char* names[kPacks] = {"S0.BIN", "S1.BIN", "S2.BIN"};
        for (int p = 0; p < kPacks; ++p)
            env.AddPack(names[p], p, kPer);
        eStreamingPackManager& m = eSolidPackManager();
        int packRef[kPacks] = {};
        bool headerReady[kPacks] = {};
        // Expected reference count per solid hash, compared with the entry's refCount after every
        // step.
        std::map<uint32_t, uint32_t> ref;
        std::vector<int> callbacks;
        // Requests keep a pointer to their element until they finish, so the vector must not
        // reallocate. At most one is added per step, 500 in all, well within the reserve.
        callbacks.reserve(4000);
        // One model per solid, waiting from the start.
        std::vector<eModelLink> models(kPacks * kPer);
        for (int p = 0; p < kPacks; ++p)
            for (int i = 0; i < kPer; ++i) {
                models[size_t(p * kPer + i)].hash = SolidPackHash(p, i);
                eUnresolvedModels().PushBack(&models[size_t(p * kPer + i)]);
            }

        // ASSERT leaves only this lambda, so the step loop has to ask HasFatalFailure afterwards
        // to stop the test.
        auto check = [&]() {
            int loaded = 0, lists = 0;
            for (int p = 0; p < kPacks; ++p) {
                eStreamingPack* pack = m.FindPack(names[p]);
                ASSERT_EQ(pack != nullptr, packRef[p] > 0);
                if (pack && pack->headerReady)
                    ++lists;
                for (int i = 0; i < kPer; ++i) {
                    const uint32_t h = SolidPackHash(p, i);
                    // Entries are looked up only once the header is ready; until then the model
                    // expects none of the pack's solids to be loaded.
                    const eStreamingPackEntry* e = pack && pack->headerReady ? pack->FindEntry(h) : nullptr;
                    const bool isLoaded = e && e->loaded;
                    if (e) {
                        ASSERT_EQ(e->refCount, ref[h]);
                    }
                    eSolid* s = eFindSolid(h);
                    ASSERT_EQ(s != nullptr, isLoaded) << p << " " << i;
                    const eModelLink& model = models[size_t(p * kPer + i)];
                    ASSERT_EQ(model.solid, s);
                    // A model is always in exactly one place: its solid's list while that is
                    // loaded, the unresolved list otherwise.
                    ASSERT_EQ(model.list, s ? &s->models : &eUnresolvedModels());
                    loaded += isLoaded;
                }
            }
            ASSERT_EQ(eGetSolidCounters().loadedSolids, loaded);
            ASSERT_EQ(int(eGetSolidCounters().presenceTotal), loaded);
            ASSERT_EQ(eGetSolidCounters().solidLists, lists);
            ASSERT_EQ(m.loadedCount, loaded);
        };

        for (int step = 0; step < 500; ++step) {
            // Out of 100: 10 loads, 5 unloads, 35 requests, 25 releases, 20 random read
            // completions and 5 full Services. Reads often finish while deferred work is still
            // waiting, which mixes the orders.
            const int op = int(rng() % 100);
            const int p = int(rng() % kPacks);
            if (op < 10) {
                m.LoadPack(names[p], [](void* r) { *static_cast<bool*>(r) = true; }, &headerReady[p], 0, 0);
                ++packRef[p];
            } else if (op < 15) {
                if (packRef[p] > 0) {
                    m.UnloadPack(names[p]);
                    // Dropping the last reference discards the pack's entries with any counts
                    // still held, so the model forgets them too.
                    if (--packRef[p] == 0) {
                        for (int i = 0; i < kPer; ++i)
                            ref[SolidPackHash(p, i)] = 0;
                        headerReady[p] = false;
                    }
                }
            } else if (op < 50) {
                std::vector<uint32_t> hashes;
                const int n = 1 + int(rng() % 3);
                for (int k = 0; k < n; ++k) {
                    const int q = int(rng() % kPacks);
                    hashes.push_back(SolidPackHash(q, int(rng() % kPer)));
                }
                // Taken before the call, because the request itself uses up a record. With all
                // records in use the request adds no references, yet its callback still has to
                // report once.
                const bool refused = eStreamingRequestsInUse() == eStreamingPackManager::kRequestRecords;
                if (!refused)
                    for (uint32_t h : hashes)
                        for (int q = 0; q < kPacks; ++q)
                            for (int i = 0; i < kPer; ++i)
                                if (SolidPackHash(q, i) == h && packRef[q] > 0 && headerReady[q])
                                    ++ref[h];
                callbacks.push_back(0);
                m.RequestResources(hashes.data(), int(hashes.size()), SolidPackDone, &callbacks.back(), 7, -1, 0);
            } else if (op < 75) {
                const int i = int(rng() % kPer);
                const uint32_t h = SolidPackHash(p, i);
                // The release below is issued even when the count is already 0 or the pack is
                // absent; the model then stays unchanged and the manager must do the same.
                if (packRef[p] > 0 && headerReady[p] && ref[h] > 0)
                    --ref[h];
                m.ReleaseResource(h, nullptr);
            } else if (op < 95) {
                const int k = int(rng() % 4);
                for (int i = 0; i < k && !env.files.reads.empty(); ++i)
                    env.files.Complete(rng() % env.files.reads.size());
            } else {
                env.files.Service();
            }
            check();
            if (HasFatalFailure())
                return;
        }
        for (int p = 0; p < kPacks; ++p)
            while (packRef[p] > 0) {
                --packRef[p];
                m.UnloadPack(names[p]);
            }
        // Lets outstanding reads and the work they defer finish before the totals are compared.
        env.files.Service();
        env.files.Service();
        for (size_t i = 0; i < callbacks.size(); ++i)
            ASSERT_TRUE(callbacks[i] == 1 || callbacks[i] == 1000) << i; // each callback once
        EXPECT_EQ(eGetSolidCounters().loadedSolids, 0);
        EXPECT_EQ(eGetSolidCounters().solidLists, 0);
        EXPECT_EQ(eGetSolidCounters().solidBytes, 0);
        EXPECT_EQ(eGetSolidMaterialStats().created, eGetSolidMaterialStats().released);
        for (const eModelLink& model : models)
            EXPECT_EQ(model.list, &eUnresolvedModels());
        EXPECT_TRUE(env.AllMemoryBack());
        // The links live in this vector, which is destroyed before env, so they are taken off the
        // global list first.
        for (eModelLink& model : models)
            eUnlinkModel(&model);
    }
}
