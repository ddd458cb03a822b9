// Cut-scenes: the catalogue and scene data chunks, the bundle loader's order and failures, the
// chooser, the player's scenes and their cars, the scene audio and the arrest listener.
#include "formats/ChunkWriter.h"
#include "game/camera/public/ICameras.h"
#include "formats/NISCatalogueWriter.h"
#include "game/camera/cutscene/CAnimPlayer.h"
#include "game/camera/cutscene/CutSceneGame.h"
#include "game/audio/public/IAudio.h"
#include "game/camera/cutscene/CNISAudio.h"
#include "game/engine/Seam.h"
#include "game/camera/cutscene/CNISChooser.h"
#include "game/camera/cutscene/NISBundleLoader.h"
#include "game/camera/cutscene/NISCatalogue.h"
#include "game/camera/cutscene/NISListenerActivity.h"
#include "game/engine/events/PellianSystem.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/world/SpaceNode.h"
#include "game/render/world/WorldModel.h"
#include "tests/game/engine/events/EventTestSupport.h"
#include "tests/game/camera/cinematic/ICETestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cutscenetest {

class Stream {
public:
    explicit Stream(const std::vector<uint8_t>& bytes) : mSize(bytes.size())
    {
        // One block more than the whole blocks in the input, so a remainder always fits: 40 bytes
        // give 2 + 1 = 3 blocks. mSize still holds the exact length that is passed to the chunk
        // loader.
        mStore.resize(bytes.size() / 16 + 1);
        std::memcpy(mStore.data(), bytes.data(), bytes.size());
    }
    void Load() { bLoadChunks(mStore.data(), mSize, "cut-scenes"); }
    void Unload() { bUnloadChunks(mStore.data(), mSize, "cut-scenes", false); }

private:
    struct alignas(16) Block {
        uint8_t b[16];
    };
    std::vector<Block> mStore;
    size_t mSize;
};

// Attributes by scene name.
class FakeChooserServices final : public NISChooserServices {
public:
    bool ReadAttributes(uint32_t key, NISAttributes* out) override
    {
        auto it = attributes.find(key);
        if (it == attributes.end())
            return false;
        *out = it->second;
        return true;
    }
    bool IsOnline() override { return online; }
    std::string NearestArrestLocation() override { return nearest; }
    // Stored under the lower-case attribute key, which is what the chooser asks with. The
    // catalogue finds the same scene by bStringHash of its name.
    void Set(const std::string& name, const NISAttributes& a) { attributes[Attrib::StringToLowerCaseKey(name.c_str())] = a; }

    std::map<uint32_t, NISAttributes> attributes;
    bool online = false;
    std::string nearest;
};

NISAttributes Kind(int kind, bool enabled = true)
{
    NISAttributes a;
    a.kind = kind;
    a.enabled = enabled;
    return a;
}

// Gives each test a fresh chooser that reads its attributes from `chooser`, and the default audio
// ports, which is what Install(nullptr) selects.
class CutSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SpaceNode::CreatePool();
        CNISChooser::Get().Reset();
        CNISChooser::Get().SetServices(&chooser);
        NISAudioPorts::Install(nullptr);
    }
    void TearDown() override
    {
        // Scenes go before the services, the catalogue and the scene data they were made from.
        // Release(0) empties the loader before its services are taken away, so that budgets can
        // still be returned through them. Nodes are freed last, when the scenes have let go of
        // them.
        CAnimPlayer::Get().DestroyAll();
        CAnimPlayer::Get().SetServices(nullptr);
        NISBundleLoader::Get().Release(0);
        NISBundleLoader::Get().SetServices(nullptr);
        if (catalogue)
            catalogue->Unload();
        NISSceneData::Clear();
        CNISChooser::Get().SetServices(nullptr);
        CNISChooser::Get().Reset();
        NISAudioPorts::Install(nullptr);
        SpaceNode::FreeReleased();
    }
    // Call chooser.Set before this: a test below finds the chooser's rows built as soon as the
    // catalogue is loaded. Call it once per test, since a second call would replace the first
    // bytes without unloading them.
    void LoadCatalogue(const std::vector<nrtools::NISCatalogueSpec>& records)
    {
        nrtools::ChunkWriter w;
        nrtools::WriteNISCatalogue(w, records);
        catalogue = std::make_unique<Stream>(w.Bytes());
        catalogue->Load();
    }
    static nrtools::NISCatalogueSpec Scene(const std::string& name, uint8_t flags = 0x09, const std::string& bundle = "",
                                           const std::string& extra = "")
    {
        nrtools::NISCatalogueSpec s;
        s.name = name;
        s.flags = flags;
        s.bundle = bundle;
        s.extra = extra;
        return s;
    }

    FakeChooserServices chooser;
    std::unique_ptr<Stream> catalogue;
};

// ---- catalogue and scene data ----

