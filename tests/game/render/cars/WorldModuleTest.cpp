// The render side's "World" simulation module: a simulation whose system settings list "World"
// makes the car-emitter position pool, the skid-mark pools and the boundary-marker model as it
// starts and leaves none of them, nor any dynamic surface, skid strip or clan, when it stops.
#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/core/memory/SlotPool.h"
#include "game/core/string/bStringHash.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/render/cars/CarEmitterPositions.h"
#include "game/render/cars/WorldModule.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/world/SkidMark.h"
#include "game/render/world/VisibleSection.h"
#include "game/world/DynamicSurface.h"
#include "tests/game/engine/SimTestGameState.h"
#include "tests/game/engine/TestAttributeDatabase.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSystemClass = 0x4E8DCE05;       // attribute class "system"
constexpr uint32_t kDefaultCollection = 0xEEC2271A; // "default"
constexpr uint32_t kSystemList = 0x0DFC2418;
constexpr uint32_t kPuddleClass = 0x5C0FFEE1;

// The pool of that name in the global pool list, or null.
const SlotPool* PoolNamed(const char* name)
{
    const SlotPool* head = bGetSlotPoolList().head;
    if (head == nullptr)
        return nullptr;
    const SlotPool* p = head;
    for (int guard = 0; guard < 100000; ++guard) {
        if (p->name != nullptr && std::strcmp(p->name, name) == 0)
            return p;
        p = p->next;
        if (p == head || p == nullptr)
            break;
    }
    return nullptr;
}

void ReleaseAll()
{
    DynamicSurface::RemoveAll();
    VisibleSectionManager::Get().ReleaseBoundaryMarker();
    ReleaseSkidClans();
    ReleaseSkidSetPool();
    ReleaseCarEmitterPositionPool();
}

class WorldModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sim::Stop();
        ReleaseAll();
        db.AddClass(kSystemClass, {{kSystemList, 0, 8}});
        settings = db.AddCollection(kSystemClass, kDefaultCollection);
        ASSERT_NE(settings, nullptr);
        db.AddClass(kPuddleClass, {{1, DynamicSurfaceRecord::kLayoutSize}});
    }
    void TearDown() override
    {
        simtest::StopSimulation();
        ReleaseAll();
    }
    void ListSystems(const std::vector<const char*>& names)
    {
        std::vector<float> words;
        for (const char* name : names)
            words.push_back(std::bit_cast<float>(UCrc32::HashString(name)));
        TestAttributeDatabase::SetArray(settings, 0, words);
    }
    // A puddle of radius 2 lasting 10 s.
    Attrib::Instance Puddle()
    {
        Attrib::Collection* c = db.AddCollection(kPuddleClass, 0x100);
        using namespace DynamicSurfaceRecord;
        const float curve[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
        for (int i = 0; i < 4; ++i)
            TestAttributeDatabase::SetValue(c, uint16_t(kCurve + 4 * i), curve[i]);
        TestAttributeDatabase::SetValue(c, kStartRadius, 2.0f);
        TestAttributeDatabase::SetValue(c, kEndRadius, 2.0f);
        TestAttributeDatabase::SetValue(c, kMinLifetime, 10.0f);
        TestAttributeDatabase::SetValue(c, kMaxLifetime, 10.0f);
        return Attrib::Instance(c, nullptr);
    }
    // Two skid strips in two world cells (two clans) and a puddle on the ground.
    void LayMarks()
    {
        SkidSet* a = nullptr;
        SkidSet* b = nullptr;
        const bVector3 side{0.0f, 0.25f, 0.0f};
        AppendSkidPoint(&a, bVector3{1.0f, 1.0f, 0.0f}, side, 0, 0, 1.0f);
        AppendSkidPoint(&a, bVector3{3.0f, 1.0f, 0.0f}, side, 0, 0, 1.0f);
        AppendSkidPoint(&b, bVector3{500.0f, 1.0f, 0.0f}, side, 1, 0, 1.0f);
        EndSkidMark(&a);
        EndSkidMark(&b);
        DynamicSurface::Add(bVector3{0.0f, 0.0f, 0.0f}, bVector3{0.0f, 1.0f, 0.0f}, Puddle());
    }

    TestAttributeDatabase db;
    Attrib::Collection* settings = nullptr;
};

