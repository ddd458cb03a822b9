// The career logic graph's leaves built by class name from written records, on the real career
// tables: the progress conditions with their baselines, the presentation conditions and actions,
// unlocks, reminders, the flasher slots, the teleport, alerts and the pink-slip text.
#include "tests/game/gameplay/RewardTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/logic/GLogicLeaves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace logicleaftest {

using namespace rewardtest;

// The queue and the online side, recorded.
class LeafServicesLog : public GLogicLeafServices {
public:
    // Switches a test flips to steer what the leaves are told. The defaults describe a hub that
    // takes presentations, with no moment waiting and the online side present.
    bool accepts = true, momentPending = false, online = true;
    std::vector<QueueFlag> flags;
    std::string pinkSlip;
    std::vector<uint32_t> reminders, alerts, moments;
    std::vector<std::string> achievements;
    int syncs = 0, completes = 0;

    bool HubAcceptsPresentations() override { return accepts; }
    bool IsMomentPending() override { return momentPending; }
    void RaiseFlag(QueueFlag flag) override { flags.push_back(flag); }
    void SetPinkSlip(const char* text) override { pinkSlip = text; }
    // Keeps only the event key, and only for a non-empty voice-over name. It then turns
    // momentPending on, so later actions in the same test see a waiting moment. A test that needs
    // another moment must clear the switch itself.
    void SetMoment(const char* vo, int, uint32_t key, float, uint32_t, uint32_t) override
    {
        if (vo[0] != '\0') {
            moments.push_back(key);
            momentPending = true;
        }
    }
    void RemindRace(float, uint32_t key) override { reminders.push_back(key); }
    void AwardAchievement(const char* name) override { achievements.push_back(name); }
    void RequestAchievementSync() override { ++syncs; }
    bool OnlineServicesExist() override { return online; }
    void SendAlertToFriends(uint32_t id) override { alerts.push_back(id); }
    void SendCareerComplete(float, uint32_t) override { ++completes; }
};

// TestValueA, TestValueB and EventList are known by their keys, which are not the name hashes of
// those names: the records write them by key ("0x" and the key).
GameplayRecord LeafNode(const std::string& name, const std::string& type)
{
    return RewardRec(name, type);
}

// Each test writes its records, calls Start, then changes the career state through world.game.
// Conditions are checked by running trigger passes or by calling Test on a node; actions go
// through RunAction. What the actions ask of the queue and the online side ends up in leaf.
class LogicLeafTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records name their leaves by class name, so the classes must be registered before any
        // graph is built. A failure here skips the test body.
        ASSERT_TRUE(GLogicLeaves::IsRegistered());
        GLogicLeafServices::Install(&leaf);
        // Twelve events, e0 to e11, worth 10 XP each. Records link to an event by its record name,
        // such as "career/races/e3", while the career tables use the key of its eventId, "e3".
        // Tests may use indexes 0 to 11.
        for (int i = 0; i < 12; ++i) {
            RewardEvent e;
            e.name = "career/races/e" + std::to_string(i);
            e.eventId = "e" + std::to_string(i);
            e.xp = 10.0f;
            events.push_back(e);
        }
    }
    // Builds the world with the leaf records (the logic roots and the events come with it).
    void Start(std::vector<GameplayRecord> records)
    {
        // Parents before the records that name them.
        std::vector<GameplayRecord> all = LogicRoots();
        // The events go in ahead of the test's own records, which link to them by name.
        for (GameplayRecord& r : EventRecords(events))
            all.push_back(r);
        for (GameplayRecord& r : records)
            all.push_back(r);
        ASSERT_TRUE(world.Load(all)) << Attrib::GetLastVaultError();
        world.Start(events, {});
    }
    void Complete(int i)
    {
        // The last argument decides whether a result also dominates the event: 4 completes it
        // without dominating, while the dominate check in EventConditions passes 12.
        ASSERT_TRUE(world.game->Events().Record(RewardWorld::EventKey("e" + std::to_string(i)), 1, 4));
    }
    void Unlock(int i) { world.game->Unlocks().UnlockEvent(RewardWorld::EventKey("e" + std::to_string(i))); }
    // An unknown trigger name also gives false, so a false result alone does not show that the
    // trigger exists.
    bool Fired(const std::string& trigger)
    {
        GLogic::Trigger* t = GLogic::FindTrigger(RewardKey(trigger));
        return t != nullptr && t->IsFired();
    }
    // Runs one action record's Execute.
    bool RunAction(const std::string& name)
    {
        // Finds the trigger that AddAction made for this action and runs its first action
        // directly. The trigger's own conditions and fired state play no part, so one action can
        // be run repeatedly. The result is what Execute returned, or false when there is nothing
        // to run.
        GLogic::Trigger* t = GLogic::FindTrigger(RewardKey("t/" + name));
        EXPECT_NE(t, nullptr) << name;
        if (t == nullptr || t->GetActions().empty())
            return false;
        return t->GetActions().front()->Execute();
    }
    // A trigger holding one action (disabled, so passes leave it alone).
    static void AddAction(std::vector<GameplayRecord>& out, GameplayRecord action)
    {
        // This line must come first: it reads action.name, which the move on the next line takes
        // away.
        out.push_back(RewardTrigger("t/" + action.name, {action.name}, false));
        out.push_back(std::move(action));
    }

    // Declared before world, so it is destroyed after it. The installed pointer to it therefore
    // stays valid while the world is torn down.
    LeafServicesLog leaf;
    RewardWorld world;
    std::vector<RewardEvent> events;
};

