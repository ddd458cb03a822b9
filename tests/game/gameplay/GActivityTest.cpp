// Activities, states and handlers over written gameplay records, with the real script runtime,
// post office and event queue: state changes go through EChangeState, handler chunks are Lua 5.1
// compiled by the system's liblua5.1.
#include "tests/game/gameplay/GActivityTestSupport.h"

#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/gameplay/instances/GTrigger.h"
#include "formats/EventPackWriter.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "game/script/ScriptNatives.h"
#include "game/script/TablePacking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

using namespace gbtest;

namespace {

// A trigger that records its switching.
struct GbActivityRecordingTrigger : GTrigger {
    explicit GbActivityRecordingTrigger(const uint32_t& key) : GTrigger(key) {}
    // The base class runs first, then the new value is stored and appended. Repeated calls with
    // the same value are appended too, so the length of `switches` counts calls, not just real
    // changes.
    void SetTriggerEnabled(bool on) override
    {
        GTrigger::SetTriggerEnabled(on);
        enabled = on;
        switches.push_back(on);
    }
    bool enabled = false;
    std::vector<bool> switches;
};

// Copies the bytes out because a saved record is a plain byte pointer with no promised alignment.
// The value is read in the machine's own byte order.
uint32_t GbActivityU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// The 16-bit counterpart, used for the two fields at offsets 4 and 6 of a saved record.
uint16_t GbActivityU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

class GActivityTest : public GbGameplayFixture {
protected:
    // The base SetUp must come first, since it creates the runtime, the database and the instance
    // table that the rest uses. LoadRecords works once per test, so records needed by any test are
    // gathered here and loaded together.
    void SetUp() override
    {
        GbGameplayFixture::SetUp();
        std::vector<GameplayRecord> records;
        GameplayRecord templ = Record("acts/race_template", "activity", 0, true);
        // The template excludes one handler from every activity deriving from it.
        templ.keyLinks.push_back({"0x4717C583", {"acts/h/excluded"}, true});
        // push_back stores a copy, so the exclusion link has to be added to `templ` before this
        // line.
        records.push_back(templ);
        GameplayRecord race = Record("acts/race", "acts/race_template", 1);
        race.texts.push_back({"0xBE839A1A", "RaceFlow"}); // the event sequence started with it
        records.push_back(race);
        // Differs from "acts/race" in naming no event sequence and in owning a handler of its own,
        // "acts/h/other_only".
        records.push_back(Record("acts/other", "acts/race_template", 1));
        GameplayRecord career = Record("acts/career", "acts/race_template", 1);
        career.bools.push_back({"Persistent", true});
        records.push_back(career);
        records.push_back(State("acts/s/initial", "initial", "acts/race_template"));
        records.push_back(State("acts/s/racing", "racing", "acts/race_template"));
        records.push_back(State("acts/s/done", "done", "acts/race_template"));
        // `t` is the activity's table. Without a `go` field only the first line is logged; with
        // it, the 'after' entry shows whether the handler runs on past its own ChangeState call.
        records.push_back(Handler("acts/h/enter_initial", "acts/s/initial", "acts/race_template", "MStateEnter",
                                  "log[#log+1] = 'enter:initial' "
                                  "if t.go then ChangeState('racing') log[#log+1] = 'after' end"));
        records.push_back(Handler("acts/h/exit_initial", "acts/s/initial", "acts/race_template", "MStateExit",
                                  "log[#log+1] = 'exit:initial'"));
        records.push_back(Handler("acts/h/enter_racing", "acts/s/racing", "acts/race_template", "MStateEnter",
                                  "log[#log+1] = 'enter:racing'"));
        // State, owner and message type all match the handler above, so the template's exclusion
        // link is the only thing that keeps this one from running.
        records.push_back(Handler("acts/h/excluded", "acts/s/racing", "acts/race_template", "MStateEnter",
                                  "log[#log+1] = 'excluded'"));
        // Owned by one activity rather than by the template, so "acts/race" must not pick it up
        // although it shares the state.
        records.push_back(Handler("acts/h/other_only", "acts/s/racing", "acts/other", "MStateEnter",
                                  "log[#log+1] = 'other:racing'"));
        records.push_back(Record("acts/t/gate", "trigger", 6));
        // Has neither a state nor an owner link, so no activity gathers it; a test loads it
        // directly. Its bytes are neither a compiled chunk nor valid Lua source.
        GameplayRecord broken = Record("acts/h/broken", "messagehandler", 2);
        broken.bytes.push_back({"bytecode", std::vector<uint8_t>{'n', 'o', 't', ' ', 'l', 'u', 'a', '(', '('}});
        records.push_back(broken);
        // A second machine with two states of the same name (made by the test that uses them).
        records.push_back(Record("acts/pit_template", "activity", 0, true));
        // The pit machine has its own template, which keeps its states out of the state map of the
        // race activities.
        GameplayRecord pit = Record("acts/pit", "acts/pit_template", 1);
        pit.bools.push_back({"Persistent", true}); // its saved state outlives the instance
        records.push_back(pit);
        records.push_back(State("acts/s/pit_initial", "initial", "acts/pit_template"));
        records.push_back(State("acts/s/pit_first", "pit", "acts/pit_template"));
        records.push_back(State("acts/s/pit_second", "pit", "acts/pit_template"));
        records.push_back(Handler("acts/h/pit_go", "acts/s/pit_initial", "acts/pit_template", "MStateEnter",
                                  "ChangeState('pit')"));
        records.push_back(PackedHandler("acts/h/packed_small", 10));
        records.push_back(PackedHandler("acts/h/packed_big", 6000));
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on missing
        // records.
        ASSERT_TRUE(LoadRecords(records)) << Attrib::GetLastVaultError();

        // The order fixes the indices that the tests use in `handlers`, so append new names at the
        // end. Handlers and states are made before any activity, and TearDown deletes newest
        // first, so activities go before what they point at.
        for (const char* h : {"acts/h/enter_initial", "acts/h/exit_initial", "acts/h/enter_racing", "acts/h/excluded",
                              "acts/h/other_only", "acts/h/broken"})
            handlers.push_back(Make<GHandler>(Key(h)));
        for (const char* s : {"acts/s/initial", "acts/s/racing", "acts/s/done"})
            states.push_back(Make<GState>(Key(s)));
        // The handler chunks index the global `log` without checking it, so it must exist before
        // the first state is entered.
        ASSERT_TRUE(Run("log = {}"));
    }

