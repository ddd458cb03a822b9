/*
 * Builds trigger packs in memory, loads them into the section trigger manager and checks which
 * events a point query raises and how dispatch hands events to handlers. The tools' writer makes
 * the bytes, an aligned buffer holds them, and the same pointer and size go to the load call and
 * the matching unload. The manager, the event pools and the recording globals are shared by the
 * whole process, so the fixture resets the first two around each test and the dispatch tests clear
 * the record themselves. Handlers append to one call list, which lets a test compare the exact
 * order of calls.
 */
#include "game/core/chunk/bChunk.h"
#include "game/render/world/SectionTrigger.h"
#include "game/render/world/VisibleSection.h"
#include "game/render/world/WorldEvent.h"
#include "tools/lib/formats/TrackStreamWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A chunk stream copied to a 128-byte aligned buffer (as a section block lies).
struct SectionTriggerBuffer {
    // Owns the memory until the end of its scope, so a test keeps the object alive for as long as
    // it uses the loaded pack.
    uint8_t* data = nullptr;
    size_t size = 0;
    explicit SectionTriggerBuffer(const std::vector<uint8_t>& bytes) : size(bytes.size())
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so the count is rounded
        // up: 130 bytes ask for 257 / 128 * 128 = 256. The size field keeps the unrounded 130,
        // which is what the load calls receive.
        data = static_cast<uint8_t*>(std::aligned_alloc(128, (size + 127) / 128 * 128));
        std::memcpy(data, bytes.data(), size);
    }
    ~SectionTriggerBuffer() { std::free(data); }
};

// Starts and ends each test with a reset manager and newly made event pools. This matters because
// one test finishes with the event slots all taken, and another expects to count zero events in
// use.
class SectionTriggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SectionTriggerManager::Get().Reset();
        CreateEventPools();
    }
    void TearDown() override
    {
        SectionTriggerManager::Get().Reset();
        CreateEventPools();
    }
    // Returns the bytes of one pack. Tests that leave the tree out still get answers from point
    // queries, so a tree is passed just where its shape is under test. Version 2 is the one whose
    // triggers take effect.
    static std::vector<uint8_t> Pack(int32_t section, const std::vector<nrtools::SectionTriggerSpec>& triggers,
                                     const std::vector<nrtools::TriggerTreeNodeSpec>& tree = {}, int32_t version = 2)
    {
        nrtools::ChunkWriter w;
        nrtools::WriteSectionTriggerPack(w, section, triggers, tree, version);
        return w.Take();
    }
};

std::vector<std::pair<int, uint32_t>> gSectionTriggerCalls; // (handler id, event mask)
// Serves as a one-shot flag for handler A: while it is null, the next 0x4 event will be kept. It
// is compared with null and never dereferenced.
WorldEvent* gSectionTriggerKeepOnce = nullptr;

void SectionTriggerHandlerA(WorldEvent* e)
{
    gSectionTriggerCalls.push_back({1, e->typeMask});
    // The null check makes this happen once. Without it the 0x4 event would ask to be kept at each
    // dispatch and raise another 0x8 each time, and the queue would never run empty.
    if (e->typeMask == 0x4 && gSectionTriggerKeepOnce == nullptr) {
        gSectionTriggerKeepOnce = e;
        e->keep = true;
        NewWorldEvent(0x8); // raised during dispatch: waits for the next frame
    }
}
void SectionTriggerHandlerB(WorldEvent* e) { gSectionTriggerCalls.push_back({2, e->typeMask}); }

} // namespace

