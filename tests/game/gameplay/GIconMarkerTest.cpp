// Icon markers: the heading's binary angle, the 512-marker list with its visible markers kept in
// front, the per-kind visibility of each situation, the models and effects that exist while a
// marker's section is loaded, highlighting, the pursuit breakers, and the icons the manager makes
// from the world's props.
#include "game/gameplay/map/IconMarker.h"

#include "game/core/string/bStringHash.h"
#include "game/gameplay/manager/GManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace {

// A world that records what the icons do with their models and effects.
struct IconRecordingWorld : GIconWorld {
    // When this is off a newly added marker gets -1 for both of its sections, but it is still
    // added.
    bool sectionMap = true;
    int section = 3;
    // A section without an entry reports state 0. The tests enter 4 for a loaded section.
    std::map<int, int> sectionStates; // section -> state
    bool worldLoaded = true;
    float ground = 7.5f;
    bool cinematic = false;
    bool checkpointRace = false;
    bool copsAndRobbers = false;
    bool eventRunning = false;
    bool pursuit = false;
    std::vector<uint32_t> effectsMade;
    int effectsReleased = 0;
    int effectsStarted = 0;
    int effectsStopped = 0;
    int transforms = 0;
    std::vector<Prop> hidingSpots;
    std::vector<Prop> breakers;
    int effectSerial = 0;
    // Owns the handles given out as effects. Releasing one only counts it and the memory stays
    // until the world goes, so two effects never share an address within a test.
    std::vector<std::unique_ptr<int>> effects;

    bool IsSectionMapLoaded() override { return sectionMap; }
    // Answers only for the height -999, compared exactly. A lookup made with a marker's own height
    // would get -1, and the section checks would fail.
    int FindVisibleSection(float, float, float height) override { return height == -999.0f ? section : -1; }
    // The offset keeps the two section numbers apart: visible section 3 streams as 103, so a test
    // can tell which one a marker stored or matched.
    int GetStreamingSection(int visible) override { return visible + 100; }
    int GetSectionState(int s) override { return sectionStates.count(s) ? sectionStates[s] : 0; }
    bool IsWorldLoaded() override { return worldLoaded; }
    bool CastDown(const bVector3&, float* height) override
    {
        *height = ground;
        return true;
    }
    void* CreateEffect(uint32_t key) override
    {
        effectsMade.push_back(key);
        effects.push_back(std::make_unique<int>(++effectSerial));
        return effects.back().get();
    }
    void ReleaseEffect(void*) override { ++effectsReleased; }
    // The conditional picks one of the two counters, and that one is incremented.
    void StartEffect(void*, bool on) override { ++(on ? effectsStarted : effectsStopped); }
    void SetTransform(void*, void*, uint16_t, const bVector3&) override { ++transforms; }
    bool IsCinematicPlaying() override { return cinematic; }
    bool IsCheckpointRace() override { return checkpointRace; }
    bool IsCopsAndRobbers() override { return copsAndRobbers; }
    bool IsEventRunning() override { return eventRunning; }
    bool IsPlayerInPursuit() override { return pursuit; }
    // Copies props in order up to the capacity and returns how many were written, so any beyond it
    // are dropped without notice.
    int GetHidingSpotProps(Prop* out, int capacity) override
    {
        int n = 0;
        for (const Prop& p : hidingSpots)
            if (n < capacity)
                out[n++] = p;
        return n;
    }
    int GetIconMarkerProps(Prop* out, int capacity) override
    {
        int n = 0;
        for (const Prop& p : breakers)
            if (n < capacity)
                out[n++] = p;
        return n;
    }
};

