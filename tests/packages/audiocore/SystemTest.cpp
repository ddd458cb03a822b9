/*
 * Exercises the audio core's System: creation and teardown against a counting allocator, the
 * object-id registry, locking, frame listeners, the command buffer and the request queues. Work is
 * deferred, so a test queues commands or requests, calls ProcessFrame, and then checks what ran
 * and in what order. RequestFixture supplies jobs whose shared handler logs its calls and can
 * cancel or submit requests from inside the walk. Requests and listeners are linked by address and
 * have to leave the system before their memory goes.
 */
#include "AudioTestSupport.h"

#include "host/DebugOutput.h"
#include "host/Thread.h"
#include "packages/dresk/Dresk.h"
#include "packages/zt/util/Stopwatch.h"

#include <atomic>
#include <thread>

namespace audiotest {
namespace {

TEST(AudioSystem, CreateMakesTheLatestSystemTheSingleton)
{
    CountingAllocator allocator;
    System* a = System::Create(&allocator, 1024);
    System* b = System::Create(&allocator, 1024);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(System::GetSingleton(), b);
    EXPECT_EQ(b->frameCounter, 1u);
    EXPECT_EQ(b->requestTimeStep, -1.0f);
    EXPECT_EQ(b->cpuLoadLimit, 90.0f);
    EXPECT_EQ(b->cpuClockRate, 1.0f);
    EXPECT_EQ(b->outputThreadPriority, 15);
    EXPECT_EQ(allocator.CountLabel("zt::audio::core::CommandBuffer"), 2);
    EXPECT_EQ(allocator.lastFlags, 1u);
    System::DestroyForTest(b);
    System::DestroyForTest(a);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(AudioSystem, OutputThreadRunsOnTheLastProcessor)
{
    CountingAllocator allocator;
    host::SetProcessorCountOverride(3);
    System* s = System::Create(&allocator, 1024);
    // Create has already read the processor count, so the override can go back to 0 before the
    // check: 3 processors give index 2.
    host::SetProcessorCountOverride(0);
    EXPECT_EQ(s->outputThreadProcessor, 2);
    EXPECT_EQ(s->outputThreadStackSize, 0u);
    System::DestroyForTest(s);
}

TEST(AudioSystem, CreateFreesEverythingWhenABlockFails)
{
    for (const char* label : {"zt::audio::core::System", "zt::audio::core::System::mpVoiceListNodes",
                              "zt::audio::core::CommandBuffer", "zt::audio::core::System::mpObjectIdRegistry"}) {
        // A fresh allocator per label makes a different allocation fail on each pass, so Create
        // must give back whatever it had obtained up to that point and return null.
        CountingAllocator allocator;
        allocator.failLabel = label;
        EXPECT_EQ(System::Create(&allocator, 4096), nullptr) << label;
        EXPECT_TRUE(allocator.live.empty()) << label;
    }
}

TEST_F(AudioCoreTest, ObjectIdRegistryKeepsTheFirstEntryAndHoldsSixteen)
{
    int objects[17];
    EXPECT_EQ(system->RegisterObjectId(100, &objects[0], nullptr), 0);
    // A repeated id reports success but keeps objects[0] and takes no new slot; if it took one,
    // the loop below would be refused at id 115.
    EXPECT_EQ(system->RegisterObjectId(100, &objects[1], nullptr), 0);
    EXPECT_EQ(system->FindObjectById(100), &objects[0]);
    for (uint32_t i = 1; i < 16; ++i)
        EXPECT_EQ(system->RegisterObjectId(100 + i, &objects[i], nullptr), 0);
    EXPECT_EQ(system->RegisterObjectId(200, &objects[16], nullptr), -1); // the 17th distinct id
    EXPECT_EQ(system->FindObjectById(200), nullptr);
    EXPECT_EQ(system->FindObjectById(115), &objects[15]);
    EXPECT_EQ(system->FindObjectById(0), nullptr);
}

TEST_F(AudioCoreTest, SharedMutexLockIsTheSoundEventInterfaceLock)
{
    Dresk::Init();
    system->UseSharedMutexLock();
    system->Lock();
    // The lock is recursive: the same thread enters twice, the count reaches 2, and it takes two
    // unlocks to let another thread in.
    system->Lock();
    EXPECT_EQ(Dresk::GetLockCount(), 2);
    // Another thread taking the sound-event lock waits until the core releases it.
    std::atomic<bool> entered{false};
    std::thread other([&] {
        Dresk::Lock();
        entered = true;
        Dresk::Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    system->Unlock();
    system->Unlock();
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(Dresk::GetLockCount(), 0);
}

TEST_F(AudioCoreTest, EmptyFrameStillAdvancesTheFrameCounter)
{
    // A frame has passed only once the counter has moved beyond it: at counter 1 frame 1 is still
    // open, at counter 2 it has passed and frame 2 has not.
    EXPECT_FALSE(system->HasFramePassed(1));
    system->ProcessFrame();
    EXPECT_EQ(system->frameCounter, 2u);
    EXPECT_TRUE(system->HasFramePassed(1));
    EXPECT_FALSE(system->HasFramePassed(2));
}

struct LogListener : FrameListener {
    void OnFrame(float d) override
    {
        frames.push_back(d);
        if (system && removeSelf)
            system->RemoveFrameListener(this);
    }
    std::vector<float> frames;
    System* system = nullptr;
    bool removeSelf = false;
};

TEST_F(AudioCoreTest, FrameListenersHearTheFrameDurationAndMayRemoveThemselves)
{
    LogListener a, b;
    b.system = system;
    b.removeSelf = true;
    system->AddFrameListener(&a);
    system->AddFrameListener(&b);
    // b drops out during this first walk, so the list changes while it is being iterated; a must
    // still be called in both frames.
    system->ProcessFrame();
    system->ProcessFrame();
    EXPECT_EQ(a.frames.size(), 2u);
    EXPECT_EQ(b.frames.size(), 1u);
    EXPECT_FLOAT_EQ(a.frames[0], 256.0f / 48000.0f);
    // a is a local while the fixture's system outlives the test body, so it is unregistered here;
    // b has already removed itself.
    system->RemoveFrameListener(&a);
}

// ---- commands ----

struct LogCommand {
    // AppendCommand receives only bytes and a size, so the handler travels inside the record, as
    // its first field.
    CommandHandler handler;
    std::vector<int>* log;
    int64_t value;
};

// Returns the size of its own record, which is how the frame step can find where the next queued
// record starts.
uint32_t RunLogCommand(void* record)
{
    auto* r = static_cast<LogCommand*>(record);
    r->log->push_back(int(r->value));
    return sizeof(LogCommand);
}

TEST_F(AudioCoreTest, CommandsRunInQueueOrderInOneFrameStep)
{
    std::vector<int> log;
    system->Lock();
    for (int i = 0; i < 5; ++i) {
        LogCommand c{&RunLogCommand, &log, i};
        ASSERT_TRUE(system->AppendCommand(&c, sizeof c));
    }
    system->Unlock();
    EXPECT_TRUE(log.empty());
    system->ProcessFrame();
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(system->CommandBytesUsed(), 0u);
    // The high-water mark keeps the peak of five records after the used size has fallen back to 0.
    EXPECT_EQ(system->CommandHighWater(), 5 * sizeof(LogCommand));
    system->ProcessFrame();
    EXPECT_EQ(log.size(), 5u);
}

TEST(AudioSystem, AppendPastTheCapacityIsRefusedAndReported)
{
    CountingAllocator allocator;
    System* s = System::Create(&allocator, 2 * sizeof(LogCommand));
    std::string reported;
    host::SetDebugOutputSink([](const char* t, void* u) { *static_cast<std::string*>(u) += t; }, &reported);
    std::vector<int> log;
    LogCommand c{&RunLogCommand, &log, 7};
    EXPECT_TRUE(s->AppendCommand(&c, sizeof c));
    EXPECT_TRUE(s->AppendCommand(&c, sizeof c));
    EXPECT_FALSE(s->AppendCommand(&c, sizeof c));
    EXPECT_FALSE(s->AppendCommand(&c, sizeof c));
    host::SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(s->RefusedCommands(), 2u);
    EXPECT_NE(reported.find("refused"), std::string::npos);
    s->ProcessFrame();
    // The refused appends left no trace in the buffer: two records run, not three or four.
    EXPECT_EQ(log, (std::vector<int>{7, 7}));
    EXPECT_TRUE(s->AppendCommand(&c, sizeof c)); // the next frame has room again
    System::DestroyForTest(s);
}

TEST_F(AudioCoreTest, QueuedValuesTravelWithTheCommand)
{
    // The handler below cannot capture, so it reports through a static, which is cleared because
    // it survives between runs in the same process.
    static std::vector<double> seen;
    seen.clear();
    Value values[3] = {Value::Float(1.5f), Value::Double(2.25), Value::Integer(9)};
    system->QueueCommand(
        [](void* record) -> uint32_t {
            auto* bytes = static_cast<uint8_t*>(record);
            uint32_t count;
            // The record keeps the value count at byte 16 and the values from byte 24, 8 bytes
            // apiece; three values end at 24 + 8 * 3 = 48, which is also the size returned.
            std::memcpy(&count, bytes + 16, 4);
            for (uint32_t i = 0; i < count; ++i) {
                Value v;
                std::memcpy(&v, bytes + 24 + 8 * i, 8);
                seen.push_back(v.Number());
            }
            return 24 + 8 * count;
        },
        nullptr, 3, values);
    system->ProcessFrame();
    EXPECT_EQ(seen, (std::vector<double>{1.5, 2.25, 9.0}));
}

// ---- requests ----

struct RequestFixture : AudioCoreTest {
    // A request together with what its handler should do. The queue refers to the request by
    // address, so a Job must not move while it is queued.
    struct Job {
        Request request;
        RequestFixture* fixture;
        int id;
        bool cancelSelf = false;
        Job* submitOnQueue0 = nullptr;
    };
    static void Handler(void* data, float step)
    {
        auto* job = static_cast<Job*>(data);
        job->fixture->serviced.push_back(job->id);
        job->fixture->steps.push_back(step);
        if (job->cancelSelf)
            job->fixture->system->CancelRequest(&job->request);
        // Submits only once: the pointer is cleared afterwards so the next frame does not submit a
        // request that is already queued.
        if (job->submitOnQueue0) {
            job->fixture->system->SubmitRequest(&job->submitOnQueue0->request, &Handler, job->submitOnQueue0, "late",
                                                0, 1);
            job->submitOnQueue0 = nullptr;
        }
    }
    Job* NewJob(int id)
    {
        // Jobs are allocated one by one, so growing the vector moves the owning pointers and
        // leaves the queued requests where they are.
        jobs.push_back(std::make_unique<Job>());
        Job* j = jobs.back().get();
        j->request.Init();
        j->fixture = this;
        j->id = id;
        return j;
    }
    std::vector<int> serviced;
    std::vector<float> steps;
    std::vector<std::unique_ptr<Job>> jobs;
};

TEST_F(RequestFixture, NewestRequestOfAQueueIsServicedFirst)
{
    Job* a = NewJob(1);
    Job* b = NewJob(2);
    EXPECT_EQ(a->request.queueIndex, Request::kIdle);
    EXPECT_STREQ(a->request.name, "Unknown");
    ASSERT_EQ(system->SubmitRequest(&a->request, &Handler, a, "A", 1, 1), 0);
    ASSERT_EQ(system->SubmitRequest(&b->request, &Handler, b, "B", 1, 1), 0);
    system->ProcessFrame();
    EXPECT_EQ(serviced, (std::vector<int>{2, 1}));
    EXPECT_FLOAT_EQ(steps[0], 256.0f / 48000.0f);
    system->CancelRequest(&a->request);
    system->CancelRequest(&b->request);
}

TEST_F(RequestFixture, RequestThatCancelsItselfIsNotCalledAgain)
{
    Job* a = NewJob(1);
    Job* b = NewJob(2);
    b->cancelSelf = true;
    system->SubmitRequest(&a->request, &Handler, a, "A", 0, 1);
    system->SubmitRequest(&b->request, &Handler, b, "B", 0, 1);
    uint32_t before = system->RequestQueue(0).Count();
    // b is newer and runs first, removing its own node in mid-walk; a must still be reached. Two
    // frames give 2, 1 and then 1.
    system->ProcessFrame();
    EXPECT_EQ(system->RequestQueue(0).Count(), before - 1);
    EXPECT_EQ(b->request.queueIndex, Request::kIdle);
    system->ProcessFrame();
    EXPECT_EQ(serviced, (std::vector<int>{2, 1, 1}));
    system->CancelRequest(&a->request);
    EXPECT_EQ(system->RequestQueue(0).Count(), 0u);
}

TEST_F(RequestFixture, QueueZeroRequestSubmittedByAQueueOneHandlerRunsNextFrame)
{
    Job* a = NewJob(1);
    Job* late = NewJob(9);
    a->submitOnQueue0 = late;
    system->SubmitRequest(&a->request, &Handler, a, "A", 1, 1);
    system->ProcessFrame();
    EXPECT_EQ(serviced, (std::vector<int>{1}));
    system->ProcessFrame();
    // Queue 0 is walked before queue 1: job 9 misses the frame that submitted it and then runs
    // ahead of job 1.
    EXPECT_EQ(serviced, (std::vector<int>{1, 9, 1}));
    system->CancelRequest(&a->request);
    system->CancelRequest(&late->request);
}

TEST_F(RequestFixture, CancellingAnIdleRequestOnlyClearsItsTicks)
{
    Job* a = NewJob(1);
    a->request.lastServiceTicks = 55;
    system->CancelRequest(&a->request);
    EXPECT_EQ(a->request.lastServiceTicks, 0u);
    EXPECT_EQ(a->request.queueIndex, Request::kIdle);
    EXPECT_EQ(system->RequestQueue(0).Count(), 0u);
    EXPECT_EQ(system->RequestQueue(1).Count(), 0u);
}

TEST_F(RequestFixture, CompactionReleasesTheFirstBlockOnlyWhenTheOthersHoldEveryRequest)
{
    // 74 nodes in the first block, then a second block of 74 + 75 nodes.
    std::vector<Job*> burst;
    for (int i = 0; i < 100; ++i) {
        burst.push_back(NewJob(i));
        ASSERT_EQ(system->SubmitRequest(&burst.back()->request, &Handler, burst.back(), "x", 1, 1), 0);
    }
    Collection& q = system->RequestQueue(1);
    EXPECT_EQ(q.BlockCount(), 2u);
    // 74 requests fill the first block and the 75th brings in the second, whose 149 nodes raise
    // the capacity to 223.
    EXPECT_EQ(q.Capacity(), 74u + 149u);
    // 149 free nodes are needed in the second block's terms: with 100 queued there are 123 free,
    // enough for the first block's 74 nodes.
    system->ProcessFrame();
    // The 26 requests already in the second block leave 123 nodes free there, the first block's 74
    // move in, and 49 stay free.
    EXPECT_EQ(q.BlockCount(), 1u);
    EXPECT_EQ(q.Capacity(), 149u);
    EXPECT_EQ(q.Count(), 100u);
    // Every request survived the move and is still serviced once per frame.
    serviced.clear();
    system->ProcessFrame();
    EXPECT_EQ(serviced.size(), 100u);
    // Moving a request to another node has to update the request's node pointer too, or the
    // cancels below would act on a released node.
    for (Job* j : burst)
        EXPECT_EQ(j->request.node->item, &j->request);
    for (Job* j : burst)
        system->CancelRequest(&j->request);
    EXPECT_EQ(q.Count(), 0u);
}

TEST_F(RequestFixture, CompactionKeepsTheFirstBlockWhileTheOthersCannotHoldEveryRequest)
{
    std::vector<Job*> burst;
    for (int i = 0; i < 200; ++i) {
        burst.push_back(NewJob(i));
        system->SubmitRequest(&burst.back()->request, &Handler, burst.back(), "x", 1, 1);
    }
    Collection& q = system->RequestQueue(1);
    EXPECT_EQ(q.BlockCount(), 2u);
    EXPECT_EQ(q.Capacity(), 223u);
    // 23 free nodes cannot take the first block's 74 requests.
    system->ProcessFrame();
    EXPECT_EQ(q.BlockCount(), 2u);
    // After 100 are cancelled, 123 nodes are free: the next frame releases the first block.
    for (int i = 0; i < 100; ++i)
        system->CancelRequest(&burst[i]->request);
    system->ProcessFrame();
    EXPECT_EQ(q.BlockCount(), 1u);
    EXPECT_EQ(q.Count(), 100u);
    // With one block left there is nowhere to move its requests, so Compact declines.
    EXPECT_FALSE(q.Compact());
    for (int i = 100; i < 200; ++i)
        system->CancelRequest(&burst[i]->request);
}

TEST_F(RequestFixture, SubmitFailsAndLeavesTheRequestIdleWhenNoNodeBlockCanBeAllocated)
{
    allocator.failLabel = "zt::audio::core::Collection: NodeBlock";
    Job* a = NewJob(1);
    // A failed submit answers 1 instead of 0 and must not leave the request half queued, neither
    // with a queue index nor with a node.
    EXPECT_EQ(system->SubmitRequest(&a->request, &Handler, a, "A", 0, 1), 1);
    EXPECT_EQ(a->request.queueIndex, Request::kIdle);
    EXPECT_EQ(a->request.node, nullptr);
}

} // namespace
} // namespace audiotest