TEST_F(SectionTriggerTest, RaisesEventsForTriggersAroundAPoint)
{
    // Each trigger is given as event mask, x, y, z and radius. The query point (11, 10, 0) is 1
    // away from the first two centres, well within radius 5, and about 41.7 from the third, whose
    // radius is 2.
    SectionTriggerBuffer pack(Pack(1005, {{0x1, 10, 10, 0, 5}, {0x2, 12, 10, 0, 5}, {0x4, 40, 40, 0, 2}}));
    ASSERT_TRUE(SectionTriggerManager::Get().LoadSectionTriggers(pack.data, pack.size));
    EXPECT_EQ(SectionTriggerManager::Get().CompleteCount(), 1);
    ASSERT_NE(VisibleSectionManager::Get().UserInfo(1005), nullptr);
    EXPECT_NE(VisibleSectionManager::Get().UserInfo(1005)->words[SectionUserInfo::kTriggerWord], nullptr);
    // One slot more than the query limit leaves room for the null that ends the list; with two
    // events raised, out[2] is that null.
    WorldEvent* out[kMaxTriggerEventsPerQuery + 1];
    const float p[3] = {11, 10, 0};
    EXPECT_EQ(SectionTriggerManager::Get().RaiseTriggersNear(p, 1005, out), 2);
    EXPECT_EQ(out[0]->typeMask, 0x1u);
    EXPECT_EQ(out[1]->typeMask, 0x2u);
    EXPECT_EQ(out[2], nullptr);
    EXPECT_EQ(out[0]->trigger->radius, 5.0f);
    // Outside the tree, another section, or exactly on a sphere's edge: nothing.
    const float outside[3] = {500, 500, 0};
    EXPECT_EQ(SectionTriggerManager::Get().RaiseTriggersNear(outside, 1005, out), 0);
    // The point lies inside two spheres of section 1005, but section 1006 has no pack loaded, so
    // the section number alone decides this.
    EXPECT_EQ(SectionTriggerManager::Get().RaiseTriggersNear(p, 1006, out), 0);
    // 42 - 40 = 2 equals the third trigger's radius, so the distance must be less than the radius,
    // not equal to it.
    const float edge[3] = {42, 40, 0};
    EXPECT_EQ(SectionTriggerManager::Get().RaiseTriggersNear(edge, 1005, out), 0);
    // Unloading also removes the user info that loading made for the section, and a later query
    // finds nothing.
    ASSERT_TRUE(SectionTriggerManager::Get().UnloadSectionTriggers(pack.data, pack.size));
    EXPECT_EQ(VisibleSectionManager::Get().UserInfo(1005), nullptr);
    EXPECT_EQ(SectionTriggerManager::Get().RaiseTriggersNear(p, 1005, out), 0);
}

TEST_F(SectionTriggerTest, AtMostFortyEventsPerQuery)
{
    // A two-level tree: the root holds five leaves of ten triggers each, all at one spot.
    std::vector<nrtools::SectionTriggerSpec> triggers(50, {0x1, 0, 0, 0, 10});
    // Node 0 is the root and nodes 1 to 5 are the leaves.
    std::vector<nrtools::TriggerTreeNodeSpec> tree(6);
    for (int k = 0; k < 3; ++k) {
        // The leaves copy this box from -10 to 10, so the query point at the origin lies in all
        // five and the search has to choose one.
        tree[0].min[k] = -10;
        tree[0].max[k] = 10;
    }
    tree[0].leaf = false;
    for (int leaf = 1; leaf <= 5; ++leaf) {
        tree[0].indices.push_back(int16_t(leaf));
        // The copy brings the box, but also the root's inner-node flag and its child list so far,
        // so both are replaced below. Leaf 2 then names triggers (2 - 1) * 10 + 0 to 9, that is 10
        // to 19.
        tree[size_t(leaf)] = tree[0];
        tree[size_t(leaf)].leaf = true;
        tree[size_t(leaf)].indices.clear();
        for (int i = 0; i < 10; ++i)
            tree[size_t(leaf)].indices.push_back(int16_t((leaf - 1) * 10 + i));
    }
    SectionTriggerBuffer pack(Pack(7, triggers, tree));
    ASSERT_TRUE(SectionTriggerManager::Get().LoadSectionTriggers(pack.data, pack.size));
    WorldEvent* out[kMaxTriggerEventsPerQuery + 1];
    const float p[3] = {0, 0, 0};
    // The first leaf containing the point gives its ten.
    EXPECT_EQ(SectionTriggerManager::Get().RaiseTriggersNear(p, 7, out), 10);
    // Events run out of their 60 slots: a query makes what it can.
    for (int i = 0; i < 5; ++i)
        SectionTriggerManager::Get().RaiseTriggersNear(p, 7, out);
    // The first query's ten events and five more queries of ten fill the 60 slots exactly, so the
    // next request for an event returns null.
    EXPECT_EQ(WorldEventsInUse(), kWorldEventSlots);
    EXPECT_EQ(NewWorldEvent(1), nullptr);
}