// The world is declared before the list, so it is destroyed after it and outlives the markers that
// use it.
class GIconList : public ::testing::Test {
protected:
    // The world is set on the class, not on one list, so the icon list inside a GManager created
    // by a test reaches this same world.
    void SetUp() override { GIconMarkers::SetWorld(&world); }
    void TearDown() override
    {
        // The list is cleared while the world is still installed, so any call that clearing makes
        // reaches it. Swapping the two steps would leave those calls without a world.
        list.Clear();
        GIconMarkers::SetWorld(nullptr);
    }
    // Adds a marker that may not be removed by kind and sets its visible flags. The flags only
    // make it eligible: IsVisible and the visible count change when UpdateVisibility runs. The
    // result is null when the list is full.
    IconMarker* AddShown(int kind, float x = 0, float y = 0)
    {
        IconMarker* m = list.Add(kind, bVector3{x, y, 1.0f}, 0.0f, false);
        if (m != nullptr)
            m->SetFlags(IconMarker::kVisibleBits, true);
        return m;
    }
    IconRecordingWorld world;
    GIconMarkers list;
};

TEST(IconMarkerHeading, DegreesBecomeA16BitBinaryAngleTruncatedTowardZero)
{
    struct Case {
        float degrees;
        uint16_t stored;
    };
    // A full turn is 65,536 units, about 182.04 per degree. So 359 degrees gives 65,353.96, stored
    // as 65353, and -1 degree gives -182.04, cut to -182 and wrapped to 65354. A full turn wraps
    // to 0, and values that are not finite or far out of range also store 0.
    const Case cases[] = {
        {90.0f, 16384},  // 16,384.0004 truncated
        {1.0f, 182},     {0.0f, 0},          {180.0f, 32768}, {359.0f, 65353},
        {360.0f, 0},     {-90.0f, 49152},    {-1.0f, 65354},  {0.004f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},         {std::numeric_limits<float>::infinity(), 0},
        {1e30f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IconMarker::HeadingFromDegrees(c.degrees), c.stored) << c.degrees;
}

TEST_F(GIconList, AnAddedMarkerStartsWithItsSectionsAndNoModel)
{
    // The last argument alone decides the removable flag, and it is the only flag a new marker
    // has. No visible flag is set here, so a caller has to add those itself.
    IconMarker* m = list.Add(IconMarker::kSafeHouse, bVector3{1, 2, 3}, 90.0f, true);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, IconMarker::kSafeHouse);
    EXPECT_EQ(m->flags, IconMarker::kRemovable);
    EXPECT_EQ(m->heading, 16384);
    EXPECT_EQ(m->visibleSection, 3);
    EXPECT_EQ(m->streamingSection, 103);
    EXPECT_EQ(m->model, nullptr);
    EXPECT_EQ(m->effect, nullptr);
    EXPECT_EQ(m->userWord, 0u);
    EXPECT_EQ(m->colour, 0u);
    EXPECT_EQ(m->iconName, 0u);
    // Without a section map both sections stay unknown, yet the marker is accepted and counted.
    world.sectionMap = false;
    IconMarker* unknown = list.Add(IconMarker::kSafeHouse, bVector3{1, 2, 3}, 0.0f, false);
    EXPECT_EQ(unknown->visibleSection, -1);
    EXPECT_EQ(unknown->streamingSection, -1);
    EXPECT_EQ(list.GetCount(), 2u);
}

TEST_F(GIconList, The513thMarkerIsRefusedAndTheListIsUnchanged)
{
    for (uint32_t i = 0; i < GIconMarkers::kCapacity; ++i)
        ASSERT_NE(list.Add(IconMarker::kAlways, bVector3{float(i), 0, 0}, 0.0f, false), nullptr) << i;
    // Taken before the refused add, so the check below can show that the last slot still holds the
    // same marker.
    IconMarker* last = list.Get(GIconMarkers::kCapacity - 1);
    EXPECT_EQ(list.Add(IconMarker::kAlways, bVector3{0, 0, 0}, 0.0f, false), nullptr);
    EXPECT_EQ(list.GetCount(), GIconMarkers::kCapacity);
    EXPECT_EQ(list.Get(GIconMarkers::kCapacity - 1), last);
    // The capacity is one past the last valid index, and reading there gives null.
    EXPECT_EQ(list.Get(GIconMarkers::kCapacity), nullptr);
    // Room again after a removal.
    list.Remove(0u);
    EXPECT_NE(list.Add(IconMarker::kAlways, bVector3{0, 0, 0}, 0.0f, false), nullptr);
}

