/*
 * Drives the car loader against fake services that queue each request and complete it only when a
 * test says so, in seeded random order. The fixture writes a small part database and a vinyl file,
 * installs the fake and configures the loader; tests then request rides, call Service and let
 * Settle alternate completions with frame updates until nothing is pending. The fake's counters of
 * held packs, models, textures and blocks show whether the loader gives back what it took. Other
 * tests cover the vinyl index parser, a threaded file reader and pools set up anew while requests
 * are in flight. The loader is a singleton, so a test must detach its services before they go
 * away.
 */
#include "formats/CarPartDatabaseWriter.h"
#include "formats/VinylWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarLoader.h"
#include "game/render/cars/CarModelSets.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarSkinCompositor.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/cars/vinyl/VinylData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A loader's view of the pack managers and the file reader that completes requests when told to,
// in any order, and counts what is held.
class LoaderFakeServices final : public CarLoaderServices {
public:
    // A fixed seed makes the completion order random but repeatable from run to run.
    explicit LoaderFakeServices(uint32_t seed) : rng(seed) {}
    // A name that was never registered gives -1, which the loader takes as a missing file when it
    // decides whether to accept a car.
    int64_t FileSize(const char* name) override
    {
        auto it = files.find(name);
        return it != files.end() ? int64_t(it->second.size()) : -1;
    }
    bool LoadTexturePack(const char* name, Done done, void* argument) override
    {
        // The count goes up when the pack is asked for, not when it arrives, so it is the net
        // number of holds, including those still in flight.
        ++packs[name];
        // The callback and its argument are copied into the queue. The loader hears nothing until
        // CompleteOne picks this item.
        pending.push_back([=] { done(argument, true); });
        return true;
    }
    void UnloadTexturePack(const char* name) override { --packs[name]; }
    int64_t ModelShortfall(const uint32_t*, int, int, int) override { return shortfall; }
    int64_t TextureShortfall(const uint32_t*, int, int, int) override { return 0; }
    bool ModelsInMemory(const uint32_t* keys, int count) override
    {
        for (int i = 0; i < count; ++i)
            if (resident.count(keys[i]) == 0)
                return false;
        // An empty set counts as not in memory, so it takes the request path rather than passing
        // as loaded.
        return count > 0;
    }
    void RequestModels(const uint32_t* keys, int count, int, int, Done done, void* argument) override
    {
        // Every key is counted and logged separately, but the whole batch gets a single callback.
        for (int i = 0; i < count; ++i) {
            ++models[keys[i]];
            requested.push_back(keys[i]);
        }
        pending.push_back([=] { done(argument, true); });
    }
    void ReleaseModels(const uint32_t* keys, int count) override
    {
        for (int i = 0; i < count; ++i)
            --models[keys[i]];
    }
    void RequestTextures(const uint32_t* keys, int count, int, int, Done done, void* argument) override
    {
        for (int i = 0; i < count; ++i)
            ++textures[keys[i]];
        pending.push_back([=] { done(argument, true); });
    }
    void ReleaseTextures(const uint32_t* keys, int count) override
    {
        for (int i = 0; i < count; ++i)
            --textures[keys[i]];
    }
    uint8_t* AllocateBlock(size_t bytes, const char*) override
    {
        // Running out is reported with null and leaves the count alone, so a failed allocation
        // needs no FreeBlock.
        if (blocks >= blockLimit)
            return nullptr;
        ++blocks;
        // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: 20
        // bytes become 32.
        return static_cast<uint8_t*>(std::aligned_alloc(16, (bytes + 15) / 16 * 16));
    }
    void FreeBlock(uint8_t* block) override
    {
        // The count falls whatever the pointer is, so a surplus call, even with null, shows up as
        // a wrong balance.
        --blocks;
        std::free(block);
    }
    void ReadFile(const char* name, uint32_t offset, uint32_t size, uint8_t* destination, Done done,
                  void* argument) override
    {
        // Indexing an unknown name creates an empty file, and a read of one or more bytes from it
        // then fails. The queued item keeps a reference to the vector: adding files leaves it
        // valid, but erasing this one before the read completes would not.
        const std::vector<uint8_t>& file = files[name];
        // The sum is made in 64 bits because offset + size could wrap in 32 and pass the check.
        const bool ok = uint64_t(offset) + size <= file.size();
        // The bytes are copied at completion, not at the call, so the destination must stay
        // allocated until the callback has run.
        pending.push_back([=, &file] {
            if (ok)
                std::memcpy(destination, file.data() + offset, size);
            done(argument, ok);
        });
    }
    bool Defer(void (*fn)(void*), void* argument) override
    {
        // Deferred work shares the queue with the reads, so it too may run before or after
        // anything else that is pending.
        pending.push_back([=] { fn(argument); });
        return true;
    }
    // A blocking wait in the loader moves forward by one random completion per step.
    void ServiceBlocking() override { CompleteOne(); }
    bool CompleteOne()
    {
        if (pending.empty())
            return false;
        const size_t i = std::uniform_int_distribution<size_t>(0, pending.size() - 1)(rng);
        // The item is taken out of the queue before it runs. Its callback may issue new requests,
        // and growing the vector during the call would otherwise move the running function.
        auto fn = std::move(pending[i]);
        pending.erase(pending.begin() + long(i));
        fn();
        return true;
    }
    void CompleteAll()
    {
        // Requests added by the callbacks are completed as well. The bound turns an endless chain
        // of requests into a test failure instead of a hang.
        for (int guard = 0; guard < 100000 && CompleteOne(); ++guard) {
        }
    }
    int Held(const std::map<uint32_t, int>& m) const
    {
        // Adds up requests minus releases over all keys. Keys that were given back stay in the map
        // with a count of 0.
        int n = 0;
        for (const auto& [k, v] : m)
            n += v;
        return n;
    }