// The node adds completed events and ended pursuits, remembers the sum when it is activated, and
// becomes true once the sum has grown by NumEvents. Here the baseline is 7 and NumEvents is 3, so
// it needs 10.
TEST_F(LogicLeafTest, CompleteXEventsCountsEndedPursuitsFromItsActivationBaseline)
{
    GameplayRecord node = LeafNode("n/x3", "logic_node_complete_x_events");
    node.ints.push_back({"NumEvents", 3});
    Start({RewardTrigger("t/x3", {"n/x3"}), node});
    for (int i = 0; i < 5; ++i)
        Complete(i);
    Unlock(11); // one unlocked, uncompleted event keeps the count rule alone deciding
    // The count is stored and then loaded into the game before the first pass, so these two
    // pursuits belong to the baseline and do not count as progress.
    ASSERT_TRUE(GCareerData::SetInt("PursuitEndCount", 2));
    world.game->LoadCareerValues();
    // Activated now: baseline 5 + 2 = 7.
    GLogic::RunTriggers();
    EXPECT_FALSE(Fired("t/x3"));
    Complete(5);
    Complete(6);
    GLogic::RunTriggers();
    EXPECT_FALSE(Fired("t/x3")); // 9
    Complete(7);
    GLogic::RunTriggers();
    EXPECT_TRUE(Fired("t/x3")); // 10
}

TEST_F(LogicLeafTest, CompleteXEventsIsTrueAtOnceWhenNoUnlockedEventIsLeft)
{
    GameplayRecord node = LeafNode("n/x9", "logic_node_complete_x_events");
    // Nine is out of reach on purpose: only one event gets completed, so the node can become true
    // only through the rule about unlocked events.
    node.ints.push_back({"NumEvents", 9});
    Start({RewardTrigger("t/x9", {"n/x9"}), node});
    Unlock(0);
    GLogic::RunTriggers();
    EXPECT_FALSE(Fired("t/x9"));
    // Progress is now 1 of 9, but event 0 was the only unlocked event and it is completed, so
    // nothing is left to play and the node turns true.
    Complete(0);
    GLogic::RunTriggers();
    EXPECT_TRUE(Fired("t/x9"));
}

