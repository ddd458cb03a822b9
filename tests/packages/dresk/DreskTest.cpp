/*
 * Drives the Dresk registry from registering a block, through binding a handle by name, to sending
 * messages, creating instances and setting parameters, and checks the exact return codes. Blocks
 * are built with WriteDreskBlock and stay in test memory; registering writes serials into them, so
 * tests read the raw bytes at entry offsets to see the effect. The library state is global, so the
 * fixture shuts it down, installs a counting allocator and only then initialises. Callbacks find
 * their state through the user-data pointer stored with each node.
 */
#include "packages/dresk/Dresk.h"

#include "formats/soundevents/DreskBlockWriter.h"
#include "packages/qv/CoreAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using nrtools::DreskBlockSpec;
using nrtools::DreskNameHash;
using nrtools::WriteDreskBlock;

// Counts live blocks so tests can see that instances are freed exactly when they should be.
class CountingAllocator final : public Qv::Allocator::ICoreAllocator {
public:
    // Drops the last two arguments and forwards, so both forms share one count and one failure
    // switch.
    void* Alloc(size_t size, const char* name, unsigned flags, unsigned, unsigned) override
    {
        return Alloc(size, name, flags);
    }
    void* Alloc(size_t size, const char* name, unsigned flags) override
    {
        // The switch stays on until a test clears it, and a refused call leaves live, lastName and
        // lastFlags as they were.
        if (failNext)
            return nullptr;
        lastName = name;
        lastFlags = flags;
        ++live;
        return std::malloc(size);
    }
    void Free(void* block, size_t) override
    {
        // Drops once for each call, so an instance freed twice would show as a count that is too
        // low.
        --live;
        std::free(block);
    }
    int live = 0;
    bool failNext = false;
    std::string lastName;
    unsigned lastFlags = 0;
};

// Reads the little-endian 16-bit serial that follows the 16-bit name hash in an entry's id.
// idOffset is where the id starts: 8 in message and event entries, 12 in parameter entries. For a
// message entry at 0x28 the serial is read from bytes 0x32 and 0x33.
uint16_t SerialAt(const std::vector<uint8_t>& b, size_t entry, size_t idOffset = 8)
{
    return static_cast<uint16_t>(b[entry + idOffset + 2] | (b[entry + idOffset + 3] << 8));
}

// Copies the four bytes instead of casting the pointer, so the offset needs no alignment. The
// result is in the byte order of the host.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Hashes the name with the function from the writer's side, so the key agrees with an entry
// written from the same spelling. Tests that want a wrong hash build the Key by hand.
Dresk::Key KeyOf(const char* name, uint16_t blockId = 0)
{
    return Dresk::Key{name, blockId, DreskNameHash(name)};
}

class DreskTest : public ::testing::Test {
protected:
    // The order matters: shutting down first clears what an earlier test left, and an allocator is
    // refused with -7 once Init has run.
    void SetUp() override
    {
        Dresk::ShutdownForTest();
        ASSERT_EQ(Dresk::SetAllocator(&allocator), 0);
        ASSERT_EQ(Dresk::Init(), 0);
    }
    // Shuts the library down while the allocator and the blocks still exist. The members are
    // destroyed only after TearDown, and the library has been given the addresses of both.
    void TearDown() override
    {
        Dresk::ShutdownForTest();
        EXPECT_EQ(allocator.live, 0);
    }
    // Builds and registers a block that the fixture owns until the test ends. Each block has its
    // own heap vector, so when blocks grows only the owning pointers move; the returned reference
    // and the registered byte address stay valid. A registered vector must not be resized, as that
    // could move its bytes.
    std::vector<uint8_t>& Register(const DreskBlockSpec& spec)
    {
        blocks.push_back(std::make_unique<std::vector<uint8_t>>(WriteDreskBlock(spec)));
        auto& b = *blocks.back();
        EXPECT_EQ(Dresk::RegisterData(b.data(), b.size()), 0);
        return b;
    }
    CountingAllocator allocator;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> blocks;
};

// Collects one "tag:value" string per listener call, in call order.
struct Calls {
    std::vector<std::string> log;
};

// Joins words[0] (low half) and words[1] (high half) back into the Calls pointer and logs the tag
// with the first value: tag 3 and value 42 give "3:42", and a null values pointer logs 0. The user
// data has to be the node itself, so SetMessage must be given the node as its own user data.
void LogMessage(const uint32_t* values, void* ud)
{
    auto* node = static_cast<Dresk::Node*>(ud);
    static_cast<Calls*>(reinterpret_cast<void*>(static_cast<uintptr_t>(node->words[0]) |
                                                (static_cast<uintptr_t>(node->words[1]) << 32)))
        ->log.push_back(std::to_string(node->words[2]) + ":" + std::to_string(values ? values[0] : 0));
}