    std::mt19937 rng;
    std::map<std::string, std::vector<uint8_t>> files;
    // Requests accepted but not yet completed. An empty queue means nothing is in flight.
    std::vector<std::function<void()>> pending;
    std::map<std::string, int> packs;
    std::map<uint32_t, int> models, textures;
    std::set<uint32_t> resident;    // models in memory without streaming
    std::vector<uint32_t> requested; // every model key asked for, in order
    int blocks = 0;
    int blockLimit = 1 << 30;
    int64_t shortfall = 0;
};

// The car part database the rides are made of, loaded from the writers.
class LoaderCarStream {
public:
    explicit LoaderCarStream(const std::vector<uint8_t>& bytes) : mSize(bytes.size())
    {
        // The chunks are used in place, so they need an aligned buffer that lives as long as they
        // stay loaded. The size is rounded up to 16 and another 16 bytes are added behind the
        // data.
        mMem.reset(static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16 + 16)));
        std::memcpy(mMem.get(), bytes.data(), bytes.size());
        // Null chunks are stepped over and not recorded, so loading and unloading see the same
        // list.
        for (size_t at = 0; at < mSize; at += bChunkStep(mMem.get(), mSize, at))
            if (bChunk::At(mMem.get() + at)->GetID() != BCHUNK_NULL)
                mChunks.push_back(bChunk::At(mMem.get() + at));
        for (bChunk* c : mChunks)
            EXPECT_EQ(CarPartDatabase::LoadChunk(c), 1);
    }
    ~LoaderCarStream()
    {
        // Unloading runs in reverse order of loading. The buffer is released only after this body,
        // when the members are destroyed, so the chunks are still readable here.
        for (auto it = mChunks.rbegin(); it != mChunks.rend(); ++it)
            CarPartDatabase::UnloadChunk(*it);
    }

private:
    struct Free {
        // Memory from aligned_alloc has to go back through free; the default deleter would use
        // delete.
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> mMem;
    size_t mSize;
    std::vector<bChunk*> mChunks;
};

constexpr uint32_t kLoaderVinylA = 0xA1A1A1A1u, kLoaderVinylB = 0xB2B2B2B2u, kLoaderWindowVinyl = 0xC3C3C3C3u;

