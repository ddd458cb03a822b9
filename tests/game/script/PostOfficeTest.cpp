/*
 * Tests how a runtime's post office hands messages to script subscribers and how unknown Lua
 * globals are resolved to message senders, event creators or bindable objects. A message sent to
 * the gameplay port reaches the subscribed ScriptHandlers, which push it onto the Lua stack and
 * call a script function with it. Ending the outermost dispatch may reset the script heap, so
 * several tests fill the heap first and then check what survives. Test events record themselves in
 * a shared list when they are destroyed, which is how a test sees that a script's call posted one.
 */
#include "ScriptTestSupport.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/EventTypeRegistry.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/records/EventRecord.h"
#include "game/script/LuaBindable.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace scripttest;
using namespace GameCore::Lua;

namespace {

constexpr uint32_t kGameplayPortHash = 0x20D60DBF;

// ---- a script-callable test event: (u32 count, text label, name key port) ----

struct PostedEvent {
    uint32_t count;
    const char* label;
    uint32_t port;
};
// Shared by all tests in the process, so SetUp empties it. An entry appears when an event is
// destroyed, not when it is posted.
std::vector<PostedEvent>& Posted()
{
    static std::vector<PostedEvent> posted;
    return posted;
}

class ETestScriptEvent final : public EventSys::Event {
public:
    // The event passes its full size to the base class, so it must give the size of this most
    // derived type.
    explicit ETestScriptEvent(const PostedEvent& e) : EventSys::Event(sizeof(ETestScriptEvent)), mEvent(e) {}
    ~ETestScriptEvent() override { Posted().push_back(mEvent); }
    const char* GetName() const override { return "ETestScriptEvent"; }
    // Reads the fields in the order of kTestFields: count, label, port. All three descriptors
    // below use this function, but only the first is expected to reach it from a script; a vector
    // record would not match these reads.
    static EventSys::Event* Create(const void* record, const EventSys::DynamicData*)
    {
        EventSys::RecordReader r(record);
        PostedEvent e;
        e.count = r.U32();
        e.label = r.Text(); // kept as a pointer: the text must outlive the call
        e.port = r.U32();
        return EventSys::Post<ETestScriptEvent>(0, e);
    }

private:
    PostedEvent mEvent;
};

// The order here is also the order of the script arguments: ETestScriptEvent(count, label, port).
// The name key kind turns the text 'Gameplay' into its hash.
const EventSys::EventFieldDescriptor kTestFields[] = {
    EventSys::Field(EventSys::kFieldUInt32, "fCount"),
    EventSys::Field(EventSys::kFieldText, "fLabel"),
    EventSys::Field(EventSys::kFieldNameKey, "fPort"),
};
const EventSys::EventFieldDescriptor kVectorFields[] = {EventSys::Field(EventSys::kFieldVector3, "fAt")};
// The second entry differs from the first only in lacking the script-creatable flag. The third has
// the flag but holds a vector field, which a script call cannot fill.
const EventSys::EventTypeDescriptor kTestEvents[] = {
    {UCrc32::Constant("ETestScriptEvent"), "ETestScriptEvent",
     EventSys::kEventHasCreate | EventSys::kEventScriptCreatable, &ETestScriptEvent::Create, 3, kTestFields, 16},
    {UCrc32::Constant("ETestDataOnlyEvent"), "ETestDataOnlyEvent", EventSys::kEventHasCreate,
     &ETestScriptEvent::Create, 3, kTestFields, 16},
    {UCrc32::Constant("ETestVectorEvent"), "ETestVectorEvent",
     EventSys::kEventHasCreate | EventSys::kEventScriptCreatable, &ETestScriptEvent::Create, 1, kVectorFields, 16},
};

// A subscriber that runs a script function named after it with the message.
struct ScriptHandler : IMessageHandler {
    ScriptHandler(Runtime& runtime, const char* function) : runtime(runtime), function(function) {}
    // Works like a real subscriber: it puts the message on the Lua stack, calls the script
    // function with a copy of it and leaves the original there. The message pops its own value
    // when destroyed, so popping it here would unbalance the stack.
    void OnScriptMessage(Message& message) override
    {
        ++received;
        message.Push();
        message.Push(); // pushes once
        lua_State* L = runtime.GetState();
        // Read after Push, when this message's dispatch is already counted, so an outermost
        // delivery records 1.
        depthSeen.push_back(runtime.DispatchDepth());
        lua_getglobal(L, function);
        // The function now lies above the message value, so -2 is the message. lua_pcall consumes
        // the function and the copy; on failure it leaves an error value, which is popped to keep
        // the stack level.
        lua_pushvalue(L, -2);
        if (lua_pcall(L, 1, 0, 0) != 0)
            lua_pop(L, 1);
        // Runs while the delivery is still open, which lets a test subscribe or send another
        // message from inside it.
        if (then)
            then(message);
    }
    Runtime& runtime;
    const char* function;
    int received = 0;
    std::vector<int> depthSeen;
    std::function<void(Message&)> then;
};

class PostOfficeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(events.ok);
        EventSys::RegisterEventTypes(kTestEvents, 3);
        RegisterScriptMessageTypes();
        // Taken after the types are registered but before the runtime exists, so the difference
        // later is what the runtime itself added.
        handlersBefore = Pellian::System::HandlerCount();
        runtime = std::make_unique<Runtime>(policy);
        L = runtime->GetState();
        Posted().clear();
    }
    void TearDown() override { runtime.reset(); }

    // A queued tick waits for EventSystem::Drain; otherwise it is delivered before this returns.
    void SendTick(float simTime, bool queued)
    {
        Messages::MNotifySimTick tick;
        tick.fSimTime = simTime;
        tick.fTimeStep = 1.0f / 60.0f;
        if (queued)
            Pellian::PortMessage::Send(&tick.header, kGameplayPortHash, 0);
        else
            Pellian::PortMessage::SendNow(&tick.header, kGameplayPortHash);
    }

    EventSystem events;
    RecordingGameplay gameplay;
    Installed<IGameplay> installed{&gameplay};
    GameCore::GPolicy policy{kTestHeapSize, kTestHeapReserve};
    std::unique_ptr<Runtime> runtime;
    lua_State* L = nullptr;
    uint32_t handlersBefore = 0;
};