// Stores the pointer as two 32-bit halves in the layout LogMessage reads back. The shift by 32
// needs a 64-bit uintptr_t, and the Calls object must outlive each send that reaches the node.
void BindCalls(Dresk::Node& node, Calls& calls, uint32_t tag)
{
    auto p = reinterpret_cast<uintptr_t>(&calls);
    node.words[0] = static_cast<uint32_t>(p);
    node.words[1] = static_cast<uint32_t>(p >> 32);
    node.words[2] = tag;
}

TEST_F(DreskTest, SerialsRunFromOneTo32767AndWrapToOne)
{
    // Find where the shared counter stands, then fill a block that crosses the step from 32767.
    auto& probe = Register({1, {"probe"}, {}, {}});
    // The counter may stand anywhere when the test starts, so the expected serials are worked out
    // from the one the probe received.
    const uint16_t s = SerialAt(probe, nrtools::DreskMessageEntry(0));
    ASSERT_GE(s, 1);
    DreskBlockSpec spec{2, {}, {"e"}, {{"p", 7}}};
    // With a probe serial of 5 this is 32762: messages 0 to 32761 get serials 6 to 32767, and the
    // extra message after them gets 1.
    const size_t before = 32767 - s; // messages up to and including serial 32767
    for (size_t i = 0; i < before + 1; ++i)
        spec.messages.push_back("m" + std::to_string(i));
    auto& b = Register(spec);
    EXPECT_EQ(SerialAt(b, nrtools::DreskMessageEntry(0)), s + 1);
    EXPECT_EQ(SerialAt(b, nrtools::DreskMessageEntry(before - 1)), 32767);
    EXPECT_EQ(SerialAt(b, nrtools::DreskMessageEntry(before)), 1);
    // Numbering runs through the messages, then the events, then the parameters of a block, so the
    // event and the parameter take 2 and 3.
    EXPECT_EQ(SerialAt(b, nrtools::DreskEventEntry(spec, 0)), 2);
    EXPECT_EQ(SerialAt(b, nrtools::DreskParameterEntry(spec, 0), 12), 3);
    // The bound id is hash | serial << 16, positive.
    Dresk::Handle h;
    // The temporary string lives until the whole expression has been evaluated, so its name
    // pointer is valid throughout the bind.
    ASSERT_EQ(Dresk::BindMessage(&h, KeyOf(("m" + std::to_string(before)).c_str(), 2)), 0);
    // A serial of at most 32767 in the upper half leaves the sign bit clear, so a bound id never
    // looks like a negative error code. Serial 1 with a hash of 0x1234 would give 0x00011234.
    EXPECT_EQ(h.id, static_cast<int32_t>(DreskNameHash("m" + std::to_string(before)) | (1u << 16)));
}

TEST_F(DreskTest, UnboundHandleAnswersMinusThreeEverywhereAndAFailedBindLeavesIt)
{
    Register({0, {"msg"}, {"evt"}, {{"par", 1}}});
    Dresk::Handle h;
    Dresk::Node node;
    uint32_t v = 5;
    // A non-null dummy that is never dereferenced here; it lets the test see that the failed
    // CreateInstance writes null to its output.
    Dresk::Instance* inst = reinterpret_cast<Dresk::Instance*>(&v);
    EXPECT_EQ(Dresk::BindMessage(&h, KeyOf("nothing")), -5);
    // The right name with a hash that is off by one is not found: the name alone does not make a
    // match.
    EXPECT_EQ(Dresk::BindMessage(&h, Dresk::Key{"msg", 0, static_cast<uint16_t>(DreskNameHash("msg") + 1)}), -5);
    EXPECT_EQ(Dresk::BindMessage(&h, KeyOf("MSG")), -5);
    EXPECT_EQ(Dresk::BindEvent(&h, KeyOf("msg")), -5); // a message is not an event
    // The failed binds above left the handle as it was constructed, with id -3 and no address.
    EXPECT_EQ(h.id, -3);
    EXPECT_EQ(h.address, nullptr);
    EXPECT_EQ(Dresk::SendMessage(&h, &v), -3);
    EXPECT_EQ(Dresk::AddMessageListener(&h, &node), -3);
    EXPECT_EQ(Dresk::RemoveMessageListener(&h, &node), -3);
    EXPECT_EQ(Dresk::CreateInstance(&h, &v, &inst), -3);
    EXPECT_EQ(inst, nullptr);
    EXPECT_EQ(Dresk::SetParameterValue(&h, &v), -3);
    EXPECT_EQ(Dresk::AddParameterListener(&h, &node), -3);
    EXPECT_EQ(Dresk::RemoveParameterListener(&h, &node), -3);
    // Any other negative id is returned as it stands; a non-negative id without address is -6.
    h.id = -9;
    EXPECT_EQ(Dresk::SendMessage(&h, &v), -9);
    // This has the form of a real id, serial 1 with hash 0, but the address is still null.
    h.id = 0x10000;
    EXPECT_EQ(Dresk::SendMessage(&h, &v), -6);
}