struct MadeState {
    const SlotPool* emitters;
    const SlotPool* clans;
    const SlotPool* sets;
    const eModel* marker;
};

MadeState Made()
{
    return {PoolNamed("CarEmitterPositionSlotPool"), PoolNamed("ClanSlotPool"), PoolNamed("SkidSetSlotPool"),
            VisibleSectionManager::Get().BoundaryMarker()};
}

// Listed, the module makes the pools and the marker at the start and takes everything away at the
// stop; the next simulation makes the pools again. Unlisted, it does nothing.
TEST_F(WorldModuleTest, ASimulationListingWorldMakesItsPoolsAndLeavesNothingWhenItStops)
{
    ListSystems({"WRoadNetwork", "World"});
    simtest::StartSimulation();
    MadeState made = Made();
    ASSERT_NE(made.emitters, nullptr);
    EXPECT_EQ(made.emitters->totalSlots, 750);
    EXPECT_EQ(made.emitters->slotSize, 20);
    EXPECT_EQ(made.emitters->inUse, 0);
    ASSERT_NE(made.clans, nullptr);
    EXPECT_EQ(made.clans->totalSlots, 40);
    ASSERT_NE(made.sets, nullptr);
    EXPECT_EQ(made.sets->totalSlots, 128);
    ASSERT_NE(made.marker, nullptr);
    EXPECT_EQ(made.marker->GetNameHash(), bStringHash("MARKER_BOUNDARY"));
    EXPECT_TRUE(SkidPoolsReady());

    LayMarks();
    ASSERT_EQ(SkidSetCount(), 2);
    ASSERT_EQ(ClanCount(), 2);
    ASSERT_EQ(DynamicSurface::LiveCount(), 1);
    ASSERT_EQ(PoolNamed("SkidSetSlotPool")->inUse, 2);

    simtest::StopSimulation();
    made = Made();
    EXPECT_EQ(made.emitters, nullptr);
    EXPECT_EQ(made.clans, nullptr);
    EXPECT_EQ(made.sets, nullptr);
    EXPECT_EQ(made.marker, nullptr);
    EXPECT_EQ(CarEmitterPositionPool(), nullptr);
    EXPECT_FALSE(SkidPoolsReady());
    EXPECT_EQ(SkidSetCount(), 0);
    EXPECT_EQ(ClanCount(), 0);
    EXPECT_EQ(DynamicSurface::LiveCount(), 0);
    EXPECT_EQ(DynamicSurface::First(), nullptr);
    EXPECT_EQ(SkidTexture(0), nullptr);
    EXPECT_EQ(SkidTexture(1), nullptr);

    // The next simulation makes them again, and a strip can be laid in them.
    simtest::StartSimulation();
    made = Made();
    EXPECT_NE(made.emitters, nullptr);
    EXPECT_NE(made.clans, nullptr);
    EXPECT_NE(made.sets, nullptr);
    EXPECT_NE(made.marker, nullptr);
    SkidSet* handle = nullptr;
    AppendSkidPoint(&handle, bVector3{1.0f, 1.0f, 0.0f}, bVector3{0.0f, 0.25f, 0.0f}, 0, 0, 1.0f);
    EXPECT_NE(handle, nullptr);
    EndSkidMark(&handle);
    simtest::StopSimulation();

    // A simulation that does not list "World" leaves the render side as it is.
    ListSystems({"WRoadNetwork"});
    simtest::StartSimulation();
    made = Made();
    EXPECT_EQ(made.emitters, nullptr);
    EXPECT_EQ(made.sets, nullptr);
    EXPECT_EQ(made.marker, nullptr);
    simtest::StopSimulation();
}