class CarLoaderTest : public ::testing::Test {
protected:
    // Order matters here: the database must be loaded before rides can be built from its parts,
    // and the services and the vinyl file must be in place before ReadVinylIndex reads through
    // them.
    void SetUp() override
    {
        InitCarSlotNameKeys();
        CarPartDatabase::Reset();
        CarSkinCompositor::Get().Reset();
        nrtools::ChunkWriter w;
        nrtools::WriteCarTypeChunk(w, {{"CARA", "CARA", "", 0, 1, 0, 0}, {"CARB", "CARB", "", 0, 2, 0, 0}});
        nrtools::CarPartPackWriter pack;
        const uint32_t kit = pack.AddString("KIT00"), letters = pack.AddString("ABCDE");
        pack.SetCarTypeKeys({bStringHash("CARA"), bStringHash("CARB")});
        // The order of these names fixes the list numbers that Ride uses: 0 body, 1 hood, 2
        // driver, 3 spoiler. The two vinyls added below become 4 and 5.
        for (const char* name : {"BODY", "HOOD", "DRIVER", "SPOILER"}) {
            const uint32_t s = pack.AddString(name);
            lists.push_back(pack.AddAttributeList({{bStringHash("PART_NAME_SELECTOR"), 0},
                                                   {bStringHash("PART_NAME_OFFSETS"), nrtools::CarPartPackWriter::Pair(s)},
                                                   {bStringHash("LOD_NAME_PREFIX_SELECTOR"), 0},
                                                   {bStringHash("LOD_BASE_NAME"), nrtools::CarPartPackWriter::Pair(s, kit)},
                                                   {bStringHash("LOD_CHARACTERS_OFFSET"), letters},
                                                   {bStringHash("MAX_LOD"), 2}}));
        }
        for (uint32_t v : {kLoaderVinylA, kLoaderVinylB})
            lists.push_back(pack.AddAttributeList({{bStringHash("PART_NAME_BASE_HASH"), v}}));
        // Car 0 gets parts 0 to 5 and car 1 parts 6 to 11, the layout Part computes its index
        // from. The last field is 100 * car + i, so car 1's hood has 101.
        for (uint8_t car = 0; car < 2; ++car)
            for (size_t i = 0; i < lists.size(); ++i)
                pack.AddPart({1, car, lists[i], 0, uint16_t(i), 0, uint32_t(100 * car + i)});
        // Car A has a window vinyl in the vector-vinyl slot's group.
        const uint16_t window = pack.AddAttributeList({{bStringHash("PART_NAME_BASE_HASH"), kLoaderWindowVinyl},
                                                       {bStringHash("PARTID_UPGRADE_GROUP"), 100u << 8}});
        // Added after both cars' parts, as number 12, so that the numbers before it do not shift.
        pack.AddPart({1, 0, window, 0, 99, 0, bStringHash("CARA_WINDOW")});
        pack.Write(w);
        stream = std::make_unique<LoaderCarStream>(w.Take());
        services = std::make_unique<LoaderFakeServices>(1234);
        SetCarLoaderServices(services.get());
        // Only the existence and size of these files matter: the fake grants a texture pack
        // without reading any bytes.
        for (const char* car : {"CARA", "CARB"})
            services->files[std::string("CARS\\") + car + "\\TEXTURES.BIN"] = std::vector<uint8_t>(256, 0);
        // The vinyl file with both vinyls.
        std::vector<nrtools::VinylFileEntry> vinyls;
        for (uint32_t key : {kLoaderVinylA, kLoaderVinylB}) {
            nrtools::VinylPackDesc d;
            d.key = key;
            nrtools::VinylShapeDesc s;
            nrtools::AddVinylRectanglePath(s, 0.1f, 0.1f, 0.4f, 0.4f);
            s.fill = 0xFFFF0000u;
            d.shapes.push_back(s);
            vinyls.push_back({key, nrtools::VinylPackChunk(d)});
        }
        services->files[kVinylFileName] = nrtools::WriteVinylFile(vinyls);
        CarLoader::Config config;
        // Eight entries are fewer than the twelve ride configurations of the random test, so the
        // pool really does fill up there.
        config.entries = 8;
        config.textureRecords = 64;
        config.vinylRecords = 16;
        CarLoader::Get().Configure(config);
        CarLoader::Get().SetMode(2, 0);
        ASSERT_TRUE(CarLoader::Get().ReadVinylIndex());
        EXPECT_EQ(CarLoader::Get().VinylIndexSize(), 2);
    }
    void TearDown() override
    {
        // The loader drops its pools while the fake is still installed, and is detached before the
        // fixture destroys the fake. The part chunks are unloaded after that, when the loader no
        // longer works with rides made from them.
        CarLoader::Get().Configure(CarLoader::Config{});
        SetCarLoaderServices(nullptr);
        CarSkinCompositor::Get().Reset();
        stream.reset();
        CarPartDatabase::Reset();
    }
    // Each car owns lists.size() consecutive parts: Part(1, 1) is 1 * 6 + 1 = 7, car B's hood.
    const CarPart& Part(int car, size_t list) { return *CarPartDatabase::GetPart(uint32_t(car * int(lists.size()) + int(list))); }
    // A ride of car 0/1 with body and hood, a driver, optionally a spoiler and up to two vinyls.
    RideInfo Ride(int car, bool spoiler, int vinyls)
    {
        RideInfo r;
        r.CarType = bStringHash(car == 0 ? "CARA" : "CARB");
        r.Lod[0] = 0;
        r.Lod[1] = 1;
        r.Parts[size_t(FindCarSlotByName("BODY"))] = Part(car, 0);
        r.Parts[size_t(FindCarSlotByName("HOOD"))] = Part(car, 1);
        r.Parts[size_t(CarSlot::kDriver)] = Part(car, 2);
        if (spoiler)
            r.Parts[size_t(CarSlot::kSpoiler)] = Part(car, 3);
        // The layers use lists 4 and 5, so at most two are possible: a third would give car 0 list
        // 6, which is already car B's body.
        for (int i = 0; i < vinyls; ++i) {
            r.VinylLayers[size_t(i)].Part = Part(car, size_t(4 + i));
            r.VinylLayers[size_t(i)].Colours.fill(255);
        }
        r.VinylLayerCount = uint16_t(vinyls);
        return r;
    }
    void Settle()
    {
        // One round drains the queue, then a frame update gives the loader the chance to issue its
        // next requests. Only when that update adds nothing is the loader at rest; stopping at the
        // first empty queue could leave a car half loaded.
        for (int guard = 0; guard < 10000; ++guard) {
            if (!services->CompleteOne()) {
                CarLoader::Get().UpdateFrame();
                if (services->pending.empty())
                    return;
            }
        }
    }

    std::vector<uint16_t> lists;
    std::unique_ptr<LoaderCarStream> stream;
    std::unique_ptr<LoaderFakeServices> services;
};

TEST_F(CarLoaderTest, ABodyRangeOfZeroToOneAsksForTwoModelsAPartAndOneDriverModel)
{
    const RideInfo ride = Ride(0, false, 0);
    uint32_t keys[64];
    int slots[64];
    // The return value is the number of keys written, and slots[i] names the slot that keys[i]
    // came from.
    const int n = BuildModelSet(ride, keys, slots, 64, true, false);
    // Body and hood give LOD 0 and 1 each, the driver one: 2 + 2 + 1 = 5.
    ASSERT_EQ(n, 5);
    int driver = 0, body = 0, hood = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_NE(keys[i], 0u);
        driver += slots[i] == CarSlot::kDriver;
        body += slots[i] == FindCarSlotByName("BODY");
        hood += slots[i] == FindCarSlotByName("HOOD");
    }
    EXPECT_EQ(driver, 1);
    EXPECT_EQ(body, 2);
    EXPECT_EQ(hood, 2);
    // The driver's one model is its LOD 0.
    for (int i = 0; i < n; ++i)
        if (slots[i] == CarSlot::kDriver) {
            EXPECT_EQ(keys[i], ride.GetInstalledPart(CarSlot::kDriver)->GetModelNameHash(0, 0, 0));
        }
    // Two slots naming the same model give one key.
    RideInfo twice = ride;
    twice.Parts[size_t(FindCarSlotByName("HOOD"))] = Part(0, 0);
    // With the body's part in the hood slot, the hood's two keys repeat the body's and are
    // dropped: 2 + 1 driver = 3.
    EXPECT_EQ(BuildModelSet(twice, keys, slots, 64, true, false), 3);
}