TEST_F(CutSceneTest, TheCatalogueHoldsEveryRecordUnderItsNameHash)
{
    LoadCatalogue({Scene("IntroA", 0x09, "NIS\\IntroA.BUN"), Scene("Bust1", 0x28, "NIS\\Bust1.BUN", "NIS\\Extra.BUN"),
                   Scene("NoAnim", 0x08, "x")});
    ASSERT_TRUE(NISCatalogue::Exists());
    EXPECT_EQ(NISCatalogue::Count(), 3);
    EXPECT_TRUE(NISCatalogue::Contains("Bust1"));
    EXPECT_FALSE(NISCatalogue::Contains("Bust2"));
    // Records are looked up by the hash of the name, while At(1) below goes by load order, in
    // which "Bust1" is second.
    const NISCatalogueRecord* r = NISCatalogue::Record(bStringHash("Bust1"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bundle, "NIS\\Bust1.BUN");
    EXPECT_EQ(r->extra, "NIS\\Extra.BUN");
    EXPECT_TRUE(r->HasExtraBundle());
    EXPECT_TRUE(NISCatalogue::HasAnimation(bStringHash("IntroA")));
    EXPECT_FALSE(NISCatalogue::HasAnimation(bStringHash("NoAnim")));
    EXPECT_STREQ(NISCatalogue::Name(bStringHash("NoAnim")), "NoAnim");
    EXPECT_EQ(NISCatalogue::At(1)->name, "Bust1");
    catalogue->Unload();
    // Dropping the pointer keeps TearDown from unloading the same chunks a second time.
    catalogue.reset();
    EXPECT_EQ(NISCatalogue::Count(), 0);
}

TEST_F(CutSceneTest, NamesAreReadWithinTheirFieldsAndTheChunk)
{
    // The name and the bundle fill their fields to the last byte, 20 and 128, which leaves no room
    // for a terminator. Reading them as plain C strings would run on into the next field.
    nrtools::NISCatalogueSpec full = Scene(std::string(20, 'N'), 0x28, std::string(128, 'B'), "EXTRA");
    full.terminateExtra = false;
    const std::vector<uint8_t> body = nrtools::NISCatalogueRecordBody(full);
    NISCatalogueRecord r;
    ASSERT_TRUE(NISCatalogueRecord::Decode(body.data(), body.size(), &r));
    EXPECT_EQ(r.name, std::string(20, 'N'));
    EXPECT_EQ(r.bundle, std::string(128, 'B'));
    EXPECT_EQ(r.extra, "EXTRA");
    // 20 + 128 = 148 bytes cover the lengths of the first two names alone, which is too short for
    // a record, so Decode must refuse it.
    EXPECT_FALSE(NISCatalogueRecord::Decode(body.data(), 148, &r));
    // The refused count is not reset between tests, so its increase is compared.
    const int refused = NISCatalogue::RefusedCount();
    nrtools::ChunkWriter w;
    // Two records share one parent chunk and the first is cut to 100 bytes. It must be counted as
    // refused without stopping the good one behind it from loading.
    w.Begin(0x80037051u);
    w.Chunk(0x37061u, std::vector<uint8_t>(body.begin(), body.begin() + 100));
    w.Chunk(0x37061u, body);
    w.End();
    catalogue = std::make_unique<Stream>(w.Bytes());
    catalogue->Load();
    EXPECT_EQ(NISCatalogue::RefusedCount(), refused + 1);
    EXPECT_EQ(NISCatalogue::Count(), 1);
}

TEST_F(CutSceneTest, SceneDataListsItsEntitiesUntilItsBundleUnloads)
{
    nrtools::ChunkWriter w;
    std::vector<uint8_t> prop(92, 0);
    nrtools::WriteNISSceneData(w, bStringHash("Bust1"), {{2, prop}, {1, std::vector<uint8_t>(60, 0)}});
    Stream data(w.Bytes());
    data.Load();
    CAnimSceneData* d = NISSceneData::Find(bStringHash("Bust1"));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->entities.size(), 2u);
    EXPECT_EQ(d->entities[0].type, 2u);
    // The entity's size includes its four-byte type word: 92 + 4 = 96. Offsets into an entity
    // payload therefore count from the type word.
    EXPECT_EQ(d->entities[0].size, 96u);
    EXPECT_EQ(d->entities[1].type, 1u);
    data.Unload();
    EXPECT_EQ(NISSceneData::Find(bStringHash("Bust1")), nullptr);
}

// ---- bundle loading ----

class FakeBundles final : public NISBundleServices {
public:
    int64_t FileSize(const std::string& name) override { return missing == name ? -1 : 1000; }
    // The call is recorded before it is compared, so refuseHold counts from 1: with 2, the second
    // request for memory fails. The default of -1 never matches, as the size is at least 1 by
    // then.
    bool Hold(int64_t cost) override
    {
        holds.push_back(cost);
        return int(holds.size()) != refuseHold;
    }
    bool Lend(int64_t) override { return true; }
    // Starts a read and never finishes it. The test ends it by calling Complete with the item's
    // index, so the order of the two bundles can be seen step by step.
    bool StartRead(int item, const std::string& name, std::vector<uint8_t>*) override
    {
        reads.push_back(name);
        started.push_back(item);
        return true;
    }
    void ReturnBudget(int64_t) override { ++returned; }
    std::vector<int64_t> holds;
    std::vector<std::string> reads;
    std::vector<int> started;
    std::string missing;
    int refuseHold = -1;
    int returned = 0;
};

TEST_F(CutSceneTest, BothBundlesLoadTheExtraFirstAndTheMainSecond)
{
    LoadCatalogue({Scene("Bust1", 0x28, "NIS\\Main.BUN", "NIS\\Extra.BUN")});
    FakeBundles files;
    NISBundleLoader& loader = NISBundleLoader::Get();
    loader.SetServices(&files);
    loader.Request(bStringHash("Bust1"));
    ASSERT_EQ(loader.ItemCount(), 2);
    EXPECT_TRUE(loader.ItemAt(0).extra);
    EXPECT_TRUE(loader.IsBusy());
    ASSERT_EQ(files.reads.size(), 1u);
    EXPECT_EQ(files.reads[0], "NIS\\Extra.BUN");
    // The main bundle is asked for only once the extra one is complete. Before this call just one
    // read has been started, and the loader stays busy until the second item is complete too.
    loader.Complete(0);
    ASSERT_EQ(files.reads.size(), 2u);
    EXPECT_EQ(files.reads[1], "NIS\\Main.BUN");
    EXPECT_TRUE(loader.IsBusy());
    loader.Complete(1);
    EXPECT_FALSE(loader.IsBusy());
    EXPECT_FALSE(loader.HasFailed());
    EXPECT_EQ(files.holds[0], 1000 * 1000 / 1000);
    loader.Release(0);
    // The budget comes back once for each of the two items.
    EXPECT_EQ(files.returned, 2);
    EXPECT_EQ(loader.ItemCount(), 0);
}

TEST_F(CutSceneTest, AnItemThatCannotGetMemoryFailsTheRequest)
{
    LoadCatalogue({Scene("Bust1", 0x28, "NIS\\Main.BUN", "NIS\\Extra.BUN")});
    FakeBundles files;
    // The extra bundle gets its memory and the main one, the second to ask, does not. One refusal
    // drops the whole request, including the item that had already loaded, so the count is back at
    // 0.
    files.refuseHold = 2;
    NISBundleLoader& loader = NISBundleLoader::Get();
    loader.SetServices(&files);
    loader.Request(bStringHash("Bust1"));
    loader.Complete(0);
    EXPECT_TRUE(loader.HasFailed());
    EXPECT_FALSE(loader.IsBusy());
    EXPECT_EQ(loader.ItemCount(), 0);
    // Without any file service nothing loads.
    loader.SetServices(nullptr);
    loader.Request(bStringHash("Bust1"));
    EXPECT_TRUE(loader.HasFailed());
}

// ---- chooser ----

TEST_F(CutSceneTest, CategoryIndexUsesContextsThenTheBuiltInNumbers)
{
    EXPECT_EQ(CNISChooser::CategoryIndex("Intro"), 2);
    EXPECT_EQ(CNISChooser::CategoryIndex("FinishCam"), 1);
    // A name that is neither a context nor a built-in category gets 10.
    EXPECT_EQ(CNISChooser::CategoryIndex("Anything"), 10);
    EXPECT_EQ(CNISChooser::CategoryIndex("Replay"), 8);
}

