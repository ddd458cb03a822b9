/*
 * Tests the four event queues by posting events, pumping, and comparing what fired with an
 * expected order. Firing an event runs its destructor, and the test events push a tag into the
 * shared Fired() list from there. Refusals are mostly checked by comparing a queue's read, write
 * and count before and after the call, with the reported text caught by DiagnosticCapture. The
 * fixture sizes the queues 4096, 1024, 512 and 512 bytes and chains them 3 to 2 to 1 to 0, and
 * several tests depend on those numbers. The two startup tests run without the fixture and call
 * Init and Shutdown themselves.
 */
#include "EventTestSupport.h"

#include "game/engine/events/EventSys.h"

#include <gtest/gtest.h>

#include <vector>

using namespace eventtest;

namespace {

// An event of exactly N bytes (N a multiple of 8 and at least 16).
template <std::size_t N>
class SizedEvent : public EventSys::Event {
public:
    // The base class takes 12 bytes and pad the other N - 12, so the object comes to exactly N.
    // The fill writes to the last byte, so an event placed too near the end of a buffer would
    // damage the allocator's guard bytes.
    SizedEvent() : EventSys::Event(sizeof(SizedEvent)) { std::memset(pad, 0x5A, sizeof pad); }
    // Logs N, not the rounded size the queue stores, so SizedEvent<232> shows up as 232 although
    // it occupies 240 bytes.
    ~SizedEvent() override { Fired().push_back(int(N)); }
    const char* GetName() const override { return "SizedEvent"; }
    uint8_t pad[N - 12];
};

class EventQueue : public EventSysFixture {};

} // namespace

TEST_F(EventQueue, PumpingAnEmptyChainReturnsFalseAndChangesNothing)
{
    QueueSnapshot before[4] = {Snapshot(0), Snapshot(1), Snapshot(2), Snapshot(3)};
    // Starts pumping from the top queue, so the first call walks the whole chain and the later
    // ones walk shorter parts of it.
    for (int q = 3; q >= 0; --q)
        EXPECT_FALSE(EventSys::Pump(q));
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(Snapshot(q), before[q]);
        EXPECT_TRUE(IsEmptyAtStart(q));
    }
    EXPECT_TRUE(Fired().empty());
}

TEST_F(EventQueue, FiresTheLowestNonEmptyQueueFirst)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> posts; // (queue, tag) in posting order
        int pumpQueue;
        std::vector<int> expected;
    };
    // A pump takes the oldest event of the lowest non-empty queue it can reach. In the interleaved
    // case queue 0 holds 1 and 2, queue 1 holds 10, queue 2 holds 20 and queue 3 holds 30 and 31,
    // which gives the expected list whatever the posting order between queues.
    const Case cases[] = {
        {"one per queue, posted top down", {{3, 30}, {2, 20}, {1, 10}, {0, 0}}, 3, {0, 10, 20, 30}},
        {"interleaved", {{3, 30}, {0, 1}, {3, 31}, {1, 10}, {0, 2}, {2, 20}}, 3, {1, 2, 10, 20, 30, 31}},
        {"pump queue 1 leaves 2 and 3 waiting", {{3, 30}, {2, 20}, {1, 10}, {0, 0}}, 1, {0, 10}},
        {"pump queue 0 alone", {{1, 10}, {0, 0}, {0, 1}}, 0, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fired().clear();
        for (auto [queue, tag] : c.posts)
            ASSERT_NE(EventSys::Post<TagEvent>(queue, tag), nullptr);
        Drain(c.pumpQueue);
        EXPECT_EQ(Fired(), c.expected);
        // The cases that pump queue 1 or 0 leave events waiting above. Without dropping them, tags
        // 20 and 30 of the third case would still be queued when the fourth starts.
        EventSys::ResetQueue(-1);
    }
}

