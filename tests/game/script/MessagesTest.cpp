/*
 * Checks the catalogue of script messages, first as plain data and then through a running Lua
 * runtime. The catalogue tests walk the descriptors by index and compare their keys, tree order,
 * field offsets and sizes; the registration test checks the records built from them. The
 * ScriptMessages fixture then covers both directions: a Lua call goes out through the event queue
 * to a handler that copies the record's bytes, and a C++ record is pushed into Lua as the global
 * "msg" and read back by small chunks. Message types must be registered before the runtime is
 * made, and a queued message arrives only at EventSystem::Drain.
 */
#include "ScriptTestSupport.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/MessageTypeRegistry.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace scripttest;
using namespace GameCore::Lua;

namespace {

// The port a script names as 'Gameplay'. Listen registers on it, and a captured message is
// expected to carry it.
constexpr uint32_t kGameplay = 0x20D60DBF;

// Looks a type up by the hash of its name. A failed lookup is reported but does not stop the test,
// since an ASSERT cannot be used in a function that returns a value; the caller then reads an
// empty descriptor instead of a null reference.
const MessageDescriptor& Find(const char* name)
{
    const MessageDescriptor* d = FindMessageDescriptor(UCrc32::HashString(name));
    EXPECT_NE(d, nullptr) << name;
    static const MessageDescriptor none{};
    return d != nullptr ? *d : none;
}

// Keys the fields by their catalogue name, which has no "f" prefix: the struct member fStylePoint
// is listed here as "StylePoint".
std::map<std::string, uint32_t> Offsets(const MessageDescriptor& d)
{
    std::map<std::string, uint32_t> out;
    for (uint32_t i = 0; i < d.fieldCount; ++i)
        out[d.fields[i].name] = d.fields[i].offset;
    return out;
}

// Splits the catalogue into types with a full description (flags 3, with a function and perhaps
// fields) and types known by name only (flags 0, with everything else zero or null). The two
// totals, 190 and 22, must change when a type is added to or removed from either group.
TEST(MessageCatalogue, EveryTypeHashesToItsKey)
{
    uint32_t reflected = 0, nameOnly = 0;
    std::set<uint32_t> keys;
    for (uint32_t i = 0; i < MessageDescriptorCount(); ++i) {
        const MessageDescriptor& d = MessageDescriptorAt(i);
        EXPECT_EQ(d.type, UCrc32::HashString(d.name)) << d.name;
        // insert().second is false for a key already in the set, so two types with the same hash
        // fail here.
        EXPECT_TRUE(keys.insert(d.type).second) << d.name;
        if (d.flags == 3) {
            ++reflected;
            EXPECT_NE(d.function, nullptr);
            EXPECT_EQ(d.size % 4, 0u) << d.name;
        } else {
            ++nameOnly;
            EXPECT_EQ(d.flags, 0u);
            EXPECT_EQ(d.function, nullptr);
            EXPECT_EQ(d.fieldCount, 0u);
            EXPECT_EQ(d.size, 0u);
        }
        // The hash covers the prefixed member name while the stored text does not: the field "Lap"
        // must carry the hash of "fLap".
        for (uint32_t f = 0; f < d.fieldCount; ++f)
            EXPECT_EQ(d.fields[f].nameHash, UCrc32::HashString((std::string("f") + d.fields[f].name).c_str()));
    }
    EXPECT_EQ(reflected, 190u);
    EXPECT_EQ(nameOnly, 22u);
    EXPECT_EQ(UCrc32::HashString("MNotifySimTick"), 0x2F80BB9Fu);
    EXPECT_EQ(Find("MNotifySimTick").type, 0x2F80BB9Fu);
    EXPECT_EQ(Find("MNotifyTimer").type, 0x029084E4u);
    EXPECT_EQ(Find("MNotifyTurnOver").type, 0xFF735552u);
    EXPECT_EQ(Find("MNotifyKnockedOut").type, 0x0D4D38E5u);
    EXPECT_EQ(Find("MVechicleJump").flags, 0u) << "misspelt names are keys";
    EXPECT_EQ(Find("MNotifyAchievmentsUpdated").flags, 3u);
}

TEST(MessageCatalogue, TreeIsOrderedBreadthFirst)
{
    const uint32_t n = MessageDescriptorCount();
    // The in-order walk of the implicit tree is ascending.
    std::vector<uint32_t> walk;
    // Iterative in-order walk of a tree stored in an array, where node i has its children at 2i +
    // 1 and 2i + 2. With three nodes the visiting order is 1, 0, 2. An index of n or more means
    // that there is no such child.
    std::vector<uint32_t> stack;
    uint32_t i = 0;
    while (i < n || !stack.empty()) {
        while (i < n) {
            stack.push_back(i);
            i = 2 * i + 1;
        }
        i = stack.back();
        stack.pop_back();
        walk.push_back(MessageTreeKeyAt(i));
        i = 2 * i + 2;
    }
    ASSERT_EQ(walk.size(), n);
    // Strictly less, so a repeated key fails as well as a misplaced one.
    for (uint32_t k = 1; k < n; ++k)
        EXPECT_LT(walk[k - 1], walk[k]);
    // The key at tree position 0 must lead to descriptor 0, which ties the order of the keys to
    // that of the descriptors at the root.
    EXPECT_EQ(FindMessageDescriptor(MessageTreeKeyAt(0)), &MessageDescriptorAt(0));
    EXPECT_EQ(FindMessageDescriptor(0), nullptr);
    EXPECT_EQ(FindMessageDescriptor(0xFFFFFFFF), nullptr);
    // Probes a gap just above the smallest key. If the next key happens to fill that gap, it asks
    // for 0 instead, which was found absent above.
    EXPECT_EQ(FindMessageDescriptor(walk[0] + 1 == walk[1] ? 0 : walk[0] + 1), nullptr);
}

// Pins field offsets and sizes of chosen records. Offsets count from the start of the whole
// record, so the first field sits at 16, after the header.
TEST(MessageCatalogue, RecordLayouts)
{
    struct Case {
        const char* name;
        std::map<std::string, uint32_t> offsets;
        uint32_t size;
    };
    const Case cases[] = {
        {"MCountdownDone", {}, 16},
        {"MStylePointUp", {{"StylePoint", 16}, {"StyleType", 20}, {"Counting", 24}, {"StyleRepeat", 28}}, 32},
        {"MHideHUD", {{"ShowFlashers", 16}, {"SettingsIndex", 20}}, 24},
        {"MPlayJukeboxSong", {{"AttribKey", 16}}, 24},
        {"MDynoResults", {{"TopSpeed", 16}, {"SpeedQuarterMile", 48}}, 52},
        // Pointer fields are native 8-byte pointers.
        {"MSpawnCop", {{"InitialPos", 16}, {"InitialVec", 28}, {"VehicleName", 40}, {"InPursuit", 48}, {"RoadBlock", 49}}, 56},
        {"MNotifyTimer", {{"Name", 16}}, 24},
        {"MAIEngineRev", {{"CarID", 16}, {"CarState", 24}, {"PatterToPlay", 32}}, 40},
    };
    for (const Case& c : cases) {
        const MessageDescriptor& d = Find(c.name);
        std::map<std::string, uint32_t> offsets = Offsets(d);
        // Only the listed fields are compared. A name the catalogue lacks is inserted by
        // operator[] with offset 0, which cannot match, since each listed offset is 16 or more.
        for (const auto& [field, offset] : c.offsets)
            EXPECT_EQ(offsets[field], offset) << c.name << "." << field;
        // The descriptor's size is that of the typed sender's argument block, which starts with 8
        // bytes of type and port where the record has a 16-byte header. MCountdownDone has no
        // fields: 8 in the descriptor, 16 as a record.
        EXPECT_EQ(d.size + 8, c.size) << c.name;
    }
}

// The same fields laid out with 4-byte pointers give the catalogue's sizes; exactly the types with
// pointer fields grow.
TEST(MessageCatalogue, FourBytePointerLayoutMatchesTheCatalogue)
{
    uint32_t grown = 0;
    for (uint32_t i = 0; i < MessageDescriptorCount(); ++i) {
        const MessageDescriptor& d = MessageDescriptorAt(i);
        if (d.flags == 0)
            continue;
        // Running offset in the narrow layout, starting after the 16-byte header. MSpawnCop goes
        // 16, 28, 40 for its two vectors, 44 after the shrunk pointer and 46 after two flags,
        // which rounds up to 48; its native record takes 56.
        uint32_t at = 16;
        bool pointer = false;
        for (uint32_t f = 0; f < d.fieldCount; ++f) {
            uint32_t size = d.fields[f].size;
            // An 8-byte field counts as a pointer unless it has this one type id, whose values
            // stay 8 bytes wide in both layouts.
            if (size == 8 && d.fields[f].typeId != 0x26A14BEB) {
                size = 4;
                pointer = true;
            }
            // One-byte fields pack without padding, while anything larger starts on a multiple of
            // 4. Eight-byte values are aligned to 4 here as well, not to 8.
            if (size > 1)
                at = (at + 3) & ~3u;
            at += size;
        }
        at = (at + 3) & ~3u;
        EXPECT_EQ(at, d.size32) << d.name;
        if (pointer) {
            ++grown;
            EXPECT_GT(d.size + 8, d.size32) << d.name;
        } else {
            EXPECT_EQ(d.size + 8, d.size32) << d.name;
        }
    }
    EXPECT_EQ(grown, 13u);
}

// Both kinds of type reach the general registry: MFlushVehicles is found here although the next
// test shows that it gets no script record.
TEST(MessageCatalogue, NamesReachTheMessageTypeRegistry)
{
    RegisterScriptMessageTypes();
    const MessageTypeDescriptor* d = FindMessageType(UCrc32::HashString("MNotifySimTick"));
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "MNotifySimTick");
    EXPECT_NE(d->fromRecord, nullptr);
    EXPECT_NE(FindMessageType(UCrc32::HashString("MFlushVehicles")), nullptr);
}