// Block 3 is the newest but lacks the name. An id that no block has (9) and the id of a block
// without the name (3) therefore both fall back to block 2, which is newer than block 1.
TEST_F(DreskTest, KeysSearchTheirBlockFirstThenTheNewestBlock)
{
    auto& a = Register({1, {"shared"}, {}, {}});
    auto& b = Register({2, {"other", "shared"}, {}, {}});
    auto& c = Register({3, {"x"}, {}, {}});
    (void)c;
    struct Case {
        uint16_t blockId;
        const void* expected;
    } cases[] = {
        {1, a.data() + nrtools::DreskMessageEntry(0)},
        {2, b.data() + nrtools::DreskMessageEntry(1)},
        {9, b.data() + nrtools::DreskMessageEntry(1)}, // newest block holding it
        {3, b.data() + nrtools::DreskMessageEntry(1)},
    };
    for (const auto& cs : cases) {
        Dresk::Handle h;
        ASSERT_EQ(Dresk::BindMessage(&h, KeyOf("shared", cs.blockId)), 0) << cs.blockId;
        EXPECT_EQ(h.address, cs.expected) << cs.blockId;
    }
}

TEST_F(DreskTest, UnregisteringMakesBoundHandlesReturnMinusThreeOnceAndComeBackUnbound)
{
    auto& b = Register({0, {"msg"}, {"evt"}, {{"par", 4}}});
    Dresk::Handle m, e, p;
    ASSERT_EQ(Dresk::BindMessage(&m, KeyOf("msg")), 0);
    ASSERT_EQ(Dresk::BindEvent(&e, KeyOf("evt")), 0);
    ASSERT_EQ(Dresk::BindModuleParameter(&p, KeyOf("par")), 0);
    Dresk::Node listener;
    listener.SetMessage(LogMessage, &listener);
    Calls calls;
    BindCalls(listener, calls, 1);
    ASSERT_EQ(Dresk::AddMessageListener(&m, &listener), 0);

    ASSERT_EQ(Dresk::UnregisterData(b.data()), 0);
    // With one entry of each kind, the header takes 0x28 bytes and the message and event entries
    // 12 each. The event id is then at 0x28 + 12 + 8 = 0x3C and the parameter id at 0x28 + 24 + 12
    // = 0x4C.
    for (size_t at : {nrtools::DreskMessageEntry(0) + 8, size_t{0x28 + 12 + 8}, size_t{0x28 + 24 + 12}})
        EXPECT_EQ(U32At(b, at), 0xFFFFFFFFu);
    uint32_t v = 1;
    Dresk::Instance* inst = nullptr;
    EXPECT_EQ(Dresk::SendMessage(&m, &v), -3);
    EXPECT_EQ(Dresk::CreateInstance(&e, &v, &inst), -3);
    EXPECT_EQ(Dresk::SetParameterValue(&p, &v), -3);
    // The failing calls themselves reset the handles, which is why the id and address are checked
    // only after them.
    for (auto* h : {&m, &e, &p}) {
        EXPECT_EQ(h->id, -3);
        EXPECT_EQ(h->address, nullptr);
    }
    // The listener was still attached when the block was unregistered, yet the send did not reach
    // it.
    EXPECT_TRUE(calls.log.empty());
    // A bind now finds nothing; a fresh copy registered again binds under a new serial.
    EXPECT_EQ(Dresk::BindMessage(&m, KeyOf("msg")), -5);
    Dresk::Handle old;
    auto& again = Register({0, {"msg"}, {}, {}});
    ASSERT_EQ(Dresk::BindMessage(&m, KeyOf("msg")), 0);
    // Keeps a copy of the binding, because m itself would be reset by a failing call.
    old = m;
    ASSERT_EQ(Dresk::UnregisterData(again.data()), 0);
    EXPECT_EQ(Dresk::UnregisterData(again.data()), 0); // not registered any more: nothing happens
    auto& third = Register({0, {"msg"}, {}, {}});
    (void)third;
    // A new block with the same name does not revive the stale handle. The fixture still owns the
    // bytes that old.address points into, so trying it reads live memory.
    EXPECT_EQ(Dresk::SendMessage(&old, &v), -3);
}

