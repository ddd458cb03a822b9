// The career logic graph built from written "gameplay" records: construction by class name,
// evaluation and activation, the trigger pass, the token codec and the save/load passes, and the
// decisive check of random graphs against a plain model through budgeted saves and reloads.
#include "formats/GameplayPackWriter.h"
#include "formats/LogicGraphWriter.h"
#include "formats/VaultWriter.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Vault.h"
#include "game/gameplay/logic/GLogic.h"
#include "game/gameplay/manager/GCareerStore.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using nrtools::GameplayRecord;
using nrtools::LogicGraph;

// ---- test node and action classes, registered like the game's ----

// What the test classes read and record, by collection key.
struct LogicTestWorld {
    // A key with no entry reads as false, so a flag node starts closed until a test sets its flag.
    std::map<uint32_t, bool> flags;         // logic_node_test_flag: its Test
    std::map<uint32_t, bool> actionResults; // logic_action_test: what Execute returns (default true)
    std::vector<uint32_t> executed;         // every Execute, in order
    // Both counters go up by one per callback and grow from zero on first use, so a test can tell
    // a second activation from a first.
    std::map<uint32_t, int> activations;
    std::map<uint32_t, int> deactivations;
    void Clear() { *this = LogicTestWorld{}; }
};
// Shared by the test nodes, the test actions and the plain model. The fixture clears it before and
// after each test, and the random test clears it again for each seed, so no flag or count leaks
// across.
LogicTestWorld gLogicWorld;

// A node whose Test is driven from outside. It combines its children as an and, so without
// children its result simply follows the flag, and with children it acts as a gate in front of
// them.
class LogicTestFlagNode : public GLogic::Node {
public:
    explicit LogicTestFlagNode(uint32_t key) : Node(key, kAnd) {}
    bool Test() override
    {
        // find is used rather than the index operator, which would insert a false entry for each
        // key asked about.
        const auto it = gLogicWorld.flags.find(mKey);
        return it != gLogicWorld.flags.end() && it->second;
    }
    // There is no state of its own to stream. Returning true matters, because false would count as
    // a failure of the pass at this node.
    bool SerializeState(GLogic::IO::TextStream&) override { return true; }
    void OnActivate() override { ++gLogicWorld.activations[mKey]; }
    void OnDeactivate() override { ++gLogicWorld.deactivations[mKey]; }
};

class LogicTestAction : public GLogic::Action {
public:
    using Action::Action;
    bool Execute() override
    {
        // The run is recorded before its result is looked up, so actions that are told to fail
        // still appear in the list.
        gLogicWorld.executed.push_back(mKey);
        const auto it = gLogicWorld.actionResults.find(mKey);
        return it == gLogicWorld.actionResults.end() || it->second;
    }
};

GLogic::Node* LogicCreateTestFlag(uint32_t key) { return new LogicTestFlagNode(key); }
GLogic::Action* LogicCreateTestAction(uint32_t key) { return new LogicTestAction(key); }
// Objects at namespace scope, so both names are registered before the first test builds a graph.
// The strings must equal the collection names used in LogicBase and in the random graph options.
const GLogic::NodeFactory::Registration kLogicTestFlagRegistration("logic_node_test_flag", &LogicCreateTestFlag);
const GLogic::ActionFactory::Registration kLogicTestActionRegistration("logic_action_test", &LogicCreateTestAction);

// ---- stores ----

// The store in memory, with a key whose insert fails.
class LogicMemoryStore : public GLogic::IO::IStore {
public:
    // Counts each attempt, refused ones included, so inserts can be larger than the number of
    // rows. Rows are appended without looking for an earlier row of the same key.
    bool Insert(uint32_t key, const char* text) override
    {
        ++inserts;
        // Zero means that no key fails, so a record whose key is zero could not be made to fail.
        if (failKey != 0 && key == failKey)
            return false;
        rows.push_back({key, std::string(text).substr(0, kMaxTextLength)});
        return true;
    }
    // The first row with the key wins, so after two inserts of one key the older text is returned.
    // When no row matches, the output string is left as it was.
    bool Read(uint32_t key, std::string* out) override
    {
        for (const auto& [k, text] : rows)
            if (k == key) {
                *out = text;
                return true;
            }
        return false;
    }
    // Empties the texts but keeps the rows. Read still succeeds afterwards and hands back an empty
    // string, which is a different case from a missing row: the failure then comes from reading
    // the first token.
    void ClearTexts() override
    {
        for (auto& row : rows)
            row.second.clear();
    }
    // With keep set the rows stay and only the counter moves; otherwise the table is emptied.
    // Either way the call marks the start of a pass for the tests.
    void DeleteAll(bool keep) override
    {
        ++begins;
        if (!keep)
            rows.clear();
    }
    void Flush() override { ++ends; }
    // A missing row and a row with an empty text both come back as an empty string; compare
    // rows.size() where the difference matters.
    std::string Text(uint32_t key)
    {
        std::string t;
        Read(key, &t);
        return t;
    }

    std::vector<std::pair<uint32_t, std::string>> rows;
    uint32_t failKey = 0;
    int inserts = 0;
    int begins = 0;
    int ends = 0;
};

// ---- the vault the graph is read from ----