    GActivity* MakeActivity(const char* name) { return Make<GActivity>(Key(name)); }
    // A handler whose chunk (setting packed_value to `filler`) is wrapped in a stored ("RAWW")
    // block of the core library's format; 6000 makes a chunk larger than the stack buffer.
    static GameplayRecord PackedHandler(const char* name, size_t filler)
    {
        std::string error;
        const std::vector<uint8_t> chunk =
            nrtools::CompileLuaChunk("packed_value = #'" + std::string(filler, 'p') + "'", name, &error);
        EXPECT_TRUE(error.empty()) << error;
        // Guards the premise of the packed-chunk test: a filler of 10 must give a chunk that fits
        // the stack buffer, one of 6000 a chunk that does not.
        EXPECT_EQ(chunk.size() > GHandler::kStackChunkBytes, filler > 4096);
        // A 16-byte header followed by the chunk. The vector starts zeroed, so header bytes not
        // written below stay 0.
        std::vector<uint8_t> block(16 + chunk.size());
        std::memcpy(block.data(), "RAWW", 4);
        block[4] = 1;
        block[5] = 16;
        // Both sizes are the chunk's own length because the payload is stored as it is, without
        // compression.
        const uint32_t sizes[2] = {uint32_t(chunk.size()), uint32_t(chunk.size())};
        std::memcpy(block.data() + 8, sizes, 8);
        std::memcpy(block.data() + 16, chunk.data(), chunk.size());
        GameplayRecord r = Record(name, "messagehandler", 2);
        r.bytes.push_back({"bytecode", block});
        return r;
    }
    // Sets a field of the activity's table to a boolean.
    void SetTableFlag(GActivity* a, const char* field, bool value)
    {
        // PushTable leaves the table on top. Pushing the value moves it to index -2, lua_setfield
        // pops the value, and the final pop removes the table, so the stack ends as it began.
        a->PushTable(L);
        lua_pushboolean(L, value);
        lua_setfield(L, -2, field);
        lua_pop(L, 1);
    }
    void SetTableNumber(GActivity* a, const char* field, double value)
    {
        a->PushTable(L);
        lua_pushnumber(L, value);
        lua_setfield(L, -2, field);
        lua_pop(L, 1);
    }
    // A missing field is nil, which lua_tonumber turns into 0. Tests rely on this to recognise a
    // fresh table.
    double TableNumber(GActivity* a, const char* field)
    {
        a->PushTable(L);
        lua_getfield(L, -1, field);
        const double v = lua_tonumber(L, -1);
        // Removes both the field's value and the table.
        lua_pop(L, 2);
        return v;
    }
    // Returns a text for the stateless case too, so a failed comparison prints "(none)" instead of
    // a null pointer.
    static const char* StateName(const GActivity* a)
    {
        return a->GetCurrentState() != nullptr ? a->GetCurrentState()->GetName() : "(none)";
    }