TEST(MessageRegistration, OneRecordPerReflectedType)
{
    // The registry outlives a single test, so it is emptied first; otherwise the count could
    // include records registered by an earlier one.
    ClearScriptMessageRegistry();
    RegisterScriptMessageTypes();
    EXPECT_EQ(ScriptMessageRecordCount(), 190u);
    const ScriptMessageRecord* timer = FindScriptMessageRecord(UCrc32::HashString("MNotifyTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->send, Find("MNotifyTimer").scriptSend);
    EXPECT_EQ(timer->push, Find("MNotifyTimer").scriptPush);
    // No handler is attached yet. The id is filled in while a runtime listens, as PostOfficeTest
    // checks.
    EXPECT_EQ(timer->handlerId, 0u);
    EXPECT_EQ(FindScriptMessageRecord(UCrc32::HashString("MFlushVehicles")), nullptr);
    std::vector<uint32_t> order;
    // Records are visited in ascending key order, so MNotifyTimer (0x029084E4) comes first and
    // MNotifyTurnOver (0xFF735552) last.
    ForEachScriptMessageRecord([&](ScriptMessageRecord& r) { order.push_back(r.type); });
    EXPECT_EQ(order.front(), 0x029084E4u);
    EXPECT_EQ(order.back(), 0xFF735552u);
    // Again, as a second gameplay activity does: one record per type, the old ones freed.
    RegisterScriptMessageTypes();
    EXPECT_EQ(ScriptMessageRecordCount(), 190u);
    // The record is looked up afresh because registering again frees the old ones; `timer` must
    // not be used past that point.
    EXPECT_NE(FindScriptMessageRecord(UCrc32::HashString("MNotifyTimer")), nullptr);
}

// ---- sending and pushing through a runtime ----

struct Captured {
    // A copy of the whole record, header included, so that a test can inspect it after the handler
    // has returned.
    std::vector<uint8_t> bytes;
    uint32_t port;
};

// Fixture for tests that send from Lua or push into it. Listen and Field serve the outgoing
// direction, Receive, Number and IsNil the incoming one.
class ScriptMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(events.ok);
        // Must come before the runtime is made, because the runtime's post office attaches its
        // handlers to the records registered by then.
        RegisterScriptMessageTypes();
        runtime = std::make_unique<Runtime>(policy);
        L = runtime->GetState();
    }
    void TearDown() override
    {
        // The handlers hold a pointer to this fixture, so they are removed before its members are
        // destroyed.
        for (uint32_t id : listeners)
            Pellian::System::RemoveHandler(id, -1);
        runtime.reset();
    }
    // Captures every message of `type` that reaches the "Gameplay" port.
    void Listen(const char* type)
    {
        // The lambda captures nothing and receives the fixture through the user pointer instead.
        Pellian::Handler h = Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* user) {
                auto* self = static_cast<ScriptMessages*>(user);
                const auto* b = reinterpret_cast<const uint8_t*>(&m);
                self->captured.push_back({std::vector<uint8_t>(b, b + m.size), m.port});
            },
            this, UCrc32::HashString(type));
        listeners.push_back(Pellian::Handler::Register(h, kGameplay));
    }
    template <class T>
    T Field(size_t i, uint32_t offset)
    {
        // memcpy reads the value without needing the byte buffer to be aligned for T. A message
        // index out of range throws from at(), but the caller must keep offset plus sizeof(T)
        // inside the record.
        T v;
        std::memcpy(&v, captured.at(i).bytes.data() + offset, sizeof v);
        return v;
    }
    // Pushes the Lua form of `m` and stores it as global "msg".
    template <class M>
    void Receive(const M& m)
    {
        // M::kType picks the record whose push function knows the layout of M. That function
        // leaves one value on the stack, which lua_setglobal then pops.
        const ScriptMessageRecord* r = FindScriptMessageRecord(M::kType);
        ASSERT_NE(r, nullptr);
        r->push(L, &m.header);
        lua_setglobal(L, "msg");
    }
    double Number(const char* expression)
    {
        const std::string chunk = std::string("result = ") + expression;
        EXPECT_EQ(runtime->DoString(chunk.c_str()), 0) << chunk;
        return GlobalNumber(L, "result");
    }
    bool IsNil(const char* expression)
    {
        // The comparison is appended to the text, so the expression must bind tighter than ==.
        // With "a or b", Lua would compare only b with nil.
        const std::string chunk = std::string("result = ") + expression + " == nil";
        EXPECT_EQ(runtime->DoString(chunk.c_str()), 0) << chunk;
        lua_getglobal(L, "result");
        const bool v = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return v;
    }

    // Order matters: `installed` points at `gameplay`, and the runtime is built from `policy`, so
    // each is declared after what it depends on.
    EventSystem events;
    RecordingGameplay gameplay;
    Installed<IGameplay> installed{&gameplay};
    GameCore::GPolicy policy{kTestHeapSize, kTestHeapReserve};
    std::unique_ptr<Runtime> runtime;
    lua_State* L = nullptr;
    std::vector<uint32_t> listeners;
    std::vector<Captured> captured;
};