// Loads "db" (the gameplay class with the records' attributes) and the records as the vault
// "logic"; unloads both at the end (after the graph is destroyed).
class LogicVaultScope {
public:
    // The order is fixed: the "db" vault carries the gameplay class that the records in "logic"
    // belong to, so it is loaded first. On failure mVault stays null and the caller can print the
    // last vault error.
    bool Load(const std::vector<GameplayRecord>& records)
    {
        nrtools::VaultWriter w("db");
        w.AddDatabase(8, 256, nrtools::GameplayAttributeTypes());
        nrtools::AddGameplayClass(w, records);
        if (!mDb.Load(nrtools::WriteVaultPack({{"db", w.Build()}})))
            return false;
        // Held in a member because the loader is given a pointer into these bytes; as a local they
        // would be gone when Load returns.
        mPack = nrtools::WriteVaultPack({{"logic", nrtools::WriteGameplayVault("logic", records)}});
        mVault = Attrib::LoadVaultPack(mPack.data(), mPack.size(), "logic", nullptr, 0, 0, false);
        return mVault != nullptr;
    }
    // The graph is built from the vault's data, so it goes first. The vault is then unbound and
    // released before its two file names are unregistered, which lets a later scope load a vault
    // called "logic" again. After a failed Load only the graph is destroyed.
    ~LogicVaultScope()
    {
        GLogic::Destroy();
        if (mVault != nullptr) {
            mVault->Unbind(0);
            Attrib::CollectGarbage();
            mVault->Release();
            Attrib::UnregisterMemoryFile("logic.bin");
            Attrib::UnregisterVault("logic.vlt");
            Attrib::CollectGarbage();
        }
    }

private:
    // Declared first and therefore destroyed last, after the destructor body has unloaded the
    // records that use its class.
    attribtest::OwnDatabaseScope mDb;
    std::vector<uint8_t> mPack;
    Attrib::Vault* mVault = nullptr;
};

// Uses the record writer's own key function, so a test can find a built node by the name it wrote.
uint32_t LogicKey(const std::string& name) { return nrtools::GameplayRecordKey(name); }

// An empty parent makes a root record. Children are plain names, so they may point at records
// added later, or back at an ancestor, which is how the build test makes its cycle.
GameplayRecord LogicRec(const std::string& name, const std::string& parent, std::vector<std::string> children = {})
{
    GameplayRecord r;
    r.name = name;
    r.parent = parent;
    r.children = std::move(children);
    return r;
}

// A trigger with autoEnable set is active as soon as the graph is built; without it the trigger
// waits for a loaded row to activate it.
GameplayRecord LogicTrig(const std::string& name, bool autoEnable, std::vector<std::string> children = {})
{
    GameplayRecord r = LogicRec(name, "logic_trigger", std::move(children));
    r.bools.push_back({"AutoEnable", autoEnable});
    return r;
}

// The roots and the type collections every hand-written graph uses.
std::vector<GameplayRecord> LogicBase()
{
    std::vector<GameplayRecord> r;
    r.push_back(LogicRec("logic_trigger", ""));
    r.push_back(LogicRec("logic_node", ""));
    r.push_back(LogicRec("logic_action", ""));
    // "logic_node_nobody" is a valid collection below logic_node for which no class is registered
    // here, which gives the build test a child it has to skip. "logic_action_nobody" does the same
    // for actions.
    for (const char* c : {"logic_and", "logic_or", "logic_not", "logic_node_test_flag", "logic_node_nobody"})
        r.push_back(LogicRec(c, "logic_node"));
    for (const char* c : {"logic_action_test", "logic_action_nobody"})
        r.push_back(LogicRec(c, "logic_action"));
    return r;
}

// Walks the node list and returns the first match, or null when the record was not built as a
// node. Actions are not in that list and cannot be found this way.
GLogic::Node* LogicFindNode(uint32_t key)
{
    for (GLogic::Node* n : GLogic::GetNodeList())
        if (n->GetCollectionKey() == key)
            return n;
    return nullptr;
}

// A clock that moves one millisecond each time it is read.
double gLogicFakeNow = 0.0;
// The step is added before the value is returned, so from 0.0 the first read gives 1.0. Time spent
// is then a count of reads, and budgets in milliseconds become exact node counts.
double LogicFakeClock() { return gLogicFakeNow += 1.0; }

class LogicGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLogicWorld.Clear();
        GLogic::SetClock(nullptr);
        GLogic::SetCache(nullptr);
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the graph is gone while the vault and the
        // store it was built on still exist.
        GLogic::Destroy();
        GLogic::SetClock(nullptr);
        gLogicWorld.Clear();
    }
    // Returns void because ASSERT_TRUE needs a void function. Build alone gives the state written
    // in the records; saved rows come in only through a load pass.
    void BuildFrom(const std::vector<GameplayRecord>& records)
    {
        ASSERT_TRUE(vault.Load(records)) << Attrib::GetLastVaultError();
        GLogic::Build(&store);
    }
    LogicVaultScope vault;
    LogicMemoryStore store;
};

TEST_F(LogicGraphTest, RootKeysAreTheNameHashes)
{
    // The graph looks records up by these constants, while the writer hashes names. If the two
    // ever disagreed, the records would no longer sit under the keys the graph asks for.
    EXPECT_EQ(UCrc32::HashString("logic_trigger"), GLogic::kTriggerRootKey);
    EXPECT_EQ(UCrc32::HashString("logic_node"), GLogic::kNodeRootKey);
    EXPECT_EQ(UCrc32::HashString("logic_action"), GLogic::kActionRootKey);
    EXPECT_EQ(UCrc32::HashString("Children"), GLogic::kChildrenKey);
    EXPECT_EQ(UCrc32::HashString("AutoEnable"), GLogic::kAutoEnableKey);
    // The literal pins the hash itself. The comparisons above it would still hold if the hash
    // function and the constants were changed together.
    EXPECT_EQ(UCrc32::HashString("gameplay"), 0x5CEA9D46u);
}