TEST_F(LogicLeafTest, CompleteXXpKeepsItsBaselineThroughSaveAndLoadAndRenewsItOnReactivation)
{
    GameplayRecord node = LeafNode("n/xp", "logic_node_complete_x_xp");
    // The node needs 50 XP on top of its baseline. With a baseline of 100 it becomes true at 150.
    node.floats.push_back({"XP", 50.0f});
    Start({RewardTrigger("t/xp", {"n/xp"}), node});
    world.game->SetExperience(100.0f);
    GLogic::RunTriggers(); // baseline 100
    world.game->SetExperience(120.0f);
    // The first argument picks the direction: 0 writes the graph's state to the store, 1 reads it
    // back.
    ASSERT_TRUE(GLogic::BeginSerialize(0, nullptr, -1));
    // A new graph loads the rows: the baseline stays 100.
    GLogic::IO::IStore* store = GLogic::GetStore();
    // The store pointer is fetched before the graph goes, because the new graph is built on the
    // same store. Node pointers from the old graph end here, which is why n is looked up only
    // afterwards.
    GLogic::Destroy();
    GLogic::Build(store);
    ASSERT_TRUE(GLogic::BeginSerialize(1, nullptr, -1));
    // 149 - 100 = 49, one short of the 50 needed. Had the baseline been lost and become 0, the
    // gain would be 149 and the trigger would fire.
    world.game->SetExperience(149.0f);
    GLogic::RunTriggers();
    EXPECT_FALSE(Fired("t/xp"));
    // Deactivated and activated again: a new baseline.
    GLogic::Node* n = nullptr;
    for (GLogic::Node* candidate : GLogic::GetNodeList())
        if (candidate->GetCollectionKey() == RewardKey("n/xp"))
            n = candidate;
    ASSERT_NE(n, nullptr);
    n->SetActive(false);
    n->SetActive(true); // baseline 149
    // This value tells the two baselines apart: 150 - 100 = 50 would pass with the old one, while
    // 150 - 149 = 1 does not. At 199 the gain over the new baseline is exactly 50, which is
    // enough.
    world.game->SetExperience(150.0f);
    EXPECT_FALSE(n->Test());
    world.game->SetExperience(199.0f);
    EXPECT_TRUE(n->Test());
}