TEST_F(CutSceneTest, ChooseFallsBackToTheNameAutoOrNull)
{
    // "Job1" is disabled. It still takes a place in the row, which has two entries, but the choice
    // for a missing name passes over it and falls on "Job2".
    chooser.Set("Job1", Kind(5, false));
    chooser.Set("Job2", Kind(5));
    LoadCatalogue({Scene("Job1"), Scene("Job2")});
    CNISChooser& c = CNISChooser::Get();
    ASSERT_TRUE(c.Built());
    EXPECT_EQ(c.Row(5).size(), 2u);
    EXPECT_EQ(c.Choose(5, "Missing"), "Job2");
    // A name the catalogue holds is played as asked.
    EXPECT_EQ(c.Choose(5, "Job1"), "Job1");
    // No scene has kind 6, so its row is empty and there is nothing to choose from. Offline the
    // asked name comes back as it is, or "<NULL>" when it is empty; online the answer is "auto".
    EXPECT_EQ(c.Choose(6, "Whatever"), "Whatever");
    EXPECT_EQ(c.Choose(6, ""), "<NULL>");
    chooser.online = true;
    EXPECT_EQ(c.Choose(6, "Whatever"), "auto");
}

TEST_F(CutSceneTest, AKindRowHoldsAtMost64Scenes)
{
    std::vector<nrtools::NISCatalogueSpec> scenes;
    // 66 scenes of one kind are two more than a row holds. The extra ones are counted as refused
    // and the rest of the row is kept.
    for (int i = 0; i < 66; ++i) {
        const std::string name = "S" + std::to_string(i);
        chooser.Set(name, Kind(7));
        scenes.push_back(Scene(name));
    }
    LoadCatalogue(scenes);
    EXPECT_EQ(CNISChooser::Get().Row(7).size(), 64u);
    EXPECT_EQ(CNISChooser::Get().RefusedCount(), 2);
}

TEST_F(CutSceneTest, AnArrestSceneMatchesLocationKeyAndPlace)
{
    // Both scenes carry location key 7, so the key leaves two candidates and the nearest place
    // decides between them. With key 5 neither fits and the result is an empty name.
    NISAttributes alley = Kind(3);
    alley.arrestLocation = 7;
    alley.placementName = "BustedAlley";
    NISAttributes city = alley;
    city.placementName = "BustedCity";
    chooser.Set("BustAlley", alley);
    chooser.Set("BustCity", city);
    LoadCatalogue({Scene("BustAlley"), Scene("BustCity")});
    CNISChooser& c = CNISChooser::Get();
    c.SetArrestLocationKey(7);
    chooser.nearest = "BustedCity";
    EXPECT_EQ(c.ChooseArrestScene(), "BustCity");
    c.SetArrestLocationKey(5);
    EXPECT_EQ(c.ChooseArrestScene(), "");
}

// ---- player and scenes ----

// A car animation moving at 2 m/s along world x.
class LinearAnimation final : public NISCarAnimation {
public:
    float Duration() const override { return 4.0f; }
    // At a constant 2 m/s the velocity is the same at every moment, so this animation shows that a
    // car leaves with the right speed but not from which time it was taken.
    bool Sample(float t, bVector3* p, bVector4* q) const override
    {
        *p = bVector3{2.0f * t, 0.0f, 0.0f};
        *q = bVector4{0, 0, 0, 1};
        return true;
    }
};

class FakeCar final : public NISCarVehicle {
public:
    void GetBody(bVector3* p, bVector4* q) const override
    {
        *p = position;
        *q = rotation;
    }
    void PlaceHard(const bVector3& p, const bVector4& q) override
    {
        position = p;
        rotation = q;
        ++placements;
    }
    void SetVelocities(const bVector3& l, const bVector3& a) override
    {
        linear = l;
        angular = a;
    }
    void SetTransmissionMode(int m) override { mode = m; }
    bVector3 position{0, 0, 0}, linear{0, 0, 0}, angular{0, 0, 0};
    bVector4 rotation{0, 0, 0, 1};
    int placements = 0, mode = -1;
};

// Lends two cars that share one animation, with a release time of 1.5 s inside a scene of 4 s, and
// counts the scenes reported as ended.
class FakeSceneServices final : public CAnimSceneServices {
public:
    int LentCarCount() override { return 2; }
    NISCarVehicle* LentCar(int i) override { return &cars[i]; }
    NISCarAnimation* CarAnimation(uint32_t, int) override { return &animation; }
    float ReleaseTime(int, uint32_t, int) override { return 1.5f; }
    float AnimationLength(uint32_t) override { return 4.0f; }
    void SceneEnded(uint32_t) override { ++ended; }
    FakeCar cars[2];
    LinearAnimation animation;
    int ended = 0;
};

TEST_F(CutSceneTest, SceneIdsWrapFrom65535BackTo1)
{
    LoadCatalogue({Scene("Bust1")});
    CAnimPlayer& player = CAnimPlayer::Get();
    // Ids run from 1 to 65535. 0 is left out when they wrap, because CreateScene returns it for a
    // scene that is not in the catalogue.
    player.SetNextId(65535);
    const int a = player.CreateScene(bStringHash("Bust1"), 0);
    const int b = player.CreateScene(bStringHash("Bust1"), 0);
    EXPECT_EQ(a, 65535);
    EXPECT_EQ(b, 1);
    EXPECT_NE(player.FindScene(a), nullptr);
    EXPECT_TRUE(player.StopScene(a, true));
    EXPECT_EQ(player.FindScene(a), nullptr);
    EXPECT_FALSE(player.StopScene(a, true));
    EXPECT_EQ(player.CreateScene(bStringHash("NotThere"), 0), 0);
    player.StopCurrent();
    // Scene `a` is gone and `b` is still counted after StopCurrent, so that call does not remove
    // it from the player.
    EXPECT_EQ(player.LiveCount(), 1);
}

TEST_F(CutSceneTest, AtTheEndEveryCarLeavesWithItsAnimationsVelocityAtTheReleaseTime)
{
    LoadCatalogue({Scene("Chase")});
    FakeSceneServices services;
    CAnimPlayer& player = CAnimPlayer::Get();
    player.SetServices(&services);
    const int id = player.CreateScene(bStringHash("Chase"), 0);
    CAnimScene* scene = player.FindScene(id);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->CarCount(), 2);
    // Mode 3 is set while the scene holds the car, and 0 once it has let it go, as checked at the
    // end.
    EXPECT_EQ(services.cars[0].mode, 3);
    scene->Pause();
    scene->Play();
    // 30 steps of 1/30 s make 1 s, so a car at 2 m/s stands at 2 m.
    for (int i = 0; i < 30; ++i)
        scene->Update(1.0f / 30.0f);
    // The animation's world x is the simulation's z.
    EXPECT_NEAR(services.cars[0].position.z, 2.0f, 1e-3f);
    // The result is the index of the car and not a success flag, so 1 means the second car.
    EXPECT_EQ(scene->ReleaseCar(&services.cars[1]), 1);
    const int held = services.cars[1].placements;
    scene->Update(1.0f / 30.0f);
    EXPECT_EQ(services.cars[1].placements, held) << "a released car is not driven";
    // Values that no step would produce. They show that stopping the scene writes both velocities,
    // including that of the car released earlier.
    services.cars[0].linear = services.cars[1].linear = bVector3{9, 9, 9};
    player.StopScene(id, true);
    for (const FakeCar& car : services.cars) {
        EXPECT_NEAR(car.linear.z, 2.0f, 1e-3f);
        EXPECT_NEAR(car.linear.x, 0.0f, 1e-4f);
        EXPECT_EQ(car.mode, 0);
    }
}