TEST_F(LogicGraphTest, BuildSkipsUnknownClassesActionsUnderNodesAndCycles)
{
    auto r = LogicBase();
    // t: children a (and), x (unknown class), act (test action), stray (no root), z (unknown action).
    r.push_back(LogicTrig("g/t", true, {"g/a", "g/x", "g/act", "g/stray", "g/z"}));
    // a: children b and an action (ignored under a plain node); b names a again (a cycle).
    r.push_back(LogicRec("g/a", "logic_and", {"g/b", "g/act2"}));
    r.push_back(LogicRec("g/b", "logic_or", {"g/a"}));
    r.push_back(LogicRec("g/x", "logic_node_nobody"));
    r.push_back(LogicRec("g/act", "logic_action_test"));
    r.push_back(LogicRec("g/act2", "logic_action_test"));
    r.push_back(LogicRec("g/z", "logic_action_nobody"));
    // A root that is none of the three logic roots. Its child g/stray is a real record, but
    // neither a node nor an action.
    r.push_back(LogicRec("g/misc", ""));
    r.push_back(LogicRec("g/stray", "g/misc"));
    BuildFrom(r);

    ASSERT_EQ(GLogic::GetTriggers().size(), 1u);
    GLogic::Trigger* t = GLogic::FindTrigger(LogicKey("g/t"));
    ASSERT_NE(t, nullptr);
    // The node list is the pre-order walk: t, a, b (b's child a is its own ancestor: skipped).
    std::vector<uint32_t> order;
    for (GLogic::Node* n : GLogic::GetNodeList())
        order.push_back(n->GetCollectionKey());
    EXPECT_EQ(order, (std::vector<uint32_t>{LogicKey("g/t"), LogicKey("g/a"), LogicKey("g/b")}));
    // Of the five names under g/t, g/a becomes the only child and g/act the only action; g/x,
    // g/stray and g/z are dropped without stopping the build.
    ASSERT_EQ(t->GetChildren().size(), 1u);
    ASSERT_EQ(t->GetActions().size(), 1u);
    EXPECT_EQ(t->GetActions()[0]->GetCollectionKey(), LogicKey("g/act"));
    EXPECT_EQ(t->GetChildren()[0]->GetCombinator(), GLogic::Node::kAnd);
    EXPECT_EQ(t->GetChildren()[0]->GetChildren()[0]->GetCombinator(), GLogic::Node::kOr);
    EXPECT_TRUE(t->GetChildren()[0]->GetChildren()[0]->GetChildren().empty());
    EXPECT_TRUE(t->IsActive());
}

TEST_F(LogicGraphTest, EmptyCombinatorsOrIsFalseAndAndNotAreTrue)
{
    auto r = LogicBase();
    r.push_back(LogicTrig("e/t", true, {"e/or", "e/and", "e/not"}));
    r.push_back(LogicRec("e/or", "logic_or"));
    r.push_back(LogicRec("e/and", "logic_and"));
    r.push_back(LogicRec("e/not", "logic_not"));
    BuildFrom(r);
    GLogic::RunTriggers();
    GLogic::Node* orNode = LogicFindNode(LogicKey("e/or"));
    GLogic::Node* andNode = LogicFindNode(LogicKey("e/and"));
    GLogic::Node* notNode = LogicFindNode(LogicKey("e/not"));
    ASSERT_TRUE(orNode && andNode && notNode);
    // With no children the count of true ones is 0. Or needs more than 0 and is false, and needs 0
    // of 0 and is true, not needs exactly 0 and is true.
    EXPECT_FALSE(orNode->GetResult());
    EXPECT_TRUE(andNode->GetResult());
    EXPECT_TRUE(notNode->GetResult());
    for (GLogic::Node* n : {orNode, andNode, notNode}) {
        EXPECT_TRUE(n->IsEvaluated());
        // The test value is separate from the result: all three pass their Test, and the or still
        // ends up false.
        EXPECT_TRUE(n->GetTestValue());
        EXPECT_TRUE(n->IsActive());
    }
    // The trigger is an and: the false or keeps it from firing.
    GLogic::Trigger* t = GLogic::FindTrigger(LogicKey("e/t"));
    EXPECT_FALSE(t->GetResult());
    EXPECT_FALSE(t->IsFired());
}

TEST_F(LogicGraphTest, ActiveFiredTriggerStoresFiveOneTokens)
{
    auto r = LogicBase();
    r.push_back(LogicTrig("f/t", true));
    r.push_back(LogicTrig("f/idle", false));
    BuildFrom(r);
    GLogic::RunTriggers();
    // With no children the and is true, and with no actions there is nothing to fail, so one pass
    // is enough to fire it.
    ASSERT_TRUE(GLogic::FindTrigger(LogicKey("f/t"))->IsFired());
    ASSERT_TRUE(GLogic::BeginSerialize(0, nullptr, 0));
    // The literals are split because a hex escape takes in each hex digit that follows; written in
    // one piece, the next 1 would become part of the escape.
    EXPECT_EQ(store.Text(LogicKey("f/t")), "1\x07" "1\x07" "1\x07" "1\x07" "1\x07");
    // Never active, never run: five zero tokens.
    EXPECT_EQ(store.Text(LogicKey("f/idle")), "0\x07" "0\x07" "0\x07" "0\x07" "0\x07");
    // One pass means one DeleteAll at its start and one Flush at its end, whatever the number of
    // nodes.
    EXPECT_EQ(store.begins, 1);
    EXPECT_EQ(store.ends, 1);
}

TEST_F(LogicGraphTest, TriggersRunInAscendingUnsignedKeyOrder)
{
    auto r = LogicBase();
    std::vector<uint32_t> actionKeys;
    bool high = false, low = false;
    // Each trigger gets an action of its own, so the order of executed actions can be turned back
    // into the order of triggers.
    for (int i = 0; i < 12; ++i) {
        const std::string t = "o/t" + std::to_string(i), a = "o/a" + std::to_string(i);
        r.push_back(LogicTrig(t, true, {a}));
        r.push_back(LogicRec(a, "logic_action_test"));
        (LogicKey(t) >= 0x80000000u ? high : low) = true;
    }
    // Keys from 0x80000000 up are negative when taken as signed and would sort first. Without keys
    // on both sides, signed and unsigned order would look the same and the test would prove
    // nothing.
    ASSERT_TRUE(high && low) << "the names should give keys on both sides of the sign bit";
    BuildFrom(r);
    GLogic::RunTriggers();
    // Each action ran once; the trigger of each action is read back through the map.
    std::vector<uint32_t> triggerOrder;
    for (uint32_t action : gLogicWorld.executed)
        for (const auto& [key, trigger] : GLogic::GetTriggers())
            if (trigger->GetActions()[0]->GetCollectionKey() == action)
                triggerOrder.push_back(key);
    // Twelve matches for twelve triggers also shows that no action ran twice and none was left
    // out.
    ASSERT_EQ(triggerOrder.size(), 12u);
    EXPECT_TRUE(std::is_sorted(triggerOrder.begin(), triggerOrder.end()));
}