TEST_F(LogicLeafTest, EventConditions)
{
    GameplayRecord byId = LeafNode("n/id_empty", "logic_node_complete_event");
    byId.texts.push_back({"EventID", "e0"});
    GameplayRecord list = LeafNode("n/list", "logic_node_complete_event");
    list.keyLinks.push_back(RewardLinks("0x0719280B", {"career/races/e1", "career/races/e2"}));
    // The second link names no record. The node stays false even after e1 is completed, so a link
    // that cannot be resolved counts as an uncompleted event and is not skipped.
    GameplayRecord unresolved = LeafNode("n/unresolved", "logic_node_complete_event");
    unresolved.keyLinks.push_back(RewardLinks("0x0719280B", {"career/races/e1", "career/races/nothing"}));
    GameplayRecord dom = LeafNode("n/dom", "logic_node_dominate_event");
    dom.keyLinks.push_back(RewardLinks("0x0719280B", {"career/races/e1"}));
    GameplayRecord xof = LeafNode("n/xof", "logic_node_complete_x_of_events");
    xof.keyLinks.push_back(RewardLinks("0x0719280B", {"career/races/e1", "career/races/e2", "career/races/e3"}));
    // Two of the three listed events are enough: false with e1 alone, true once e2 joins it, while
    // e3 stays open.
    xof.ints.push_back({"NumEvents", 2});
    GameplayRecord test = LeafNode("n/test", "logic_node_test");
    test.ints.push_back({"0xD8EF591C", -1});
    test.ints.push_back({"0xE43A0830", 1});
    GameplayRecord level = LeafNode("n/level", "logic_node_complete_level");
    // The bound is inclusive: the node is false at the start and true when the progress is exactly
    // 2.5.
    level.floats.push_back({"Level", 2.5f});
    Start({byId, list, unresolved, dom, xof, test, level,
           RewardTrigger("t/all", {"n/id_empty", "n/list", "n/unresolved", "n/dom", "n/xof", "n/test", "n/level"})});
    // Gives null for a name that is not in the graph. The names asked for below are all conditions
    // of t/all, which is what brings those nodes into the graph.
    auto node = [](const std::string& name) {
        for (GLogic::Node* n : GLogic::GetNodeList())
            if (n->GetCollectionKey() == RewardKey(name))
                return n;
        // The cast gives both returns the same type; a bare nullptr would make the lambda's return
        // type ambiguous and fail to compile.
        return static_cast<GLogic::Node*>(nullptr);
    };
    // An uncompleted EventID with an empty list is true (the empty list counts as all completed).
    EXPECT_TRUE(node("n/id_empty")->Test());
    EXPECT_FALSE(node("n/list")->Test());
    EXPECT_TRUE(node("n/test")->Test());
    EXPECT_FALSE(node("n/level")->Test());
    Complete(1);
    EXPECT_FALSE(node("n/list")->Test());
    EXPECT_FALSE(node("n/xof")->Test());
    EXPECT_FALSE(node("n/dom")->Test());
    Complete(2);
    EXPECT_TRUE(node("n/list")->Test());
    EXPECT_TRUE(node("n/xof")->Test());
    EXPECT_FALSE(node("n/unresolved")->Test());
    // A second result for e1, which was already completed with 4. Completion alone left n/dom
    // false; this result makes it true.
    ASSERT_TRUE(world.game->Events().Record(RewardWorld::EventKey("e1"), 1, 12));
    EXPECT_TRUE(node("n/dom")->Test());
    world.game->Levels().SetProgress(2.5f);
    EXPECT_TRUE(node("n/level")->Test());
}