// Speeds up along world x: at time t it moves at 2t m/s.
class SpeedingAnimation final : public NISCarAnimation {
public:
    float Duration() const override { return 4.0f; }
    // The speed is different at every moment, so the velocity a car leaves with tells at which
    // time it was taken.
    bool Sample(float t, bVector3* p, bVector4* q) const override
    {
        *p = bVector3{t * t, 0.0f, 0.0f};
        *q = bVector4{0, 0, 0, 1};
        return true;
    }
};

// Two speeding cars; the release time comes from the game's own services, that is from the
// cinematic takes loaded for the scene.
class TakeTimedSceneServices final : public CAnimSceneServices {
public:
    int LentCarCount() override { return 2; }
    NISCarVehicle* LentCar(int i) override { return &cars[i]; }
    NISCarAnimation* CarAnimation(uint32_t, int) override { return &animation; }
    float ReleaseTime(int kind, uint32_t key, int take) override
    {
        return CutSceneGame::SceneServices().ReleaseTime(kind, key, take);
    }
    float AnimationLength(uint32_t) override { return 4.0f; }
    FakeCar cars[2];
    SpeedingAnimation animation;
};

// Adds the cinematic system to the cut-scene fixture, for the scenes whose release time is read
// from loaded takes.
class CutSceneTakeTest : public CutSceneTest {
protected:
    void SetUp() override
    {
        CutSceneTest::SetUp();
        // Shut down before Init so that takes and state left by an earlier test do not reach this
        // one.
        ICEManager::Shutdown();
        ICEContextList::ReleaseAll();
        ICEManager::Init();
    }
    void TearDown() override
    {
        // The system is stopped before the take payloads are unloaded and their bytes freed, so
        // nothing it still holds refers to them. The base fixture is torn down last.
        ICEManager::Shutdown();
        for (auto& p : payloads)
            ICEUnloadTakePayload(p.data(), p.size());
        payloads.clear();
        ICEContextList::ReleaseAll();
        ResetAllCamerasForTests();
        CutSceneTest::TearDown();
    }
    // One group of takes for the scene `name` in the cinematic context of chunk id `contextId`.
    void LoadTakes(uint32_t contextId, const char* name, const std::vector<nrtools::TakeSpec>& takes, int linked = -1)
    {
        nrtools::TakeContextSpec c;
        c.chunkId = contextId;
        c.groups.push_back(nrtools::TakeGroupSpec{0, bStringHash(name), takes});
        // A later push_back may move the inner vectors, but their heap buffers stay where they
        // are. The addresses given to the take loader hold until TearDown unloads them.
        payloads.push_back(nrtools::WriteTakePayload({c}));
        // `linked` is the number of takes expected to be accepted, where a negative value means
        // all of them. The damaged takes pass 0.
        ASSERT_EQ(ICELoadTakePayload(payloads.back().data(), payloads.back().size()),
                  linked < 0 ? int(takes.size()) : linked);
    }
    static nrtools::TakeSpec Plain(float length) { return icetest::OneChannelTake(length, ICE::kChTime, 1, 2); }
    std::vector<std::vector<uint8_t>> payloads;
};

constexpr uint32_t kFinishContext = 0x80000004u; // context 1, the finish scenes