TEST_F(LogicGraphTest, ATriggerFiresOnlyWhenEveryActionSucceeds)
{
    auto r = LogicBase();
    r.push_back(LogicTrig("a/t", true, {"a/first", "a/second"}));
    r.push_back(LogicRec("a/first", "logic_action_test"));
    r.push_back(LogicRec("a/second", "logic_action_test"));
    BuildFrom(r);
    // The second action fails while the first succeeds. The first is neither undone nor
    // remembered, so it runs again on each pass until both succeed in the same one.
    gLogicWorld.actionResults[LogicKey("a/second")] = false;
    GLogic::RunTriggers();
    GLogic::RunTriggers();
    GLogic::Trigger* t = GLogic::FindTrigger(LogicKey("a/t"));
    EXPECT_FALSE(t->IsFired());
    EXPECT_EQ(gLogicWorld.executed.size(), 4u); // both actions, twice
    gLogicWorld.actionResults[LogicKey("a/second")] = true;
    GLogic::RunTriggers();
    EXPECT_TRUE(t->IsFired());
    GLogic::RunTriggers(); // fired: never run again
    EXPECT_EQ(gLogicWorld.executed.size(), 6u);
}

TEST_F(LogicGraphTest, AFalseTestDeactivatesAndClearsTheSubtree)
{
    auto r = LogicBase();
    r.push_back(LogicTrig("d/t", true, {"d/gate"}));
    r.push_back(LogicRec("d/gate", "logic_node_test_flag", {"d/mid"}));
    r.push_back(LogicRec("d/mid", "logic_and", {"d/leaf"}));
    r.push_back(LogicRec("d/leaf", "logic_node_test_flag"));
    BuildFrom(r);
    const uint32_t gate = LogicKey("d/gate"), mid = LogicKey("d/mid"), leaf = LogicKey("d/leaf");
    gLogicWorld.flags[gate] = true;
    gLogicWorld.flags[leaf] = true;
    // Activation travels down with the evaluation: the trigger activates the gate, the gate
    // activates mid, and mid activates the leaf, all within this one pass.
    GLogic::RunTriggers();
    EXPECT_TRUE(GLogic::FindTrigger(LogicKey("d/t"))->IsFired());
    GLogic::Node* m = LogicFindNode(mid);
    GLogic::Node* l = LogicFindNode(leaf);
    ASSERT_TRUE(m->IsActive() && l->IsActive() && l->GetResult());
    EXPECT_EQ(gLogicWorld.activations[leaf], 1);
    // The gate turns false: evaluated directly through the node (the trigger has fired).
    gLogicWorld.flags[gate] = false;
    GLogic::Node* g = LogicFindNode(gate);
    // RunTriggers would not get here, because it passes over a fired trigger and so never
    // evaluates the gate below it.
    EXPECT_FALSE(g->Evaluate());
    EXPECT_FALSE(m->IsActive());
    EXPECT_FALSE(m->GetResult() || m->IsEvaluated() || m->GetTestValue());
    EXPECT_FALSE(l->IsActive());
    EXPECT_FALSE(l->GetResult() || l->IsEvaluated() || l->GetTestValue());
    // The leaf is a grandchild of the gate, so this shows that deactivation goes through the whole
    // subtree and calls OnDeactivate once on the way.
    EXPECT_EQ(gLogicWorld.deactivations[leaf], 1);
    // True again: only the direct child is activated at once; the leaf when mid is evaluated.
    gLogicWorld.flags[gate] = true;
    EXPECT_TRUE(g->Evaluate());
    EXPECT_TRUE(m->IsActive());
    EXPECT_TRUE(l->IsActive());
    EXPECT_EQ(gLogicWorld.activations[leaf], 2);
}

TEST_F(LogicGraphTest, AnInactiveTriggerNeverRunsUnlessALoadedRowActivatesIt)
{
    auto r = LogicBase();
    r.push_back(LogicTrig("i/t", false, {"i/act"}));
    r.push_back(LogicRec("i/act", "logic_action_test"));
    BuildFrom(r);
    GLogic::RunTriggers();
    EXPECT_TRUE(gLogicWorld.executed.empty());
    // A row that marks it active (Fired 0, TestValue 0, Active 1, Result 0, Evaluated 0).
    store.rows.push_back({LogicKey("i/t"), "0\x07" "0\x07" "1\x07" "0\x07" "0\x07"});
    // Pass type 1 is a load that completes within the call. The trigger is the only node in the
    // list, so this single row is all the load needs.
    EXPECT_TRUE(GLogic::BeginSerialize(1, nullptr, 0));
    GLogic::RunTriggers();
    EXPECT_EQ(gLogicWorld.executed.size(), 1u);
}

TEST_F(LogicGraphTest, AFailedInsertFailsItsNodeAndEndsThePass)
{
    auto r = LogicBase();
    r.push_back(LogicTrig("s/t", true, {"s/a", "s/b", "s/c"}));
    for (const char* n : {"s/a", "s/b", "s/c"})
        r.push_back(LogicRec(n, "logic_and"));
    BuildFrom(r);
    store.failKey = LogicKey("s/b");
    std::vector<GLogic::SerializeStatus> seen;
    // True means only that the pass was started. The outcome arrives through the callback, since a
    // pass of type 2 may go on after this call.
    ASSERT_TRUE(GLogic::BeginSerialize(2, [&](const GLogic::SerializeStatus& s) { seen.push_back(s); }, 5));
    // Completes whatever the budget left over, so the checks below do not depend on how many nodes
    // fitted into the first step.
    GLogic::FinishPendingPass();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].ok, 0);
    ASSERT_NE(seen[0].failingNode, nullptr);
    EXPECT_EQ(seen[0].failingNode->GetCollectionKey(), LogicKey("s/b"));
    EXPECT_EQ(store.inserts, 3);     // t, a, then b refused; c is never visited
    EXPECT_EQ(store.rows.size(), 2u);
    EXPECT_FALSE(GLogic::IsSerializing());
    // A synchronous save reports the failure as its result.
    EXPECT_FALSE(GLogic::BeginSerialize(0, nullptr, 0));
    EXPECT_EQ(GLogic::GetLastStatus().ok, 0);
}