TEST_F(CarLoaderTest, AnEntryWithoutReferencesIsNotLoadedEvenWhenItsDataIs)
{
    CarLoader& loader = CarLoader::Get();
    const RideInfo ride = Ride(0, false, 1);
    // An id of 0 means the request was refused; anything else is a reference the caller must
    // release.
    const uint32_t id = loader.RequestLoad(ride);
    ASSERT_NE(id, 0u);
    loader.Service(nullptr, nullptr);
    Settle();
    const uint32_t key = CarLoader::KeyOf(ride);
    EXPECT_TRUE(loader.IsCarLoaded(key));
    EXPECT_TRUE(loader.WaitForCar(key)); // at once when loaded
    EXPECT_TRUE(loader.IsLoaded(id));
    EXPECT_EQ(loader.FindEntry(id)->vinylsLoaded, 1);
    // This was the only reference. The entry stays cached with its data, ready for a later
    // request, but IsCarLoaded also demands a reference and so turns false.
    loader.Release(id);
    ASSERT_NE(loader.FindEntry(id), nullptr);
    EXPECT_TRUE(loader.IsEntryReady(*loader.FindEntry(id)));
    EXPECT_FALSE(loader.IsCarLoaded(key));
    EXPECT_FALSE(loader.IsCarLoaded(key + 1));
    // A car without its texture pack is refused.
    RideInfo missing = Ride(1, false, 0);
    // Nothing is in flight after Settle, so no queued read still refers to the erased file. From
    // here FileSize gives -1 for it.
    services->files.erase("CARS\\CARB\\TEXTURES.BIN");
    EXPECT_EQ(loader.RequestLoad(missing), 0u);
}

// A car whose part models are all in memory already (resident in their pack) asks for none of
// them: its part-model set is loaded without a request, so the car is ready as soon as one without
// parts; a set of which one model is streamed is asked for whole.
TEST_F(CarLoaderTest, PartModelsInMemoryAreNotAskedFor)
{
    CarLoader& loader = CarLoader::Get();
    const RideInfo dressed = Ride(0, false, 0);
    uint32_t keys[64];
    // The slot output is optional and is left out where only the keys matter.
    const int n = BuildModelSet(dressed, keys, nullptr, 64, true, false);
    ASSERT_GT(n, 0);
    services->resident.insert(keys, keys + n);
    const uint32_t id = loader.RequestLoad(dressed);
    loader.Service(nullptr, nullptr);
    Settle();
    ASSERT_TRUE(loader.IsLoaded(id));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(std::count(services->requested.begin(), services->requested.end(), keys[i]), 0) << i;
    // Though nothing was requested, the entry still records its full key list.
    EXPECT_EQ(loader.FindEntry(id)->partKeys, std::vector<uint32_t>(keys, keys + n));

    const RideInfo partly = Ride(1, false, 0);
    const int m = BuildModelSet(partly, keys, nullptr, 64, true, false);
    ASSERT_GT(m, 1);
    // The first key is left out, so exactly one model of the set is not resident. That is enough
    // to send the whole set, resident ones included, through RequestModels.
    services->resident.insert(keys + 1, keys + m);
    // Forgets the first car's requests, so the counts below belong to the second alone.
    services->requested.clear();
    const uint32_t second = loader.RequestLoad(partly);
    loader.Service(nullptr, nullptr);
    Settle();
    ASSERT_TRUE(loader.IsLoaded(second));
    for (int i = 0; i < m; ++i)
        EXPECT_EQ(std::count(services->requested.begin(), services->requested.end(), keys[i]), 1) << i;
}