TEST_F(EventQueue, RechainingChangesWhichQueuesAPumpReaches)
{
    // Each case rechains, posts one event into every queue and drains queue 3 (then the rest, so
    // nothing is left for the next case).
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> links; // (queue, lower) applied in order
        std::vector<int> expected;              // tags fired by draining queue 3
    };
    // Links carry over from case to case, so the order of the rows matters. The second row reaches
    // queue 0 only because 1 still points to it, and the last row must restore the full chain for
    // the block after the loop.
    const Case cases[] = {
        {"3 straight onto 0", {{3, 0}}, {0, 30}},
        {"3 onto 1, which keeps 0 below it", {{3, 1}}, {0, 10, 30}},
        {"1 cut from 0", {{3, 2}, {1, -1}}, {10, 20, 30}},
        {"3 alone", {{3, -1}}, {30}},
        {"back to the game's chain", {{3, 2}, {2, 1}, {1, 0}}, {0, 10, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto [queue, lower] : c.links)
            ASSERT_TRUE(EventSys::ChainQueue(queue, lower));
        for (int q = 3; q >= 0; --q)
            ASSERT_NE(EventSys::Post<TagEvent>(q, q * 10), nullptr);
        // Drops the tags logged by the clean-up drains of the previous case, which would otherwise
        // precede this case's result.
        Fired().clear();
        Drain(3);
        EXPECT_EQ(Fired(), c.expected);
        // Pumps every queue directly because queue 3 may not reach them all: with 3 linked
        // straight to 0, tags 10 and 20 are still waiting here.
        for (int q = 0; q < 4; ++q)
            Drain(q);
    }

    // An action that rechains the queue being pumped: the very next pump follows the new chain.
    Fired().clear();
    EventSys::Post<TagEvent>(3, 30, [](int) { EventSys::ChainQueue(3, -1); });
    EventSys::Post<TagEvent>(3, 31);
    EventSys::Post<TagEvent>(0, 0);
    EXPECT_TRUE(EventSys::Pump(3)); // 0 first: the chain still reaches it
    EXPECT_TRUE(EventSys::Pump(3)); // 30 cuts queue 3 loose
    EXPECT_TRUE(EventSys::Pump(3));
    EXPECT_EQ(Fired(), (std::vector<int>{0, 30, 31}));
    EventSys::Post<TagEvent>(0, 1);
    // Queue 0 holds an event, yet the pump reports nothing to fire, because queue 3 no longer has
    // a link down to it. Draining queue 0 itself still finds that event.
    EXPECT_FALSE(EventSys::Pump(3));
    EXPECT_EQ(Drain(0), 1);
}

TEST_F(EventQueue, EventPostedToQueueZeroFiresBetweenTwoMainEvents)
{
    // The first "main" event's action posts into queues 0 and 1; both fire before the second one.
    EventSys::Post<TagEvent>(3, 100, [](int) {
        EventSys::Post<TagEvent>(1, 11);
        EventSys::Post<TagEvent>(0, 1);
    });
    EventSys::Post<TagEvent>(3, 200);
    EXPECT_EQ(Drain(), 4);
    EXPECT_EQ(Fired(), (std::vector<int>{100, 1, 11, 200}));
}