TEST_F(LogicLeafTest, PresentationLeavesUseTheQueueTable)
{
    std::vector<GameplayRecord> records;
    GameplayRecord vo = RewardRec("a/vo", "logic_action_play_vo");
    vo.texts.push_back({"VO_Name", "intro"});
    // The voice-over is identified by its name and line number together, so the condition n/played
    // below must repeat both values to find the same row.
    vo.ints.push_back({"LineNumber", 3});
    AddAction(records, vo);
    GameplayRecord fmv = RewardRec("a/fmv", "logic_action_play_fmv");
    fmv.texts.push_back({"FMV_Name", "opening"});
    AddAction(records, fmv);
    GameplayRecord played = LeafNode("n/played", "logic_node_is_vo_played");
    played.texts.push_back({"VO_Name", "intro"});
    played.ints.push_back({"LineNumber", 3});
    GameplayRecord maxFmv = LeafNode("n/maxfmv", "logic_node_max_fmv");
    maxFmv.ints.push_back({"Amount", 0});
    GameplayRecord maxVo = LeafNode("n/maxvo", "logic_node_max_vo");
    maxVo.ints.push_back({"Amount", 1});
    records.push_back(played);
    records.push_back(maxFmv);
    records.push_back(maxVo);
    records.push_back(RewardTrigger("t/p", {"n/played", "n/maxfmv", "n/maxvo"}, false));
    Start(records);
    // A voice-over row is keyed by the hash of "name,line", here "intro,3", and a movie row by the
    // hash of its name alone. The leaves have to arrive at the same keys to find these rows.
    const uint32_t voKey = Attrib::StringToKey("intro,3");
    const uint32_t fmvKey = Attrib::StringToKey("opening");
    // Type 1 is a voice-over and Type 0 a movie. Status starts at 0, becomes 1 when an action
    // queues the row, and 2 means played.
    world.Sql("INSERT INTO CareerPresentationQueue (Key, Type, Entry, Priority, Status) VALUES (" +
              std::to_string(voKey) + ", 1, 'intro,3', 1, 0)");
    world.Sql("INSERT INTO CareerPresentationQueue (Key, Type, Entry, Priority, Status) VALUES (" +
              std::to_string(fmvKey) + ", 0, 'opening', 1, 0)");
    GLogic::Node* nodes[3] = {};
    for (GLogic::Node* n : GLogic::GetNodeList()) {
        if (n->GetCollectionKey() == RewardKey("n/played"))
            nodes[0] = n;
        if (n->GetCollectionKey() == RewardKey("n/maxfmv"))
            nodes[1] = n;
        if (n->GetCollectionKey() == RewardKey("n/maxvo"))
            nodes[2] = n;
    }
    // Nothing is queued yet, and a count of 0 is within the Amount of 0, so the limit is
    // inclusive.
    EXPECT_TRUE(nodes[1]->Test());
    // A hub that refuses presentations leaves the rows alone.
    leaf.accepts = false;
    // The action reports success even though the hub refused it; only the row's status shows that
    // nothing was queued.
    EXPECT_TRUE(RunAction("a/vo"));
    EXPECT_EQ(world.Int("SELECT Status FROM CareerPresentationQueue WHERE Type = 1"), 0);
    leaf.accepts = true;
    EXPECT_TRUE(RunAction("a/vo"));
    EXPECT_TRUE(RunAction("a/fmv"));
    EXPECT_EQ(world.Int("SELECT Status FROM CareerPresentationQueue WHERE Type = 1"), 1);
    EXPECT_EQ(world.Int("SELECT Status FROM CareerPresentationQueue WHERE Type = 0"), 1);
    // Two flags for three runs: the refused voice-over raised none.
    ASSERT_EQ(leaf.flags.size(), 2u);
    EXPECT_EQ(leaf.flags[0], GLogicLeafServices::kQueuedVoiceOvers);
    EXPECT_EQ(leaf.flags[1], GLogicLeafServices::kQueuedMovies);
    EXPECT_FALSE(nodes[1]->Test()); // one movie queued, Amount 0
    // One voice-over is queued and Amount is 1, so the limit still holds. The played condition is
    // false at this point because a queued row, Status 1, has not been played.
    EXPECT_TRUE(nodes[2]->Test());
    EXPECT_FALSE(nodes[0]->Test());
    world.Sql("UPDATE CareerPresentationQueue SET Status = 2 WHERE Type = 1");
    EXPECT_TRUE(nodes[0]->Test());
}

TEST_F(LogicLeafTest, UnlockActions)
{
    std::vector<GameplayRecord> records;
    GameplayRecord unlock = RewardRec("a/unlock", "logic_action_unlock_event");
    // The second link leads to no record. It is passed over: e3 is still unlocked and the action
    // returns true.
    unlock.keyLinks.push_back(RewardLinks("UnlockEvents", {"career/races/e3", "career/races/none"}));
    AddAction(records, unlock);
    GameplayRecord quick = RewardRec("a/quick", "logic_action_unlock_quickrace");
    quick.keyLinks.push_back(RewardLinks("UnlockEvents", {"career/races/e4"}));
    AddAction(records, quick);
    GameplayRecord shop = RewardRec("a/shop", "logic_action_unlock_shop");
    shop.texts.push_back({"ShopName", "chop_north"});
    // A shop action takes names from two places, its own ShopName and the ShopName of each linked
    // record. One run must unlock both shops.
    shop.keyLinks.push_back(RewardLinks("UnlockShop", {"shops/south"}));
    AddAction(records, shop);
    GameplayRecord south = RewardRec("shops/south", "");
    south.texts.push_back({"ShopName", "chop_south"});
    records.push_back(south);
    Start(records);
    // Shop rows are keyed by the hash of the ShopName text, not by the record name, and start at
    // State 0, before the action runs.
    for (const char* shopName : {"chop_north", "chop_south"})
        world.Sql("INSERT INTO CareerUnlocks (Key, Type, State) VALUES (" + std::to_string(Attrib::StringToKey(shopName)) +
                  ", 3, 0)");
    EXPECT_TRUE(RunAction("a/unlock"));
    EXPECT_EQ(world.UnlockState("e3"), 2);
    EXPECT_EQ(world.Int("SELECT State FROM UserUnlocks WHERE Key = " + std::to_string(RewardWorld::EventKey("e3"))), 2);
    EXPECT_TRUE(RunAction("a/quick"));
    // A quick race unlock reaches only UserUnlocks, where the state becomes 2, and leaves the
    // career state at 0. The plain unlock above set both to 2.
    EXPECT_EQ(world.UnlockState("e4"), 0);
    EXPECT_EQ(world.Int("SELECT State FROM UserUnlocks WHERE Key = " + std::to_string(RewardWorld::EventKey("e4"))), 2);
    EXPECT_TRUE(RunAction("a/shop"));
    EXPECT_TRUE(world.game->Unlocks().IsShopUnlocked(Attrib::StringToKey("chop_north")));
    EXPECT_TRUE(world.game->Unlocks().IsShopUnlocked(Attrib::StringToKey("chop_south")));
}