    // By index: 0 enter_initial, 1 exit_initial, 2 enter_racing, 3 excluded, 4 other_only, 5
    // broken.
    std::vector<GHandler*> handlers;
    // By index: 0 initial, 1 racing, 2 done.
    std::vector<GState*> states;
};

TEST_F(GActivityTest, StatesAndHandlersAreGatheredByTemplateAndOwner)
{
    GActivity* race = MakeActivity("acts/race");
    race->Start();
    // "done" counts although no handler is written for it: the map holds every state of the
    // template, with or without handlers.
    ASSERT_EQ(race->GetStateMap().size(), 3u);
    EXPECT_EQ(race->FindState("racing"), states[1]);
    EXPECT_EQ(race->FindState("Racing"), nullptr); // case-sensitive
    // In "racing": the template's handler; the excluded one and the other activity's are not there.
    const std::vector<GHandler*>& racing = race->GetStateMap().at(states[1]);
    ASSERT_EQ(racing.size(), 1u);
    EXPECT_EQ(racing[0], handlers[2]);
    EXPECT_TRUE(race->OwnsHandler(states[0], handlers[0]));
    EXPECT_FALSE(race->OwnsHandler(states[1], handlers[0])); // wrong state
    EXPECT_FALSE(race->OwnsHandler(states[1], handlers[3])); // excluded by the template
    EXPECT_FALSE(race->OwnsHandler(states[1], handlers[4])); // another activity's
    GActivity* other = MakeActivity("acts/other");
    // `other` has not been started, so ownership must be known without Start.
    EXPECT_TRUE(other->OwnsHandler(states[1], handlers[4]));
}

// Two states named "pit": the one constructed first is the one every look-up by name gives,
// whether it lies below or above the other in memory.
TEST_F(GActivityTest, StatesOfOneNameResolveToTheFirstConstructedWhereverTheyLie)
{
    // Tracked by the fixture, so these two last through both rounds of the loop, while the two
    // "pit" states are built anew in each.
    Make<GHandler>(Key("acts/h/pit_go"));
    Make<GState>(Key("acts/s/pit_initial"));
    struct Layout {
        const char* what;
        size_t firstSlot, secondSlot;
    };
    for (const Layout& layout : {Layout{"first below second", 0, 1}, Layout{"first above second", 1, 0}}) {
        SCOPED_TRACE(layout.what);
        // Elements of one array have a fixed order in memory, so picking the slot decides which
        // state has the lower address. Placement new leaves the states out of the fixture's list,
        // so this test must destroy them itself.
        alignas(GState) unsigned char slots[2][sizeof(GState)];
        GState* first = new (slots[layout.firstSlot]) GState(Key("acts/s/pit_first"));
        GState* second = new (slots[layout.secondSlot]) GState(Key("acts/s/pit_second"));
        ASSERT_EQ(first < second, layout.firstSlot < layout.secondSlot);

        GActivity* pit = MakeActivity("acts/pit");
        ASSERT_EQ(pit->GetCurrentState(), nullptr); // nothing saved from the layout before
        pit->Start();
        // Three entries: "initial" and both "pit" states. Sharing a name does not merge them in
        // the map, which is keyed by state pointer.
        ASSERT_EQ(pit->GetStateMap().size(), 3u);
        EXPECT_EQ(pit->FindState("pit"), first);
        // The script's "ChangeState('pit')" in "initial" lands on the same state.
        Drain();
        EXPECT_EQ(pit->GetCurrentState(), first);
        // A saved "pit" comes back as that state too, though the machine was saved in the other
        // (destroying the persistent activity saves it).
        pit->ChangeState(second);
        Delete(pit);
        uint32_t size = 0;
        const uint8_t* record = mStore.FindSpan(Key("acts/pit"), true, &size);
        ASSERT_NE(record, nullptr);
        // The record identifies the state by the hash of its name, which is equal for both "pit"
        // states. It therefore cannot tell that `second` was current, and restoring resolves the
        // name to `first`.
        EXPECT_EQ(GbActivityU32(record), UCrc32::HashString("pit"));
        GActivity* again = MakeActivity("acts/pit");
        EXPECT_EQ(again->GetCurrentState(), first);
        // Needed before the deletion: destroying a persistent activity saves it, and a record left
        // behind would break the check at the start of the next round that no state is set.
        again->Release(); // forgets the saved state
        Delete(again);

        // The states may go only now that both activities pointing at them have been deleted.
        second->~GState();
        first->~GState();
    }
}

TEST_F(GActivityTest, FirstChangeAfterStartSendsEnterOnly)
{
    GActivity* race = MakeActivity("acts/race");
    race->Start();
    // The change waits in event queue 0.
    EXPECT_EQ(race->GetCurrentState(), nullptr);
    EXPECT_EQ(Log(), "");
    Drain();
    EXPECT_STREQ(StateName(race), "initial");
    EXPECT_EQ(Log(), "enter:initial");
    EXPECT_EQ(race->GetRegisteredState(), states[0]);
}

TEST_F(GActivityTest, ChangeStateToTheCurrentStateSendsNoMessage)
{
    GActivity* race = MakeActivity("acts/race");
    race->Start();
    Drain();
    ClearLog();
    // Counted by the recording host. An unchanged count shows that the change to the same state
    // did not subscribe again either.
    const int subscribes = mHost.subscribes;
    race->ChangeState(race->GetCurrentState());
    // The same through the script function and the queue.
    EventSys::Post<EChangeState>(0, race->GetKey(), states[0]->GetKey());
    Drain();
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(mHost.subscribes, subscribes);
    race->ChangeState(states[1]);
    // No Drain is needed here: a direct ChangeState call runs the exit and enter handlers before
    // it returns, unlike the queued EChangeState.
    EXPECT_EQ(Log(), "exit:initial,enter:racing");
}

TEST_F(GActivityTest, HandlerCallingChangeStateFinishesBeforeTheOldStateExits)
{
    GActivity* race = MakeActivity("acts/race");
    // The flag is set before Start, so the table must already exist then and Start must keep it
    // for the enter handler to see `go`.
    SetTableFlag(race, "go", true);
    race->Start();
    Drain();
    // The first event enters "initial". Its handler only queues the second change and goes on to
    // log 'after'; the second event then exits "initial" and enters "racing".
    EXPECT_EQ(Log(), "enter:initial,after,exit:initial,enter:racing");
    EXPECT_STREQ(StateName(race), "racing");
    // An unknown name queues nothing.
    ClearLog();
    ASSERT_TRUE(Run("ChangeState('nowhere')"));
    EXPECT_EQ(Drain(), 0);
    EXPECT_STREQ(StateName(race), "racing");
}

TEST_F(GActivityTest, ExcludedHandlerIsNotCalledAndOwnerSpecificOnesOnlyForTheirActivity)
{
    GActivity* race = MakeActivity("acts/race");
    GActivity* other = MakeActivity("acts/other");
    race->Start();
    other->Start();
    // Both activities enter "initial" here and log it, hence the clearing before the parts that
    // are compared.
    Drain();
    ClearLog();
    race->ChangeState(states[1]);
    EXPECT_EQ(Log(), "exit:initial,enter:racing");
    ClearLog();
    other->ChangeState(states[1]);
    // The template's handler is expected before the activity's own one. Log order is call order,
    // so this line also pins that sequence.
    EXPECT_EQ(Log(), "exit:initial,enter:racing,other:racing");
}

TEST_F(GActivityTest, StopThenStartKeepsTheStateReleaseThenStartEntersInitial)
{
    GActivity* race = MakeActivity("acts/race");
    race->Start();
    Drain();
    race->ChangeState(states[1]);
    SetTableNumber(race, "laps", 3);
    ClearLog();

    // Stop gives up the registration for the state's messages but keeps the current state and the
    // table. That is why the following Start has nothing to queue.
    race->Stop();
    EXPECT_FALSE(race->IsActive());
    EXPECT_EQ(race->GetRegisteredState(), nullptr);
    race->Start();
    EXPECT_EQ(Drain(), 0);
    EXPECT_STREQ(StateName(race), "racing");
    EXPECT_EQ(race->GetRegisteredState(), states[1]);
    EXPECT_EQ(TableNumber(race, "laps"), 3.0);
    EXPECT_EQ(Log(), "");

    race->Release();
    EXPECT_EQ(race->GetCurrentState(), nullptr);
    EXPECT_FALSE(race->IsScriptReady());
    race->Start();
    Drain();
    EXPECT_STREQ(StateName(race), "initial");
    // There is no "exit:racing": Release drops the current state without sending an exit message,
    // so Start behaves as on a new activity.
    EXPECT_EQ(Log(), "enter:initial");
    EXPECT_EQ(TableNumber(race, "laps"), 0.0); // a fresh table
}

TEST_F(GActivityTest, TriggerConnectedToTwoRunningActivitiesStaysEnabledUntilBothHaveStopped)
{
    auto* gate = Make<GbActivityRecordingTrigger>(Key("acts/t/gate"));
    GActivity* race = MakeActivity("acts/race");
    GActivity* other = MakeActivity("acts/other");
    GConnection raceList[2], otherList[2];
    // Each activity gets an array of its own for up to two connections, handed over before
    // anything is appended.
    race->SetConnectionStorage(raceList, 2);
    other->SetConnectionStorage(otherList, 2);
    ASSERT_TRUE(race->AppendConnection(1u << 8, gate));
    ASSERT_TRUE(other->AppendConnection(1u << 8, gate));

    race->Start();
    other->Start();
    EXPECT_TRUE(gate->enabled);
    EXPECT_EQ(gate->GetActivationCount(), 2);
    // The count goes 0 to 1 with the first Start, which switches the trigger on, then 1 to 2 with
    // the second, which must not call SetTriggerEnabled again.
    EXPECT_EQ(gate->switches.size(), 1u); // enabled the first time only
    race->Stop();
    EXPECT_TRUE(gate->enabled);
    race->Stop(); // not active: no second count-down
    EXPECT_TRUE(gate->enabled);
    other->Stop();
    // `race` has been stopped twice and `other` once. The trigger goes off only here, when the
    // count drops from 1 to 0.
    EXPECT_FALSE(gate->enabled);
    EXPECT_EQ(gate->GetActivationCount(), 0);
}

TEST_F(GActivityTest, SavedScriptStateComesBackWithTheNextInstance)
{
    GActivity* career = MakeActivity("acts/career");
    career->Start();
    Drain();
    career->ChangeState(states[1]);
    SetTableNumber(career, "laps", 7);
    ASSERT_TRUE(career->SaveScriptState(false));
    uint32_t size = 0;
    const uint8_t* record = mStore.FindSpan(career->GetKey(), true, &size); // persistent: saved spans
    ASSERT_NE(record, nullptr);
    // Record layout: bytes 0 to 3 hold the hash of the state's name, 4 and 5 the flags, 6 and 7
    // the byte length of the packed table, and the table follows from byte 8.
    EXPECT_EQ(GbActivityU32(record), UCrc32::HashString("racing"));
    EXPECT_EQ(GbActivityU16(record + 4), GActivity::kSavedActive);
    EXPECT_EQ(size, 8u + GbActivityU16(record + 6));
    EXPECT_GT(GbActivityU16(record + 6), 1u);

    // Destroying a persistent activity saves it; a new instance restores state and table.
    Delete(career);
    ASSERT_TRUE(Run("laps = nil"));
    GActivity* again = MakeActivity("acts/career");
    // State and table are back straight after construction, before Start is called.
    EXPECT_STREQ(StateName(again), "racing");
    EXPECT_TRUE(again->IsScriptReady());
    EXPECT_EQ(TableNumber(again, "laps"), 7.0);
    ClearLog();
    again->Start();
    EXPECT_EQ(Drain(), 0); // no "initial" for a restored state
    EXPECT_EQ(again->GetRegisteredState(), states[1]);
}

TEST_F(GActivityTest, ActivityInDoneSavesNoScriptTable)
{
    GActivity* race = MakeActivity("acts/race");
    race->Start();
    Drain();
    SetTableNumber(race, "laps", 2);
    race->ChangeState(states[2]);
    ASSERT_TRUE(race->SaveScriptState(false));
    uint32_t size = 0;
    const uint8_t* record = mStore.FindSpan(race->GetKey(), false, &size); // not persistent: temporary
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(GbActivityU16(record + 4), GActivity::kSavedActive | GActivity::kSavedDone);
    // The length is 0 although `laps` was set above, so the record is just its 8-byte header. A
    // finished activity keeps its state and flags but not its table.
    EXPECT_EQ(GbActivityU16(record + 6), 0u);
    EXPECT_EQ(size, 8u);
}

TEST_F(GActivityTest, ScriptTableOver64KBFailsTheSaveInsteadOfBeingCut)
{
    GActivity* career = MakeActivity("acts/career");
    career->Start();
    Drain();
    // Gives the failing save below something to remove; without it the final look-up would find
    // nothing in any case.
    ASSERT_TRUE(career->SaveScriptState(false)); // an earlier, small record
    career->PushTable(L);
    lua_pushstring(L, std::string(70000, 'x').c_str());
    lua_setfield(L, -2, "big");
    // With a null buffer PackTable only reports the size needed. The record's length field has 16
    // bits, so 65535 bytes is the limit, and the 70000-character string alone exceeds it.
    ASSERT_GT(GameCore::Lua::PackTable(L, nullptr, false), 0xFFFFu);
    lua_pop(L, 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(career->SaveScriptState(false));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("does not fit"), std::string::npos);
    // No record is left that would bring back an older state.
    EXPECT_EQ(mStore.FindSpan(career->GetKey(), true), nullptr);
    // One activity that cannot be saved makes the whole call report failure.
    EXPECT_FALSE(GActivity::SaveAllScriptStates(false));
}

TEST_F(GActivityTest, FullObjectStateStoreFailsTheSaveRatherThanDroppingState)
{
    GActivity* career = MakeActivity("acts/career");
    career->Start();
    Drain();
    SetTableNumber(career, "laps", 5);
    // Other owners fill the 16 KB store.
    uint32_t k = 1;
    // `k` advances only after a successful allocation, so the key that failed is still unused and
    // the next loop can go on with it.
    while (mStore.AllocSpan(0x1000u + k, 1000, true) != nullptr)
        ++k;
    // Single-byte spans use up the remainder that was too small for 1000 bytes. Otherwise the
    // activity's small record might still fit.
    while (mStore.AllocSpan(0x1000u + k, 1, true) != nullptr)
        ++k;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(career->SaveScriptState(false));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("store is full"), std::string::npos);
    EXPECT_EQ(mStore.FindSpan(career->GetKey(), true), nullptr);
    // The table itself is untouched and saves once there is room.
    EXPECT_EQ(TableNumber(career, "laps"), 5.0);
    // 0x1001 is the key of the first 1000-byte span (k was 1), so freeing it gives the activity's
    // record enough room.
    mStore.FreeSpan(0x1001u);
    EXPECT_TRUE(career->SaveScriptState(false));
}

