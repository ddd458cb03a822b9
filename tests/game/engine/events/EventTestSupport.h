#pragma once
// Test helpers for the event system: an allocator that checks every free against its allocation
// and guards the bytes past every block, a capture of debug text, and a fixture that starts and
// stops the event system around each test.
#include "game/core/UCrc32.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "host/DebugOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace eventtest {

// Hands out blocks from the C heap with kGuard bytes of 0xAB behind each; Free checks the size and
// tag against the allocation and the guard for writes past the end. Can refuse the N-th allocation.
class CheckingAllocator : public EventSys::IAllocator {
public:
    static constexpr std::size_t kGuard = 64;

    void* Allocate(std::size_t size, const char* tag) override
    {
        ++allocations;
        if (failAt != 0 && allocations == failAt)
            return nullptr;
        auto* block = static_cast<uint8_t*>(std::aligned_alloc(16, (size + kGuard + 15) & ~std::size_t(15)));
        std::memset(block + size, 0xAB, kGuard);
        live[block] = Block{size, tag};
        return block;
    }

    void Free(void* pointer, std::size_t size, const char* tag) override
    {
        auto it = live.find(pointer);
        if (it == live.end()) {
            ADD_FAILURE() << "free of a block this allocator does not hold (" << tag << ")";
            return;
        }
        EXPECT_EQ(it->second.size, size) << "free with another size than allocated, tag " << tag;
        EXPECT_STREQ(it->second.tag.c_str(), tag) << "free with another tag than allocated";
        EXPECT_TRUE(GuardIntact(static_cast<uint8_t*>(pointer), it->second.size)) << "write past the end of " << tag;
        live.erase(it);
        std::free(pointer);
    }

    bool AllGuardsIntact() const
    {
        for (const auto& [pointer, block] : live)
            if (!GuardIntact(static_cast<const uint8_t*>(pointer), block.size))
                return false;
        return true;
    }

    std::size_t LiveBytes(const char* tag) const
    {
        std::size_t bytes = 0;
        for (const auto& [pointer, block] : live)
            if (block.tag == tag)
                bytes += block.size;
        return bytes;
    }

    struct Block {
        std::size_t size;
        std::string tag;
    };
    std::map<const void*, Block> live;
    unsigned allocations = 0;
    unsigned failAt = 0; // refuse this allocation (1-based); 0 never

private:
    static bool GuardIntact(const uint8_t* block, std::size_t size)
    {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (block[size + i] != 0xAB)
                return false;
        return true;
    }
};

// Collects debug text while alive.
class DiagnosticCapture {
public:
    DiagnosticCapture() { host::SetDebugOutputSink(&Sink, this); }
    ~DiagnosticCapture() { host::SetDebugOutputSink(nullptr, nullptr); }
    bool Contains(const char* part) const { return text.find(part) != std::string::npos; }
    std::string text;

private:
    static void Sink(const char* line, void* user) { static_cast<DiagnosticCapture*>(user)->text += line; }
};

// The order in which test events fired, by tag.
inline std::vector<int>& Fired()
{
    static std::vector<int> fired;
    return fired;
}

// An event that records its tag when fired and may then run an action with that tag.
class TagEvent : public EventSys::Event {
public:
    using Action = void (*)(int tag);
    explicit TagEvent(int tag, Action action = nullptr) : EventSys::Event(sizeof(TagEvent)), mTag(tag), mAction(action)
    {
    }
    ~TagEvent() override
    {
        Fired().push_back(mTag);
        if (mAction != nullptr)
            mAction(mTag);
    }
    const char* GetName() const override { return "TagEvent"; }
    int Tag() const { return mTag; }

private:
    int mTag;
    Action mAction;
};

struct QueueSnapshot {
    const uint8_t* read;
    const uint8_t* write;
    int32_t count;
    bool operator==(const QueueSnapshot&) const = default;
};

inline QueueSnapshot Snapshot(int queue)
{
    const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(queue);
    return QueueSnapshot{q->read, q->write, q->count};
}

inline bool IsEmptyAtStart(int queue)
{
    const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(queue);
    return q->count == 0 && q->read == q->Start() && q->write == q->Start();
}

// Starts the event system with the given queue sizes (chained 3->2->1->0) and the post office, and
// checks at the end that every block came back intact.
class EventSysFixture : public ::testing::Test {
protected:
    void SetUp() override { Start(); }