TEST_F(LogicLeafTest, RemindersOfEventsShowroomsAndStackedMoments)
{
    std::vector<GameplayRecord> records;
    GameplayRecord showroom = RewardRec("showroom", "");
    showroom.isTemplate = true;
    records.push_back(showroom);
    GameplayRecord shopA = RewardRec("showrooms/a", "showroom");
    shopA.texts.push_back({"ShopName", "chop_a"});
    records.push_back(shopA);
    GameplayRecord shopT = RewardRec("showrooms/t", "showroom");
    // Derived from showroom like showrooms/a, but itself a template, so IsDerivedFrom does not
    // count it and its reminder is dropped.
    shopT.isTemplate = true;
    shopT.texts.push_back({"ShopName", "chop_t"});
    records.push_back(shopT);
    const std::pair<const char*, const char*> reminds[] = {
        {"a/rem_event", "career/races/e5"}, {"a/rem_shop", "showrooms/a"}, {"a/rem_tmpl", "showrooms/t"}};
    for (const auto& [name, target] : reminds) {
        GameplayRecord r = RewardRec(name, "logic_action_race_now_remind");
        r.keyLinks.push_back({"Event", {target}, false});
        AddAction(records, r);
    }
    GameplayRecord stacked = RewardRec("a/stacked", "logic_action_race_now_remind_stacked");
    stacked.keyLinks.push_back(RewardLinks("0x0719280B", {"career/races/e6", "career/races/e7", "career/races/e8"}));
    // The name must not be empty: the recording SetMoment ignores a moment without one, and
    // momentPending would then stay off.
    stacked.texts.push_back({"VO_Name", "remind"});
    AddAction(records, stacked);
    AddAction(records, RewardRec("a/stacked_empty", "logic_action_race_now_remind_stacked"));
    Start(records);
    EXPECT_TRUE(GameplayCollection::IsDerivedFrom(RewardKey("showrooms/a"), RewardKey("showroom")));
    EXPECT_FALSE(GameplayCollection::IsDerivedFrom(RewardKey("showrooms/t"), RewardKey("showroom")));
    EXPECT_FALSE(GameplayCollection::IsDerivedFrom(RewardKey("showroom"), RewardKey("showroom")));
    EXPECT_TRUE(RunAction("a/rem_event"));
    EXPECT_TRUE(RunAction("a/rem_shop"));
    EXPECT_TRUE(RunAction("a/rem_tmpl")); // a template reminds of nothing
    // Three actions ran but two reminders arrived. An event is reminded of by the key of its
    // eventId, a showroom by the hash of its ShopName.
    ASSERT_EQ(leaf.reminders.size(), 2u);
    EXPECT_EQ(leaf.reminders[0], RewardWorld::EventKey("e5"));
    EXPECT_EQ(leaf.reminders[1], Attrib::StringToKey("chop_a"));
    // Stacked: nothing unlocked and uncompleted yet, so the trigger stays unfired.
    EXPECT_FALSE(RunAction("a/stacked"));
    EXPECT_FALSE(RunAction("a/stacked_empty"));
    // e6 is unlocked but completed, so the stacked reminder passes over it. e7 and e8 both
    // qualify, and the first in list order, e7, wins.
    Unlock(6);
    Complete(6);
    Unlock(7);
    Unlock(8);
    EXPECT_TRUE(RunAction("a/stacked"));
    // The first moment is pending, so the remaining entries are skipped.
    ASSERT_EQ(leaf.moments.size(), 1u);
    EXPECT_EQ(leaf.moments[0], RewardWorld::EventKey("e7"));
    // While a moment is pending the plain reminder does nothing.
    EXPECT_TRUE(RunAction("a/rem_event"));
    EXPECT_EQ(leaf.reminders.size(), 2u);
}