TEST_F(CarLoaderTest, RidesSharingTexturesShareTheirRecords)
{
    CarLoader& loader = CarLoader::Get();
    loader.SetMode(0, 0); // the showroom keeps skin layers and vinyl files
    // The two rides differ only in the spoiler. That makes them separate entries with separate
    // ids, while the vinyl and the skin textures are the same.
    const uint32_t a = loader.RequestLoad(Ride(0, false, 1));
    const uint32_t b = loader.RequestLoad(Ride(0, true, 1));
    ASSERT_NE(a, b);
    loader.Service(nullptr, nullptr);
    Settle();
    ASSERT_TRUE(loader.IsLoaded(a));
    ASSERT_TRUE(loader.IsLoaded(b));
    const CarLoader::VinylRecord* v = loader.FindVinylRecord(kLoaderVinylA);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->refCount, 2);
    EXPECT_EQ(services->blocks, 1); // one read for both
    const uint32_t shared = CarSkinCompositor::kWorkingImage;
    ASSERT_NE(loader.FindTextureRecord(shared), nullptr);
    EXPECT_EQ(loader.FindTextureRecord(shared)->refCount, 2);
    // Two references on the record, but one hold at the services: sharing is counted inside the
    // loader, which asks for the texture once.
    EXPECT_EQ(services->textures[shared], 1);
    // Unloading one leaves the textures loaded.
    loader.Release(a);
    // The reference goes first, then the entry is unloaded by hand, which lowers each shared
    // record by one. FindEntry returns a const pointer, hence the cast.
    EXPECT_TRUE(loader.UnloadEntry(const_cast<CarLoader::LoadedCar*>(loader.FindEntry(a)), false));
    ASSERT_NE(loader.FindTextureRecord(shared), nullptr);
    EXPECT_EQ(loader.FindTextureRecord(shared)->refCount, 1);
    EXPECT_EQ(services->textures[shared], 1);
    EXPECT_EQ(loader.FindVinylRecord(kLoaderVinylA)->refCount, 1);
    EXPECT_TRUE(loader.IsLoaded(b));
    // The parsed pack stays registered with the vinyl system for as long as one entry still uses
    // its record.
    EXPECT_NE(VinylSystem::FindVinylPack(kLoaderVinylA), nullptr);
    // The last one takes them with it.
    loader.Release(b);
    EXPECT_TRUE(loader.UnloadEntry(const_cast<CarLoader::LoadedCar*>(loader.FindEntry(b)), false));
    EXPECT_EQ(loader.FindTextureRecord(shared), nullptr);
    EXPECT_EQ(services->textures[shared], 0);
    // The last reference to the vinyl record frees the file buffer too, not just the record.
    EXPECT_EQ(services->blocks, 0);
    EXPECT_EQ(VinylSystem::FindVinylPack(kLoaderVinylA), nullptr);
}

TEST_F(CarLoaderTest, WithTwentyNineFreeRecordsThePassPurgesUnreferencedEntries)
{
    CarLoader::Config config;
    config.entries = 31;
    CarLoader& loader = CarLoader::Get();
    loader.Configure(config);
    ASSERT_TRUE(loader.ReadVinylIndex());
    const uint32_t a = loader.RequestLoad(Ride(0, false, 0));
    loader.Service(nullptr, nullptr);
    Settle();
    const uint32_t b = loader.RequestLoad(Ride(1, false, 0));
    loader.Release(a);
    // Releasing a does not free its record, so two of the 31 are taken and 29 are left.
    EXPECT_EQ(loader.FreeEntryRecords(), 29);
    EXPECT_EQ(loader.EntryCount() - loader.ReferencedCount(), 1);
    // Only a may go: b is still loading, but the client's reference protects it.
    loader.Update();
    EXPECT_EQ(loader.FindEntry(a), nullptr);
    EXPECT_EQ(loader.PurgedCount(), 1);
    EXPECT_NE(loader.FindEntry(b), nullptr);
    // b's reads complete before the loader is reset, so none is left in flight.
    Settle();
}

TEST_F(CarLoaderTest, TheFinishedCallbackRunsOnceWhenEverythingIsLoaded)
{
    CarLoader& loader = CarLoader::Get();
    int calls = 0;
    loader.RequestLoad(Ride(0, false, 2));
    // The argument is the address of the counter, so each run of the callback adds one.
    loader.Service([](void* n) { ++*static_cast<int*>(n); }, &calls);
    Settle();
    EXPECT_EQ(calls, 1);
    // This pass has nothing to load and brings no callback. A count that stays at 1 shows that the
    // earlier callback was not kept and run again.
    loader.Service(nullptr, nullptr);
    Settle();
    EXPECT_EQ(calls, 1);
}

