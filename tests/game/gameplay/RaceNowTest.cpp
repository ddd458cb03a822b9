// The race-now manager: the nearest search over events and shops, the reminder and its hold, the
// pursuit and presentation holds, the race-now request and the map coordinates.
#include "game/gameplay/progress/GRaceNow.h"

#include "game/gameplay/progress/GPresentationQueue.h"

#include "game/core/UCrc32.h"
#include "game/engine/sim/SimTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// A showroom as the recorder knows it. The position is a map point, like those of the events,
// while the player's position is a world point. The showroom's name is the key of the map that
// holds this struct.
struct RaceNowShop {
    bVector3 position;
    uint32_t shopKey;
    bool unlocked;
    bool carShop;
};

// Stands in for the game behind the manager. Tests write the public fields to set up the world,
// and the overrides answer from them at the moment of each call, so a flag changed between two
// steps takes effect at once. Requests made by the manager end up in highlights, eventStarts,
// quits and the icon lists, where the tests read them back.
class RaceNowRecorder : public GRaceNowServices {
public:
    std::map<uint32_t, bVector3> events; // event key → map position
    std::list<uint32_t> available, unlockedShops;
    std::map<std::string, RaceNowShop> shops;
    std::vector<uint32_t> hubEvents;
    std::vector<uint32_t> completed, locked;
    // The defaults describe a free-roaming career with a hub that can present and no hold active,
    // so a test only has to raise the one flag it is about.
    bool hub = true, canPresent = true, pursuit = false, memcard = false, waits = false, announcing = false;
    bool careerComplete = false, logicPass = false;
    bVector3 player{0.0f, 0.0f, 0.0f}; // world position
    std::vector<std::pair<uint32_t, uint32_t>> highlights;
    std::vector<int> eventStarts;
    std::vector<uint32_t> quits;
    std::list<uint32_t> eventIcons;
    std::vector<uint32_t> shopIcons;