TEST_F(GIconList, RemovalKeepsTheVisibleMarkersInFront)
{
    // Five markers, the first three visible (kind 18 is always visible).
    std::vector<IconMarker*> m;
    for (int i = 0; i < 3; ++i)
        m.push_back(AddShown(IconMarker::kAlways));
    m.push_back(list.Add(IconMarker::kAlways, bVector3{0, 0, 0}, 0.0f, false));
    m.push_back(list.Add(IconMarker::kAlways, bVector3{0, 0, 0}, 0.0f, false));
    // This pass forms the visible block at the front of the list; adding markers and setting flags
    // does not.
    list.UpdateVisibility(GIconSituation{});
    ASSERT_EQ(list.GetVisibleCount(), 3u);
    // The list goes from m0 m1 m2 | m3 m4 to m2 m1 | m4 m3, where the bar ends the visible block.
    // Two moves close both holes, so the order within each block is not kept and an index held
    // across a removal may name another marker.
    list.Remove(0u);
    EXPECT_EQ(list.GetCount(), 4u);
    EXPECT_EQ(list.GetVisibleCount(), 2u);
    EXPECT_EQ(list.Get(0), m[2]); // the third visible marker fills the hole
    EXPECT_EQ(list.Get(1), m[1]);
    EXPECT_EQ(list.Get(2), m[4]); // the fifth takes its place
    EXPECT_EQ(list.Get(3), m[3]);
    EXPECT_TRUE(list.IsVisible(m[2]));
    EXPECT_TRUE(list.IsVisible(m[1]));
    EXPECT_FALSE(list.IsVisible(m[4]));

    // A hidden marker's hole takes the last marker; the visible ones stay.
    list.Remove(2u);
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetVisibleCount(), 2u);
    EXPECT_EQ(list.Get(0), m[2]);
    EXPECT_EQ(list.Get(1), m[1]);
    EXPECT_EQ(list.Get(2), m[3]);
    list.Remove(99u); // nothing
    EXPECT_EQ(list.GetCount(), 3u);
}

TEST_F(GIconList, RemovingAKindTakesOnlyItsRemovableMarkers)
{
    // Same kind as the two that go, but added as not removable, so it must survive.
    IconMarker* keep = list.Add(IconMarker::kHidingSpot, bVector3{0, 0, 0}, 0.0f, false);
    list.Add(IconMarker::kHidingSpot, bVector3{0, 0, 0}, 0.0f, true);
    IconMarker* other = list.Add(IconMarker::kPursuitBreaker, bVector3{0, 0, 0}, 0.0f, true);
    list.Add(IconMarker::kHidingSpot, bVector3{0, 0, 0}, 0.0f, true);
    list.RemoveOfKind(IconMarker::kHidingSpot);
    ASSERT_EQ(list.GetCount(), 2u);
    // Removal may reorder the list, so the survivors are looked up by pointer and not by index.
    EXPECT_GE(list.IndexOf(keep), 0);
    EXPECT_GE(list.IndexOf(other), 0);
}