TEST_F(CutSceneTakeTest, TheReleaseTimeIsWhereTheScenesTakeEnds)
{
    chooser.Set("Chase", Kind(1));
    chooser.Set("Other", Kind(0));
    LoadCatalogue({Scene("Chase"), Scene("Other")});
    // "Chase": two plain takes. "Relay": a master take of 6 s (asked for first) whose second, last
    // used segment, from 1/3 to 2/3, plays sub-take 1 (4 s) from its middle: it ends at
    // 4 x 0.5 + 6 / 3 = 4 s of scene time.
    nrtools::TakeSpec master = icetest::OneChannelTake(6.0f, ICE::kChAssembly, 3, 0);
    // 21845 and 43690 are one and two thirds of 65535, so the three segments are equally long: 2 s
    // each in a take of 6 s.
    master.channels[ICE::kChAssembly].segmentStarts = {21845, 43690};
    // Each row holds one value per segment. The first plays sub-take 0 from its start, the second
    // sub-take 1 from its middle, and the third plays none, so the scene's end is decided by the
    // second.
    master.codes[ICE::kContainsSubtake] = {1, 1, 0};
    master.codes[ICE::kTakeNumber] = {0, 1, 0};
    master.codes[ICE::kTakeStart] = {nrtools::TakeCodeOf(ICE::kTakeStart, 0.0f),
                                     nrtools::TakeCodeOf(ICE::kTakeStart, 0.5f), 0};
    LoadTakes(kFinishContext, "Chase", {Plain(2.5f), Plain(3.0f)});
    LoadTakes(kFinishContext, "Relay", {master, Plain(2.0f), Plain(4.0f)});
    CAnimSceneServices& game = CutSceneGame::SceneServices();
    const uint32_t chase = bStringHash("Chase");
    EXPECT_FLOAT_EQ(game.ReleaseTime(1, chase, 0), 2.5f);
    EXPECT_FLOAT_EQ(game.ReleaseTime(1, chase, 1), 3.0f);
    EXPECT_NEAR(game.ReleaseTime(1, bStringHash("Relay"), 0), 4.0f, 0.01f) << "a master take in scene time";
    EXPECT_EQ(game.ReleaseTime(1, chase, 5), 0.0f) << "no such take";
    // The key is the same and only the kind differs: kind 1 looks in the finish context, kind 0 in
    // another one that has no take for it.
    EXPECT_EQ(game.ReleaseTime(0, chase, 0), 0.0f) << "the takes belong to the finish context only";
    // Takes of damaged lengths are not linked, so they hand no car back late.
    LoadTakes(kFinishContext, "Broken", {Plain(std::numeric_limits<float>::infinity()), Plain(std::nanf("")), Plain(-2.0f)},
              0);
    for (int take = 0; take < 3; ++take)
        EXPECT_EQ(game.ReleaseTime(1, bStringHash("Broken"), take), 0.0f) << "a damaged length, take " << take;
    EXPECT_FALSE(ICEManager::IsActive()) << "the query leaves the cinematic system idle";

    TakeTimedSceneServices services;
    CAnimPlayer& player = CAnimPlayer::Get();
    player.SetServices(&services);
    const int id = player.CreateScene(chase, 0);
    CAnimScene* scene = player.FindScene(id);
    ASSERT_NE(scene, nullptr);
    // The scene was created for take 0, so it uses the 2.5 s of the first take and not the 3 s of
    // the second.
    EXPECT_FLOAT_EQ(scene->ReleaseTime(), 2.5f);
    EXPECT_EQ(scene->Car(1).releaseTime, 2.5f);
    scene->Pause();
    scene->Play();
    for (int i = 0; i < 30; ++i)
        scene->Update(1.0f / 30.0f);
    // Car 1 is handed back at 1 s; the scene plays on past the release time.
    EXPECT_EQ(scene->ReleaseCar(&services.cars[1]), 1);
    // 75 more steps are 2.5 s, which brings the scene to 3.5 s: past the release time of 2.5 s and
    // still inside the animation's 4 s. At 2t the speed is 2 m/s when car 1 is let go and 7 m/s
    // when the scene stops, so neither can be mistaken for the 5 expected at release.
    for (int i = 0; i < 75; ++i)
        scene->Update(1.0f / 30.0f);
    services.cars[0].linear = services.cars[1].linear = bVector3{9, 9, 9};
    player.StopScene(id, true);
    // Both leave with the animation's speed at 2.5 s (2 x 2.5, measured over the next 1/30 s),
    // not with the speed at the moment the scene ended or car 1 was let go.
    for (const FakeCar& car : services.cars) {
        // The position is t squared, so over one step from 2.5 s the measured speed is (2.5333^2 -
        // 2.5^2) x 30 = 5.0333, that is 5 plus the length of the step.
        EXPECT_NEAR(car.linear.z, 5.0f + 1.0f / 30.0f, 1e-3f);
        EXPECT_NEAR(car.linear.x, 0.0f, 1e-4f);
    }

    // A scene of a kind whose context holds no take releases at 0 s: cars leave at rest.
    const int other = player.CreateScene(bStringHash("Other"), 0);
    ASSERT_NE(player.FindScene(other), nullptr);
    EXPECT_EQ(player.FindScene(other)->ReleaseTime(), 0.0f);
    player.StopScene(other, true);
}

// Slides along world y (the simulation's -x) with a steering channel of `steer`.
class SlideAnimation final : public NISCarAnimation {
public:
    explicit SlideAnimation(float s) : steer(s) {}
    float Duration() const override { return 4.0f; }
    bool Sample(float t, bVector3* p, bVector4* q) const override
    {
        *p = bVector3{0.0f, 2.0f * t, 0.0f};
        *q = bVector4{0, 0, 0, 1};
        return true;
    }
    // The fixed channels have different values so that each can be recognised in what the car
    // receives: 0.25 and 0.75 arrive unchanged, 0.5 arrives as 50 and 0.2 as 20.
    bool SampleMeta(float, bVector3* m, bVector3* b) const override
    {
        *m = bVector3{steer, 0.5f, 0.25f};
        *b = bVector3{0.2f, 3.0f, 0.75f};
        return true;
    }
    float steer;
};

class ControlledCar final : public NISCarVehicle {
public:
    void GetBody(bVector3* p, bVector4* q) const override
    {
        *p = bVector3{0, 0, 0};
        *q = bVector4{0, 0, 0, 1};
    }
    void PlaceHard(const bVector3&, const bVector4&) override {}
    void SetVelocities(const bVector3&, const bVector3&) override {}
    void SetControls(float s, float c2, float c3, float c4, float c5, bool flag) override
    {
        controls[0] = s, controls[1] = c2, controls[2] = c3, controls[3] = c4, controls[4] = c5;
        nos = flag;
    }
    void SetSceneControl(float v) override { scene = v; }
    void SetAttachmentValues(float a, float b) override { attach[0] = a, attach[1] = b; }
    float controls[5] = {};
    // Starts as true so that the test can tell a flag that was set to false from one that was
    // never set.
    bool nos = true;
    float scene = 0.0f;
    float attach[2] = {};
};