TEST_F(ScriptMessages, ScriptSendQueuesTheMessageWithACopiedText)
{
    Listen("MNotifyTimer");
    // The text is joined at run time so that it starts out as a string on the script heap. Of the
    // three calls only the first has the right argument count, a port plus one field.
    ASSERT_EQ(runtime->DoString("local n = 'lap' .. 'Timer' MNotifyTimer('Gameplay', n) "
                                "MNotifyTimer('Gameplay') MNotifyTimer('Gameplay', 'a', 'b')"),
              0);
    EXPECT_TRUE(captured.empty()) << "queued, not delivered at once";
    EventSystem::Drain();
    ASSERT_EQ(captured.size(), 1u) << "wrong argument counts send nothing";
    // The header as read here: type at offset 0, record size at 8 and a zero word at 12. The
    // fields follow at 16.
    EXPECT_EQ(Field<uint32_t>(0, 0), 0x029084E4u);
    EXPECT_EQ(captured[0].port, kGameplay);
    EXPECT_EQ(Field<uint32_t>(0, 8), sizeof(Messages::MNotifyTimer));
    EXPECT_EQ(Field<uint32_t>(0, 12), 0u);
    const char* name = Field<const char*>(0, 16);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "lapTimer");
    EXPECT_FALSE(runtime->Heap().Contains(name)) << "the text outlives the script heap";
}

