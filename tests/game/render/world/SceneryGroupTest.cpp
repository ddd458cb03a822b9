/*
 * Checks how scenery groups switch parts of a section on and off: a group refers to toggles, each
 * toggle points at a scenery instance, and enabling or disabling the group rewrites that
 * instance's flags. The fixture loads toggles, one section and four groups as a single chunk
 * stream, and replaces the hooks with ones that write to a shared log, so tests can compare which
 * neighbours were called and in what order. Group states read as bits: 1 is enabled, 2 the
 * alternative form, and 4 is seen on BARRIER_ROAD only. Groups, hooks and barrier segments are
 * process-wide and have to be put back after each test.
 */
#include "game/render/world/SceneryGroup.h"

#include "formats/SceneryWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/world/RenderWorld.h"
#include "game/render/world/ScenerySection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Global because the recording hooks capture nothing; a test clears it before the step whose calls
// it wants to see alone.
std::vector<std::string> gSceneryGroupLog;

SceneryGroupHooks SceneryGroupRecordingHooks()
{
    SceneryGroupHooks h;
    h.refreshWorldProps = [] { gSceneryGroupLog.push_back("refresh"); };
    h.resetWorldState = [] { gSceneryGroupLog.push_back("reset"); };
    // One call gives one entry whatever the count, so indices 1 and 3 in a batch read "add 1 3",
    // while two calls would give two entries.
    h.addPhysics = [](const int16_t* indices, int count) {
        std::string s = "add";
        for (int i = 0; i < count; ++i)
            s += " " + std::to_string(indices[i]);
        gSceneryGroupLog.push_back(s);
    };
    h.removePhysics = [](int16_t index) { gSceneryGroupLog.push_back("remove " + std::to_string(index)); };
    return h;
}

// A region with toggles, one section of scenery and a set of groups, loaded for one test.
struct SceneryGroupFixture : ::testing::Test {
    // Kept for the whole test, because TearDown has to unload the same range that was loaded.
    std::vector<uint8_t> bytes;
    SceneryGroupHooks saved;

    void SetUp() override
    {
        saved = GetSceneryGroupHooks();
        SceneryGroupHooks h = SceneryGroupRecordingHooks();
        // Added here, as the recording set above leaves this hook out.
        h.restartStreamerChoice = [] { gSceneryGroupLog.push_back("restart"); };
        SetSceneryGroupHooks(h);
        gSceneryGroupLog.clear();
        nrtools::ChunkWriter w;
        // Toggles 0, 1 -> instances 0, 1 (barrier group), 2 -> instance 2 (smokeable), 3 -> instance 3 (mirror).
        nrtools::WriteSceneryGroupToggles(w, {{4001, 0, 0x18}, {4001, 1, 0x18}, {4001, 2, 0x18}, {4001, 3, 0x18}});
        nrtools::SceneryPackDesc pack;
        pack.sectionNumber = 4001;
        pack.infos.resize(1);
        pack.instances.resize(4);
        // One bit in each half: loading must turn the low half from 0x0001 into 0x0018 and leave
        // 0x10000 alone, giving 0x10018.
        pack.instances[0].flags = 0x10000u | 0x1;
        pack.instances[3].flags = kSceneryMayMirror;
        pack.toggleRefs = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
        nrtools::WriteSceneryPack(w, pack);
        // The third value is the group index seen in the log and the fifth a section of the
        // group's own. SCENERY_GROUP_OWN shares toggle 0 with BARRIER_ROAD, so a wrong flag change
        // by it would show on instance 0.
        std::vector<nrtools::SceneryGroupDesc> groups = {
            {"BARRIER_ROAD", 0, 1, 1, 0, {0, 1}},
            {"SMOKEABLE", 0, 2, 0, 0, {2}},
            {"SCENERY_GROUP_MIRROR", 0, 3, 0, 0, {3}},
            {"SCENERY_GROUP_OWN", 0, 4, 0, 25010, {0}},
        };
        // The keys are made with the same hash the tests look groups up by.
        nrtools::WriteSceneryGroups(w, groups, &bStringHash);
        bytes = w.Take();
        bLoadChunks(bytes.data(), bytes.size(), "groups test");
    }
    void TearDown() override
    {
        bUnloadChunks(bytes.data(), bytes.size(), "groups test", false);
        SetSceneryGroupHooks(saved);
    }
    SceneryInstance& Instance(int i) { return *GetSceneryInstance(4001, i); }
    // The name has to belong to a loaded group, since the lookup result is used without a null
    // check.
    int State(const char* name) { return SceneryGroupState(FindSceneryGroup(bStringHash(name))->groupIndex); }
};

} // namespace