    void GetAvailableCareerEvents(std::list<uint32_t>& out) override { out = available; }
    void GetUnlockedShops(std::list<uint32_t>& out) override { out = unlockedShops; }
    std::optional<std::string> FindShowroom(uint32_t shopKey) override
    {
        for (const auto& [name, shop] : shops)
            if (shop.shopKey == shopKey)
                return name;
        return std::nullopt;
    }
    // Keys count as unlocked unless a test lists them in locked, so an unknown key is unlocked
    // too. Completion works the other way round: it must be listed.
    bool IsCareerEventUnlocked(uint32_t key) override
    {
        return std::find(locked.begin(), locked.end(), key) == locked.end();
    }
    bool IsCareerEventCompleted(uint32_t key) override
    {
        return std::find(completed.begin(), completed.end(), key) != completed.end();
    }
    bool IsShopUnlocked(uint32_t shopKey) override
    {
        for (const auto& [name, shop] : shops)
            if (shop.shopKey == shopKey)
                return shop.unlocked;
        return false;
    }
    std::vector<std::string> Showrooms() override
    {
        std::vector<std::string> names;
        for (const auto& [name, shop] : shops)
            names.push_back(name);
        return names;
    }
    bool GetShowroomPosition(const char* name, bVector3* out) override
    {
        auto it = shops.find(name);
        if (it == shops.end())
            return false;
        *out = it->second.position;
        return true;
    }
    // The lookup throws for a name that is not in shops, so the name has to come from Showrooms or
    // FindShowroom. The same holds for IsCarShop.
    uint32_t GetShowroomShopKey(const char* name) override { return shops.at(name).shopKey; }
    bool IsCarShop(const char* name) override { return shops.at(name).carShop; }
    bool HasEvent(uint32_t key) override { return events.count(key) != 0; }
    bool GetEventMapPosition(uint32_t key, bVector3* out) override
    {
        auto it = events.find(key);
        if (it == events.end())
            return false;
        *out = it->second;
        // A map point of exactly (0, 0) means that the event has no known position. The point is
        // written to out even then, so the return value decides whether it may be used.
        return out->x != 0.0f || out->y != 0.0f;
    }
    bool HasHub() override { return hub; }
    bool HubCanPresent() override { return canPresent; }
    int HubIndexOfEvent(uint32_t key) override
    {
        auto it = std::find(hubEvents.begin(), hubEvents.end(), key);
        // The index is the place in hubEvents, in order of adding: the second event added answers
        // 1. Without a hub, or for an event the hub does not list, the answer is -1.
        return hub && it != hubEvents.end() ? int(it - hubEvents.begin()) : -1;
    }
    void AddEventIcons(const std::list<uint32_t>& keys) override { eventIcons = keys; }
    void AddShopIcons(const std::vector<uint32_t>& keys) override { shopIcons = keys; }
    void HighlightIcon(uint32_t n, uint32_t o) override { highlights.emplace_back(n, o); }
    bool MemcardBusy() override { return memcard; }
    // With `realQueue` the career's presentation queue answers, as in the game.
    bool realQueue = false;
    // Normally the plain flag answers and the argument is ignored. With realQueue set, the call
    // goes to the base class, which lets a test drive the holds through GCareerPresentationQ.
    bool PresentationWaits(bool without) override
    {
        return realQueue ? GRaceNowServices::PresentationWaits(without) : waits;
    }
    bool CareerCompleteWaits() override
    {
        return realQueue ? GRaceNowServices::CareerCompleteWaits() : careerComplete;
    }
    bool CareerAnnouncing() override { return announcing; }
    bool LogicPassPending() override { return logicPass; }
    bool IsPlayerInPursuit() override { return pursuit; }
    bool GetPlayerPosition(bVector3* out) override
    {
        *out = player;
        return true;
    }
    void PostHubEventStart(int index) override { eventStarts.push_back(index); }
    void QuitToFrontEnd(uint32_t reason) override { quits.push_back(reason); }
};

// The world point whose map point is (mx, my).
bVector3 RaceNowWorldAt(float mx, float my) { return GRaceNowMapToWorld(bVector3{mx, my, 0.0f}); }

// Each test gets its own recorder, installed before the test body and taken out in TearDown while
// the object still exists, so the global services never point at a dead recorder.
class RaceNow : public ::testing::Test {
protected:
    void SetUp() override
    {
        GRaceNowServices::Install(&recorder);
        // The player stands at map (1000, 1000).
        recorder.player = RaceNowWorldAt(1000.0f, 1000.0f);
    }
    void TearDown() override { GRaceNowServices::Install(nullptr); }
    // Makes the event known, available and listed by the hub in one go. Tests that need an event
    // the hub does not list write to recorder.events directly.
    void Event(uint32_t key, float mx, float my)
    {
        recorder.events[key] = bVector3{mx, my, 0.0f};
        recorder.available.push_back(key);
        recorder.hubEvents.push_back(key);
    }
    // A locked shop is still a showroom with a position, but its key stays out of unlockedShops.
    void Shop(const char* name, uint32_t key, float mx, float my, bool unlocked = true, bool carShop = false)
    {
        recorder.shops[name] = RaceNowShop{bVector3{mx, my, 0.0f}, key, unlocked, carShop};
        if (unlocked)
            recorder.unlockedShops.push_back(key);
    }
    RaceNowRecorder recorder;
};