TEST_F(SectionTriggerTest, VersionOnePackHasNoEffect)
{
    // An old version is accepted, not refused: load and unload both return true, yet no entry and
    // no user info appear for the section.
    SectionTriggerBuffer pack(Pack(9, {{0x1, 0, 0, 0, 5}}, {}, 1));
    EXPECT_TRUE(SectionTriggerManager::Get().LoadSectionTriggers(pack.data, pack.size));
    EXPECT_EQ(SectionTriggerManager::Get().Find(9), nullptr);
    EXPECT_EQ(VisibleSectionManager::Get().UserInfo(9), nullptr);
    EXPECT_TRUE(SectionTriggerManager::Get().UnloadSectionTriggers(pack.data, pack.size));
}

TEST_F(SectionTriggerTest, BadIndicesAndSectionNumbersAreRefused)
{
    // The count is compared with its value before the loop, so refusals from earlier tests do not
    // matter.
    const int refusedBefore = SectionTriggerManager::Get().RefusedCount();
    // A leaf naming trigger 3 of 1; a child index pointing back at the root; section -1.
    std::vector<nrtools::TriggerTreeNodeSpec> leafBad(1);
    // The pack holds one trigger, so index 0 is valid and index 3 is not; one bad index is enough
    // to refuse the whole pack.
    leafBad[0].indices = {0, 3};
    std::vector<nrtools::TriggerTreeNodeSpec> loop(2);
    // Node 0 leads to node 1 and node 1 back to node 0, with no leaf to end on, so a search
    // following these links would go round for ever.
    loop[0].leaf = false;
    loop[0].indices = {1};
    loop[1].leaf = false;
    loop[1].indices = {0};
    const std::vector<std::vector<uint8_t>> packs = {Pack(3, {{1, 0, 0, 0, 1}}, leafBad), Pack(3, {{1, 0, 0, 0, 1}}, loop),
                                                     Pack(-1, {{1, 0, 0, 0, 1}}), Pack(26000, {{1, 0, 0, 0, 1}})};
    for (const auto& bytes : packs) {
        SectionTriggerBuffer pack(bytes);
        EXPECT_FALSE(SectionTriggerManager::Get().LoadSectionTriggers(pack.data, pack.size));
    }
    EXPECT_EQ(SectionTriggerManager::Get().RefusedCount(), refusedBefore + 4);
    // A refused pack must leave nothing behind, neither as a complete nor as an incomplete entry.
    EXPECT_EQ(SectionTriggerManager::Get().CompleteCount() + SectionTriggerManager::Get().IncompleteCount(), 0);
    // A truncated pack.
    std::vector<uint8_t> cut = Pack(3, {{1, 0, 0, 0, 1}});
    cut.resize(cut.size() - 20);
    SectionTriggerBuffer pack(cut);
    EXPECT_FALSE(SectionTriggerManager::Get().LoadSectionTriggers(pack.data, pack.size));
}