TEST_F(SceneryGroupFixture, ListIsSortedAndDisabledTogglesHideInstancesAtLoad)
{
    const auto& list = SceneryGroups();
    ASSERT_EQ(list.size(), 4u);
    // Strictly rising keys also rule out duplicates.
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_LT(list[i - 1]->key, list[i]->key);
    EXPECT_EQ(Instance(0).flags & 0xffffu, 0x18u);
    EXPECT_EQ(Instance(0).flags & 0xffff0000u, 0x10000u);
    EXPECT_EQ(SceneryGroupState(0), 1); // entry 0 always starts enabled
}

TEST_F(SceneryGroupFixture, EnableThenDisableRestoresFlagsAndCallsTheNeighbours)
{
    EnableSceneryGroup(bStringHash("BARRIER_ROAD"), false);
    // The 0x18 bits hide an instance, so enabling the group clears them.
    EXPECT_EQ(Instance(0).flags & 0xffffu, 0u);
    EXPECT_EQ(Instance(1).flags & 0xffffu, 0u);
    EXPECT_EQ(State("BARRIER_ROAD"), 1 | 4);
    EXPECT_EQ(gSceneryGroupLog, (std::vector<std::string>{"refresh", "reset", "add 1"}));
    gSceneryGroupLog.clear();
    DisableSceneryGroup(bStringHash("BARRIER_ROAD"));
    // The whole value is compared, so the high half must have survived both changes.
    EXPECT_EQ(Instance(0).flags, 0x10018u);
    EXPECT_EQ(State("BARRIER_ROAD"), 0);
    // Disabling refreshes the props and removes the physics of group 1, but unlike enabling it
    // does not reset the world state.
    EXPECT_EQ(gSceneryGroupLog, (std::vector<std::string>{"refresh", "remove 1"}));
    // Unknown keys do nothing.
    gSceneryGroupLog.clear();
    EnableSceneryGroup(0xdeadbeefu, false);
    DisableSceneryGroup(0xdeadbeefu);
    EXPECT_TRUE(gSceneryGroupLog.empty());
}

TEST_F(SceneryGroupFixture, SmokeableStaysEnabledThroughDisableAllEvenWhenForced)
{
    EnableSceneryGroup(bStringHash("SMOKEABLE"), false);
    EnableSceneryGroup(bStringHash("BARRIER_ROAD"), false);
    // The forced pass starts from what the first one left, so BARRIER_ROAD is already off there
    // and must stay off.
    for (bool force : {false, true}) {
        DisableAllSceneryGroups(force);
        EXPECT_EQ(State("SMOKEABLE"), 1) << force;
        EXPECT_EQ(Instance(2).flags & 0x18u, 0u) << force;
        EXPECT_EQ(State("BARRIER_ROAD"), 0) << force;
        EXPECT_EQ(Instance(0).flags & 0x18u, 0x18u) << force;
    }
}

TEST_F(SceneryGroupFixture, AlternativeMirrorsAndEnablingAgainMirrorsBack)
{
    EnableSceneryGroup(bStringHash("SCENERY_GROUP_MIRROR"), true);
    EXPECT_NE(Instance(3).flags & kSceneryMirrored, 0u);
    EXPECT_EQ(Instance(3).rotation[0].x, -1.0f);
    EXPECT_EQ(State("SCENERY_GROUP_MIRROR"), 3);
    // No disable in between: enabling without the alternative form must itself undo the mirroring,
    // or the x axis would stay at -1.
    EnableSceneryGroup(bStringHash("SCENERY_GROUP_MIRROR"), false);
    EXPECT_EQ(Instance(3).flags & kSceneryMirrored, 0u);
    EXPECT_EQ(Instance(3).rotation[0].x, 1.0f);
}

