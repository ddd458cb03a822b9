#pragma once
// Helpers of the network tests: the loopback address, a recording allocator installed through the
// library's hook, a settable millisecond clock, and a bounded wait.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "packages/net/NetAlloc.h"
#include "packages/net/NetLib.h"

namespace nettest {

// 127.0.0.1, the address every test server listens on.
constexpr uint32_t kLoopback = 0x7F000001;

// Records every live block with its tag and group; counts allocations.
class RecordingAllocator {
public:
    RecordingAllocator()
    {
        NetAllocator a{&Alloc, &Free, this};
        NetSetAllocator(&a);
    }
    ~RecordingAllocator() { NetSetAllocator(nullptr); }

    struct Block {
        size_t size;
        uint32_t tag;
        uint32_t group;
    };
    std::map<void*, Block> Live()
    {
        std::lock_guard<std::mutex> g(mLock);
        return mLive;
    }
    bool IsLive(void* p)
    {
        std::lock_guard<std::mutex> g(mLock);
        return mLive.count(p) != 0;
    }
    int Allocations() const { return mAllocations.load(); }
    std::vector<uint32_t> TagsSeen()
    {
        std::lock_guard<std::mutex> g(mLock);
        return mTags;
    }
    std::atomic<bool> failNext{false};

private:
    static void* Alloc(size_t size, uint32_t tag, uint32_t group, void* user)
    {
        auto* self = static_cast<RecordingAllocator*>(user);
        if (self->failNext.exchange(false))
            return nullptr;
        void* p = std::malloc(size);
        std::lock_guard<std::mutex> g(self->mLock);
        self->mLive[p] = Block{size, tag, group};
        self->mTags.push_back(tag);
        ++self->mAllocations;
        return p;
    }
    static int Free(void* block, uint32_t, uint32_t, void* user)
    {
        auto* self = static_cast<RecordingAllocator*>(user);
        {
            std::lock_guard<std::mutex> g(self->mLock);
            self->mLive.erase(block);
        }
        std::free(block);
        return 0;
    }
    std::mutex mLock;
    std::map<void*, Block> mLive;
    std::vector<uint32_t> mTags;
    std::atomic<int> mAllocations{0};
};

// A millisecond clock the test sets; installed for the scope.
struct ManualTick {
    static inline std::atomic<uint32_t> now{0};
    static uint32_t Read() { return now.load(); }
    explicit ManualTick(uint32_t start)
    {
        now.store(start);
        NetLibSetClock(&Read);
    }
    ~ManualTick() { NetLibSetClock(nullptr); }
    void Set(uint32_t t) { now.store(t); }
    void Advance(uint32_t ms) { now.fetch_add(ms); }
};

// Repeats `step` until `done` holds or about 5 s of real time have passed; returns done().
inline bool WaitFor(const std::function<bool()>& done, const std::function<void()>& step = {})
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (step)
            step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace nettest