TEST_F(DreskTest, SendMessageCallsListenersNewestFirstAndWithoutListenersReturnsMinusFour)
{
    Register({0, {"msg"}, {}, {}});
    Dresk::Handle h;
    ASSERT_EQ(Dresk::BindMessage(&h, KeyOf("msg")), 0);
    uint32_t v = 42;
    // A bound message that nobody listens to answers -4, unlike -3 for an unbound handle.
    EXPECT_EQ(Dresk::SendMessage(&h, &v), -4);
    Calls calls;
    Dresk::Node n1, n2, n3;
    for (auto [n, tag] : {std::pair{&n1, 1u}, std::pair{&n2, 2u}, std::pair{&n3, 3u}}) {
        // Each node is its own user data, as LogMessage requires.
        n->SetMessage(LogMessage, n);
        BindCalls(*n, calls, tag);
        ASSERT_EQ(Dresk::AddMessageListener(&h, n), 0);
    }
    EXPECT_EQ(Dresk::SendMessage(&h, &v), 0);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"3:42", "2:42", "1:42"}));
    // Removing the middle, then the head: the list stays linked.
    ASSERT_EQ(Dresk::RemoveMessageListener(&h, &n2), 0);
    ASSERT_EQ(Dresk::RemoveMessageListener(&h, &n3), 0);
    calls.log.clear();
    EXPECT_EQ(Dresk::SendMessage(&h, &v), 0);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"1:42"}));
    // A node that is on no list cannot cut the list off.
    Dresk::Node stray;
    // Removing a node that was never added still reports 0 and leaves n1 attached, as the next
    // send shows.
    ASSERT_EQ(Dresk::RemoveMessageListener(&h, &stray), 0);
    calls.log.clear();
    EXPECT_EQ(Dresk::SendMessage(&h, &v), 0);
    EXPECT_EQ(calls.log.size(), 1u);
    ASSERT_EQ(Dresk::RemoveMessageListener(&h, &n1), 0);
    EXPECT_EQ(Dresk::SendMessage(&h, &v), -4);
}

// State for a listener that takes itself off the list while it is being called. handle must be the
// one the node was added through.
struct SelfRemover {
    Dresk::Handle* handle;
    Dresk::Node node;
    int calls = 0;
    int lockCount = 0;
};

// Counts the call, notes how often the lock is held at that moment and unlinks its own node. It
// sends nothing, whatever the name says.
void RemoveSelfAndSendAgain(const uint32_t*, void* ud)
{
    auto* s = static_cast<SelfRemover*>(ud);
    ++s->calls;
    s->lockCount = Dresk::GetLockCount();
    // Locked operations from inside a callback: the mutex is recursive.
    Dresk::RemoveMessageListener(s->handle, &s->node);
}