TEST_F(GIconList, EachSituationShowsItsKinds)
{
    IconMarker* event = AddShown(IconMarker::kEventP2P);
    IconMarker* hiding = AddShown(IconMarker::kHidingSpot);
    IconMarker* breaker = AddShown(IconMarker::kPursuitBreaker);
    IconMarker* safe = AddShown(IconMarker::kSafeHouse);
    IconMarker* shop = AddShown(IconMarker::kChopShop);
    IconMarker* checkpoint = AddShown(IconMarker::kCheckpoint);
    // This marker and the next carry the visible flags, yet none of the situations below shows
    // their kinds.
    IconMarker* hiddenTrap = AddShown(IconMarker::kSpeedTrapHidden);
    IconMarker* none = AddShown(IconMarker::kNone);
    IconMarker* always = AddShown(IconMarker::kAlways);
    // Lacks the visible flags, so it stays hidden although its kind shows in each case below: kind
    // and flags must both agree.
    IconMarker* unshown = list.Add(IconMarker::kAlways, bVector3{0, 0, 0}, 0.0f, false);

    struct Case {
        const char* what;
        GIconSituation situation;
        bool checkpointRace;
        std::vector<IconMarker*> visible;
    };
    // The situation's fields are given by position, so reordering them in the struct would change
    // these cases without a compile error. The safe house shows in both cases that set the second
    // field, but the shop only in free roam, so that field alone does not bring out the shop. The
    // checkpoint depends on the world's answer, as its situation is all false.
    const std::vector<Case> cases = {
        {"free roam", {true, true, true, false, false}, false, {event, safe, shop, always}},
        {"chased", {false, false, false, true, false}, false, {breaker, always}},
        {"evading", {false, true, false, false, true}, false, {hiding, safe, always}},
        {"checkpoint race", {false, false, false, false, false}, true, {checkpoint, always}},
    };
    // The cases run on one list, so each also checks that the icons of the case before are hidden
    // again. The exact count catches any that stay.
    for (const Case& c : cases) {
        world.checkpointRace = c.checkpointRace;
        list.UpdateVisibility(c.situation);
        EXPECT_EQ(list.GetVisibleCount(), c.visible.size()) << c.what;
        for (IconMarker* m : c.visible)
            EXPECT_TRUE(list.IsVisible(m)) << c.what << " kind " << int(m->kind);
        for (IconMarker* m : {hiddenTrap, none, unshown})
            EXPECT_FALSE(list.IsVisible(m)) << c.what;
        // The visible markers are the first entries of the list.
        for (uint32_t i = 0; i < list.GetVisibleCount(); ++i)
            EXPECT_NE(std::find(c.visible.begin(), c.visible.end(), list.Get(i)), c.visible.end()) << c.what;
    }
    // A cinematic hides every kind.
    world.cinematic = true;
    // Every field is on, so only the cinematic can be what hides the icons, the kind that is
    // otherwise always visible included.
    list.UpdateVisibility(GIconSituation{true, true, true, true, true});
    EXPECT_EQ(list.GetVisibleCount(), 0u);
}

TEST_F(GIconList, AHighlightedEventIconShowsUnlessAnEventOrAPursuitRuns)
{
    // Neither marker gets the visible flags, and the situation passed below is empty, so only the
    // highlight can make one of them visible.
    IconMarker* a = list.Add(IconMarker::kEventP2P, bVector3{0, 0, 0}, 0.0f, false);
    IconMarker* b = list.Add(IconMarker::kEventP2P, bVector3{0, 0, 0}, 0.0f, false);
    a->userWord = 0xA;
    b->userWord = 0xB;
    // The first word names the event whose icon gains the highlight, the second the one that loses
    // it.
    list.Highlight(0xA, 0);
    list.UpdateVisibility(GIconSituation{});
    EXPECT_TRUE(list.IsVisible(a));
    EXPECT_FALSE(list.IsVisible(b));
    // Moves the highlight from a to b. The flags change at once, without a visibility pass.
    list.Highlight(0xB, 0xA);
    EXPECT_FALSE(a->Has(IconMarker::kHighlighted));
    EXPECT_TRUE(b->Has(IconMarker::kHighlighted));
    // The pursuit and the running event are switched on one at a time, so each is shown to hide
    // the highlight by itself.
    world.pursuit = true;
    list.UpdateVisibility(GIconSituation{});
    EXPECT_FALSE(list.IsVisible(b));
    world.pursuit = false;
    world.eventRunning = true;
    list.UpdateVisibility(GIconSituation{});
    EXPECT_FALSE(list.IsVisible(b));
    // Without a user word the highlight shows during an event too.
    b->userWord = 0;
    list.UpdateVisibility(GIconSituation{});
    EXPECT_TRUE(list.IsVisible(b));
}