TEST_F(RaceNow, MapCoordinatesFollowTheTrackOrigin)
{
    // The height of 50 has no place on the map: map.z is 0, and the way back gives y = 0 rather
    // than 50. The world origin falls at about map (1962.8, 1765.2).
    const bVector3 map = GRaceNowWorldToMap(bVector3{0.0f, 50.0f, 0.0f});
    EXPECT_FLOAT_EQ(map.x, 7450.0f * 3072.0f / 11660.0f);
    EXPECT_FLOAT_EQ(map.y, 6700.0f * 3072.0f / 11660.0f);
    EXPECT_FLOAT_EQ(map.z, 0.0f);
    const bVector3 back = GRaceNowMapToWorld(map);
    // The round trip passes through map values near 2000, so x and z may come back with a small
    // float error, while y is set and compared as an exact zero.
    EXPECT_NEAR(back.x, 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(back.y, 0.0f);
    EXPECT_NEAR(back.z, 0.0f, 1e-3f);
}

TEST_F(RaceNow, ShopNinetyNineAwayWinsOverEventHundredFiftyAway)
{
    struct Case {
        float shopDistance;
        bool unlocked;
        uint32_t expected;
    };
    // The event always stands 150 away. A shop at 99 wins, but one at 101 loses although it is
    // nearer than the event, so shops have a range of their own that ends between the two. A
    // locked shop at 99 loses as well, and one at 151 is beyond both the range and the event.
    const Case cases[] = {{99.0f, true, 0x5A0Fu}, {101.0f, true, 0xE1u}, {99.0f, false, 0xE1u}, {151.0f, true, 0xE1u}};
    for (const Case& c : cases) {
        recorder.shops.clear();
        recorder.events.clear();
        recorder.available.clear();
        recorder.unlockedShops.clear();
        Event(0xE1u, 1150.0f, 1000.0f);
        Shop("shop_a", 0x5A0Fu, 1000.0f, 1000.0f + c.shopDistance, c.unlocked);
        // A new manager for each case starts without a highlight, so the result cannot be left
        // over from the case before.
        IRaceNowManager manager;
        manager.RefreshIcons();
        manager.Step(0.0f);
        EXPECT_EQ(manager.GetHighlightedKey(), c.expected) << c.shopDistance << " " << c.unlocked;
    }
}

TEST_F(RaceNow, NearestEventIsHighlightedOnceAndShopFarAwayNever)
{
    // Event 1 is 300 away, event 2 is 200 away and the shop is 101 away. The shop is the nearest
    // but out of range, so event 2 must win.
    Event(1, 1300.0f, 1000.0f);
    Event(2, 1000.0f, 1200.0f);
    recorder.events[3] = bVector3{0.0f, 0.0f, 0.0f}; // no known position
    recorder.available.push_back(3);
    Shop("far", 0x77u, 1101.0f, 1000.0f);
    IRaceNowManager manager;
    manager.RefreshIcons();
    EXPECT_EQ(recorder.eventIcons, (std::list<uint32_t>{1, 2, 3}));
    // Shop icons are keyed by the hash of the showroom's name, not by its shop key 0x77.
    EXPECT_EQ(recorder.shopIcons, (std::vector<uint32_t>{UCrc32::HashString("far")}));
    manager.Step(0.0f);
    EXPECT_EQ(manager.HighlightedKey(), 2u);
    manager.Step(0.0f);
    // Each pair holds the new key first and the old one second, so {2, 0} is the change from
    // nothing to event 2. Two steps leave one pair.
    EXPECT_EQ(recorder.highlights, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}}))
        << "an unchanged highlight is not announced again";
}

TEST_F(RaceNow, DuringAPursuitNothingIsHighlighted)
{
    Event(1, 1010.0f, 1000.0f);
    Shop("near", 0x99u, 1000.0f, 1001.0f);
    IRaceNowManager manager;
    manager.RefreshIcons();
    manager.Step(0.0f);
    EXPECT_EQ(manager.HighlightedKey(), 0x99u);
    // The pursuit begins with a highlight already set, so the next step has to clear it and not
    // merely skip the search.
    recorder.pursuit = true;
    manager.Step(0.0f);
    EXPECT_EQ(manager.HighlightedKey(), 0u);
}