TEST_F(EventQueue, EventPostedIntoItsOwnQueueFiresAfterEveryWaitingOne)
{
    // Event 3 is appended behind 2, which already waits when the action runs, so one queue stays
    // first in, first out even for events posted while it fires.
    EventSys::Post<TagEvent>(0, 1, [](int) { EventSys::Post<TagEvent>(0, 3); });
    EventSys::Post<TagEvent>(0, 2);
    EXPECT_EQ(Drain(), 3);
    EXPECT_EQ(Fired(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(IsEmptyAtStart(0));
}

TEST_F(EventQueue, PositionsReturnToTheStartWhenTheLastEventFires)
{
    const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(2);
    ASSERT_EQ(q->capacity, 512u);
    // The fill loop below ends on a refused post, and the capture takes the text that refusal
    // reports.
    DiagnosticCapture diagnostics;
    // Fill queue 2 to its last byte: 32 events of 16 bytes.
    int posted = 0;
    while (EventSys::Post<SizedEvent<16>>(2) != nullptr)
        ++posted;
    EXPECT_EQ(posted, 32);
    // A full queue has its write position one past the last byte: 32 events of 16 bytes are
    // exactly the 512 of capacity.
    EXPECT_EQ(q->write, q->End());
    EXPECT_EQ(q->count, 32);
    EXPECT_EQ(Drain(2), 32);
    EXPECT_TRUE(IsEmptyAtStart(2));
    // And again from the start: the whole capacity is available after the drain.
    EXPECT_NE(EventSys::Post<SizedEvent<16>>(2), nullptr);
    // The write position stood at the end before the drain, so this post can succeed only because
    // both positions went back to the start when the count reached zero.
    EXPECT_EQ(q->write - q->read, 16);
}

TEST_F(EventQueue, AllocationRoundsToSixteen)
{
    struct Case {
        uint32_t size;
        long advance;
    };
    // Sizes go up to the next multiple of 16: 17 becomes 32, 232 becomes 240, and 240 stays as it
    // is. Together the seven blocks take 816 bytes, well within queue 0.
    const Case cases[] = {{1, 16}, {12, 16}, {16, 16}, {17, 32}, {232, 240}, {240, 240}, {241, 256}};
    const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const uint8_t* before = q->write;
        int32_t countBefore = q->count;
        void* p = EventSys::Allocate(c.size, 0);
        // The block handed out starts at the old write position. As the advance is a multiple of
        // 16, the next block is aligned too.
        EXPECT_EQ(p, before);
        EXPECT_EQ(q->write - before, c.advance);
        EXPECT_EQ(q->count, countBefore + 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    }
    // These blocks are raw storage with no event built in them, so they must be dropped by a
    // reset. Pumping would run a destructor on bytes that hold no object.
    EventSys::ResetQueue(0);
    QueueSnapshot before = Snapshot(0);
    // A size of zero is refused outright; it does not produce an empty block that would still
    // raise the count.
    EXPECT_EQ(EventSys::Allocate(0, 0), nullptr);
    EXPECT_EQ(Snapshot(0), before);
}

TEST_F(EventQueue, EventsStoreTheirSizeRoundedToSixteen)
{
    static_assert(sizeof(SizedEvent<232>) == 232);
    static_assert(sizeof(SizedEvent<16>) == 16);
    // The stored size must be the rounded one, since it is the step from one event to the next. A
    // stored 232 would put the following event 8 bytes too early.
    EXPECT_EQ(EventSys::Post<SizedEvent<232>>(0)->GetSize(), 240u);
    EXPECT_EQ(EventSys::Post<SizedEvent<16>>(0)->GetSize(), 16u);
    EXPECT_EQ(EventSys::Post<SizedEvent<24>>(0)->GetSize(), 32u);
    EXPECT_EQ(EventSys::Post<SizedEvent<240>>(0)->GetSize(), 240u);
    EXPECT_EQ(Drain(0), 4);
    EXPECT_EQ(Fired(), (std::vector<int>{232, 16, 24, 240}));
}

TEST_F(EventQueue, AppendedDataBelongsToTheEvent)
{
    const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
    auto* event = EventSys::Post<SizedEvent<16>>(0);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetSize(), 16u);
    const char data[5] = {'a', 'b', 'c', 'd', 'e'};
    void* copy = event->AppendData(0, data, 5);
    ASSERT_NE(copy, nullptr);
    // The event fills its 16 bytes completely, so the data starts right behind it. Five bytes are
    // rounded to 16, which takes the event's size and the write position to 32.
    EXPECT_EQ(copy, reinterpret_cast<uint8_t*>(event) + 16);
    EXPECT_EQ(std::memcmp(copy, data, 5), 0);
    EXPECT_EQ(event->GetSize(), 32u);
    // Appending widens the event and does not add one. A higher count would make the pump treat
    // the data as another event.
    EXPECT_EQ(q->count, 1);
    EXPECT_EQ(q->write, reinterpret_cast<uint8_t*>(event) + 32);
    // A second append keeps growing the same event.
    const char more16[16] = "0123456789abcde";
    void* more = event->AppendData(0, more16, 16);
    EXPECT_EQ(more, reinterpret_cast<uint8_t*>(event) + 32);
    EXPECT_EQ(event->GetSize(), 48u);
    EXPECT_EQ(std::memcmp(more, more16, 16), 0);
    // The next event follows the data, and Next of the first event skips the data to reach it.
    auto* second = EventSys::Post<SizedEvent<24>>(0);
    EXPECT_EQ(event->Next(), second);
    EXPECT_EQ(q->count, 2);
    EXPECT_EQ(Drain(0), 2);
    EXPECT_EQ(Fired(), (std::vector<int>{16, 24}));
    EXPECT_TRUE(IsEmptyAtStart(0));
}

TEST_F(EventQueue, AppendDataRefusalsLeaveTheQueueAsItWas)
{
    DiagnosticCapture diagnostics;
    // Two events are needed: the first has a neighbour directly behind it, so growing it would
    // overwrite that neighbour, while the last one has free room after it.
    TagEvent* first = EventSys::Post<TagEvent>(0, 1);
    TagEvent* last = EventSys::Post<TagEvent>(0, 2);
    const char data[8] = "payload";
    struct Case {
        const char* what;
        TagEvent* event;
        const void* data;
        uint32_t length;
        int queue;
    };
    // Apart from the first event's row, each row breaks one condition for the last event. The
    // 4096-byte row asks for the whole capacity of queue 0, part of which the two events already
    // occupy.
    const Case cases[] = {
        {"null data", last, nullptr, 8, 0},
        {"zero length", last, data, 0, 0},
        {"event not the last one", first, data, 8, 0},
        {"other queue", last, data, 8, 1},
        {"missing queue", last, data, 8, 7},
        {"larger than the room left", last, data, 4096, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Watches queue 0 even in the rows that name another queue, because that is where the
        // event lives and where a wrong append would show.
        QueueSnapshot before = Snapshot(0);
        uint32_t sizeBefore = c.event->GetSize();
        EXPECT_EQ(c.event->AppendData(c.queue, c.data, c.length), nullptr);
        EXPECT_EQ(Snapshot(0), before);
        EXPECT_EQ(c.event->GetSize(), sizeBefore);
    }
    EXPECT_TRUE(diagnostics.Contains("not the last one"));
    EXPECT_TRUE(diagnostics.Contains("is full"));
    EXPECT_EQ(Drain(0), 2);
}

TEST_F(EventQueue, AFiringEventCannotGrowItself)
{
    // The pump has already taken the event's size; growing it now would desynchronise the queue.
    class ESelfAppend : public EventSys::Event {
    public:
        ESelfAppend() : EventSys::Event(sizeof(ESelfAppend)) {}
        // The append is tried from the destructor, which is the moment of firing. Logs 1 if it was
        // refused and -1 if it went through, so the list alone tells the result.
        ~ESelfAppend() override { Fired().push_back(AppendData(0, "late", 4) == nullptr ? 1 : -1); }
        const char* GetName() const override { return "ESelfAppend"; }
    };
    DiagnosticCapture diagnostics;
    ASSERT_NE(EventSys::Post<ESelfAppend>(0), nullptr);
    EXPECT_EQ(Drain(0), 1);
    EXPECT_EQ(Fired(), std::vector<int>{1});
    EXPECT_TRUE(IsEmptyAtStart(0));
}

TEST_F(EventQueue, AllocationPastTheEndIsRefusedWithoutWriting)
{
    DiagnosticCapture diagnostics;
    const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(3);
    // 512 bytes: 2 events of 240 leave 32; a third of 240 does not fit, one of 32 does.
    ASSERT_NE(EventSys::Post<SizedEvent<232>>(3), nullptr);
    ASSERT_NE(EventSys::Post<SizedEvent<232>>(3), nullptr);
    QueueSnapshot before = Snapshot(3);
    EXPECT_EQ(EventSys::Post<SizedEvent<232>>(3), nullptr);
    // 33 bytes round up to 48, more than the 32 that are left, so the check has to use the rounded
    // size.
    EXPECT_EQ(EventSys::Allocate(33, 3), nullptr);
    // Rounding this size up in 32 bits would wrap around to 0 and seem to fit, so the refusal must
    // hold for sizes near the top of the range as well.
    EXPECT_EQ(EventSys::Allocate(0xFFFFFFFFu, 3), nullptr);
    EXPECT_EQ(Snapshot(3), before);
    EXPECT_TRUE(diagnostics.Contains("queue 3 is full"));
    EXPECT_TRUE(allocator.AllGuardsIntact());
    // 480 bytes are used and 32 more reach exactly 512, so a block that ends on the last byte is
    // accepted. After that even one byte is refused.
    EXPECT_NE(EventSys::Allocate(32, 3), nullptr);
    EXPECT_EQ(q->write, q->End());
    EXPECT_EQ(EventSys::Allocate(1, 3), nullptr);
    // The refused posts constructed nothing: only the three allocations fire (the last is raw storage,
    // so it is dropped instead).
    EventSys::ResetQueue(3);
    EXPECT_TRUE(Fired().empty());
}

TEST_F(EventQueue, ResetDropsWaitingEventsWithoutFiringThem)
{
    for (int q = 0; q < 4; ++q) {
        EventSys::Post<TagEvent>(q, q);
        EventSys::Post<TagEvent>(q, q + 10);
    }
    EventSys::ResetQueue(2);
    EXPECT_TRUE(IsEmptyAtStart(2));
    // Resetting one queue leaves its neighbours alone, so queue 1 still has both of its events. An
    // index of -1 then empties all four.
    EXPECT_EQ(EventSys::Internal::GetQueue(1)->count, 2);
    EventSys::ResetQueue(-1);
    for (int q = 0; q < 4; ++q)
        EXPECT_TRUE(IsEmptyAtStart(q));
    EXPECT_FALSE(EventSys::Pump(3));
    EXPECT_TRUE(Fired().empty());
}

TEST_F(EventQueue, ResetFromInsideAnActionKeepsTheFiringEventIntact)
{
    // The action resets its own queue and then posts: the new event must not land on the event whose
    // action is still running, and the dropped waiting event never fires.
    static TagEvent* running;
    // The event pointer is kept in a static because the action is a plain function pointer and its
    // lambda can capture nothing.
    running = EventSys::Post<TagEvent>(0, 1, [](int) {
        EventSys::ResetQueue(0);
        TagEvent* posted = EventSys::Post<TagEvent>(0, 3);
        EXPECT_NE(static_cast<void*>(posted), static_cast<void*>(running));
    });
    // Waits behind the running event when the action resets the queue, so this is the event that
    // must disappear without firing.
    EventSys::Post<TagEvent>(0, 2);
    Drain(0);
    // Tag 1 is logged before its action runs, 2 is dropped by the reset, and 3, posted after the
    // reset, still fires in the same drain.
    EXPECT_EQ(Fired(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(IsEmptyAtStart(0));
}

TEST_F(EventQueue, PumpingTheFiringQueueFromAnActionIsRefused)
{
    DiagnosticCapture diagnostics;
    static bool innerResult;
    // Starts as true so that the false found later proves both that the action ran and that its
    // pump was refused.
    innerResult = true;
    // The inner pump starts at queue 3, but the chain leads down to queue 0, whose event is still
    // being fired, and that is enough to refuse it.
    EventSys::Post<TagEvent>(0, 1, [](int) { innerResult = EventSys::Pump(3); });
    EventSys::Post<TagEvent>(0, 2);
    EventSys::Post<TagEvent>(1, 10);
    Drain();
    EXPECT_FALSE(innerResult);
    EXPECT_TRUE(diagnostics.Contains("pumped while its event TagEvent is firing"));
    // Nothing fired out of order: the inner pump fired neither queue 0's nor queue 1's next event.
    EXPECT_EQ(Fired(), (std::vector<int>{1, 2, 10}));
}

TEST_F(EventQueue, AnActionMayPumpAQueueBelowItsOwn)
{
    // Here the firing queue is 3 and the inner pump starts at 0, so its walk never meets the
    // firing queue. Event 1 therefore fires inside the action, between the tags 30 and 31.
    EventSys::Post<TagEvent>(3, 30, [](int) {
        EventSys::Post<TagEvent>(0, 1);
        while (EventSys::Pump(0)) {
        }
        Fired().push_back(31);
    });
    Drain();
    EXPECT_EQ(Fired(), (std::vector<int>{30, 1, 31}));
}

TEST_F(EventQueue, ChainingRejectsLoopsAndUnknownQueues)
{
    DiagnosticCapture diagnostics;
    struct Case {
        int queue;
        int lower;
        bool accepted;
    };
    // Rows run in order on the live chain 3 to 2 to 1 to 0. Linking 2 to 3 is a loop because 3
    // already leads to 2, and -2 is refused since only -1 stands for no lower queue. The last rows
    // put the normal chain back.
    const Case cases[] = {
        {0, 3, false}, // 3 -> 2 -> 1 -> 0 -> 3
        {1, 1, false}, {2, 3, false}, {4, 0, false}, {-1, 0, false}, {0, 4, false}, {0, -2, false},
        {3, 0, true},  // skip 2 and 1
        {3, 2, true},  {0, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.queue << " -> " << c.lower);
        EXPECT_EQ(EventSys::ChainQueue(c.queue, c.lower), c.accepted);
    }
    EXPECT_EQ(EventSys::Internal::GetQueue(3)->lower, 2);
    EXPECT_EQ(EventSys::Internal::GetQueue(0)->lower, -1);
    EXPECT_TRUE(diagnostics.Contains("loop"));
}

TEST_F(EventQueue, UnknownQueuesGiveNothing)
{
    DiagnosticCapture diagnostics;
    EXPECT_EQ(EventSys::Allocate(16, 4), nullptr);
    EXPECT_EQ(EventSys::Allocate(16, -1), nullptr);
    EXPECT_EQ(EventSys::Post<TagEvent>(4, 1), nullptr);
    EXPECT_EQ(EventSys::Post<TagEvent>(-1, 1), nullptr);
    EXPECT_TRUE(diagnostics.Contains("missing queue 4"));
    EXPECT_FALSE(EventSys::Pump(4));
    EXPECT_FALSE(EventSys::Pump(-1));
    EXPECT_EQ(EventSys::Internal::GetQueue(4), nullptr);
    // Has no result to check; the call simply has to return for an index that names no queue.
    EventSys::ResetQueue(9);
}

TEST(EventSysStartup, TheGameConfigurationMatchesTheQueueRoles)
{
    CheckingAllocator allocator;
    EventSys::Config config = EventSys::GameConfig(&allocator);
    EXPECT_EQ(config.queueSize[0], 0x40000u);
    EXPECT_EQ(config.queueSize[1], 0x4000u);
    EXPECT_EQ(config.queueSize[2], 2048u);
    EXPECT_EQ(config.queueSize[3], 4096u);
    EXPECT_EQ(config.sequencerCapacity, 2366);
    EXPECT_EQ(config.postOffice, 1);
    EXPECT_EQ(config.noDictionary, 0);

    // Static because the hook is a lambda without captures, so it can only reach variables that
    // are not locals of the test.
    static int sequencerCapacity;
    static bool sequencerNoDictionary;
    sequencerCapacity = 0;
    EventSys::SetSequencerStartHook([](int32_t capacity, bool noDictionary) {
        sequencerCapacity = capacity;
        sequencerNoDictionary = noDictionary;
    });
    ASSERT_FALSE(EventSys::IsInitialized());
    ASSERT_TRUE(EventSys::Init(config));
    // Init has already called the hook by now, and leaving it set would carry it into later tests.
    EventSys::SetSequencerStartHook(nullptr);
    EXPECT_TRUE(EventSys::IsInitialized());
    EXPECT_EQ(sequencerCapacity, 2366);
    EXPECT_FALSE(sequencerNoDictionary);
    EXPECT_NE(Pellian::System::Get(), nullptr);
    for (int q = 0; q < 4; ++q) {
        const EventSys::Internal::Queue* queue = EventSys::Internal::GetQueue(q);
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(queue->index, q);
        EXPECT_EQ(queue->lower, -1); // not chained until the game chains them
        EXPECT_EQ(queue->capacity, config.queueSize[q]);
        EXPECT_TRUE(IsEmptyAtStart(q));
        // A queue's record and its buffer are separate blocks under the same tag. The lookup with
        // at() throws if either one did not come from this allocator.
        EXPECT_EQ(allocator.live.at(queue).tag, "EventSys::Internal::Queue");
        EXPECT_EQ(allocator.live.at(queue->buffer).tag, "EventSys::Internal::Queue");
    }
    EventSys::ChainGameQueues();
    EXPECT_EQ(EventSys::Internal::GetQueue(3)->lower, 2);
    EXPECT_EQ(EventSys::Internal::GetQueue(2)->lower, 1);
    EXPECT_EQ(EventSys::Internal::GetQueue(1)->lower, 0);
    EXPECT_EQ(EventSys::Internal::GetQueue(0)->lower, -1);
    {
        DiagnosticCapture diagnostics;
        // A second Init is refused without stopping the running system, so one Shutdown is still
        // due. It has to come before the allocator leaves scope, since the blocks are returned to
        // it.
        EXPECT_FALSE(EventSys::Init(config));
        EXPECT_TRUE(diagnostics.Contains("already initialised"));
    }
    EventSys::Shutdown();
    EXPECT_FALSE(EventSys::IsInitialized());
    EXPECT_EQ(Pellian::System::Get(), nullptr);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(EventSysStartup, FailedAllocationsLeaveTheirQueueMissing)
{
    DiagnosticCapture diagnostics;
    struct Case {
        unsigned failAt;
        int missingQueue;     // queue whose record failed, -1 none
        int bufferlessQueue;  // queue whose buffer failed, -1 none
    };
    // Allocation order: record 0, buffer 0, record 1, buffer 1, ...
    const Case cases[] = {{1, 0, -1}, {2, -1, 0}, {5, 2, -1}, {8, -1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        // A fresh allocator for each case restarts the allocation count, which failAt is compared
        // with.
        CheckingAllocator allocator;
        allocator.failAt = c.failAt;
        EventSys::Config config;
        config.allocator = &allocator;
        for (uint32_t& size : config.queueSize)
            size = 256;
        // Init succeeds even when one queue could not be set up, and the other three must go on
        // working.
        ASSERT_TRUE(EventSys::Init(config));
        EventSys::ChainGameQueues();
        for (int q = 0; q < 4; ++q) {
            bool usable = q != c.missingQueue && q != c.bufferlessQueue;
            // A queue without its buffer still has a record, so GetQueue finds it, but posting to
            // it fails just as for a missing one.
            EXPECT_EQ(EventSys::Internal::GetQueue(q) != nullptr, q != c.missingQueue);
            EXPECT_EQ(EventSys::Post<TagEvent>(q, q) != nullptr, usable);
        }
        // Pumping never touches a missing queue; every usable queue still fires its own events.
        Fired().clear();
        // Pumps each queue by itself, so the three expected events are found even if the gap in
        // the chain hides lower queues from higher ones.
        for (int q = 0; q < 4; ++q)
            while (EventSys::Pump(q)) {
            }
        EXPECT_EQ(Fired().size(), 3u);
        EventSys::Shutdown();
        EXPECT_TRUE(allocator.live.empty());
    }
    Fired().clear();
    EventSys::Config none;
    // This configuration names no allocator, so Init refuses it and the system stays down.
    EXPECT_FALSE(EventSys::Init(none));
    EXPECT_FALSE(EventSys::IsInitialized());
}