TEST_F(PostOfficeTest, ListensOnGameplayForEveryRegisteredType)
{
    EXPECT_EQ(Pellian::System::HandlerCount(), handlersBefore + 190);
    const ScriptMessageRecord* r = FindScriptMessageRecord(Messages::MNotifySimTick::kType);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->handlerId, 0u);
    // Destroying the runtime removes its handlers and clears their ids, but the records stay
    // registered, so `r` is still valid to read.
    runtime.reset();
    EXPECT_EQ(Pellian::System::HandlerCount(), handlersBefore);
    EXPECT_EQ(r->handlerId, 0u);
}

TEST_F(PostOfficeTest, DeliversToSubscribersOnceEach)
{
    ASSERT_EQ(runtime->DoString("ticks = 0 function onTick(m) ticks = ticks + m.SimTime end"), 0);
    ScriptHandler a(*runtime, "onTick"), b(*runtime, "onTick");
    PostOffice* office = runtime->GetPostOffice();
    office->Subscribe(Messages::MNotifySimTick::kType, &a);
    // A second subscription of the same handler to the same type is ignored, so `a` still receives
    // one call per message.
    office->Subscribe(Messages::MNotifySimTick::kType, &a);
    office->Subscribe(Messages::MNotifySimTick::kType, &b);
    SendTick(2.0f, false);
    EXPECT_EQ(a.received, 1);
    EXPECT_EQ(b.received, 1);
    // Each of the two subscribers ran onTick once with a time of 2, so the script's sum is 4.
    EXPECT_EQ(GlobalNumber(L, "ticks"), 4.0);
    EXPECT_EQ(lua_gettop(L), 0) << "the message's value is popped when it is destroyed";
    EXPECT_EQ(runtime->DispatchDepth(), 0);
    SendTick(1.0f, true);
    EXPECT_EQ(a.received, 1);
    EventSystem::Drain();
    EXPECT_EQ(a.received, 2);
    office->Unsubscribe(Messages::MNotifySimTick::kType, &a);
    // `a` never subscribed to MRaceDone. Unsubscribing it does nothing, and the type still has a
    // list, which is empty rather than null.
    office->Unsubscribe(Messages::MRaceDone::kType, &a);
    ASSERT_NE(office->Subscribers(Messages::MRaceDone::kType), nullptr);
    EXPECT_TRUE(office->Subscribers(Messages::MRaceDone::kType)->empty());
    SendTick(1.0f, false);
    EXPECT_EQ(a.received, 2);
    // `b` saw all three ticks, `a` only the two sent before it was removed.
    EXPECT_EQ(b.received, 3);
}