// Records the cache calls and what the actions saw in between.
struct LogicRecordingCache : GLogic::ICache {
    // One letter is added per call, so both the number and the order of the calls can be checked
    // with a single string.
    std::string calls;
    void BeginPass() override { calls += "B"; }
    void EndPass() override { calls += "E"; }
};

TEST_F(LogicGraphTest, APassIsBracketedByTheCacheAndFinishesAPendingSaveFirst)
{
    auto r = LogicBase();
    r.push_back(LogicTrig("k/t", true, {"k/a", "k/act"}));
    r.push_back(LogicRec("k/a", "logic_and"));
    r.push_back(LogicRec("k/act", "logic_action_test"));
    BuildFrom(r);
    LogicRecordingCache cache;
    GLogic::SetCache(&cache);
    GLogic::SetClock(&LogicFakeClock);
    ASSERT_TRUE(GLogic::BeginSerialize(2, nullptr, 0)); // one node per frame
    EXPECT_TRUE(GLogic::IsSerializing());
    GLogic::RunTriggers();
    EXPECT_FALSE(GLogic::IsSerializing());
    // One row for the trigger and one for k/a. Actions carry no saved state and get no row.
    EXPECT_EQ(store.rows.size(), 2u); // the save ended before the pass changed anything
    // Only the Active token is set. Had any part of the trigger been saved after the pass, its
    // fired, tested and evaluated tokens would be 1 as well.
    EXPECT_EQ(store.Text(LogicKey("k/t")), "0\x07" "0\x07" "1\x07" "0\x07" "0\x07");
    EXPECT_EQ(cache.calls, "BE");
    EXPECT_EQ(gLogicWorld.executed.size(), 1u);
    // The cache is a local of this test, so the graph must let go of it before the test returns.
    GLogic::SetCache(nullptr);
}

TEST_F(LogicGraphTest, ACareerSaveThatFailsCallsNoAutosave)
{
    auto r = LogicBase();
    r.push_back(LogicTrig("v/t", true, {"v/a"}));
    r.push_back(LogicRec("v/a", "logic_and"));
    BuildFrom(r);
    int autosaves = 0;
    store.failKey = LogicKey("v/a");
    // The save starts and reports true although it is going to fail; the autosave callback is held
    // back until the outcome is known, and is dropped on failure.
    ASSERT_TRUE(GLogic::BeginCareerSave([&] { ++autosaves; }));
    GLogic::FinishPendingPass();
    EXPECT_EQ(autosaves, 0);
    EXPECT_EQ(GLogic::GetLastStatus().ok, 0);
    store.failKey = 0;
    ASSERT_TRUE(GLogic::BeginCareerSave([&] { ++autosaves; }));
    while (GLogic::IsSerializing())
        GLogic::Service();
    EXPECT_EQ(autosaves, 1);
    // The failed save left a row for v/t behind. Two rows instead of three show that the second
    // save started from an emptied table.
    EXPECT_EQ(store.rows.size(), 2u);
}

TEST_F(LogicGraphTest, AfterClearingTheFirstLoadFailsAndTheBuiltStateStays)
{
    auto r = LogicBase();
    r.push_back(LogicTrig("c/t", true, {"c/a"}));
    r.push_back(LogicRec("c/a", "logic_and"));
    BuildFrom(r);
    GLogic::RunTriggers();
    ASSERT_TRUE(GLogic::BeginSerialize(0, nullptr, 0));
    store.ClearTexts();
    // Build is called with the old graph still up and has to replace it: the fired trigger from
    // the pass above must not survive.
    GLogic::Build(&store); // fresh: active, not fired
    int calls = 0;
    uint8_t ok = 1;
    EXPECT_FALSE(GLogic::BeginSerialize(1, [&](const GLogic::SerializeStatus& s) { ++calls, ok = s.ok; }, 0));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ok, 0);
    // The first node already fails, because an empty text has no separator to read up to. The load
    // ends there, so no node further down is touched.
    EXPECT_EQ(GLogic::GetLastStatus().failingNode, GLogic::GetNodeList().front());
    GLogic::Trigger* t = GLogic::FindTrigger(LogicKey("c/t"));
    EXPECT_FALSE(t->IsFired());
    EXPECT_TRUE(t->IsActive());
    EXPECT_FALSE(t->IsEvaluated());
}