// The decisive test: a seeded stream of requests, releases and UnloadAll with completions in
// random order and small pools. After every step the reference counts match a plain model; at the
// end every record, buffer and borrowed block is back.
TEST_F(CarLoaderTest, ARandomStreamKeepsCountsAndGivesEverythingBack)
{
    CarLoader& loader = CarLoader::Get();
    // Separate from the fake's own generator, and also with a fixed seed, so a failing step can be
    // reproduced.
    std::mt19937 rng(20261220);
    std::vector<RideInfo> rides;
    for (int car = 0; car < 2; ++car)
        for (int spoiler = 0; spoiler < 2; ++spoiler)
            for (int vinyls = 0; vinyls < 3; ++vinyls)
                rides.push_back(Ride(car, spoiler != 0, vinyls));
    std::map<uint32_t, int> modelRefs; // configuration key -> references the clients hold
    std::vector<std::pair<uint32_t, uint32_t>> held; // (id, key) per client reference
    auto check = [&](int step) {
        // Entries without references stay in the list while cached, so a modelled count of 0 is
        // compared as well.
        for (const CarLoader::LoadedCar* e = loader.FirstEntry(); e != nullptr; e = e->next)
            ASSERT_EQ(e->refCount, modelRefs[e->key]) << "step " << step << " " << e->name;
        // The reverse direction: a key some client still holds must have an entry, or a purge has
        // taken a car in use.
        for (const auto& [key, refs] : modelRefs)
            if (refs > 0) {
                bool found = false;
                for (const CarLoader::LoadedCar* e = loader.FirstEntry(); e != nullptr; e = e->next)
                    found |= e->key == key;
                ASSERT_TRUE(found) << "step " << step;
            }
        // Shared records: each is referenced once per list of a live entry holding it.
        std::map<const void*, int> uses;
        // A texture that sits in both lists of one entry counts twice, as each list holds its own
        // reference.
        for (const CarLoader::LoadedCar* e = loader.FirstEntry(); e != nullptr; e = e->next) {
            for (auto* t : e->listA)
                ++uses[t];
            for (auto* t : e->listB)
                ++uses[t];
            for (auto* v : e->vinyls)
                ++uses[v];
        }
        // The map mixes two record types behind void pointers, so the kind is settled by searching
        // the vinyl lists. The texture pointer is dereferenced only when that search finds
        // nothing.
        for (const auto& [record, n] : uses) {
            const auto* t = static_cast<const CarLoader::TextureRecord*>(record);
            bool isVinyl = false;
            for (const CarLoader::LoadedCar* e = loader.FirstEntry(); e != nullptr; e = e->next)
                for (auto* v : e->vinyls)
                    isVinyl |= v == record;
            if (isVinyl)
                ASSERT_EQ(static_cast<const CarLoader::VinylRecord*>(record)->refCount, n) << "step " << step;
            else
                ASSERT_EQ(t->refCount, n) << "step " << step;
        }
        // Equal totals mean that no record is in use without a live entry pointing to it.
        ASSERT_EQ(int(uses.size()), loader.TextureRecordsInUse() + loader.VinylRecordsInUse()) << "step " << step;
        // Every texture the pack manager holds for the loader belongs to a loaded record.
        for (const auto& [key, n] : services->textures) {
            const CarLoader::TextureRecord* t = loader.FindTextureRecord(key);
            // One hold from state 1 onwards, however many entries share the record, and none
            // before that or once the record is gone.
            ASSERT_EQ(n, t != nullptr && t->state >= 1 ? 1 : 0) << "step " << step << " key " << key;
        }
    };
    for (int step = 0; step < 3000; ++step) {
        // Out of 100: 25 requests, 20 releases, 2 UnloadAll, 48 completions and 5 frame updates.
        // With nothing held, the release range falls through to UnloadAll, which then has no
        // client reference to lower.
        const int action = std::uniform_int_distribution<int>(0, 99)(rng);
        if (action < 25) {
            const RideInfo& ride = rides[std::uniform_int_distribution<size_t>(0, rides.size() - 1)(rng)];
            const uint32_t id = loader.RequestLoad(ride);
            // A refused request, for instance with the pool full, must leave the model unchanged.
            if (id != 0) {
                const uint32_t key = CarLoader::KeyOf(ride);
                ++modelRefs[key];
                held.push_back({id, key});
            }
            loader.Service(nullptr, nullptr);
        } else if (action < 45 && !held.empty()) {
            const size_t i = std::uniform_int_distribution<size_t>(0, held.size() - 1)(rng);
            loader.Release(held[i].first);
            --modelRefs[held[i].second];
            held.erase(held.begin() + long(i));
        } else if (action < 47) {
            loader.UnloadAll();
            // Every entry lost one reference: so did one client reference of each key.
            std::set<uint32_t> lowered;
            for (auto it = held.begin(); it != held.end();) {
                // Only the first holder of each key is removed, because the set rejects repeats: a
                // key held three times goes to two, and the remaining ids stay valid for a later
                // release.
                if (lowered.insert(it->second).second) {
                    --modelRefs[it->second];
                    it = held.erase(it);
                } else {
                    ++it;
                }
            }
        } else if (action < 95) {
            services->CompleteOne();
        } else {
            loader.UpdateFrame();
        }
        check(step);
        // A failed ASSERT inside the lambda leaves only the lambda, so the loop has to ask for it
        // and stop by itself.
        if (HasFatalFailure())
            return;
    }
    // Give everything back.
    for (const auto& [id, key] : held) {
        loader.Release(id);
        --modelRefs[key];
    }
    held.clear();
    // In-flight requests are finished first, so that what follows works on entries that are no
    // longer loading.
    services->CompleteAll();
    loader.UnloadAll();
    // Purging is repeated because one call need not empty the list. The bound keeps an entry that
    // cannot be purged from hanging the test; the count below then fails.
    for (int guard = 0; guard < 100 && loader.EntryCount() > 0; ++guard)
        loader.PurgeUnused(0);
    // Work queued by the purge itself has to run before the balances are read.
    services->CompleteAll();
    EXPECT_EQ(loader.EntryCount(), 0);
    EXPECT_EQ(loader.TextureRecordsInUse(), 0);
    EXPECT_EQ(loader.VinylRecordsInUse(), 0);
    EXPECT_EQ(loader.PackRecordsInUse(), 0);
    EXPECT_EQ(services->Held(services->models), 0);
    EXPECT_EQ(services->Held(services->textures), 0);
    int packs = 0;
    for (const auto& [name, n] : services->packs)
        packs += n;
    EXPECT_EQ(packs, 0);
    EXPECT_EQ(services->blocks, 0);
    EXPECT_EQ(VinylSystem::FindVinylPack(kLoaderVinylA), nullptr);
    // Guards against an empty success: the balances would also be zero if hardly anything had ever
    // loaded.
    EXPECT_GT(loader.GetStats().loaded, 10u);
}

} // namespace