TEST_F(PostOfficeTest, SubscriptionsDuringDeliveryCountFromTheNextMessage)
{
    ASSERT_EQ(runtime->DoString("function noop(m) end"), 0);
    ScriptHandler a(*runtime, "noop"), late(*runtime, "noop");
    PostOffice* office = runtime->GetPostOffice();
    // Adds a subscriber to the list that is being delivered. It must not join the current round;
    // the second tick reaches it. That tick subscribes it once more, which has no effect.
    a.then = [&](Message&) { office->Subscribe(Messages::MNotifySimTick::kType, &late); };
    office->Subscribe(Messages::MNotifySimTick::kType, &a);
    SendTick(0, false);
    EXPECT_EQ(late.received, 0);
    SendTick(0, false);
    EXPECT_EQ(late.received, 1);
}

// Sends one message from inside the delivery of another. The heap is already full enough for a
// reset when the inner delivery ends, but resetting there would pull the Lua values from under the
// outer one, so it waits until the depth is back to 0.
TEST_F(PostOfficeTest, NestedDeliveryDefersTheReset)
{
    // The 40000-entry table exists to use enough heap to cause a reset. `marker` shows whether the
    // globals have been wiped.
    ASSERT_EQ(runtime->DoString("function fill(m) big = {} for i = 1, 40000 do big[i] = i end marker = 1 end "
                                "function noop(m) end"),
              0);
    ScriptHandler outer(*runtime, "fill"), inner(*runtime, "noop");
    PostOffice* office = runtime->GetPostOffice();
    office->Subscribe(Messages::MNotifySimTick::kType, &outer);
    office->Subscribe(Messages::MRaceDone::kType, &inner);
    bool innerDone = false;
    outer.then = [&](Message&) {
        Messages::MRaceDone done;
        Pellian::PortMessage::SendNow(&done.header, kGameplayPortHash);
        innerDone = true;
        EXPECT_EQ(runtime->ResetCount(), 0u) << "the inner delivery ended inside the outer one";
        EXPECT_EQ(GlobalNumber(L, "marker"), 1.0);
    };
    SendTick(0, false);
    EXPECT_TRUE(innerDone);
    // The inner delivery ran at depth 2, so the outer one was still open.
    EXPECT_EQ(inner.depthSeen, std::vector<int>{2});
    EXPECT_EQ(runtime->ResetCount(), 1u);
    lua_getglobal(L, "marker");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}