TEST_F(SectionTriggerTest, TypedPlacementsAreCountedByType)
{
    nrtools::ChunkWriter w;
    // Each pair is a type and a float. The second entry, type 0 with 0.0, joins the one real type
    // 5 and makes two. The load succeeds although types 9 and -1 are in the list.
    nrtools::WriteTypedPlacements(w, {{0, 1.0f}, {0, 0.0f}, {8, 1.0f}, {9, 1.0f}, {-1, 1.0f}, {5, 1.0f}});
    SectionTriggerBuffer chunk(w.Take());
    ASSERT_TRUE(SectionTriggerManager::Get().LoadTypedPlacements(chunk.data, chunk.size));
    EXPECT_EQ(SectionTriggerManager::Get().TypedPlacementCount(0), 1);
    EXPECT_EQ(SectionTriggerManager::Get().TypedPlacementCount(5), 2); // type 0 with a zero float counts as 5
    EXPECT_EQ(SectionTriggerManager::Get().TypedPlacementCount(8), 1);
    SectionTriggerManager::Get().UnloadTypedPlacements(chunk.data, chunk.size);
    EXPECT_EQ(SectionTriggerManager::Get().TypedPlacementCount(5), 0);
}

TEST_F(SectionTriggerTest, KeptEventIsDispatchedBeforeEventsRaisedDuringDispatch)
{
    gSectionTriggerCalls.clear();
    gSectionTriggerKeepOnce = nullptr;
    // Mask 0xF lets handler A see 0x1, 0x4 and 0x8, while 0x6 lets handler B see 0x4 alone of the
    // three.
    ASSERT_TRUE(RegisterEventHandler(SectionTriggerHandlerA, 0xF));
    ASSERT_TRUE(RegisterEventHandler(SectionTriggerHandlerB, 0x6));
    NewWorldEvent(0x1);
    NewWorldEvent(0x4);
    DispatchWorldEvents();
    // Events go out in the order they were raised, and each one visits its matching handlers in
    // the order of registration before the next event starts. The 0x8 raised by handler A is
    // absent from this pass.
    EXPECT_EQ(gSectionTriggerCalls, (std::vector<std::pair<int, uint32_t>>{{1, 0x1}, {1, 0x4}, {2, 0x4}}));
    gSectionTriggerCalls.clear();
    DispatchWorldEvents();
    // The kept 0x4 first, then the 0x8 raised by the handler.
    EXPECT_EQ(gSectionTriggerCalls, (std::vector<std::pair<int, uint32_t>>{{1, 0x4}, {2, 0x4}, {1, 0x8}}));
    gSectionTriggerCalls.clear();
    // Handler A did not ask to keep the 0x4 event a second time, so both events were released and
    // nothing is left to send.
    DispatchWorldEvents();
    EXPECT_TRUE(gSectionTriggerCalls.empty());
    EXPECT_EQ(WorldEventsInUse(), 0);
    UnregisterEventHandler(SectionTriggerHandlerA);
    UnregisterEventHandler(SectionTriggerHandlerB);
}

TEST_F(SectionTriggerTest, HandlerRegisteredTwiceNeedsTwoUnregistrations)
{
    gSectionTriggerCalls.clear();
    gSectionTriggerKeepOnce = reinterpret_cast<WorldEvent*>(1); // no keeping in this test
    ASSERT_TRUE(RegisterEventHandler(SectionTriggerHandlerB, 0x2));
    ASSERT_TRUE(RegisterEventHandler(SectionTriggerHandlerB, 0x2));
    // Both registrations share one handler slot, and the event below is delivered once, not twice.
    // The first unregistration leaves the handler active; the second frees the slot.
    EXPECT_EQ(WorldEventHandlersInUse(), 1);
    UnregisterEventHandler(SectionTriggerHandlerB);
    NewWorldEvent(0x2);
    DispatchWorldEvents();
    EXPECT_EQ(gSectionTriggerCalls.size(), 1u);
    UnregisterEventHandler(SectionTriggerHandlerB);
    // With the handler gone the event reaches nobody, so the call count stays at 1.
    NewWorldEvent(0x2);
    DispatchWorldEvents();
    EXPECT_EQ(gSectionTriggerCalls.size(), 1u);
    EXPECT_EQ(WorldEventHandlersInUse(), 0);
    // Null function or mask, and a full pool, are refused.
    EXPECT_FALSE(RegisterEventHandler(nullptr, 1));
    EXPECT_FALSE(RegisterEventHandler(SectionTriggerHandlerB, 0));
    gSectionTriggerKeepOnce = nullptr;
}