TEST_F(LogicGraphTest, ABudgetedSaveTakesAtMostItsBudgetPerFrameAndPendingPassesFinishFirst)
{
    auto r = LogicBase();
    std::vector<std::string> kids;
    for (int i = 0; i < 23; ++i) {
        kids.push_back("b/n" + std::to_string(i));
        r.push_back(LogicRec(kids.back(), "logic_and"));
    }
    r.push_back(LogicTrig("b/t", true, kids)); // 24 nodes
    BuildFrom(r);
    GLogic::SetClock(&LogicFakeClock);
    // Reset so that the fake clock starts from the same value whichever tests ran before.
    gLogicFakeNow = 0.0;
    int calls = 0;
    ASSERT_TRUE(GLogic::BeginSerialize(2, [&](const GLogic::SerializeStatus&) { ++calls; }, 5));
    // The first step ran at once: five nodes (the fifth reached 5 ms).
    EXPECT_EQ(store.inserts, 5);
    EXPECT_TRUE(GLogic::IsSerializing());
    int frames = 0;
    // The frame limit turns a pass that never ends into a failed expectation instead of a hang.
    while (GLogic::IsSerializing() && frames < 100) {
        const int before = store.inserts;
        GLogic::Service();
        EXPECT_LE(store.inserts - before, 5);
        ++frames;
    }
    EXPECT_EQ(frames, 4); // 5 + 5 + 5 + 5 + 4
    EXPECT_EQ(calls, 1);
    // The step made inside BeginSerialize counts too: one there and four from Service. At one
    // millisecond per node, 24 nodes make the 24 ms checked next.
    EXPECT_EQ(GLogic::GetLastStatus().steps, 5u);
    EXPECT_DOUBLE_EQ(GLogic::GetLastStatus().elapsedMs, 24.0);
    EXPECT_EQ(store.rows.size(), 24u);

    // A load asked for during a budgeted save finishes the save first.
    store.inserts = 0;
    ASSERT_TRUE(GLogic::BeginSerialize(2, nullptr, 5));
    EXPECT_TRUE(GLogic::IsSerializing());
    // The load returns true only because all 24 rows were written by the time it read them.
    EXPECT_TRUE(GLogic::BeginSerialize(1, nullptr, 0));
    EXPECT_EQ(store.inserts, 24);
    EXPECT_FALSE(GLogic::IsSerializing());
    EXPECT_EQ(GLogic::GetLastStatus().ok, 1);
    // Unknown pass types are refused.
    EXPECT_FALSE(GLogic::BeginSerialize(7, nullptr, 0));
}

// ---- the token codec ----

struct LogicTokenCase {
    // The input text, the expected return value, the integer afterwards and the text left in the
    // stream.
    const char* text;
    bool ok;
    int32_t value; // the int after the read (starting from 77)
    const char* rest;
};