TEST_F(PostOfficeTest, MessageWithoutDataPushesAnEmptyTableOrNil)
{
    const ScriptMessageRecord* enter = FindScriptMessageRecord(UCrc32::HashString("MStateEnter"));
    ASSERT_NE(enter, nullptr);
    {
        // The braces matter: destroying the message pops its value and ends its dispatch, which is
        // checked just after. MStateEnter is given no record here, yet still produces a table.
        Message m(enter, nullptr);
        m.SetRuntime(runtime.get());
        m.Push();
        EXPECT_TRUE(lua_istable(L, -1));
        EXPECT_EQ(runtime->DispatchDepth(), 1);
    }
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(runtime->DispatchDepth(), 0);
    ScriptMessageRecord bare; // no push function
    {
        Message m(&bare, nullptr);
        m.SetRuntime(runtime.get());
        m.Push();
        EXPECT_TRUE(lua_isnil(L, -1));
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(PostOfficeTest, MessageGlobalsAreMadeOnFirstRead)
{
    // Reads the global without the lookup that would create it, so that checking for a cached
    // function does not itself cache one. lua_rawget replaces the name with the value, leaving one
    // item to pop.
    auto raw = [&](const char* name) {
        lua_pushstring(L, name);
        lua_rawget(L, LUA_GLOBALSINDEX);
        const int type = lua_type(L, -1);
        lua_pop(L, 1);
        return type;
    };
    EXPECT_EQ(raw("MNotifyTimer"), LUA_TNIL);
    ASSERT_EQ(runtime->DoString("f = MNotifyTimer g = MNotifyTimer same = f == g u = MNoSuchMessage"), 0);
    EXPECT_EQ(raw("MNotifyTimer"), LUA_TFUNCTION) << "cached in the globals";
    EXPECT_EQ(raw("MNoSuchMessage"), LUA_TNIL) << "nothing cached for an unknown name";
    EXPECT_EQ(raw("MFlushVehicles"), LUA_TNIL);
    ASSERT_EQ(runtime->DoString("n = MFlushVehicles"), 0);
    EXPECT_EQ(raw("MFlushVehicles"), LUA_TNIL) << "types declared by name only have no script form";
    EXPECT_NE(runtime->DoString("MNoSuchMessage('Gameplay')"), 0) << "calling nil is Lua's error";
    // A reset forgets the cached function; the next read makes it again.
    ASSERT_EQ(runtime->DoString("big = {} for i = 1, 40000 do big[i] = i end"), 0);
    // With no other dispatch open, this pair is an outermost one; the reset happens when it ends,
    // because the heap was filled beforehand.
    runtime->BeginDispatch();
    runtime->EndDispatch();
    ASSERT_EQ(runtime->ResetCount(), 1u);
    EXPECT_EQ(raw("MNotifyTimer"), LUA_TNIL);
    ASSERT_EQ(runtime->DoString("h = MNotifyTimer"), 0);
    EXPECT_EQ(raw("MNotifyTimer"), LUA_TFUNCTION);
}

TEST_F(PostOfficeTest, EventGlobalsPostOnlyWithTheFieldCount)
{
    // Five calls that must post nothing: too few arguments, too many, a type scripts may not
    // create, an unknown name, and a vector field. The chunk still succeeds, so even an unknown
    // event name can be called, unlike an unknown message name, which is nil.
    ASSERT_EQ(runtime->DoString("ETestScriptEvent(1, 'a') ETestScriptEvent(1, 'a', 'Gameplay', 4) "
                                "ETestDataOnlyEvent(1, 'a', 'Gameplay') ENoSuchEvent(1) ETestVectorEvent(1)"),
              0);
    EXPECT_EQ(EventSystem::Drain(), 0) << "nothing posted";
    ASSERT_EQ(runtime->DoString("local t = 'label' .. 7 ETestScriptEvent(3000000000.7, t, 'Gameplay')"), 0);
    // The script heap is reset before the event fires: the label must not live there.
    ASSERT_EQ(runtime->DoString("big = {} for i = 1, 40000 do big[i] = i end"), 0);
    runtime->BeginDispatch();
    runtime->EndDispatch();
    ASSERT_EQ(runtime->ResetCount(), 1u);
    // Writes new strings after the reset, so that a label still pointing into the script heap
    // would probably read as something else.
    ASSERT_EQ(runtime->DoString("big = {} for i = 1, 1000 do big[i] = 'overwrite' .. i end"), 0);
    EXPECT_EQ(EventSystem::Drain(), 1);
    ASSERT_EQ(Posted().size(), 1u);
    // The fraction is cut off. 3000000000 lies above 2147483647, so a conversion by way of a
    // signed 32-bit integer would spoil it.
    EXPECT_EQ(Posted()[0].count, 3000000000u) << "unsigned values from 2^31 survive";
    ASSERT_NE(Posted()[0].label, nullptr);
    EXPECT_STREQ(Posted()[0].label, "label7");
    EXPECT_EQ(Posted()[0].port, kGameplayPortHash);
}

// ---- bindable objects ----

struct NamedBindable : ILuaBindable {
    NamedBindable(const char* name, double value) : name(name), value(value) {}
    void Bind(lua_State*) override { ++binds; }
    // The requested name is on top of the stack. Returning 0 passes the question on to the next
    // bindable; returning 1 means that the pushed value is the answer. `asked` is raised in both
    // cases.
    int Resolve(lua_State* L) override
    {
        ++asked;
        if (std::strcmp(lua_tostring(L, -1), name) != 0)
            return 0;
        lua_pushnumber(L, value);
        return 1;
    }
    const char* name;
    double value;
    int binds = 0;
    int asked = 0;
};

TEST_F(PostOfficeTest, BindablesAnswerUnknownGlobalsInOrder)
{
    // Constructing a bindable is enough to list it. These come after SetUp's runtime, so a new
    // runtime has to be made for Bind to be called on them.
    NamedBindable first("GThing", 1), second("GThing", 2), other("GOther", 3);
    // Destroyed first, so that the old and the new runtime never exist at the same time. L belongs
    // to the old one and has to be fetched again.
    runtime.reset();
    runtime = std::make_unique<Runtime>(policy); // binds the three
    L = runtime->GetState();
    EXPECT_EQ(first.binds, 1);
    EXPECT_EQ(other.binds, 1);
    ASSERT_EQ(runtime->DoString("a = GThing b = GOther c = GNone"), 0);
    EXPECT_EQ(GlobalNumber(L, "a"), 1.0);
    EXPECT_EQ(GlobalNumber(L, "b"), 3.0);
    // GThing is answered by `first` and goes no further. GOther passes through `first` and
    // `second` before `other` answers, and GNone is put to all three.
    EXPECT_EQ(second.asked, 2) << "asked for GOther and GNone only";
    lua_getglobal(L, "c");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    // Not cached: every read asks again.
    first.value = 10;
    ASSERT_EQ(runtime->DoString("a = GThing"), 0);
    EXPECT_EQ(GlobalNumber(L, "a"), 10.0);
}

TEST_F(PostOfficeTest, ATwentyFirstBindableIsRefused)
{
    const uint32_t before = ILuaBindable::Count();
    std::vector<std::unique_ptr<NamedBindable>> many;
    // Starts from the current count, so the list is filled exactly even if other bindables are
    // already listed.
    for (uint32_t i = before; i < ILuaBindable::kCapacity; ++i)
        many.push_back(std::make_unique<NamedBindable>("GFill", 0));
    EXPECT_EQ(ILuaBindable::Count(), ILuaBindable::kCapacity);
    NamedBindable extra("GExtra", 21);
    EXPECT_FALSE(extra.IsListed());
    ASSERT_EQ(runtime->DoString("x = GExtra"), 0);
    lua_getglobal(L, "x");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(extra.asked, 0);
    // Destroying a listed bindable frees its place.
    many.pop_back();
    EXPECT_EQ(ILuaBindable::Count(), ILuaBindable::kCapacity - 1);
}

} // namespace