TEST_F(RaceNow, ReminderHoldsItsHighlightThirtySecondsAndASecondIsIgnored)
{
    Event(1, 1010.0f, 1000.0f);
    Event(2, 2000.0f, 2000.0f);
    IRaceNowManager manager;
    manager.RefreshIcons();
    // Event 2 is about 1414 away and event 1 only 10, so the nearest search could never choose
    // event 2. Seeing it highlighted proves that the reminder did it.
    manager.RemindRace(5.0f, 2);
    manager.RemindRace(5.0f, 1);
    EXPECT_EQ(manager.GetReminderKey(), 2u);
    manager.Step(0.1f);
    EXPECT_EQ(manager.HighlightedKey(), 2u);
    EXPECT_FLOAT_EQ(manager.GetSearchTimer(), 30.0f);
    // The timer stands at 30 after the first step, so 29 steps of one second still lie within the
    // hold. The two steps after them carry the time past 30 and leave room for a new search.
    for (int i = 0; i < 29; ++i)
        manager.Step(1.0f);
    EXPECT_EQ(manager.HighlightedKey(), 2u) << "held for 30 s";
    manager.Step(1.0f);
    manager.Step(1.0f);
    EXPECT_EQ(manager.HighlightedKey(), 1u) << "then the nearest search resumes";
}

TEST_F(RaceNow, RemindersOfUnavailableKnownEventsAreDroppedUnknownOnesTakeOver)
{
    Event(1, 1010.0f, 1000.0f);
    Event(2, 1020.0f, 1000.0f);
    recorder.events[3] = bVector3{1030.0f, 1000.0f, 0.0f}; // not in the hub's list
    recorder.completed.push_back(2);
    recorder.locked.push_back(1);
    IRaceNowManager manager;
    // Each key is refused for a different reason: 1 is locked, 2 is completed and 3 has no hub
    // index. The step still uses up the reminder, so a refused one does not block the next.
    for (uint32_t key : {1u, 2u, 3u}) {
        manager.RemindRace(0.0f, key);
        manager.Step(0.0f);
        EXPECT_FALSE(manager.IsReminderPending());
        EXPECT_EQ(manager.HighlightedKey(), 0u) << key;
        EXPECT_TRUE(recorder.highlights.empty()) << key;
    }
    // HasEvent is false for this key, so the checks on locked, completed and hub events do not
    // turn it away.
    manager.RemindRace(0.0f, 0xABCu);
    manager.Step(0.0f);
    EXPECT_EQ(manager.HighlightedKey(), 0xABCu);
}

TEST_F(RaceNow, HoldsAndCanRemind)
{
    Event(1, 1010.0f, 1000.0f);
    IRaceNowManager manager;
    manager.RefreshIcons();
    // The holds are raised one at a time through pointers to the recorder's flags, so each must
    // stop the search by itself.
    for (bool* hold : {&recorder.memcard, &recorder.waits, &recorder.announcing}) {
        *hold = true;
        manager.Step(0.0f);
        EXPECT_EQ(manager.HighlightedKey(), 0u);
        *hold = false;
    }
    manager.Step(0.0f);
    EXPECT_EQ(manager.GetHighlightedKey(), 1u);
    // No step runs in this loop. GetHighlightedKey must look at the holds when it is asked, and it
    // hides a highlight that an earlier step has already chosen.
    for (bool* hold : {&recorder.careerComplete, &recorder.logicPass, &recorder.waits}) {
        *hold = true;
        EXPECT_EQ(manager.GetHighlightedKey(), 0u);
        *hold = false;
    }
    recorder.canPresent = false;
    EXPECT_FALSE(manager.CanRemind());
}