TEST_F(GIconList, ModelsExistWhileTheSectionIsLoadedAndShowWhileVisible)
{
    IconMarker* event = AddShown(IconMarker::kEventCircuit);
    IconMarker* breaker = AddShown(IconMarker::kPursuitBreaker);
    IconMarker* trap = list.Add(IconMarker::kSpeedTrapHidden, bVector3{0, 0, 0}, 0.0f, false);
    // A request for later: once the marker's model is made, this flag is cleared and the shown
    // flag is set in its place.
    trap->SetFlags(IconMarker::kShowOnCreate, true);
    // The count belongs to the class and not to this list, so the test compares against the value
    // it starts from instead of zero.
    const int before = IconMarker::GetModelCount();

    list.Refresh(); // nothing loaded yet
    EXPECT_TRUE(world.effectsMade.empty());
    EXPECT_FALSE(event->Has(IconMarker::kModelsCreated));

    // Loading is reported here with the streaming number 103, unloading further down with the
    // visible number 3. A marker answers to either.
    world.sectionStates[103] = 4; // the streaming section is loaded
    list.OnSectionLoaded(103);
    // Two effects for three markers, in list order: the event's, then the trap's. The breaker has
    // none, but still counts as a model below.
    EXPECT_EQ(world.effectsMade, (std::vector<uint32_t>{0x3CCB52C5u, 0x2AD31B80u}));
    EXPECT_TRUE(event->Has(IconMarker::kModelsCreated));
    EXPECT_TRUE(breaker->Has(IconMarker::kModelsCreated)); // no effect for kind 12, still made
    EXPECT_EQ(breaker->effect, nullptr);
    EXPECT_TRUE(trap->Has(IconMarker::kShown));
    EXPECT_FALSE(trap->Has(IconMarker::kShowOnCreate));
    EXPECT_EQ(IconMarker::GetModelCount(), before + 3);

    // Only the first field is set, which brings out the event icon alone, so exactly one effect
    // starts.
    list.UpdateVisibility(GIconSituation{true, false, false, false, false});
    EXPECT_TRUE(event->Has(IconMarker::kModelsShown));
    EXPECT_EQ(world.effectsStarted, 1);
    // Hidden again: stopped, kept.
    list.UpdateVisibility(GIconSituation{});
    EXPECT_FALSE(event->Has(IconMarker::kModelsShown));
    EXPECT_EQ(world.effectsStopped, 1);

    // The section must stop reporting itself as loaded before the unload is announced here, as it
    // would in a real unload.
    world.sectionStates.clear();
    list.OnSectionUnloaded(3);
    EXPECT_FALSE(event->Has(IconMarker::kModelsCreated));
    EXPECT_EQ(event->effect, nullptr);
    // The two effects made above are released, while the model count falls by three because the
    // breaker's model counts too.
    EXPECT_EQ(world.effectsReleased, 2);
    EXPECT_EQ(IconMarker::GetModelCount(), before);
}

TEST_F(GIconList, HidingSpotsAreGroundedWhenTheirModelsAreMade)
{
    IconMarker* spot = list.Add(IconMarker::kHidingSpot, bVector3{4, 5, 0}, 0.0f, false);
    // The state is set for the visible section this time, and the streaming section 103 stays at
    // 0. One of the two being loaded is enough for the models.
    world.sectionStates[3] = 4;
    list.Refresh();
    EXPECT_TRUE(spot->Has(IconMarker::kGrounded));
    // The marker was added at height 0 and takes the ground height the world reports, 7.5. A
    // height other than 0, like the 2 below, is kept.
    EXPECT_EQ(spot->position[2], 7.5f);
    EXPECT_EQ(world.effectsMade, (std::vector<uint32_t>{0xF9F71422u}));
    // A marker whose height is authored is not moved.
    IconMarker* high = list.Add(IconMarker::kHidingSpot, bVector3{4, 5, 2}, 0.0f, false);
    list.Refresh();
    EXPECT_FALSE(high->Has(IconMarker::kGrounded));
    EXPECT_EQ(high->position[2], 2.0f);
}

TEST_F(GIconList, CheckpointsShownDuringACheckpointRaceAreHiddenByARefresh)
{
    IconMarker* checkpoint = AddShown(IconMarker::kCheckpoint);
    // Without the cops-and-robbers answer a refresh leaves the marker's flags as they are.
    list.Refresh();
    EXPECT_TRUE(checkpoint->Has(IconMarker::kVisibleBits));
    world.copsAndRobbers = true;
    list.Refresh();
    // The refresh clears the marker's own flags and not just its place in the visible block, so a
    // later visibility pass cannot bring it back unless they are set again.
    EXPECT_FALSE(checkpoint->Has(IconMarker::kShown));
    EXPECT_FALSE(checkpoint->Has(IconMarker::kShown2));
}