TEST(LogicTextStream, TokensReadAsTheTableSays)
{
    const LogicTokenCase cases[] = {
        {"12\x07", true, 12, ""},
        {"-4\x07" "9\x07", true, -4, "9\x07"},
        {"abc\x07", true, 77, ""}, // does not parse: unchanged, no failure
        {"\x07", true, 77, ""},
        {"12", false, 77, "12"}, // no separator: failure
        {"", false, 77, ""},
        {" 8x\x07", true, 8, ""},
    };
    for (const LogicTokenCase& c : cases) {
        // Mode 1 reads. A token that does not parse is still consumed, as "abc" shows, while a
        // text without a separator fails and stays in the stream whole.
        GLogic::IO::TextStream s(1);
        s.SetText(c.text);
        int32_t v = 77;
        EXPECT_EQ(s.Serialize(v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(s.GetText(), c.rest) << c.text;
    }
    GLogic::IO::TextStream b(1);
    b.SetText("5\x07" "0\x07");
    // Both variables start at the opposite of the expected value, so a read that changed nothing
    // would be noticed.
    bool t = false, f = true;
    EXPECT_TRUE(b.Serialize(t));
    EXPECT_TRUE(b.Serialize(f));
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
}

TEST(LogicTextStream, WritesUseDecimalAndFixedSixDecimals)
{
    GLogic::IO::TextStream s(0);
    int32_t i = -12;
    // 1.5 is exact in binary and in six decimals, which is what allows the plain equality check
    // after the round trip.
    float x = 1.5f;
    bool yes = true;
    EXPECT_TRUE(s.Serialize(i));
    EXPECT_TRUE(s.Serialize(x));
    EXPECT_TRUE(s.Serialize(yes));
    EXPECT_EQ(s.GetText(), "-12\x07" "1.500000\x07" "1\x07");
    // Tokens carry no names or types, so they must be read back in the order in which they were
    // written.
    GLogic::IO::TextStream r(1);
    r.SetText(s.GetText());
    int32_t i2 = 0;
    float x2 = 0.0f;
    bool y2 = false;
    EXPECT_TRUE(r.Serialize(i2) && r.Serialize(x2) && r.Serialize(y2));
    EXPECT_EQ(i2, -12);
    EXPECT_EQ(x2, 1.5f);
    EXPECT_TRUE(y2);
    // Any other mode reads and writes nothing and succeeds.
    GLogic::IO::TextStream other(2);
    other.SetText("x");
    EXPECT_TRUE(other.Serialize(i2));
    EXPECT_EQ(other.GetText(), "x");
}

// ---- the decisive test: random graphs against a plain model ----

// The model: the graph as indices, evaluated by the rules written out plainly.
struct LogicModel {
    // Mirrors the four state flags of a graph node. Children are indices and not pointers, because
    // the vector of nodes grows while the model is being built.
    struct N {
        uint32_t key = 0;
        int kind = 0; // 0 and, 1 or, 2 not, 3 test flag
        std::vector<int> children;
        bool tv = false, active = false, result = false, evaluated = false;
    };
    // The part only triggers have, kept beside their entry in nodes. A trigger's node keeps kind
    // 0, so it combines its children as an and.
    struct T {
        int node = 0;
        std::vector<uint32_t> actions;
        bool fired = false;
    };
    std::vector<N> nodes; // in pre-order, as the node list
    // Ordered by unsigned key, so walking the map gives the same ascending order in which the
    // graph runs its triggers.
    std::map<uint32_t, T> triggers;

    // Adds the node, then its subtree, and returns the node's index. A node reached from two
    // parents is added twice, with separate state. There is no check for cycles, so the graph
    // passed in must not have one.
    int Add(const LogicGraph& g, int index)
    {
        const LogicGraph::Node& src = g.nodes[size_t(index)];
        N n;
        n.key = LogicKey(src.name);
        n.kind = src.type == "logic_and" ? 0 : src.type == "logic_or" ? 1 : src.type == "logic_not" ? 2 : 3;
        // Taken before the push, so it is the index the new node gets. It stays valid through the
        // recursion, whereas a reference would not.
        const int at = int(nodes.size());
        nodes.push_back(n);
        for (int c : src.children)
            if (g.nodes[size_t(c)].type != "logic_node_unregistered") {
                // The child is added in a statement of its own, since Add can reallocate nodes;
                // the parent is looked up by index only afterwards.
                const int child = Add(g, c);
                nodes[size_t(at)].children.push_back(child);
            }
        return at;
    }
    // The triggers are built in the order of the attribute class's collection table, given here.
    LogicModel(const LogicGraph& g, const std::vector<uint32_t>& triggerOrder)
    {
        // Sorted into the order the built graph used, because the states are compared line by line
        // and the model has no rule of its own for that order.
        std::vector<const LogicGraph::Trigger*> ordered;
        for (uint32_t key : triggerOrder)
            for (const LogicGraph::Trigger& t : g.triggers)
                if (LogicKey(t.name) == key)
                    ordered.push_back(&t);
        for (const LogicGraph::Trigger* tp : ordered) {
            const LogicGraph::Trigger& t = *tp;
            N n;
            n.key = LogicKey(t.name);
            const int at = int(nodes.size());
            nodes.push_back(n);
            for (int c : t.children)
                if (g.nodes[size_t(c)].type != "logic_node_unregistered") {
                    const int child = Add(g, c);
                    nodes[size_t(at)].children.push_back(child);
                }
            T tr;
            tr.node = at;
            for (int a : t.actions)
                tr.actions.push_back(LogicKey(g.actions[size_t(a)].name));
            triggers[n.key] = tr;
            // Only enabled triggers start active. Each other node waits until its parent's Test
            // turns true.
            if (t.autoEnable)
                nodes[size_t(at)].active = true;
        }
    }
    // Clears the node and goes on into its children. An inactive node ends the walk, as its
    // children were switched off together with it.
    void Deactivate(int i)
    {
        N& n = nodes[size_t(i)];
        if (!n.active)
            return;
        n.active = false;
        n.tv = n.result = n.evaluated = false;
        for (int c : n.children)
            Deactivate(c);
    }
    bool Test(int i) const
    {
        const N& n = nodes[size_t(i)];
        // Only a flag node can fail its Test; for the other kinds, triggers included, it holds and
        // just the children decide the result.
        if (n.kind != 3)
            return true;
        const auto it = gLogicWorld.flags.find(n.key);
        return it != gLogicWorld.flags.end() && it->second;
    }
    // The order matters: test, pass a change of the test on to the children, then evaluate them.
    // When the test is false the children are not evaluated and the result is false.
    bool Evaluate(int i)
    {
        const bool r = Test(i);
        nodes[size_t(i)].evaluated = true;
        // Children are touched only when the test value changes. A gate that was false from the
        // start changes nothing on its first evaluation, and its children stay inactive.
        if (r != nodes[size_t(i)].tv) {
            nodes[size_t(i)].tv = r;
            for (int c : nodes[size_t(i)].children) {
                N& ch = nodes[size_t(c)];
                if (ch.active == r)
                    continue;
                ch.active = r;
                if (!r) {
                    // The child is cleared here and Deactivate is called one level further down,
                    // because the child is already marked inactive and Deactivate would return at
                    // once for it.
                    ch.tv = ch.result = ch.evaluated = false;
                    for (int g : ch.children)
                        Deactivate(g);
                }
            }
        }
        bool result = false;
        if (r) {
            int yes = 0;
            // Each child is evaluated even when the outcome is already settled. Stopping early
            // would leave later children with old flags, and the compared states would differ.
            for (int c : nodes[size_t(i)].children)
                yes += Evaluate(c) ? 1 : 0;
            const int count = int(nodes[size_t(i)].children.size());
            const int kind = nodes[size_t(i)].kind;
            // With three children of which one is true, or gives true, while not and and give
            // false. Not asks that no child is true, so it works on any number of children.
            result = kind == 1 ? yes > 0 : kind == 2 ? yes == 0 : yes == count;
        }
        nodes[size_t(i)].result = result;
        return result;
    }
    // One pass over all triggers. It fills the caller's list and leaves gLogicWorld.executed to
    // the real actions, so the two can be compared.
    void RunTriggers(std::vector<uint32_t>* executed)
    {
        for (auto& [key, t] : triggers) {
            if (t.fired || !nodes[size_t(t.node)].active)
                continue;
            if (!Evaluate(t.node))
                continue;
            bool all = true;
            for (uint32_t a : t.actions) {
                // The loop does not stop at a failed action: the later ones run too, and the
                // trigger stays unfired so that all of them run again next time.
                executed->push_back(a);
                const auto it = gLogicWorld.actionResults.find(a);
                all = (it == gLogicWorld.actionResults.end() || it->second) && all;
            }
            if (all)
                t.fired = true;
        }
    }
};

// The graph's node states in node-list order, as text for a readable failure.
std::string LogicGraphStates()
{
    std::string s;
    for (GLogic::Node* n : GLogic::GetNodeList()) {
        char line[64];
        // The node list holds triggers and plain nodes alike; the cast tells them apart so that
        // the fired mark can be shown.
        const auto* t = dynamic_cast<GLogic::Trigger*>(n);
        // After the key come test value, active, result and evaluated, then F for fired, f for a
        // trigger still waiting and a dash for a plain node. A fired trigger that has just run
        // ends in 1111F, an idle one in 0000f.
        std::snprintf(line, sizeof(line), "%08x %d%d%d%d%c\n", n->GetCollectionKey(), n->GetTestValue(), n->IsActive(),
                      n->GetResult(), n->IsEvaluated(), t ? (t->IsFired() ? 'F' : 'f') : '-');
        s += line;
    }
    return s;
}

std::string LogicModelStates(const LogicModel& m)
{
    // Fired is kept with the triggers and not with the nodes, so it is looked up by key here. The
    // format must match LogicGraphStates exactly, since the two texts are compared as strings.
    std::map<uint32_t, bool> fired;
    for (const auto& [key, t] : m.triggers)
        fired[key] = t.fired;
    std::string s;
    for (const LogicModel::N& n : m.nodes) {
        char line[64];
        const auto it = fired.find(n.key);
        std::snprintf(line, sizeof(line), "%08x %d%d%d%d%c\n", n.key, n.tv, n.active, n.result, n.evaluated,
                      it != fired.end() ? (it->second ? 'F' : 'f') : '-');
        s += line;
    }
    return s;
}

TEST_F(LogicGraphTest, RandomGraphsMatchThePlainModelThroughBudgetedSavesAndReloads)
{
    // What the graphs exercised, so the comparison is known to cover firing, waiting and skipping.
    size_t nodesSeen = 0, unknownSkipped = 0, firedSeen = 0, waitingSeen = 0, falseResults = 0;
    // The loop variable seeds both the graph and the flags drawn later, so a failing seed can be
    // run again with the same graph and inputs.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        nrtools::RandomLogicGraphOptions options;
        options.triggers = 10;
        options.maxDepth = 4;
        options.maxChildren = 3;
        options.nodeClasses = {"logic_and", "logic_or", "logic_not", "logic_node_test_flag", "logic_node_test_flag"};
        options.actionClasses = {"logic_action_test"};
        options.unknownPerMille = 60;
        const LogicGraph graph = nrtools::RandomLogicGraph(seed, options);
        const std::vector<GameplayRecord> records = nrtools::WriteLogicGraphRecords(graph);

        // A scope of its own for each seed instead of the fixture's: it has to unload one graph's
        // records before the next seed loads others under the same vault name.
        LogicVaultScope scope;
        ASSERT_TRUE(scope.Load(records)) << Attrib::GetLastVaultError();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_TRUE(GCareerStore::CreateTable(db));
        // The states go through a real SQL table here, in a memory database that is new for each
        // seed, and not through the plain store used by the other tests.
        GCareerStore sqlStore(db);
        gLogicWorld.Clear();
        GLogic::Build(&sqlStore);
        std::vector<uint32_t> triggerOrder;
        for (GLogic::Node* n : GLogic::GetNodeList())
            if (dynamic_cast<GLogic::Trigger*>(n) != nullptr)
                triggerOrder.push_back(n->GetCollectionKey());
        ASSERT_EQ(triggerOrder.size(), graph.triggers.size());
        LogicModel model(graph, triggerOrder);
        // Checked before anything has run, so a difference in structure or order is reported as
        // such and not as a wrong evaluation later.
        ASSERT_EQ(LogicGraphStates(), LogicModelStates(model));

        std::mt19937 rng(seed);
        for (int pass = 0; pass < 8; ++pass) {
            for (const LogicGraph::Node& n : graph.nodes)
                if (n.type == "logic_node_test_flag")
                    gLogicWorld.flags[LogicKey(n.name)] = (rng() % 3) != 0;
            for (const LogicGraph::Action& a : graph.actions)
                gLogicWorld.actionResults[LogicKey(a.name)] = (rng() % 4) != 0;
            std::vector<uint32_t> modelExecuted;
            gLogicWorld.executed.clear();
            // The model and the graph read the same flags and action results, and neither changes
            // them, so the order of these two calls does not matter.
            model.RunTriggers(&modelExecuted);
            GLogic::RunTriggers();
            ASSERT_EQ(gLogicWorld.executed, modelExecuted) << "pass " << pass;
            ASSERT_EQ(LogicGraphStates(), LogicModelStates(model)) << "pass " << pass;
            for (const auto& [key, t] : GLogic::GetTriggers())
                (t->IsFired() ? firedSeen : waitingSeen) += 1;
            for (GLogic::Node* n : GLogic::GetNodeList())
                falseResults += n->IsEvaluated() && !n->GetResult() ? 1 : 0;

            // Save in budgeted steps (one millisecond per clock read, two per frame), rebuild,
            // reload: the states come back.
            GLogic::SetClock(&LogicFakeClock);
            int ok = -1;
            // The first step already runs in this call, so a small graph may be saved before the
            // loop below is entered.
            ASSERT_TRUE(GLogic::BeginSerialize(2, [&](const GLogic::SerializeStatus& s) { ok = s.ok; }, 2));
            int frames = 0;
            while (GLogic::IsSerializing() && frames < 100000) {
                GLogic::Service();
                ++frames;
            }
            GLogic::SetClock(nullptr);
            ASSERT_EQ(ok, 1);
            // Two nodes per step, rounded up: 24 nodes take 12 steps and 25 take 13.
            EXPECT_EQ(GLogic::GetLastStatus().steps, uint32_t((GLogic::GetNodeList().size() + 1) / 2));
            const std::string before = LogicGraphStates();
            // Destroying and rebuilding puts the graph back to the state in the records, so
            // whatever matches afterwards must have come from the saved rows.
            GLogic::Destroy();
            GLogic::Build(&sqlStore);
            ASSERT_TRUE(GLogic::BeginSerialize(1, nullptr, 0));
            // The model is never reset, so the next pass goes on comparing it with a reloaded
            // graph; state lost in saving would show up there as well.
            ASSERT_EQ(LogicGraphStates(), before) << "pass " << pass;
        }
        nodesSeen += GLogic::GetNodeList().size();
        for (const LogicGraph::Node& n : graph.nodes)
            unknownSkipped += n.type == "logic_node_unregistered" ? 1 : 0;
        // The graph was built on sqlStore, so it goes before the database is closed. The scope's
        // destructor and TearDown call Destroy again, with no graph left by then.
        GLogic::Destroy();
        sqlite3_close(db);
    }
    // Totals over all seeds. They guard against graphs so small or uniform that the model and the
    // graph would agree without much having been tested.
    EXPECT_GT(nodesSeen, 150u);
    EXPECT_GT(unknownSkipped, 0u);
    EXPECT_GT(firedSeen, 0u);
    EXPECT_GT(waitingSeen, 0u);
    EXPECT_GT(falseResults, 0u);
}

} // namespace