TEST_F(GActivityTest, ChunkThatLuaRefusesStaysUnloadedWithAMessage)
{
    GHandler* broken = handlers[5];
    testing::internal::CaptureStderr();
    EXPECT_FALSE(broken->Load(mRuntime.get()));
    const std::string first = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(broken->IsLoaded());
    char name[16];
    // "h_", eight hex digits and the terminator take 11 of the 16 bytes. This is the name of the
    // function a handler's chunk defines, and the message must contain it.
    std::snprintf(name, sizeof name, "h_%08X", broken->GetKey());
    EXPECT_NE(first.find(name), std::string::npos) << first;
    EXPECT_NE(first.find("not loaded"), std::string::npos) << first;
    // Tried again at the next call, and refused again.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(broken->Load(mRuntime.get()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not loaded"), std::string::npos);
    // A good chunk loads once and defines its function; the handler's destruction clears its record
    // name's global.
    GHandler* good = handlers[0];
    EXPECT_TRUE(good->Load(mRuntime.get()));
    std::snprintf(name, sizeof name, "h_%08X", good->GetKey());
    lua_getglobal(L, name);
    EXPECT_TRUE(lua_isfunction(L, -1));
    lua_pop(L, 1);
    // Puts any non-nil value under the record's name, so that the nil found after the deletion
    // proves that the destructor cleared it.
    lua_pushinteger(L, 1);
    lua_setglobal(L, good->GetRecordName());
    Delete(good);
    // The name is written out because `good` no longer exists and cannot be asked for it.
    // handlers[0] dangles from here on as well.
    lua_getglobal(L, "acts/h/enter_initial");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}