TEST_F(GIconList, BreakersNearAPointHideAndASectionEnablesThemAgain)
{
    // Markers in the markers' axis order: the world point (x, y, z) is (z, -x, y) there.
    IconMarker* near = list.Add(IconMarker::kPursuitBreaker, bVector3{10, -1, 2}, 0.0f, false);
    // About 90 units from the point used below, well outside the radius of 5.
    IconMarker* far = list.Add(IconMarker::kPursuitBreaker, bVector3{100, 0, 0}, 0.0f, false);
    // Stands exactly where the near breaker does, so only its kind can keep it from being hidden.
    IconMarker* hiding = list.Add(IconMarker::kHidingSpot, bVector3{10, -1, 2}, 0.0f, false);
    for (IconMarker* m : {near, far, hiding})
        m->SetFlags(IconMarker::kShown, true);
    // World point (1, 2, 10) becomes (10, -1, 2) for the markers, which is the near breaker's own
    // position. Without the conversion the distance would be about 12.7 and nothing would be
    // hidden.
    list.HideBreakersNear(bVector3{1, 2, 10}, 5.0f);
    EXPECT_FALSE(near->Has(IconMarker::kShown));
    EXPECT_TRUE(far->Has(IconMarker::kShown));
    EXPECT_TRUE(hiding->Has(IconMarker::kShown));
    // Matches neither section of the marker, 3 or 103, so the breaker stays hidden.
    list.EnableBreakers(42);
    EXPECT_FALSE(near->Has(IconMarker::kShown));
    list.EnableBreakers(103); // its streaming section
    EXPECT_TRUE(near->Has(IconMarker::kShown));
    list.HideBreakersNear(bVector3{1, 2, 10}, 5.0f);
    // The value -1 is neither of the marker's sections but enables it all the same, so it acts as
    // a request without a section filter.
    list.EnableBreakers(-1);
    EXPECT_TRUE(near->Has(IconMarker::kShown));
}

TEST_F(GIconList, NearbyIconsAreTheVisibleShownOnesNearestFirst)
{
    IconMarker* a = AddShown(IconMarker::kAlways, 30, 0);
    IconMarker* b = AddShown(IconMarker::kAlways, 10, 0);
    IconMarker* c = AddShown(IconMarker::kAlways, 20, 0);
    // Stands on the origin, so it would come first if it were not left out. It counts as visible,
    // which is why the list reports four and the search returns three.
    IconMarker* half = list.Add(IconMarker::kAlways, bVector3{0, 0, 0}, 0.0f, false);
    half->SetFlags(IconMarker::kHighlighted | IconMarker::kShown, true); // visible, bit 1 clear
    list.UpdateVisibility(GIconSituation{});
    ASSERT_EQ(list.GetVisibleCount(), 4u);
    IconMarker* out[8] = {};
    // World (0, 0, 0) is the markers' (0, 0, 0).
    const bVector3 origin{0, 0, 0};
    ASSERT_EQ(list.GetNearby(out, 8, &origin), 3u);
    EXPECT_EQ(out[0], b);
    EXPECT_EQ(out[1], c);
    EXPECT_EQ(out[2], a);
    // Without a position: list order; a small array takes the nearest.
    ASSERT_EQ(list.GetNearby(out, 8, nullptr), 3u);
    EXPECT_EQ(out[0], a);
    // The result is b, although a comes first in the list: all candidates are compared by distance
    // before the array's size limits them.
    ASSERT_EQ(list.GetNearby(out, 1, &origin), 1u);
    EXPECT_EQ(out[0], b);
}