TEST_F(CutSceneTest, SteeringIsTheCounterSteerAloneAtZeroAndFullLockAtOne)
{
    struct Case {
        float steer, expect;
    };
    // Sliding at 2 m/s along the car's -x: the counter-steer term is 2 x 0.035.
    const Case cases[] = {{0.0f, 0.07f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {0.5f, 0.535f}};
    for (const Case& c : cases) {
        SlideAnimation animation(c.steer);
        ControlledCar car;
        CNISCarController controller;
        bMatrix4 placement;
        bIdentityMatrix(&placement);
        controller.Bind(0, &car, &animation, placement, 1.0f);
        for (int i = 0; i < 10; ++i)
            controller.Advance(1.0f / 30.0f);
        // The counter-steer is weighted by what the channel leaves free: steer + 0.07 x (1 -
        // |steer|). For 0.5 this is 0.5 + 0.07 x 0.5 = 0.535; at 1 and -1 nothing of it is left,
        // and at 0 it is the whole result.
        EXPECT_NEAR(controller.steeringOutput, c.expect, 1e-4f) << c.steer;
        EXPECT_NEAR(car.controls[0], c.expect, 1e-4f) << c.steer;
        EXPECT_EQ(car.controls[1], 1.0f);
        EXPECT_EQ(car.controls[2], 0.25f);
        EXPECT_EQ(car.controls[3], 0.75f);
        EXPECT_EQ(car.controls[4], 1.0f);
        EXPECT_FALSE(car.nos);
        EXPECT_FLOAT_EQ(car.scene, 50.0f);
        EXPECT_FLOAT_EQ(car.attach[0], 20.0f);
        EXPECT_FLOAT_EQ(car.attach[1], 100.0f);
        // The car and the animation are locals of this loop, so the controller lets go of them
        // before they are destroyed.
        controller.Release();
    }
}

TEST_F(CutSceneTest, PauseThenPlayReattachesTheCarsOnlyOnce)
{
    LoadCatalogue({Scene("Chase")});
    FakeSceneServices services;
    CAnimPlayer::Get().SetServices(&services);
    CAnimScene* scene = CAnimPlayer::Get().FindScene(CAnimPlayer::Get().CreateScene(bStringHash("Chase"), 0));
    ASSERT_NE(scene, nullptr);
    scene->Pause();
    EXPECT_TRUE(scene->IsPaused());
    scene->ReleaseCar(&services.cars[0]);
    scene->Play();
    EXPECT_TRUE(scene->IsPlaying());
    // Play resumes the scene but does not take back a car that was released during the pause. That
    // takes an explicit ReattachCar, whose result is again the index: 0 is the first car, not a
    // failure.
    EXPECT_TRUE(scene->Car(0).released);
    EXPECT_EQ(scene->ReattachCar(&services.cars[0]), 0);
    EXPECT_FALSE(scene->Car(0).released);
    // Done here and not left to TearDown, because `services` is a local object and the scene still
    // uses its cars.
    CAnimPlayer::Get().DestroyAll();
}

TEST_F(CutSceneTest, ASceneThatNeverEndsKeepsPlayingAfterFinish)
{
    NISAttributes forever = Kind(10);
    forever.neverEnds = true;
    chooser.Set("Forever", forever);
    chooser.Set("Once", Kind(10));
    LoadCatalogue({Scene("Forever"), Scene("Once")});
    FakeSceneServices services;
    CAnimPlayer::Get().SetServices(&services);
    CAnimScene* a = CAnimPlayer::Get().FindScene(CAnimPlayer::Get().CreateScene(bStringHash("Forever"), 0));
    CAnimScene* b = CAnimPlayer::Get().FindScene(CAnimPlayer::Get().CreateScene(bStringHash("Once"), 0));
    a->Play();
    b->Play();
    a->Finish();
    b->Finish();
    // Both scenes report their end to the game, yet only "Once" becomes finished. The next updates
    // show the difference: "Forever" moves on to 0.5 s while "Once" stays at 0.
    EXPECT_EQ(services.ended, 2);
    EXPECT_FALSE(a->IsFinished());
    EXPECT_TRUE(b->IsFinished());
    a->Update(0.5f);
    b->Update(0.5f);
    EXPECT_FLOAT_EQ(a->GetTime(), 0.5f);
    EXPECT_FLOAT_EQ(b->GetTime(), 0.0f);
    a->SeekToRelease();
    // The time comes from the services' ReleaseTime and not from the 0.5 s played so far.
    EXPECT_FLOAT_EQ(a->GetTime(), 1.5f);
    CAnimPlayer::Get().DestroyAll();
}

// A character reduced to its type, 1, and whether it is the perpetrator, which is what matching it
// with a driver needs.
class FakeCharacter final : public IAnimEntity {
public:
    explicit FakeCharacter(bool p) : perp(p) {}
    bool Init(const NISSceneEntity&, SpaceNode*, uint32_t, const bMatrix4&) override { return true; }
    void Release() override {}
    SpaceNode* GetSpaceNode() override { return nullptr; }
    int GetType() const override { return 1; }
    bool IsPerpetrator() const override { return perp; }
    bool perp;
};

class DriverServices final : public CAnimSceneServices {
public:
    int LentCarCount() override { return 2; }
    NISCarVehicle* LentCar(int i) override { return &cars[i]; }
    // Car 0 has driver class 0, which the perpetrator stands in for, and car 1 has class 3, which
    // any other character does.
    int CarDriverClass(int i) override { return i == 0 ? 0 : 3; }
    void SetDriverHidden(int i, bool hide) override { hidden[i] = hide ? 1 : 0, ++calls; }
    FakeCar cars[2];
    // -1 marks a car that was never told anything, which differs from 0, told to show its driver.
    int hidden[2] = {-1, -1};
    int calls = 0;
};

TEST_F(CutSceneTest, SceneCharactersStandInForTheDriversTheyMatch)
{
    LoadCatalogue({Scene("Bust1")});
    DriverServices services;
    CAnimPlayer::Get().SetServices(&services);
    CAnimScene* scene = CAnimPlayer::Get().FindScene(CAnimPlayer::Get().CreateScene(bStringHash("Bust1"), 0));
    ASSERT_NE(scene, nullptr);
    scene->HideDrivers(true);
    EXPECT_EQ(services.calls, 0) << "no characters: no car changes";
    scene->AdoptEntity(std::make_unique<FakeCharacter>(true));
    scene->HideDrivers(true);
    EXPECT_EQ(services.hidden[0], 1);
    EXPECT_EQ(services.hidden[1], -1);
    // Adding a character changes nothing by itself; HideDrivers has to be called again to match
    // the characters now in the scene.
    scene->AdoptEntity(std::make_unique<FakeCharacter>(false));
    scene->HideDrivers(true);
    EXPECT_EQ(services.hidden[1], 1);
    // Destroying the scene calls SetDriverHidden again to show the drivers, so it has to happen
    // while the services still exist.
    CAnimPlayer::Get().DestroyAll();
    EXPECT_EQ(services.hidden[0], 0) << "shown again when the scene goes";
    EXPECT_EQ(services.hidden[1], 0);
}

TEST_F(CutSceneTest, PropEntitiesHangFromTheSceneNode)
{
    LoadCatalogue({Scene("Props")});
    nrtools::ChunkWriter w;
    // The prop's first solid key at payload offset 80 (76 bytes after the type word).
    std::vector<uint8_t> propBytes(92, 0);
    const uint32_t sign = bStringHash("SIGN");
    std::memcpy(propBytes.data() + 76, &sign, 4);
    nrtools::WriteNISSceneData(w, bStringHash("Props"), {{2, propBytes}, {9, {}}});
    Stream data(w.Bytes());
    data.Load();
    CAnimScene* scene = CAnimPlayer::Get().FindScene(CAnimPlayer::Get().CreateScene(bStringHash("Props"), 0));
    ASSERT_NE(scene, nullptr);
    // The scene data lists two entities, but no entity is made for type 9, and the unknown one
    // does not keep the scene from being created.
    ASSERT_EQ(scene->EntityCount(), 1);
    IAnimEntity* prop = scene->Entity(0);
    EXPECT_EQ(prop->GetType(), 2);
    ASSERT_NE(prop->GetSpaceNode(), nullptr);
    EXPECT_EQ(prop->GetSpaceNode()->Parent(), scene->SceneNode());
    ASSERT_NE(prop->GetModel(), nullptr);
    // No solid named "SIGN" is loaded, so the model is empty. The prop is still found by that name
    // further down, since the lookup goes by the key in its payload.
    EXPECT_EQ(prop->GetModel()->ModelCount(), 0);
    EXPECT_EQ(scene->FindEntity("NOT_A_PROP"), nullptr);
    EXPECT_EQ(scene->FindEntity("SIGN"), prop);
    // The scene is destroyed before the chunk bytes it was made from are unloaded.
    CAnimPlayer::Get().DestroyAll();
    data.Unload();
}

// ---- audio and the arrest listener ----

class RecordingPorts final : public NISAudioPorts {
public:
    // Every call but the pursuit breaker adds a word to one log, so a test can check the order of
    // calls as well as the calls themselves.
    void SendSceneAudioStart() override { log += "start;"; }
    void QueueSoundState() override { log += "state;"; }
    void SceneAudio(bool start, uint32_t, int32_t) override { log += start ? "on;" : "off;"; }
    void PauseAudio(bool paused, uint32_t, int32_t) override { log += paused ? "pause;" : "resume;"; }
    bool HasReverb() override { return true; }
    void LoadReverb(const std::string& path) override { log += path + ";"; }
    void ApplyReverb() override { log += "reverb;"; }
    void SendPursuitBreaker(uint32_t key) override
    {
        ++breakers;
        breakerKey = key;
    }
    std::string log;
    int breakers = 0;
    uint32_t breakerKey = 0;
};

TEST_F(CutSceneTest, DestroyingTheAudioOfAKind4SceneSendsOnePursuitBreaker)
{
    RecordingPorts ports;
    NISAudioPorts::Install(&ports);
    {
        // The block ends the audio's life at a known point. Start, sound state, scene audio and
        // reverb file come from the constructor; the breaker is sent only on destruction, which is
        // why the count is still 0 inside the block.
        CNISAudio audio("Breaker01", 0x1234, 4, 0);
        EXPECT_EQ(ports.log, "start;state;on;sound\\NISRevData\\Breaker01.bin;");
        audio.OnPause();
        audio.OnUnPause();
        EXPECT_EQ(ports.breakers, 0);
    }
    EXPECT_EQ(ports.breakers, 1);
    EXPECT_EQ(ports.breakerKey, 0x1234u);
    EXPECT_NE(ports.log.find("pause;resume;reverb;off;"), std::string::npos);
    { CNISAudio other("Intro01", 0x99, 2, 0); }
    EXPECT_EQ(ports.breakers, 1);
    // Playing only the audio of a kind 4 scene counts as a breaker too, without any CNISAudio
    // object being kept.
    PlayNISAudioOnly(0x77, 4, 0);
    EXPECT_EQ(ports.breakers, 2);
}

// The default ports hand a scene's audio to the game audio behind its seam: its start and end,
// pause, rev data, readiness and the scene start's game-state flag.
class SceneAudioSeamRecorder final : public IAudio {
public:
    void NISSceneAudio(bool start, uint32_t key, int32_t value) override
    {
        log += (start ? "on " : "off ") + std::to_string(key) + " " + std::to_string(value) + ";";
    }
    void NISPauseAudio(bool paused, uint32_t, int32_t) override { log += paused ? "pause;" : "resume;"; }
    bool NISAcceptsScene(uint32_t key, int32_t) override { return key != 0x66; }
    bool NISHasReverb() override { return true; }
    void NISLoadReverb(const std::string& path) override { log += path + ";"; }
    void NISApplyReverb() override { log += "reverb;"; }
    bool IsSoundOff() override { return soundOff; }
    bool SoundSystemExists() override { return true; }
    bool IsAssetQueueBusy() override { return busy; }
    void SetGameStateFlag(int32_t flag, bool raised, const char*) override
    {
        log += "flag " + std::to_string(flag) + (raised ? " up;" : " down;");
    }
    std::string log;
    bool soundOff = false, busy = false;
};

TEST_F(CutSceneTest, TheDefaultAudioPortsHandTheScenesAudioToTheGameAudio)
{
    SceneAudioSeamRecorder audio;
    // Install(nullptr) on the ports selects the default ones, which pass each call to whatever
    // stands behind this seam. The recorder is a local object and is removed from the seam before
    // the test returns.
    Seam<IAudio>::Install(&audio);
    NISAudioPorts::Install(nullptr);
    {
        CNISAudio scene("Intro01", 0x99, 2, 3);
        scene.OnPause();
        scene.OnUnPause();
    }
    // The key is logged in decimal: 0x99 is 153. The 3 after it is the value given to the
    // constructor.
    EXPECT_EQ(audio.log, "on 153 3;sound\\NISRevData\\Intro01.bin;pause;resume;reverb;off 153 3;");
    audio.log.clear();
    NISSceneStartAudio(0x99, 3, 2);
    EXPECT_EQ(audio.log, "flag 7 up;");
    EXPECT_TRUE(IsNISAudioReady(0x99, 3));
    EXPECT_FALSE(IsNISAudioReady(0x66, 3)); // the sound system does not take it
    audio.busy = true;
    EXPECT_FALSE(IsNISAudioReady(0x99, 3));
    // The queue is still busy here, so the scene is ready only because there is no sound to wait
    // for.
    audio.soundOff = true;
    EXPECT_TRUE(IsNISAudioReady(0x99, 3));
    Seam<IAudio>::Install(nullptr);
    // Without the game audio, sound is off: a scene never waits for its audio.
    EXPECT_TRUE(IsNISAudioReady(0x66, 3));
}

class StartPorts final : public NISAudioPorts {
public:
    void SendGameStateMessage(uint32_t, int32_t) override { log += "state;"; }
    void ForwardToSpeech(uint32_t, int32_t) override { log += "speech;"; }
    // Logs flag and value as a pair, so "1=10;" is flag 1 set to 10.
    void SetGameStateFlag(int flag, int value) override { log += std::to_string(flag) + "=" + std::to_string(value) + ";"; }
    bool IsSoundOff() override { return off; }
    bool HasSoundSystem() override { return system; }
    bool AcceptsScene(uint32_t, int32_t) override { return accepts; }
    bool IsAssetQueueBusy() override { return busy; }
    std::string log;
    bool off = false, system = true, accepts = true, busy = false;
};

TEST_F(CutSceneTest, TheSceneStartSetsTheAudioStateByKindAndWaitsForTheSoundSystem)
{
    StartPorts ports;
    NISAudioPorts::Install(&ports);
    // Each kind sends the game-state message. Kind 3 also goes to speech and sets flag 1 to 10,
    // kind 2 sets it to 7, and kind 4 leaves it alone.
    const struct {
        int kind;
        const char* log;
    } cases[] = {{3, "state;speech;1=10;"}, {4, "state;"}, {2, "state;1=7;"}};
    for (const auto& c : cases) {
        ports.log.clear();
        NISSceneStartAudio(1, 0, c.kind);
        EXPECT_EQ(ports.log, c.log) << c.kind;
    }
    // With sound on, a scene is ready when there is a sound system, it accepts the scene and the
    // asset queue is idle. The steps below take these away. Sound being off overrides them all: at
    // the end it is ready although the system is missing and the scene is refused.
    EXPECT_TRUE(IsNISAudioReady(1, 0));
    ports.busy = true;
    EXPECT_FALSE(IsNISAudioReady(1, 0));
    ports.busy = false;
    ports.accepts = false;
    EXPECT_FALSE(IsNISAudioReady(1, 0));
    ports.system = false;
    EXPECT_FALSE(IsNISAudioReady(1, 0));
    ports.off = true;
    EXPECT_TRUE(IsNISAudioReady(1, 0));
    NISAudioPorts::Install(nullptr);
}

class FakeListenerServices final : public NISListenerServices {
public:
    int PlayingSceneKind() override { return playing; }
    // Stopping also clears the playing kind, so after this the listener sees no scene running.
    void StopPlayingScene() override
    {
        ++stopped;
        playing = -1;
    }
    bool IsOnline() override { return online; }
    void PlayScene(const std::string& name) override { played.push_back(name); }
    bool GameStatusIsZero() override { return statusZero; }
    void PostShowResults(uint32_t value) override { results.push_back(value); }
    int playing = -1;
    int stopped = 0;
    bool online = false;
    bool statusZero = true;
    std::vector<std::string> played;
    std::vector<uint32_t> results;
};

TEST_F(CutSceneTest, AnArrestReplacesAPursuitBreakerAndIsIgnoredDuringOtherScenes)
{
    FakeListenerServices game;
    NISListener listener(&game);
    // A kind 2 scene is playing, and an arrest must neither stop it nor start its own. Only a kind
    // 4 scene gives way, as the second arrest shows.
    game.playing = 2;
    listener.OnArrest(3);
    EXPECT_TRUE(game.played.empty());
    EXPECT_EQ(game.stopped, 0);
    game.playing = 4;
    listener.OnArrest(3);
    EXPECT_EQ(game.stopped, 1);
    ASSERT_EQ(game.played.size(), 1u);
    // No catalogue is loaded, so no arrest scene fits and the listener asks for one with an empty
    // name.
    EXPECT_EQ(game.played[0], "");
    EXPECT_EQ(CNISChooser::Get().ArrestLocationKey(), 3);
    EXPECT_TRUE(listener.AwaitingSceneEnd());
    listener.OnArrestSceneEnded();
    ASSERT_EQ(game.results.size(), 1u);
    EXPECT_EQ(game.results[0], 10u);
    EXPECT_FALSE(listener.AwaitingSceneEnd());
    // Nothing is awaited any more, so a second end must not post the results again.
    listener.OnArrestSceneEnded();
    EXPECT_EQ(game.results.size(), 1u);
    game.online = true;
    listener.OnArrest(1);
    EXPECT_EQ(game.played.back(), "auto");
}

TEST_F(CutSceneTest, TheCameraSeamChoosesScenesAndOwnsTheSceneAudio)
{
    NISAttributes breaker = Kind(4);
    chooser.Set("Breaker01", breaker);
    LoadCatalogue({Scene("Breaker01")});
    ICameras& cameras = Seam<ICameras>::Get();
    // The seam takes the category as text. With no scene of that kind in the catalogue, the name
    // asked for comes back.
    EXPECT_STREQ(cameras.ChooseScene("Intro", "Missing"), "Missing");
    EXPECT_STREQ(cameras.ChooseScene("NISPursuitBreaker", "Breaker01"), "Breaker01");
    RecordingPorts ports;
    NISAudioPorts::Install(&ports);
    // The scene activity names its scene by the attribute key of the scene's name (as it does for
    // every other scene call), not by the catalogue's hash: the audio takes the catalogued name.
    const uint32_t key = Attrib::StringToLowerCaseKey("Breaker01");
    cameras.CreateSceneAudio(key, 0);
    EXPECT_NE(ports.log.find("sound\\NISRevData\\Breaker01.bin"), std::string::npos) << ports.log;
    // A release with the key of another scene is ignored. Only the owner's key destroys the audio,
    // which sends the breaker of this kind 4 scene, and repeating it finds nothing left to
    // destroy.
    cameras.ReleaseSceneAudio(Attrib::StringToLowerCaseKey("Other"));
    EXPECT_EQ(ports.breakers, 0);
    cameras.ReleaseSceneAudio(key);
    EXPECT_EQ(ports.breakers, 1);
    cameras.ReleaseSceneAudio(key);
    EXPECT_EQ(ports.breakers, 1);
    NISAudioPorts::Install(nullptr);
}

TEST_F(CutSceneTest, TheListenerActivityHearsArrestsOnItsPortsAndLetsGoOfThem)
{
    eventtest::PostOfficeEvents events;
    ASSERT_TRUE(events.Start());
    // Other code may have handlers registered too, so the counts below are compared with this
    // starting value.
    const uint32_t handlers = Pellian::System::HandlerCount();
    FakeListenerServices game;
    {
        NISListenerActivity activity(&game);
        EXPECT_EQ(Pellian::System::HandlerCount(), handlers + 3);
        Pellian::Message arrest{NISListenerActivity::kArrestType, 0, sizeof(Pellian::Message), 6};
        Pellian::PortMessage::SendNow(&arrest, NISListenerActivity::kArrestPort);
        ASSERT_EQ(game.played.size(), 1u);
        EXPECT_EQ(CNISChooser::Get().ArrestLocationKey(), 6);
        // An arrest adds a fourth handler, the one for the end of its scene. It is removed once
        // that end has arrived, which brings the count back to three.
        EXPECT_EQ(Pellian::System::HandlerCount(), handlers + 4);
        // Sent to the same port as the arrest with a different type: the listener has to go by the
        // type and not only by the port.
        Pellian::Message ignored{NISListenerActivity::kIgnoredType, 0, sizeof(Pellian::Message), 1};
        Pellian::PortMessage::SendNow(&ignored, NISListenerActivity::kArrestPort);
        EXPECT_EQ(game.played.size(), 1u);
        Pellian::Message end{NISListenerActivity::kSceneEndType, 0, 12, 0};
        Pellian::PortMessage::SendNow(&end, NISListenerActivity::kSceneEndPort);
        ASSERT_EQ(game.results.size(), 1u);
        EXPECT_EQ(game.results[0], 10u);
        EXPECT_EQ(Pellian::System::HandlerCount(), handlers + 3);
        // Leaves the activity waiting for a scene end, with four handlers registered, so that its
        // destruction has to remove the extra one as well as the usual three.
        Pellian::PortMessage::SendNow(&arrest, NISListenerActivity::kArrestPort);
    }
    EXPECT_EQ(Pellian::System::HandlerCount(), handlers);
}

} // namespace cutscenetest