// The second listener is the head, so it runs first and unlinks the very node the walk is standing
// on. The walk must still reach the first listener, so it cannot depend on the removed node
// staying linked.
TEST_F(DreskTest, AListenerThatRemovesItselfDuringSendLetsTheWalkGoOn)
{
    Register({0, {"msg"}, {}, {}});
    Dresk::Handle h;
    ASSERT_EQ(Dresk::BindMessage(&h, KeyOf("msg")), 0);
    SelfRemover first{&h, {}}, second{&h, {}};
    second.node.SetMessage(RemoveSelfAndSendAgain, &second);
    first.node.SetMessage(RemoveSelfAndSendAgain, &first);
    Dresk::AddMessageListener(&h, &first.node);
    Dresk::AddMessageListener(&h, &second.node); // head
    uint32_t v = 0;
    EXPECT_EQ(Dresk::SendMessage(&h, &v), 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(first.calls, 1);
    // SendMessage holds the lock once around the callbacks, and the count is back at zero after it
    // returns.
    EXPECT_EQ(first.lockCount, 1);
    EXPECT_EQ(Dresk::GetLockCount(), 0);
    // Both nodes are gone from the list, so the message has no listeners left.
    EXPECT_EQ(Dresk::SendMessage(&h, &v), -4);
}

// A creator that attaches a listener and a release callback to every new instance, the way a
// module instance follows an event instance.
struct Attacher {
    // One node for each role: creator goes on the event's list, the other two on the instance that
    // OnCreate receives.
    Dresk::Node creator, listener, release;
    Dresk::Instance* instance = nullptr;
    std::vector<uint32_t> heard;
    int released = 0;
    // The count seen inside the release callback, before that callback detaches itself.
    int32_t refAtRelease = 0;
    bool detachOnRelease = true;
};

// Runs inside CreateInstance. The listener and the release callback each take a reference, which
// raises the count from 1 to 3.
void OnCreate(Dresk::Instance* inst, const uint32_t*, void* ud)
{
    auto* a = static_cast<Attacher*>(ud);
    a->instance = inst;
    Dresk::Instance::AddListener(inst, &a->listener);
    Dresk::Instance::AddReleaseCallback(inst, &a->release);
}

// Reads params[0] without a null check, so instances that an Attacher follows must be created and
// notified with at least one value.
void OnNotify(const uint32_t* params, void* ud)
{
    static_cast<Attacher*>(ud)->heard.push_back(params[0]);
}

// Reads the count before detaching, so refAtRelease still includes the reference that belongs to
// this callback.
void OnRelease(Dresk::Instance* inst, void* ud)
{
    auto* a = static_cast<Attacher*>(ud);
    ++a->released;
    Dresk::Instance::GetRefCount(inst, &a->refAtRelease);
    if (a->detachOnRelease)
        Dresk::Instance::RemoveReleaseCallback(inst, &a->release);
}

TEST_F(DreskTest, InstanceWithoutCreatorsHasOneReferenceAndReleaseFreesIt)
{
    Register({0, {}, {"evt"}, {}});
    Dresk::Handle h;
    ASSERT_EQ(Dresk::BindEvent(&h, KeyOf("evt")), 0);
    uint32_t params[2] = {7, 8};
    Dresk::Instance* inst = nullptr;
    ASSERT_EQ(Dresk::CreateInstance(&h, params, &inst), 0);
    ASSERT_NE(inst, nullptr);
    // The instance is a single allocation, so the live count equals the number of instances.
    EXPECT_EQ(allocator.live, 1);
    EXPECT_EQ(allocator.lastName, "DreskAlloc");
    EXPECT_EQ(allocator.lastFlags, 1u);
    int32_t count = 0;
    EXPECT_EQ(Dresk::Instance::GetRefCount(inst, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Dresk::Instance::ReleaseLocked(inst), 0);
    EXPECT_EQ(allocator.live, 0);
    allocator.failNext = true;
    // inst still holds the address of the instance freed above, so the null check below shows that
    // the failed call overwrote it.
    EXPECT_EQ(Dresk::CreateInstance(&h, params, &inst), -1);
    EXPECT_EQ(inst, nullptr);
}

TEST_F(DreskTest, CreatorsAttachAndHearTheCreationParametersAndTheLastDetachFrees)
{
    Register({0, {}, {"evt"}, {}});
    Dresk::Handle h;
    ASSERT_EQ(Dresk::BindEvent(&h, KeyOf("evt")), 0);
    Attacher a;
    a.creator.SetCreator(OnCreate, &a);
    a.listener.SetInstanceListener(OnNotify, &a);
    a.release.SetRelease(OnRelease, &a);
    ASSERT_EQ(Dresk::AddMessageListener(&h, &a.creator), 0);
    uint32_t params[1] = {11};
    Dresk::Instance* inst = nullptr;
    ASSERT_EQ(Dresk::CreateInstance(&h, params, &inst), 0);
    EXPECT_EQ(inst, a.instance);
    // The creator attached the listener during CreateInstance, and the listener still heard the
    // creation value: creators run before the parameters are announced.
    EXPECT_EQ(a.heard, (std::vector<uint32_t>{11}));
    int32_t count = 0;
    Dresk::Instance::GetRefCount(inst, &count);
    // One reference belongs to the caller, one to the listener and one to the release callback.
    EXPECT_EQ(count, 3);
    params[0] = 12;
    EXPECT_EQ(Dresk::Instance::Notify(inst, params), 0);
    EXPECT_EQ(a.heard, (std::vector<uint32_t>{11, 12}));
    // The release callback detaches itself; the creator's reference keeps the instance alive
    // until the release drops it; the listener's reference keeps it after that.
    EXPECT_EQ(Dresk::Instance::Release(inst), 0);
    EXPECT_EQ(a.released, 1);
    // The callback runs before the caller's reference is dropped. Its own detach then takes the
    // count from 3 to 2, and the release takes it to 1.
    EXPECT_EQ(a.refAtRelease, 3);
    Dresk::Instance::GetRefCount(inst, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(allocator.live, 1);
    // This gives up the last reference, so detaching a listener can free the instance; inst must
    // not be used afterwards.
    EXPECT_EQ(Dresk::Instance::RemoveListenerLocked(inst, &a.listener), 0);
    EXPECT_EQ(allocator.live, 0);
}

void OnParameter(const uint32_t* value, void* ud)
{
    static_cast<std::vector<uint32_t>*>(ud)->push_back(*value);
}

// Follows one listener on "gear": adding it reports the current 2 at once, setting 2 again is
// silent, setting 3 is reported, and after removal setting 4 is not.
TEST_F(DreskTest, ParameterListenersStartWithTheValueInForceAndHearOnlyChanges)
{
    DreskBlockSpec spec{0, {}, {}, {{"rpm", 0x3F800000u}, {"gear", 2}}};
    auto& b = Register(spec);
    Dresk::Handle h;
    ASSERT_EQ(Dresk::BindModuleParameter(&h, KeyOf("gear")), 0);
    std::vector<uint32_t> heard;
    Dresk::Node n;
    n.SetParameter(OnParameter, &heard);
    ASSERT_EQ(Dresk::AddParameterListener(&h, &n), 0);
    EXPECT_EQ(heard, (std::vector<uint32_t>{2}));
    uint32_t v = 2;
    EXPECT_EQ(Dresk::SetParameterValue(&h, &v), 0);
    EXPECT_EQ(heard.size(), 1u);
    v = 3;
    EXPECT_EQ(Dresk::SetParameterValue(&h, &v), 0);
    EXPECT_EQ(heard, (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(U32At(b, nrtools::DreskParameterEntry(spec, 1) + 4), 3u); // the value lives in the block
    // The neighbouring "rpm" entry keeps its value, so the write went to the bound entry only.
    EXPECT_EQ(U32At(b, nrtools::DreskParameterEntry(spec, 0) + 4), 0x3F800000u);
    ASSERT_EQ(Dresk::RemoveParameterListener(&h, &n), 0);
    v = 4;
    // Without a listener a set still succeeds with 0, where a message send would answer -4.
    EXPECT_EQ(Dresk::SetParameterValue(&h, &v), 0);
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(DreskTest, RegisterRefusesBlocksWhoseTablesOrNamesLieOutsideThem)
{
    DreskBlockSpec spec{0, {"msg"}, {"evt"}, {{"par", 0}}};
    const auto good = WriteDreskBlock(spec);
    // The spec has one parameter, so the offset of a second one is where the tables end.
    const size_t tablesEnd = nrtools::DreskParameterEntry(spec, 1);
    struct Case {
        const char* what;
        // An edit may change bytes of the block or only the size that is passed on. Shrinking size
        // leaves the vector itself whole.
        std::function<void(std::vector<uint8_t>&, size_t&)> edit;
    } cases[] = {
        {"shorter than the header", [](auto&, size_t& size) { size = 0x27; }},
        {"tables past the size", [&](auto&, size_t& size) { size = tablesEnd - 1; }},
        {"message count past the size", [](auto& b, size_t&) { b[0x0A] = 0xFF; b[0x0B] = 0xFF; }},
        {"parameter count past the size", [](auto& b, size_t&) { b[0x0F] = 0x10; }},
        {"message name past the size", [](auto& b, size_t&) { b[0x28 + 4] = 0xFF; b[0x28 + 5] = 0xFF; }},
        {"name offset far outside", [](auto& b, size_t&) { b[0x28 + 12 + 7] = 0x80; }},
        {"parameter name without NUL", [&](auto& b, size_t& size) { size = b.size() - 1; }},
        {"name offset exactly at the size", [&](auto& b, size_t& size) {
             // An offset equal to the size is the first one outside the block. It is written to
             // the parameter's name field at 0x28 + 24 + 8 = 0x48.
             const uint32_t at = static_cast<uint32_t>(size);
             std::memcpy(b.data() + 0x28 + 24 + 8, &at, 4);
         }},
    };
    for (auto& c : cases) {
        auto b = good;
        size_t size = b.size();
        c.edit(b, size);
        // Taken after the edit, so the comparison shows that a refused registration writes nothing
        // to the block.
        const auto before = b;
        EXPECT_EQ(Dresk::RegisterData(b.data(), size), -2) << c.what;
        EXPECT_EQ(b, before) << c.what;
    }
    EXPECT_EQ(Dresk::RegisterData(nullptr, 100), -2);
    // The second attempt with the same memory is refused, and the first registration must survive
    // it, as the bind at the end shows.
    auto& b = Register(spec);
    EXPECT_EQ(Dresk::RegisterData(b.data(), b.size()), -2); // already registered
    Dresk::Handle h;
    EXPECT_EQ(Dresk::BindMessage(&h, KeyOf("msg")), 0);
}

// Moves the shared serial counter on until the next serial has no zero byte, so a serial written
// over a name's terminator leaves no NUL behind.
void AdvanceSerialPastZeroBytes()
{
    // Each round registers and drops a throwaway block, which uses up one serial. After serial 255
    // the next is 256 (0x0100), whose low byte is zero, so the loop goes on; after 256 the next is
    // 257 (0x0101) and it stops.
    for (;;) {
        auto probe = WriteDreskBlock({9, {"probe"}, {}, {}});
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(Dresk::RegisterData(probe.data(), probe.size()), 0);
        const uint16_t serial = SerialAt(probe, nrtools::DreskMessageEntry(0));
        // The probe must be unregistered before its vector goes out of scope at the end of the
        // round.
        Dresk::UnregisterData(probe.data());
        // Held as an int, so 32767 becomes 32768 here and the range check rejects it.
        const int next = serial + 1;
        if (next <= 32767 && (next & 0xFF) != 0 && (next >> 8) != 0)
            return;
    }
}

// Serials and parameter values are written into the entries later, so a name placed there could
// end properly when checked and lose its terminator afterwards. Each case points one name at such
// a field and expects refusal with the bytes unchanged.
TEST_F(DreskTest, RegisterRefusesNamesThatLieInFieldsWrittenAfterTheCheck)
{
    DreskBlockSpec spec{0, {"msg"}, {"evt"}, {{"par", 0}, {"two", 5}}};
    const auto good = WriteDreskBlock(spec);
    const size_t msg = nrtools::DreskMessageEntry(0);
    const size_t evt = nrtools::DreskEventEntry(spec, 0);
    const size_t par = nrtools::DreskParameterEntry(spec, 0);
    const size_t two = nrtools::DreskParameterEntry(spec, 1);
    struct Case {
        const char* what;
        size_t entry, nameField;
        // The offset from the start of the block that is written into the entry's name field.
        uint32_t nameAt;
    } cases[] = {
        {"message name on its own zero serial", msg, 4, static_cast<uint32_t>(msg + 10)},
        {"message name on the high byte of its serial", msg, 4, static_cast<uint32_t>(msg + 11)},
        {"event name on the message's hash, running into its serial", evt, 4, static_cast<uint32_t>(msg + 8)},
        {"event name on the event's hash", evt, 4, static_cast<uint32_t>(evt + 8)},
        {"parameter name on its own zero value", par, 8, static_cast<uint32_t>(par + 4)},
        {"parameter name ending on the next parameter's value", two, 8, static_cast<uint32_t>(par + 12)},
    };
    for (const auto& c : cases) {
        auto b = good;
        std::memcpy(b.data() + c.entry + c.nameField, &c.nameAt, 4);
        const auto before = b;
        EXPECT_EQ(Dresk::RegisterData(b.data(), b.size()), -2) << c.what;
        EXPECT_EQ(b, before) << c.what;
    }
    // A name that only touches the unwritten name-offset field of an entry is still a name.
    auto b = good;
    // The name field points at itself. With the entry at 0x28 it holds 0x2C, stored as the bytes
    // 2C 00 00 00, which read as a one-character string with its terminator.
    const uint32_t inNameField = static_cast<uint32_t>(msg + 4);
    std::memcpy(b.data() + msg + 4, &inNameField, 4);
    EXPECT_EQ(Dresk::RegisterData(b.data(), b.size()), 0);
    EXPECT_EQ(Dresk::UnregisterData(b.data()), 0);
}

TEST_F(DreskTest, ANameOnItsOwnSerialAtTheBlockEndIsRefusedBeforeABindCanRunPastIt)
{
    // Without this step the next serial might contain a zero byte, which would end the name by
    // chance and hide the case.
    AdvanceSerialPastZeroBytes();
    // One message whose name is its own (zero) serial, the last bytes of the block.
    auto b = WriteDreskBlock({0, {"m"}, {}, {}});
    const size_t entry = nrtools::DreskMessageEntry(0);
    // Cuts the block directly after the 12-byte entry, so nothing that follows could end the name.
    b.resize(entry + 12);
    // The serial is the last two bytes of the entry, at offsets 10 and 11. Both are zero before
    // registration, so the name reads as empty at this point.
    const uint32_t nameAt = static_cast<uint32_t>(entry + 10);
    std::memcpy(b.data() + entry + 4, &nameAt, 4);
    ASSERT_EQ(Dresk::RegisterData(b.data(), b.size()), -2);
    Dresk::Handle h;
    // The key copies the entry's own hash, so a lookup that reached this entry could not turn it
    // away by hash and would go on to the name.
    EXPECT_EQ(Dresk::BindMessage(&h, Dresk::Key{"x", 0, static_cast<uint16_t>(b[entry + 8] | (b[entry + 9] << 8))}),
              -5);
}

TEST_F(DreskTest, RegisterRefusesABlockThatSharesBytesWithARegisteredOne)
{
    const auto first = WriteDreskBlock({1, {"a"}, {}, {}});
    const auto second = WriteDreskBlock({2, {"b"}, {}, {}});
    std::vector<uint8_t> memory(first);
    memory.insert(memory.end(), second.begin(), second.end());
    // Bytes behind the block's own contents are accepted, and they count as part of the registered
    // range.
    ASSERT_EQ(Dresk::RegisterData(memory.data(), memory.size()), 0); // the first block, spanning both
    EXPECT_EQ(Dresk::RegisterData(memory.data() + first.size(), second.size()), -2);
    EXPECT_EQ(std::vector<uint8_t>(memory.begin() + static_cast<std::ptrdiff_t>(first.size()), memory.end()), second);
    ASSERT_EQ(Dresk::UnregisterData(memory.data()), 0);
    ASSERT_EQ(Dresk::RegisterData(memory.data(), first.size()), 0); // now they are disjoint
    // The second range starts exactly where the first one ends; touching is not sharing.
    EXPECT_EQ(Dresk::RegisterData(memory.data() + first.size(), second.size()), 0);
    EXPECT_EQ(Dresk::UnregisterData(memory.data() + first.size()), 0);
    EXPECT_EQ(Dresk::UnregisterData(memory.data()), 0);
}

// Common body of the three callbacks below, which differ only in the signature their node kind
// needs. ud points at an int counter.
void CountKindCall(void* ud)
{
    ++*static_cast<int*>(ud);
}
void KindCreator(Dresk::Instance*, const uint32_t*, void* ud)
{
    CountKindCall(ud);
}
void KindMessage(const uint32_t*, void* ud)
{
    CountKindCall(ud);
}
void KindParameter(const uint32_t*, void* ud)
{
    CountKindCall(ud);
}

// Tries operations with handles bound to another kind. Each must answer -3, call nobody and
// allocate nothing, and afterwards the handles must still work for their own kind.
TEST_F(DreskTest, HandlesAreRefusedByOperationsOfAnotherKindAndStayBound)
{
    Register({0, {"msg"}, {"evt"}, {{"par", 1}}});
    Dresk::Handle msg, evt, par;
    ASSERT_EQ(Dresk::BindMessage(&msg, KeyOf("msg")), 0);
    ASSERT_EQ(Dresk::BindEvent(&evt, KeyOf("evt")), 0);
    ASSERT_EQ(Dresk::BindModuleParameter(&par, KeyOf("par")), 0);
    int creatorCalls = 0, messageCalls = 0, parameterCalls = 0;
    Dresk::Node creator, listener, watcher;
    creator.SetCreator(KindCreator, &creatorCalls);
    listener.SetMessage(KindMessage, &messageCalls);
    watcher.SetParameter(KindParameter, &parameterCalls);
    // Creators are attached to an event through AddMessageListener too, so an event handle is
    // valid here.
    ASSERT_EQ(Dresk::AddMessageListener(&evt, &creator), 0);
    ASSERT_EQ(Dresk::AddMessageListener(&msg, &listener), 0);
    ASSERT_EQ(Dresk::AddParameterListener(&par, &watcher), 0);
    // Adding the watcher has already called it once with the value in force; later checks count
    // from 1.
    ASSERT_EQ(parameterCalls, 1);

    const uint32_t values[2] = {3, 4};
    Dresk::Instance* inst = nullptr;
    Dresk::Node stray;
    struct Case {
        const char* what;
        std::function<int()> call;
    } cases[] = {
        {"event to SendMessage", [&] { return Dresk::SendMessage(&evt, values); }},
        {"parameter to SendMessage", [&] { return Dresk::SendMessageUnlocked(&par, values); }},
        {"message to CreateInstance", [&] { return Dresk::CreateInstance(&msg, values, &inst); }},
        {"parameter to CreateInstance", [&] { return Dresk::CreateInstanceUnlocked(&par, values, &inst); }},
        {"parameter to AddMessageListener", [&] { return Dresk::AddMessageListener(&par, &stray); }},
        {"parameter to RemoveMessageListener", [&] { return Dresk::RemoveMessageListener(&par, &watcher); }},
        {"message to SetParameterValue", [&] { return Dresk::SetParameterValue(&msg, values); }},
        {"event to AddParameterListener", [&] { return Dresk::AddParameterListener(&evt, &stray); }},
        {"event to RemoveParameterListener", [&] { return Dresk::RemoveParameterListener(&evt, &creator); }},
    };
    for (auto& c : cases) {
        // The code is the one an unbound handle gives, but these handles are not reset, as the
        // calls after the loop show.
        EXPECT_EQ(c.call(), -3) << c.what;
        EXPECT_EQ(inst, nullptr) << c.what;
    }
    EXPECT_EQ(creatorCalls, 0);
    EXPECT_EQ(messageCalls, 0);
    EXPECT_EQ(parameterCalls, 1);
    EXPECT_EQ(allocator.live, 0);
    // Each handle still works for its own kind, and no list lost or gained a node.
    EXPECT_EQ(Dresk::SendMessage(&msg, values), 0);
    EXPECT_EQ(messageCalls, 1);
    ASSERT_EQ(Dresk::CreateInstance(&evt, values, &inst), 0);
    EXPECT_EQ(creatorCalls, 1);
    EXPECT_EQ(Dresk::Instance::Release(inst), 0);
    const uint32_t next = 2;
    // The value was 1 and the refused calls did not change it, so 2 is a change and the watcher
    // hears it.
    EXPECT_EQ(Dresk::SetParameterValue(&par, &next), 0);
    EXPECT_EQ(parameterCalls, 2);
}

TEST_F(DreskTest, AllocatorIsRefusedOnceInitialisedAndAllocGoesThroughIt)
{
    // The fixture has already run Init, so the call is refused before the allocator can be
    // replaced; the Alloc below still reaches the fixture's one.
    EXPECT_EQ(Dresk::SetAllocator(nullptr), -7);
    void* p = Dresk::Alloc(24);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(allocator.live, 1);
    EXPECT_EQ(Dresk::Free(p), 0);
    EXPECT_EQ(allocator.live, 0);
}

// A plain TEST without the fixture, because the fixture would install an allocator. The first
// shutdown is needed to drop the one earlier tests have set.
TEST(DreskNoAllocator, CreateInstanceFailsWithoutAnAllocator)
{
    Dresk::ShutdownForTest();
    Dresk::Init();
    auto b = WriteDreskBlock({0, {}, {"evt"}, {}});
    ASSERT_EQ(Dresk::RegisterData(b.data(), b.size()), 0);
    Dresk::Handle h;
    ASSERT_EQ(Dresk::BindEvent(&h, KeyOf("evt")), 0);
    Dresk::Instance* inst = nullptr;
    EXPECT_EQ(Dresk::CreateInstance(&h, nullptr, &inst), -1);
    // Must come before b is destroyed, because the block is still registered.
    Dresk::ShutdownForTest();
}

} // namespace