TEST_F(SceneryGroupFixture, OwnSectionGroupsChangeNoFlagsButRestartTheChoice)
{
    const uint32_t before = Instance(0).flags;
    EnableSceneryGroup(bStringHash("SCENERY_GROUP_OWN"), false);
    // Toggle 0 would have cleared the 0x18 bits, but a group with its own section works through
    // the list of sections to stream instead.
    EXPECT_EQ(Instance(0).flags, before);
    EXPECT_EQ(gSceneryGroupLog.back(), "restart");
    int16_t sections[638];
    ASSERT_EQ(ListEnabledGroupSections(sections, 638), 1);
    EXPECT_EQ(sections[0], 25010);
    // With room for no entries the result is 0, although a group is enabled.
    EXPECT_EQ(ListEnabledGroupSections(sections, 0), 0);
    gSceneryGroupLog.clear();
    DisableAllSceneryGroups(false);
    // One restart covers the whole call.
    EXPECT_EQ(std::count(gSceneryGroupLog.begin(), gSceneryGroupLog.end(), "restart"), 1);
    EXPECT_EQ(ListEnabledGroupSections(sections, 638), 0);
}

TEST_F(SceneryGroupFixture, GroupSetEnablesAtOnceAndMarksBarriers)
{
    const uint32_t road = bStringHash("BARRIER_ROAD");
    // A chunk header written by hand; its length of 48 covers the two records appended below.
    std::vector<uint8_t> segs = {0x4d, 0x41, 0x03, 0x00, 48, 0, 0, 0};
    // No group in the set has the key 0x1234, so its segment shows that other barriers stay
    // untouched.
    for (uint32_t key : {road, 0x1234u}) {
        auto r = nrtools::SceneryBarrierSegmentRecord(0, 0, 1, 1, key);
        segs.insert(segs.end(), r.begin(), r.end());
    }
    ASSERT_TRUE(LoadBarrierSegments(segs.data(), segs.size()));
    std::vector<SceneryGroupSetEntry> set = {{road, false}, {bStringHash("SCENERY_GROUP_MIRROR"), true}};
    // The order of the hashes cannot be told from the names, so the set is sorted before it is
    // handed over.
    std::sort(set.begin(), set.end(), [](auto a, auto b) { return a.key < b.key; });
    ApplySceneryGroupSet(set);
    EXPECT_EQ(State("BARRIER_ROAD"), 5);
    EXPECT_EQ(State("SCENERY_GROUP_MIRROR"), 3);
    // Both groups share one refresh, one reset and one add call.
    EXPECT_EQ(gSceneryGroupLog, (std::vector<std::string>{"refresh", "reset", "add 1 3"}));
    for (const SceneryBarrierSegment& b : BarrierSegments()) {
        EXPECT_EQ(b.enabled, b.key == road ? 1 : 0);
        EXPECT_EQ(b.flag, b.key == road ? 1 : 0);
    }
    // The segments stay loaded after the reset and are only switched off.
    ResetSceneryGroups();
    for (const SceneryBarrierSegment& b : BarrierSegments())
        EXPECT_EQ(b.enabled, 0);
    // These segments were not part of the fixture's chunks, so TearDown would not remove them.
    ClearBarrierSegments();
}

TEST_F(SceneryGroupFixture, ByNameNeedsAnAcceptedPrefix)
{
    // The match ignores case and returns the accepted prefix itself, not the name passed in.
    EXPECT_STREQ(IsSceneryGroupName("barrier_road"), "BARRIER_");
    EXPECT_STREQ(IsSceneryGroupName("Free_Roam_Props"), "FREE_ROAM");
    EXPECT_EQ(IsSceneryGroupName("SMOKEABLE"), nullptr);
    // The group is loaded and can be enabled by its key, but the name has no accepted prefix, so
    // its state stays 0.
    EnableSceneryGroupByName("SMOKEABLE", false);
    EXPECT_EQ(State("SMOKEABLE"), 0);
    EnableSceneryGroupByName("BARRIER_ROAD", false);
    EXPECT_EQ(State("BARRIER_ROAD"), 5);
}