namespace {

TEST(CarLoaderVinylIndex, RowsAreCheckedAgainstTheFile)
{
    nrtools::VinylPackDesc d;
    d.key = 5;
    std::vector<uint8_t> file = nrtools::WriteVinylFile({{5, nrtools::VinylPackChunk(d)}, {9, nrtools::VinylPackChunk(d)}});
    std::vector<VinylFileRow> rows;
    // The arguments are the index bytes, how many of them are present, the size of the whole file
    // and the output rows.
    ASSERT_TRUE(ParseVinylFileIndex(file.data(), file.size(), file.size(), &rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key, 5u);
    EXPECT_EQ(rows[1].key, 9u);
    EXPECT_EQ(rows[0].offset % 16, 0u);
    // A row reaching past the file, a short index and a wrong magic are refused.
    EXPECT_FALSE(ParseVinylFileIndex(file.data(), file.size(), file.size() - 1, &rows));
    // The two rows from the successful parse are gone: a failed parse leaves no partial or stale
    // index behind.
    EXPECT_TRUE(rows.empty());
    // Sixteen bytes are too few for the header and both rows, although the file itself is long
    // enough.
    EXPECT_FALSE(ParseVinylFileIndex(file.data(), 16, file.size(), &rows));
    std::vector<uint8_t> wrong = file;
    // Flipping a single bit of the first byte is enough to spoil the magic.
    wrong[0] ^= 1;
    EXPECT_FALSE(ParseVinylFileIndex(wrong.data(), wrong.size(), wrong.size(), &rows));
    // Keys out of order are refused too.
    std::vector<uint8_t> swapped = file;
    // The keys of the two rows sit at bytes 8 and 20. Exchanging those four bytes makes them read
    // 9, 5 while the offsets and sizes stay valid, so order is the only thing wrong.
    std::swap_ranges(swapped.begin() + 8, swapped.begin() + 12, swapped.begin() + 20);
    EXPECT_FALSE(ParseVinylFileIndex(swapped.data(), swapped.size(), swapped.size(), &rows));
}

// A file system whose reads finish on a thread of their own, some tens of milliseconds later:
// a blocking read has to wait for them, however many service steps that takes.
class SlowVinylReads final : public CarLoaderServices {
public:
    explicit SlowVinylReads(std::vector<uint8_t> file) : mFile(std::move(file)) {}
    // The threads read mFile and must finish before it is destroyed. Destroying a thread that is
    // still joinable would also end the program.
    ~SlowVinylReads() override
    {
        for (std::thread& t : mThreads)
            t.join();
    }
    int64_t FileSize(const char*) override { return int64_t(mFile.size()); }
    bool LoadTexturePack(const char*, Done, void*) override { return false; }
    void UnloadTexturePack(const char*) override {}
    int64_t ModelShortfall(const uint32_t*, int, int, int) override { return 0; }
    int64_t TextureShortfall(const uint32_t*, int, int, int) override { return 0; }
    // Fails at once, inside the call, so nothing is left waiting for models.
    void RequestModels(const uint32_t*, int, int, int, Done done, void* argument) override { done(argument, false); }
    void ReleaseModels(const uint32_t*, int) override {}
    void RequestTextures(const uint32_t*, int, int, int, Done done, void* argument) override { done(argument, false); }
    void ReleaseTextures(const uint32_t*, int) override {}
    uint8_t* AllocateBlock(size_t, const char*) override { return nullptr; }
    void FreeBlock(uint8_t*) override {}
    void ReadFile(const char*, uint32_t offset, uint32_t size, uint8_t* destination, Done done, void* argument) override
    {
        // The callback runs on the worker thread, not the caller's, so the waiting side must cope
        // with a completion that arrives from another thread.
        mThreads.emplace_back([=, this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            const bool ok = uint64_t(offset) + size <= mFile.size();
            if (ok)
                std::memcpy(destination, mFile.data() + offset, size);
            done(argument, ok);
        });
    }
    bool Defer(void (*)(void*), void*) override { return false; }
    // Returns at once without progress. A loader that gave up after a fixed number of service
    // steps would run through them long before the 40 ms are over.
    void ServiceBlocking() override {}

private:
    std::vector<uint8_t> mFile;
    std::vector<std::thread> mThreads;
};

TEST(CarLoaderVinylIndex, ASlowFileSystemStillDeliversTheIndex)
{
    nrtools::VinylPackDesc d;
    d.key = 5;
    SlowVinylReads services(nrtools::WriteVinylFile({{5, nrtools::VinylPackChunk(d)}, {9, nrtools::VinylPackChunk(d)}}));
    SetCarLoaderServices(&services);
    const bool read = CarLoader::Get().ReadVinylIndex();
    const int size = CarLoader::Get().VinylIndexSize();
    // The services are a local object, so the singleton must let go of them before the test
    // returns.
    SetCarLoaderServices(nullptr);
    EXPECT_TRUE(read);
    EXPECT_EQ(size, 2);
}

// Forces LOD 3, one above the MAX_LOD of 2 that the fixture gives its parts.
class CarLoaderForcedLod final : public IRideInfoData {
public:
    int DebugForcedLod() override { return 3; }
};

TEST_F(CarLoaderTest, WaitingForACarServicesUntilItIsLoaded)
{
    CarLoader& loader = CarLoader::Get();
    const RideInfo ride = Ride(1, true, 2);
    ASSERT_NE(loader.RequestLoad(ride), 0u);
    // No Service or Settle call comes before this: the wait itself drives the loader, and the fake
    // completes one request per blocking step.
    EXPECT_TRUE(loader.WaitForCar(CarLoader::KeyOf(ride)));
    EXPECT_FALSE(loader.WaitForCar(CarLoader::KeyOf(Ride(0, false, 0)))); // never asked for: returns
}

TEST_F(CarLoaderTest, TheWindowPieceFollowsThePrimaryLayers)
{
    const RideInfo a = Ride(0, false, 2);
    // Two layers plus car A's window vinyl make three pieces. The window takes the index after the
    // last layer, here 2, and index 3 is out of range and gives null.
    ASSERT_EQ(a.CountVinylPieces(), 3);
    EXPECT_EQ(a.GetVinylPart(0)->GetPartNameHash(), kLoaderVinylA);
    EXPECT_EQ(a.GetVinylPart(1)->GetPartNameHash(), kLoaderVinylB);
    EXPECT_EQ(a.GetVinylPart(2)->GetPartNameHash(), kLoaderWindowVinyl);
    EXPECT_EQ(a.GetVinylPart(3), nullptr);
    VinylRasterParams params;
    ASSERT_TRUE(a.GetVinylRasterParams(2, &params));
    EXPECT_TRUE(params.wholeCar);
    EXPECT_EQ(params.vinylKey, kLoaderWindowVinyl);
    // Without primary layers, or on a car without one, there is no window piece.
    EXPECT_EQ(Ride(0, false, 0).CountVinylPieces(), 0);
    EXPECT_EQ(Ride(1, false, 1).CountVinylPieces(), 1);
}

TEST_F(CarLoaderTest, AForcedLodAsksForThatLodOnly)
{
    CarLoaderForcedLod forced;
    // Install hands back the previous provider, which is put back right after the call so that the
    // second half and later tests run without the forced LOD.
    IRideInfoData* previous = Seam<IRideInfoData>::Install(&forced);
    RideInfo ride = Ride(0, false, 0);
    uint32_t keys[64];
    int slots[64];
    const int n = BuildModelSet(ride, keys, slots, 64, true, false);
    Seam<IRideInfoData>::Install(previous);
    // MAX_LOD 2: nothing at LOD 3 for these parts.
    EXPECT_EQ(n, 0);
    // With the override gone, a range of 2 to 2 gives body, hood and driver one model each.
    ride.Lod[0] = 2;
    ride.Lod[1] = 2;
    EXPECT_EQ(BuildModelSet(ride, keys, slots, 64, true, false), 3); // one model a part at LOD 2
}

} // namespace

TEST_F(CarLoaderTest, RequestsStillInFlightWhenThePoolsAreSetUpAnewCompleteWithoutTouchingThem)
{
    CarLoader& loader = CarLoader::Get();
    ASSERT_NE(loader.RequestLoad(Ride(0, false, 1)), 0u);
    loader.Service(nullptr, nullptr);
    ASSERT_FALSE(services->pending.empty()) << "the pack header and the first sets are in flight";
    CarLoader::Config config;
    config.entries = 8;
    config.textureRecords = 64;
    config.vinylRecords = 16;
    // Done with the queue still full: the pending callbacks carry arguments from the old setup and
    // must recognise that their entry is gone.
    loader.Configure(config);
    // The services complete what they held: the dropped entry's requests are freed, nothing else moves.
    services->CompleteAll();
    EXPECT_EQ(loader.Busy(), 0);
    // All eight records are free, so no late completion has claimed or revived one.
    EXPECT_EQ(loader.FreeEntryRecords(), 8);
    EXPECT_EQ(loader.GetStats().textures, 0u);
    // The loader works on as before.
    const uint32_t id = loader.RequestLoad(Ride(1, false, 0));
    ASSERT_NE(id, 0u);
    loader.Service(nullptr, nullptr);
    Settle();
    EXPECT_TRUE(loader.IsLoaded(id));
}

TEST_F(CarLoaderTest, AVinylReadInFlightWhenThePoolsAreSetUpAnewKeepsItsBufferUntilItCompletes)
{
    CarLoader& loader = CarLoader::Get();
    ASSERT_NE(loader.RequestLoad(Ride(0, false, 1)), 0u);
    loader.Service(nullptr, nullptr);
    // Complete the other requests until the vinyl's read is the one in flight.
    const CarLoader::VinylRecord* vinyl = nullptr;
    // Completions come in random order, so the loop looks after each step. A frame update is
    // needed only once the queue is empty and the loader has to issue its next requests.
    for (int guard = 0; guard < 10000; ++guard) {
        vinyl = loader.FindVinylRecord(kLoaderVinylA);
        if (vinyl != nullptr && vinyl->state == 1)
            break;
        if (!services->CompleteOne())
            loader.UpdateFrame();
    }
    ASSERT_NE(vinyl, nullptr);
    ASSERT_EQ(vinyl->state, 1) << "the vinyl read is in flight";
    // The one block is the buffer that the pending read will write into.
    ASSERT_EQ(services->blocks, 1);
    CarLoader::Config config;
    config.entries = 8;
    config.textureRecords = 64;
    config.vinylRecords = 16;
    loader.Configure(config);
    // The buffer outlives the pools while the read fills it (the sanitizer sees any write into
    // freed memory), and is freed when the read completes.
    EXPECT_EQ(services->blocks, 1);
    // The read copies into its buffer here, long after the record that asked for it was dropped.
    // The record is then looked up again by key, as the earlier pointer belongs to the old pools.
    services->CompleteAll();
    EXPECT_EQ(services->blocks, 0);
    EXPECT_EQ(loader.FindVinylRecord(kLoaderVinylA), nullptr);
}