TEST_F(ScriptMessages, NumbersNarrowAndTruncateIntoFields)
{
    Listen("MControlPathfinder");
    Listen("MStylePointUp");
    Listen("MAIEngineRev");
    // The first argument is the port and the rest fill the fields in order. Captures keep the
    // order of the calls, so index 0 is MControlPathfinder, 1 is MStylePointUp and 2 is
    // MAIEngineRev.
    ASSERT_EQ(runtime->DoString("MControlPathfinder('Gameplay', 1, -1.5, 16777217, 4294967040) "
                                "MStylePointUp('Gameplay', 1/3, 2.9, 0, -2.9) "
                                "MAIEngineRev('Gameplay', 7, 'ignored', 9)"),
              0);
    EventSystem::Drain();
    ASSERT_EQ(captured.size(), 3u);
    EXPECT_EQ(Field<uint8_t>(0, 16), 1);
    // -1.5 is cut to -1, which wraps to all ones in an unsigned field. The next value, 16777217
    // (2^24 + 1), has no exact float and arrives as 16777216, while 4294967040 is exactly
    // representable and survives.
    EXPECT_EQ(Field<uint32_t>(0, 20), 0xFFFFFFFFu);
    EXPECT_EQ(Field<uint32_t>(0, 24), 16777216u);
    EXPECT_EQ(Field<uint32_t>(0, 28), 4294967040u);
    EXPECT_EQ(Field<float>(1, 16), 1.0f / 3.0f);
    EXPECT_EQ(Field<int32_t>(1, 20), 2);
    EXPECT_EQ(Field<uint8_t>(1, 24), 1) << "0 is true in a script";
    EXPECT_EQ(Field<int32_t>(1, 28), -2);
    EXPECT_EQ(Field<uint32_t>(2, 16), 7u);
    // The text given for the car state is not stored; the pointer field stays null and the later
    // argument still lands in its own field.
    EXPECT_EQ(Field<void*>(2, 24), nullptr);
    EXPECT_EQ(Field<uint32_t>(2, 32), 9u);
}