TEST_F(LogicLeafTest, FlasherSlotsFillThenOverwriteTheThird)
{
    std::vector<GameplayRecord> records;
    for (int i = 0; i < 4; ++i) {
        GameplayRecord f = RewardRec("a/flash" + std::to_string(i), "logic_action_text_flasher");
        f.texts.push_back({"StringID1", "LINE_A" + std::to_string(i)});
        f.texts.push_back({"StringID2", "LINE_B" + std::to_string(i)});
        AddAction(records, f);
    }
    Start(records);
    // The tags are bStringHash values of the text ids, not the Attrib keys used for records and
    // career rows.
    const auto a = [](int i) { return bStringHash(("LINE_A" + std::to_string(i)).c_str()); };
    EXPECT_TRUE(RunAction("a/flash0"));
    EXPECT_EQ(world.game->GetFlasherTag(0, 0), a(0));
    // Running the flasher does not free slot 0: the next text still goes to slot 1, and slot 0
    // keeps its tag to the end of the test.
    EXPECT_TRUE(world.game->DoFlasher());
    EXPECT_TRUE(RunAction("a/flash1"));
    EXPECT_EQ(world.game->GetFlasherTag(1, 0), a(1));
    EXPECT_TRUE(RunAction("a/flash2"));
    EXPECT_EQ(world.game->GetFlasherTag(2, 0), a(2));
    // All three slots are taken, so the fourth text replaces both lines of slot 2 and leaves slots
    // 0 and 1 as they were.
    EXPECT_TRUE(RunAction("a/flash3"));
    EXPECT_EQ(world.game->GetFlasherTag(0, 0), a(0));
    EXPECT_EQ(world.game->GetFlasherTag(1, 0), a(1));
    EXPECT_EQ(world.game->GetFlasherTag(2, 0), a(3));
    EXPECT_EQ(world.game->GetFlasherTag(2, 1), bStringHash("LINE_B3"));
}

TEST_F(LogicLeafTest, SetPositionTeleportsInWorldAxes)
{
    std::vector<GameplayRecord> records;
    GameplayRecord p = RewardRec("a/pos", "logic_action_set_position");
    // The record's axes are reordered on the way: world x = -y, y = z, z = x. So (10, 20, 30)
    // becomes (-20, 30, 10), and the rotation changes sign, 90 to -90. Three different values make
    // a swapped axis show up.
    p.vectors.push_back({"Position", {10.0f, 20.0f, 30.0f}});
    p.floats.push_back({"Rotation", 90.0f});
    p.floats.push_back({"StartSpeedMPH", 100.0f});
    p.texts.push_back({"StringID1", "LOAD_A"});
    AddAction(records, p);
    Start(records);
    EXPECT_TRUE(RunAction("a/pos"));
    GRK3Game& g = *world.game;
    EXPECT_FLOAT_EQ(g.GetCareerPosition().x, -20.0f);
    EXPECT_FLOAT_EQ(g.GetCareerPosition().y, 30.0f);
    EXPECT_FLOAT_EQ(g.GetCareerPosition().z, 10.0f);
    EXPECT_FLOAT_EQ(g.GetCareerRotation(), -90.0f);
    EXPECT_TRUE(g.IsTeleportPending());
    // The speed is given in miles per hour and handed over converted: 100 * 0.44703 = 44.703.
    EXPECT_FLOAT_EQ(g.TakeTeleportSpeed(), 100.0f * 0.44703f);
    EXPECT_EQ(g.GetLoadingTag(0), bStringHash("LOAD_A"));
    // The record has no StringID2, so the second loading tag is 0.
    EXPECT_EQ(g.GetLoadingTag(1), 0u);
}