    void Start(uint32_t q0 = 4096, uint32_t q1 = 1024, uint32_t q2 = 512, uint32_t q3 = 512, bool postOffice = true)
    {
        Fired().clear();
        EventSys::Config config;
        config.allocator = &allocator;
        config.queueSize[0] = q0;
        config.queueSize[1] = q1;
        config.queueSize[2] = q2;
        config.queueSize[3] = q3;
        config.postOffice = postOffice ? 1 : 0;
        ASSERT_TRUE(EventSys::Init(config));
        EventSys::ChainGameQueues();
    }

    void TearDown() override
    {
        EXPECT_TRUE(allocator.AllGuardsIntact());
        EventSys::Shutdown();
        EXPECT_TRUE(allocator.live.empty()) << allocator.live.size() << " blocks not returned";
        Fired().clear();
    }

    // Pumps queue 3 until the chain is empty; returns the number of events fired.
    static int Drain(int queue = 3)
    {
        int fired = 0;
        while (EventSys::Pump(queue))
            ++fired;
        return fired;
    }

    CheckingAllocator allocator;
};

// Hands blocks straight to the C++ heap, for tests that need the event system but not its checks.
struct PlainAllocator : EventSys::IAllocator {
    void* Allocate(std::size_t size, const char*) override { return ::operator new(size); }
    void Free(void* p, std::size_t, const char*) override { ::operator delete(p); }
};

// Hands zeroed blocks from the C heap, for tests that need the event system but not its checks.
struct ZeroedHeapAllocator final : EventSys::IAllocator {
    void* Allocate(std::size_t size, const char*) override { return std::calloc(1, size); }
    void Free(void* p, std::size_t, const char*) override { std::free(p); }
};

// The event system for a test that may run alone or after others that left it running: Start brings
// it up with four queues of `bytes` unless it already runs, then empties the queues; Stop empties them
// again and shuts down only what Start brought up (also on leaving scope, so a failed test cleans up).
class SharedEvents {
public:
    ~SharedEvents() { Stop(); }

    bool Start(uint32_t bytes = 4096)
    {
        if (!EventSys::IsInitialized()) {
            EventSys::Config config;
            config.allocator = &allocator;
            for (uint32_t& size : config.queueSize)
                size = bytes;
            if (!EventSys::Init(config))
                return false;
            owned = true;
        }
        started = true;
        EventSys::ResetQueue(-1);
        return true;
    }

    void Stop()
    {
        if (!started)
            return;
        started = false;
        EventSys::ResetQueue(-1);
        if (owned)
            EventSys::Shutdown();
        owned = false;
    }

private:
    PlainAllocator allocator;
    bool started = false;
    bool owned = false;
};

// The event system with the post office for one test that sends messages through it: queue 0 of
// 4096 bytes, the others of 512, chained 3->2->1->0. On leaving scope it checks every block came
// back intact and shuts the system down.
class PostOfficeEvents {
public:
    ~PostOfficeEvents()
    {
        if (!started)
            return;
        EXPECT_TRUE(allocator.AllGuardsIntact());
        EventSys::Shutdown();
        EXPECT_TRUE(allocator.live.empty()) << allocator.live.size() << " blocks not returned";
    }

    bool Start()
    {
        EventSys::Config config;
        config.allocator = &allocator;
        config.queueSize[0] = 4096;
        config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 512;
        config.postOffice = 1;
        if (!EventSys::Init(config))
            return false;
        EventSys::ChainGameQueues();
        started = true;
        return true;
    }

    // Pumps queue 3 until the chain is empty.
    static void Drain()
    {
        while (EventSys::Pump(3)) {
        }
    }

    CheckingAllocator allocator;

private:
    bool started = false;
};

// Keeps a copy of every message of type M (by its type name) sent to a port while it lives.
template <class M>
class PortInbox {
public:
    PortInbox(const char* messageName, const char* port)
        : id(Pellian::Handler::Register(
              Pellian::Handler::ForMember(this, &PortInbox::On, UCrc32::HashString(messageName), 0, true),
              UCrc32::HashString(port)))
    {
    }
    ~PortInbox() { Pellian::Handler::Unregister(&id); }
    PortInbox(const PortInbox&) = delete;
    PortInbox& operator=(const PortInbox&) = delete;

    bool Registered() const { return id != 0; }
    std::vector<M> got;

private:
    void On(const Pellian::Message& m) { got.push_back(static_cast<const M&>(m)); }
    uint32_t id;
};

// The events waiting in a queue, counted by name.
inline std::map<std::string, int> QueuedByName(int queue = 0)
{
    std::map<std::string, int> names;
    const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(queue);
    const uint8_t* at = q->read;
    for (int i = 0; i < q->count; ++i) {
        const auto* event = reinterpret_cast<const EventSys::Event*>(at);
        ++names[event->GetName()];
        at += event->GetSize();
    }
    return names;
}

} // namespace eventtest