TEST_F(GActivityTest, PackedChunksLoadFromTheStackOrAHeapBuffer)
{
    for (const auto& [name, filler] : {std::pair<const char*, int>{"acts/h/packed_small", 10}, {"acts/h/packed_big", 6000}}) {
        SCOPED_TRACE(name);
        GHandler* packed = Make<GHandler>(Key(name));
        uint32_t size = 0;
        ASSERT_NE(packed->GetChunk(&size), nullptr);
        ASSERT_TRUE(packed->Load(mRuntime.get()));
        lua_getglobal(L, "packed_value");
        // The chunk sets the global to the length of its filler string. The two rounds expect 10
        // and then 6000, so a value left by the first cannot pass for the second.
        EXPECT_EQ(lua_tointeger(L, -1), lua_Integer(filler));
        lua_pop(L, 1);
    }
}

TEST_F(GActivityTest, EnteringAStateStimulatesTheActivitysSequence)
{
    // "RaceFlow": idle -STATEENTER_racing-> done, through a one-second action.
    nrtools::PackDescription d;
    d.texts = {"RaceFlow"};
    nrtools::PackAction action;
    // The duration keeps the system busy after the transition starts, so IsRunning can be observed
    // right after the state change.
    action.duration = 1.0f;
    d.actions = {action};
    nrtools::PackState idle, done;
    // The stimulus is the hash of "STATEENTER_" followed by the state's name, so entering "racing"
    // fires this transition and entering "initial" does not.
    idle.transitions = {{UCrc32::HashString("STATEENTER_racing"), UCrc32::HashString("done"), nrtools::PackActionKey(0)}};
    d.states = {idle, done};
    nrtools::PackSystem system;
    system.initialState = UCrc32::HashString("idle");
    system.states = {{UCrc32::HashString("idle"), nrtools::PackStateKey(0)}, {UCrc32::HashString("done"), nrtools::PackStateKey(1)}};
    d.systems = {system};
    nrtools::PackEngine engine;
    engine.name = nrtools::PackTextKey(0);
    engine.systems = {{UCrc32::HashString("flow"), nrtools::PackSystemKey(0)}};
    d.engines = {engine};
    const std::vector<uint8_t> bytes = nrtools::WriteEventPack(d);
    // aligned_alloc wants a size that is a multiple of the alignment, so the length is rounded up
    // to the next 16: 100 becomes 112, 96 stays 96.
    auto* pack = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) & ~size_t(15)));
    std::memcpy(pack, bytes.data(), bytes.size());
    ASSERT_EQ(EventSequencer::LoadPack(UGroup::Block(pack, uint32_t(bytes.size())), 16), 1);

    GActivity* race = MakeActivity("acts/race");
    GActivity* other = MakeActivity("acts/other"); // names no sequence
    race->Start();
    other->Start();
    // Start finds the engine whose name matches the text in the activity's record, "RaceFlow". The
    // other activity has no such text and gets no sequencer.
    ASSERT_NE(race->GetSequencer(), nullptr);
    EXPECT_EQ(other->GetSequencer(), nullptr);
    EventSequencer::System* flow = race->GetSequencer()->GetSystem(0);
    ASSERT_NE(flow, nullptr);
    Drain(); // "initial": no transition
    EXPECT_FALSE(flow->IsRunning());
    race->ChangeState(states[1]);
    EXPECT_TRUE(flow->IsRunning());
    other->ChangeState(states[1]); // without a sequencer nothing is posted
    // Stopping drops the sequencer, which runs on the pack's data, so it comes before the pack is
    // unloaded and its memory freed.
    race->Stop();
    EXPECT_EQ(race->GetSequencer(), nullptr);
    EventSequencer::UnloadPack(pack, 16);
    std::free(pack);
}