TEST_F(ScriptMessages, SimableAndWrapperArguments)
{
    Listen("MNotifyRacerReady");
    Listen("MNotifyDropOff");
    TestSimable car;
    PushSimable(L, &car);
    lua_setglobal(L, "car");
    // Three sends: a real simable, a number where a simable belongs, and a text where a wrapped
    // object belongs. The last two are still sent, with 0 in the field, rather than dropped.
    ASSERT_EQ(runtime->DoString("MNotifyRacerReady('Gameplay', car) MNotifyRacerReady('Gameplay', 12) "
                                "MNotifyDropOff('Gameplay', 'opponent')"),
              0);
    EventSystem::Drain();
    ASSERT_EQ(captured.size(), 3u);
    EXPECT_EQ(Field<uint32_t>(0, 16), car.handle);
    EXPECT_EQ(Field<uint32_t>(1, 16), 0u) << "a number is no simable";
    EXPECT_EQ(Field<uint32_t>(2, 16), 0u) << "a wrapper kind stores 0, never an address";
}

TEST_F(ScriptMessages, PushedNumbersAreFloats)
{
    Messages::MNotifyLoadRound round;
    // 2^32 - 1 rounds to 2^32 when it becomes a float, hence the expected 4294967296. In the same
    // way 0.1f widens to a double that differs from 0.1, so the test compares with double(0.1f).
    round.fRoundIndex = 0xFFFFFFFF;
    round.fHandicap = 0.1f;
    Receive(round);
    EXPECT_EQ(Number("msg.RoundIndex"), 4294967296.0);
    EXPECT_EQ(Number("msg.Handicap"), double(0.1f));
    Messages::MNotifyLapFinished lap;
    lap.fLap = 16777217;
    Receive(lap);
    EXPECT_EQ(Number("msg.Lap"), 16777216.0);
    EXPECT_TRUE(IsNil("msg.Racer"));
}