// A dynamic surface left from before the simulation is gone once the module has started, and a
// pool or marker that already exists is kept, not made twice.
TEST_F(WorldModuleTest, TheStartClearsOldSurfacesAndKeepsAMarkerAndSkidPoolsThatExist)
{
    DynamicSurface::Add(bVector3{0.0f, 0.0f, 0.0f}, bVector3{0.0f, 1.0f, 0.0f}, Puddle());
    ASSERT_EQ(DynamicSurface::LiveCount(), 1);
    VisibleSectionManager::Get().CreateBoundaryMarker();
    const eModel* marker = VisibleSectionManager::Get().BoundaryMarker();
    InitClans();
    InitSkidSets(128);
    const SlotPool* sets = PoolNamed("SkidSetSlotPool");
    ListSystems({"World"});
    simtest::StartSimulation();
    EXPECT_EQ(DynamicSurface::LiveCount(), 0);
    EXPECT_EQ(VisibleSectionManager::Get().BoundaryMarker(), marker);
    EXPECT_EQ(PoolNamed("SkidSetSlotPool"), sets);
    int skidSetPools = 0;
    const SlotPool* head = bGetSlotPoolList().head;
    const SlotPool* p = head;
    for (int guard = 0; p != nullptr && guard < 100000; ++guard) {
        if (p->name != nullptr && std::strcmp(p->name, "SkidSetSlotPool") == 0)
            ++skidSetPools;
        p = p->next;
        if (p == head)
            break;
    }
    EXPECT_EQ(skidSetPools, 1);
}

// Both ends put the game clocks back to the simulation's time: the game clock to the simulated
// seconds in 1/4000 s and the 60 Hz world ticks to 1.
TEST_F(WorldModuleTest, TheStartAndTheStopResetTheGameClocks)
{
    ListSystems({"World"});
    for (int end = 0; end < 2; ++end) {
        if (end == 1)
            simtest::StartSimulation();
        gFrameCounter.worldTimeTicks = 123456;
        gFrameCounter.worldTimeSeconds = 30.864f;
        gFrameCounter.worldTicks = 77;
        gFrameCounter.worldTicksCopy = 77;
        gFrameCounter.remainder = 0.01f;
        if (end == 0)
            simtest::StartSimulation();
        else
            simtest::StopSimulation();
        EXPECT_EQ(gFrameCounter.worldTimeTicks, 0) << "end " << end;
        EXPECT_EQ(gFrameCounter.worldTimeSeconds, 0.0f) << "end " << end;
        EXPECT_EQ(gFrameCounter.worldTicks, 1) << "end " << end;
        EXPECT_EQ(gFrameCounter.worldTicksCopy, 1) << "end " << end;
        EXPECT_EQ(gFrameCounter.remainder, 0.0f) << "end " << end;
    }
}

// The start asks the cameras for the cinematic's scene groups, then resets every camera, after
// the render pools are made and before the old dynamic surfaces go.
struct RecordingCameras : ICameras {
    std::vector<std::string> calls;
    void RegisterSceneGroups() override
    {
        calls.push_back(std::string("groups") + (SkidPoolsReady() && CarEmitterPositionPool() != nullptr ? "+pools" : ""));
    }
    void ResetAllCameras() override
    {
        calls.push_back(std::string("cameras") + (DynamicSurface::LiveCount() == 1 ? "+surface" : ""));
    }
};

TEST_F(WorldModuleTest, TheStartMakesTheSceneGroupsThenResetsTheCameras)
{
    RecordingCameras cameras;
    ICameras* previous = Seam<ICameras>::Install(&cameras);
    DynamicSurface::Add(bVector3{0.0f, 0.0f, 0.0f}, bVector3{0.0f, 1.0f, 0.0f}, Puddle());
    ListSystems({"World"});
    simtest::StartSimulation();
    Seam<ICameras>::Install(previous);
    EXPECT_EQ(cameras.calls, (std::vector<std::string>{"groups+pools", "cameras+surface"}));
    EXPECT_EQ(DynamicSurface::LiveCount(), 0);
}

} // namespace