TEST_F(RaceNow, TheCareerQueueHoldsTheSearchAndTheHighlight)
{
    recorder.realQueue = true;
    Event(1, 1010.0f, 1000.0f);
    // The queue is global, so it is created for this test and destroyed at its end. Only non-fatal
    // checks stand between, so Destroy is always reached.
    GCareerPresentationQ* queue = GCareerPresentationQ::Create();
    IRaceNowManager manager;
    manager.RefreshIcons();
    queue->SetPinkSlip("car");
    manager.Step(0.0f);
    EXPECT_EQ(manager.HighlightedKey(), 0u) << "a waiting pink slip holds the search";
    // Reloading drops the pink slip set above, since it was never stored, and the next step is
    // free to search.
    queue->ReloadFlags();
    manager.Step(0.0f);
    EXPECT_EQ(manager.GetHighlightedKey(), 1u);
    queue->SetCareerCompletePending();
    EXPECT_EQ(manager.GetHighlightedKey(), 0u) << "nor is it shown while the career-complete moment waits";
    manager.RaceNow(1);
    EXPECT_TRUE(recorder.eventStarts.empty()) << "no race-now request while the queue waits";
    queue->ReloadFlags();
    manager.RaceNow(1);
    EXPECT_EQ(recorder.eventStarts, (std::vector<int>{0}));
    GCareerPresentationQ::Destroy();
}

TEST_F(RaceNow, RaceNowStartsHubEventOrQuitsToShop)
{
    Event(10, 1010.0f, 1000.0f);
    Event(20, 1020.0f, 1000.0f);
    Shop("cars", 0xC0u, 0.0f, 0.0f, true, true);
    Shop("parts", 0xD0u, 0.0f, 0.0f, true, false);
    IRaceNowManager manager;
    // Event 20 was added second, so the hub is asked to start index 1. The request carries the
    // index, not the event key.
    manager.RaceNow(20);
    EXPECT_EQ(recorder.eventStarts, (std::vector<int>{1}));
    manager.RaceNow(0xC0u);
    manager.RaceNow(0xD0u);
    // The quit reason depends on the kind of shop: 12 for the car shop and 13 for the other.
    EXPECT_EQ(recorder.quits, (std::vector<uint32_t>{12u, 13u}));
    manager.RaceNow(0x1234u); // neither event nor shop
    recorder.events[30] = bVector3{1.0f, 1.0f, 0.0f};
    manager.RaceNow(30); // not in the hub's list
    recorder.waits = true;
    manager.RaceNow(10);
    recorder.waits = false;
    recorder.hub = false;
    manager.RaceNow(10);
    // Both counts are the same as before the four refused requests: an unknown key, an event
    // without a hub index, a waiting presentation and a missing hub.
    EXPECT_EQ(recorder.eventStarts, (std::vector<int>{1}));
    EXPECT_EQ(recorder.quits.size(), 2u);
}

TEST_F(RaceNow, ActivityMadeByNameStepsOnItsTask)
{
    // The task list is global. It is emptied before and after, so tasks of other tests cannot run
    // here and this one leaves none behind.
    Sim::FreeAllTasks();
    Event(1, 1010.0f, 1000.0f);
    Sim::IActivity* activity = Sim::CreateActivity(UCrc32::HashString("GRaceNowManager"), Sim::Param{});
    auto* manager = dynamic_cast<GRaceNowManager*>(activity);
    ASSERT_NE(manager, nullptr);
    // The activity registers itself as the one manager. While it lives, Create returns null
    // instead of making a second, and deleting it clears Get again.
    EXPECT_EQ(IRaceNowManager::Get(), static_cast<IRaceNowManager*>(manager));
    EXPECT_EQ(GRaceNowManager::Create(), nullptr);
    manager->RefreshIcons();
    // The task callback does the work of Step: after one call with no time passed, the nearest
    // event is highlighted.
    EXPECT_TRUE(manager->OnTask(manager->GetTask(), 0.0f));
    EXPECT_EQ(manager->HighlightedKey(), 1u);
    delete manager;
    EXPECT_EQ(IRaceNowManager::Get(), nullptr);
    Sim::FreeAllTasks();
}

} // namespace