// Handles and instance keys are resolved when the message is pushed. One that leads to no living
// object becomes nil, and the other fields are unaffected.
TEST_F(ScriptMessages, PushedObjectsAreCheckedForLife)
{
    InstanceTable table;
    TestInstance trigger(0x1234);
    table.instances.push_back(&trigger);
    Installed<IGameplay> gameplayTable(&table);
    HSIMABLE dead;
    {
        TestSimable gone;
        // Keeps only the handle; the simable itself is destroyed at the end of this block, which
        // makes the handle stale.
        dead = gone.handle;
    }
    Messages::MCheckpointEnter enter;
    enter.fSender = 0x1234;
    enter.fElement = dead;
    Receive(enter);
    EXPECT_TRUE(IsNil("msg.Element"));
    EXPECT_FALSE(IsNil("msg.Sender"));
    lua_getglobal(L, "msg");
    lua_getfield(L, -1, "Sender");
    EXPECT_EQ(ToRuntimeInstance(L, -1), &trigger);
    lua_pop(L, 2);
    TestSimable car;
    // The roles are now swapped: a living simable, and a sender key that the table does not hold.
    enter.fElement = car.handle;
    enter.fSender = 0x9999;
    Receive(enter);
    lua_getglobal(L, "msg");
    lua_getfield(L, -1, "Element");
    EXPECT_EQ(ToSimable(L, -1), &car);
    lua_pop(L, 2);
    EXPECT_TRUE(IsNil("msg.Sender"));
}

// Covers field kinds with special Lua forms: vectors come out as nil even when set, texts as
// strings, flags as real booleans, and a car state as bare userdata.
TEST_F(ScriptMessages, VectorsAndOpaquePointers)
{
    Messages::MSpawnCop cop;
    cop.fInitialPos = {1, 2, 3};
    cop.fVehicleName = "copcar";
    cop.fInPursuit = 1;
    Receive(cop);
    EXPECT_TRUE(IsNil("msg.InitialPos"));
    EXPECT_TRUE(IsNil("msg.InitialVec"));
    ASSERT_EQ(runtime->DoString("ok = msg.VehicleName == 'copcar' and msg.InPursuit == true and msg.RoadBlock == false"),
              0);
    lua_getglobal(L, "ok");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    int state = 0;
    Messages::MAIEngineRev rev;
    rev.fCarState = &state;
    Receive(rev);
    lua_getglobal(L, "msg");
    lua_getfield(L, -1, "CarState");
    EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA);
    // lua_getmetatable pushes nothing when there is none, so two values remain to be popped: the
    // field and the message.
    EXPECT_FALSE(lua_getmetatable(L, -1)) << "no metatable is registered for car states";
    lua_pop(L, 2);
    Messages::MPlayJukeboxSong song;
    Receive(song);
    EXPECT_TRUE(IsNil("msg.AttribKey"));
    // A message with no fields still pushes a table, so a script can index it without an error.
    Messages::MCountdownDone done;
    Receive(done);
    lua_getglobal(L, "msg");
    EXPECT_TRUE(lua_istable(L, -1));
    lua_pop(L, 1);
}

TEST_F(ScriptMessages, TypedSenderBuildsTheRecordFromAnArgumentBlock)
{
    Listen("MNotifySimTick");
    // Mirrors the argument block: type, port, then the fields from offset 8. They land 8 bytes
    // later in the record, at 16 and 20. The type word is left at 0, yet the MNotifySimTick
    // listener is reached, so the function supplies the type itself.
    struct Block {
        uint32_t type, port;
        float simTime, timeStep;
    } block{0, kGameplay, 12.5f, 1.0f / 60.0f};
    const MessageDescriptor& d = Find("MNotifySimTick");
    ASSERT_EQ(d.size, sizeof block);
    d.function(&block, false);
    ASSERT_EQ(captured.size(), 1u) << "an immediate send is delivered before it returns";
    EXPECT_EQ(Field<float>(0, 16), 12.5f);
    EXPECT_EQ(Field<float>(0, 20), 1.0f / 60.0f);
    // The second argument selects queueing: the count stays at 1 until the drain.
    d.function(&block, true);
    EXPECT_EQ(captured.size(), 1u);
    EventSystem::Drain();
    EXPECT_EQ(captured.size(), 2u);
}

} // namespace