TEST_F(GActivityTest, ActivityRunRestartsFromInitial)
{
    GActivity* race = MakeActivity("acts/race");
    race->Start();
    Drain();
    race->ChangeState(states[1]);
    SetTableNumber(race, "laps", 4);
    ClearLog();
    // The script function works through the instance's virtual operations.
    GameCore::Lua::Natives::ActivityRun(race);
    // Already active again on return, but the change to "initial" is still queued; the Drain below
    // carries it out.
    EXPECT_TRUE(race->IsActive());
    Drain();
    EXPECT_STREQ(StateName(race), "initial");
    EXPECT_EQ(Log(), "enter:initial");
    EXPECT_EQ(TableNumber(race, "laps"), 0.0);
    GameCore::Lua::Natives::ActivitySuspend(race);
    EXPECT_FALSE(race->IsActive());
    // Suspending behaves like Stop in that the current state stays, whereas the run above started
    // over.
    EXPECT_STREQ(StateName(race), "initial");
}

TEST_F(GActivityTest, ScriptHeapRebuildKeepsTablesAndReloadsChunks)
{
    GActivity* race = MakeActivity("acts/race");
    GActivity* career = MakeActivity("acts/career");
    race->Start();
    career->Start();
    Drain();
    race->ChangeState(states[1]);
    SetTableNumber(race, "laps", 2);
    SetTableNumber(career, "laps", 9);
    // The chunk was loaded when Drain entered "initial". Without this check, finding it unloaded
    // after the save would prove nothing.
    ASSERT_TRUE(handlers[0]->IsLoaded());
    // Passing true also lets go of the tables and chunks after saving, as the next checks show;
    // with false, the other tests only write records.
    ASSERT_TRUE(GActivity::SaveAllScriptStates(true));
    EXPECT_FALSE(race->IsScriptReady());
    EXPECT_FALSE(handlers[0]->IsLoaded());
    // The registry holds an activity's table under its record name. The entry must be gone, or it
    // would keep the table alive in the script heap.
    lua_getfield(L, LUA_REGISTRYINDEX, race->GetRecordName());
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    // The tables come back from the store when next needed; chunks load again at the next call.
    EXPECT_EQ(TableNumber(race, "laps"), 2.0);
    EXPECT_EQ(TableNumber(career, "laps"), 9.0);
    ClearLog();
    race->ChangeState(states[0]);
    // "racing" has no exit handler, so the enter message is the only entry. Its arrival shows that
    // the handler's chunk was loaded again on demand.
    EXPECT_EQ(Log(), "enter:initial");
    EXPECT_TRUE(handlers[0]->IsLoaded());
    // Release forgets the saved record in both stores.
    race->Release();
    EXPECT_EQ(mStore.FindSpan(race->GetKey(), false), nullptr);
    EXPECT_EQ(mStore.FindSpan(race->GetKey(), true), nullptr);
}

} // namespace