TEST_F(LogicLeafTest, AlertsAchievementsPinkSlipAndCareerComplete)
{
    std::vector<GameplayRecord> records;
    // The last label differs from the first only in case. It matches no alert, so four actions
    // send three ids, yet that action still returns true.
    const char* labels[] = {"LANGUAGE_ON_ALERT_MSG_CITY_A", "LANGUAGE_ON_ALERT_MSG_CITY_B",
                            "LANGUAGE_ON_ALERT_MSG_FINISHED_CAREER", "language_on_alert_msg_city_a"};
    for (int i = 0; i < 4; ++i) {
        GameplayRecord r = RewardRec("a/alert" + std::to_string(i), "logic_action_alert");
        r.texts.push_back({"Alert", labels[i]});
        AddAction(records, r);
    }
    GameplayRecord ach = RewardRec("a/ach", "logic_action_achievement");
    ach.texts.push_back({"Achievement", "ACH_FIRST"});
    AddAction(records, ach);
    GameplayRecord pink = RewardRec("a/pink", "logic_action_pink_slip");
    // Longer than the text may be: only the first kPinkSlipChars characters reach SetPinkSlip.
    pink.texts.push_back({"PinkSlipCarList", std::string(300, 'c')});
    AddAction(records, pink);
    AddAction(records, RewardRec("a/pink_empty", "logic_action_pink_slip"));
    AddAction(records, RewardRec("a/complete", "logic_action_career_complete"));
    AddAction(records, RewardRec("a/test", "logic_action_test"));
    Start(records);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(RunAction("a/alert" + std::to_string(i)));
    EXPECT_EQ(leaf.alerts, (std::vector<uint32_t>{0x09D46851u, 0x09D46852u, 0x1DEC93D3u}));
    // Without the online services the alert is dropped quietly: the action returns true and the
    // list stays at three. The switch stays off for the rest of the test, so the achievement and
    // career-complete calls below are expected even then.
    leaf.online = false;
    EXPECT_TRUE(RunAction("a/alert0"));
    EXPECT_EQ(leaf.alerts.size(), 3u);
    EXPECT_TRUE(RunAction("a/ach"));
    EXPECT_EQ(leaf.achievements, std::vector<std::string>{"ACH_FIRST"});
    EXPECT_EQ(leaf.syncs, 1);
    EXPECT_TRUE(RunAction("a/pink_empty"));
    // An action without a car list raises no flag. This must be checked before the actions below,
    // because flags gathers everything raised during the test.
    EXPECT_TRUE(leaf.flags.empty());
    EXPECT_TRUE(RunAction("a/pink"));
    EXPECT_EQ(leaf.pinkSlip, std::string(GLogicLeaves::kPinkSlipChars, 'c'));
    EXPECT_FALSE(world.game->IsCareerComplete());
    EXPECT_TRUE(RunAction("a/complete"));
    EXPECT_TRUE(world.game->IsCareerComplete());
    EXPECT_EQ(leaf.completes, 1);
    // Completing the career does three things: it marks the game complete, sends one message and
    // raises this flag, which must be the latest one.
    EXPECT_EQ(leaf.flags.back(), GLogicLeafServices::kCareerComplete);
    EXPECT_TRUE(RunAction("a/test"));
}

} // namespace logicleaftest