TEST(SceneryGroup, MalformedRecordsAreRefused)
{
    // Negative counts are refused. Group indices are accepted up to 4095, so 4096 and -1 fall just
    // outside the range.
    struct Case {
        int16_t count;
        int16_t groupIndex;
        bool ok;
    } cases[] = {{-13, 0, false}, {-20, 0, false}, {1, 4096, false}, {1, -1, false}, {2, 4095, true}};
    for (const Case& c : cases) {
        // 8 header bytes and a 64-byte body of zeros; only key, group index and count are filled
        // in, at body offsets 8, 12 and 14.
        std::vector<uint8_t> chunk(8 + 64, 0);
        uint32_t id = kSceneryGroupChunk, size = 64;
        std::memcpy(chunk.data(), &id, 4);
        std::memcpy(chunk.data() + 4, &size, 4);
        uint32_t key = 0x777;
        std::memcpy(chunk.data() + 16, &key, 4);
        std::memcpy(chunk.data() + 20, &c.groupIndex, 2);
        std::memcpy(chunk.data() + 22, &c.count, 2);
        EXPECT_EQ(LoadSceneryGroupBytes(chunk.data(), chunk.size()), c.ok) << c.count << " " << c.groupIndex;
        EXPECT_EQ(FindSceneryGroup(0x777) != nullptr, c.ok);
        // Also called for refused chunks, which must cope with it; for the accepted one it keeps
        // key 0x777 from reaching later tests.
        UnloadSceneryGroupBytes(chunk.data(), chunk.size());
    }
}

TEST(SceneryGroup, SegmentsCrossTable)
{
    // One segment runs from a to b, the other from c to d. The first pair meets at (1, 1), inside
    // both; the last meets at (2, 0), which is b itself and still counts.
    struct Case {
        SceneryPoint2 a, b, c, d;
        bool cross;
    } cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
        {{0, 0}, {1, 1}, {2, 0}, {3, 1}, false},  // parallel
        {{0, 0}, {1, 0}, {2, -1}, {2, 1}, false}, // would meet beyond the end
        {{0, 0}, {2, 0}, {2, -1}, {2, 1}, true},  // touching at an end
    };
    for (const Case& c : cases)
        EXPECT_EQ(SegmentsCross(c.a, c.b, c.c, c.d), c.cross);
}

TEST_F(SceneryGroupFixture, TheGameReachesTheGroupsThroughTheRenderWorld)
{
    // Nothing here registers the scenery part, so it must already be in its slot or the seam would
    // answer with its defaults.
    ASSERT_TRUE(SceneryWorldPartRegistered());
    RenderWorld world;
    world.Install();
    IRenderWorld& seam = Seam<IRenderWorld>::Get();
    EXPECT_TRUE(seam.HasSceneryGroup(bStringHash("BARRIER_ROAD")));
    EXPECT_FALSE(seam.HasSceneryGroup(0x1234u));
    const uint32_t hashes[] = {bStringHash("BARRIER_ROAD"), bStringHash("SCENERY_GROUP_MIRROR")};
    // Runs parallel to hashes: 0 enables the barrier normally (state 5), 1 gives the mirror group
    // its alternative form (state 3).
    const uint8_t flags[] = {0, 1};
    seam.EnableSceneryGroups(hashes, flags, 2);
    EXPECT_EQ(State("BARRIER_ROAD"), 5);
    EXPECT_EQ(State("SCENERY_GROUP_MIRROR"), 3);
    seam.DisableSceneryGroup(hashes[0]);
    EXPECT_EQ(State("BARRIER_ROAD"), 0);
    // Instances by id: flags = (flags & keep) | set on the low 16 bits.
    GetSceneryInstance(4001, 1)->id = 77;
    uint16_t f = 0;
    ASSERT_TRUE(seam.GetSceneryInstanceFlags(77, &f));
    EXPECT_EQ(f, 0x18);
    // Instance 1 is back at 0x18 after the disable, so (0x18 & ~0x8) | 0x100 gives 0x110.
    seam.SetSceneryInstanceFlags(77, uint16_t(~0x8), 0x100);
    EXPECT_EQ(GetSceneryInstance(4001, 1)->flags, 0x110u);
    EXPECT_FALSE(seam.GetSceneryInstanceFlags(78, &f));
    // The streamer reads the enabled groups' own sections through the part.
    seam.EnableSceneryGroup(bStringHash("SCENERY_GROUP_OWN"), 0);
    world.Uninstall();
}