TEST_F(GIconList, TheManagerMakesHidingSpotAndBreakerIconsFromTheWorldsProps)
{
    // The manager keeps its own icon list, so the fixture's list stays empty here. It is also
    // destroyed at the end of the test body, while the world is still installed.
    GManager manager("GLOBAL\\NONE.BIN");
    manager.Initialise();
    world.hidingSpots = {{bVector3{1, 2, 0}, 0}, {bVector3{3, 4, 0}, 0}};
    world.breakers = {{bVector3{5, 6, 7}, 16384}};
    manager.BuildHidingSpotIcons();
    manager.BuildPursuitBreakerIcons();
    GIconMarkers& icons = manager.GetIcons();
    // Two hiding spots and one breaker. The indices below rely on the build order, spots first,
    // and on Initialise having added no icons.
    ASSERT_EQ(icons.GetCount(), 3u);
    const IconMarker* spot = icons.Get(0);
    EXPECT_EQ(spot->kind, IconMarker::kHidingSpot);
    // Built icons are removable, so a rebuild can clear them by kind, and already carry the
    // visible flags.
    EXPECT_EQ(spot->flags, IconMarker::kRemovable | IconMarker::kVisibleBits);
    EXPECT_EQ(spot->colour, 0xFFC8EBFFu);
    EXPECT_EQ(spot->iconName, bStringHash("MINIMAP_ICON_HIDING_SPOT"));
    const IconMarker* breaker = icons.Get(2);
    EXPECT_EQ(breaker->kind, IconMarker::kPursuitBreaker);
    EXPECT_EQ(breaker->heading, 16384); // 16,384 units are 90 degrees
    EXPECT_EQ(breaker->colour, 0xFFFF795Fu);
    EXPECT_EQ(breaker->iconName, bStringHash("MINIMAP_ICON_PURSUIT_BREAKER"));
    EXPECT_EQ(breaker->position[2], 7.0f);

    // A rebuild replaces the kind's removable markers; other icons stay.
    IconMarker* shop = manager.AddIconMarker(IconMarker::kChopShop, bVector3{0, 0, 0}, 0.0f, false);
    ASSERT_NE(shop, nullptr);
    shop->SetFlags(IconMarker::kVisibleBits, true);
    world.hidingSpots.pop_back();
    manager.BuildHidingSpotIcons();
    // The count is 3 again for another reason: one hiding spot, the breaker and the shop. A
    // rebuild that only added would give 5.
    EXPECT_EQ(icons.GetCount(), 3u);
    EXPECT_GE(icons.IndexOf(shop), 0);

    // The manager's tick runs the visibility step: in free roam without an event the shop shows.
    manager.Update(0.0f);
    EXPECT_TRUE(manager.IsIconVisible(shop));
    manager.RemoveIconMarker(shop);
    EXPECT_LT(icons.IndexOf(shop), 0);
}

TEST_F(GIconList, TheTrackSectionCallbackMakesAndReleasesTheSectionsModels)
{
    GManager manager("GLOBAL\\NONE.BIN");
    manager.Initialise();
    // Added without the visible flags: its model is made with its section all the same, since
    // loading and not visibility decides that.
    IconMarker* event = manager.AddIconMarker(IconMarker::kEventP2P, bVector3{0, 0, 0}, 0.0f, false);
    ASSERT_NE(event, nullptr);
    world.sectionStates[3] = 4;
    world.cinematic = true; // a load during a cinematic waits for the next refresh
    manager.OnTrackSectionChanged(3, true);
    EXPECT_FALSE(event->Has(IconMarker::kModelsCreated));
    world.cinematic = false;
    // The callback is repeated once the cinematic is over, because the first one made nothing.
    manager.OnTrackSectionChanged(3, true);
    EXPECT_TRUE(event->Has(IconMarker::kModelsCreated));
    EXPECT_EQ(world.effectsMade, (std::vector<uint32_t>{0xE1EB3B0Fu}));
    manager.OnTrackSectionChanged(7, false); // another section
    EXPECT_TRUE(event->Has(IconMarker::kModelsCreated));
    // The world still reports section 3 as loaded here, so the release follows from the callback
    // itself and not from the section's state.
    manager.OnTrackSectionChanged(3, false);
    EXPECT_FALSE(event->Has(IconMarker::kModelsCreated));
    EXPECT_EQ(world.effectsReleased, 1);
}

} // namespace
