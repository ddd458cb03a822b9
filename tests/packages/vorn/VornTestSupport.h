#pragma once
// Helpers of the online-service client tests: allocator hooks that record every block with its
// size, tag and kind (so tests check kinds and leaks), a debug sink that captures the log, and a
// runtime that installs both for one test and takes them down again.
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/TitleParameters.h"

namespace vorntest {

struct RecordedBlock {
    size_t size;
    std::string tag;
    int kind;
};

struct AllocRecorder {
    std::mutex lock;
    std::map<void*, RecordedBlock> live;
    std::vector<RecordedBlock> all;
    int kindMismatches = 0; // frees whose kind differs from the allocation's
    int unknownFrees = 0;   // frees of blocks this recorder never gave out
    int failAllocations = 0; // the next N allocations fail

    void Clear()
    {
        std::lock_guard<std::mutex> g(lock);
        live.clear();
        all.clear();
        kindMismatches = unknownFrees = failAllocations = 0;
    }
    size_t LiveCount()
    {
        std::lock_guard<std::mutex> g(lock);
        return live.size();
    }
    int CountKind(int kind)
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (const auto& b : all)
            n += b.kind == kind ? 1 : 0;
        return n;
    }
    std::vector<RecordedBlock> OfKind(int kind)
    {
        std::lock_guard<std::mutex> g(lock);
        std::vector<RecordedBlock> out;
        for (const auto& b : all)
            if (b.kind == kind)
                out.push_back(b);
        return out;
    }
};

inline AllocRecorder& Recorder()
{
    static AllocRecorder r;
    return r;
}

inline void* RecordAlloc(size_t size, const char* tag, int kind)
{
    AllocRecorder& r = Recorder();
    std::lock_guard<std::mutex> g(r.lock);
    if (r.failAllocations > 0) {
        --r.failAllocations;
        return nullptr;
    }
    void* p = std::malloc(size ? size : 1);
    RecordedBlock b{size, tag != nullptr ? tag : "", kind};
    r.live[p] = b;
    r.all.push_back(b);
    return p;
}

inline void RecordFree(void* block, int kind)
{
    AllocRecorder& r = Recorder();
    {
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.live.find(block);
        if (it == r.live.end()) {
            ++r.unknownFrees;
            return;
        }
        if (it->second.kind != kind)
            ++r.kindMismatches;
        r.live.erase(it);
    }
    std::free(block);
}

struct LogCapture {
    std::mutex lock;
    std::string text;
    std::vector<std::string> prints;
    static void Sink(void* user, const char* t)
    {
        auto* self = static_cast<LogCapture*>(user);
        std::lock_guard<std::mutex> g(self->lock);
        self->text += t;
        self->prints.emplace_back(t);
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(lock);
        text.clear();
        prints.clear();
    }
};

// Installs the recording allocator and the debug object with a capturing output for one scope;
// afterwards the title parameters, the debug object and the allocator are gone again.
class VornRuntime {
public:
    VornRuntime()
    {
        Recorder().Clear();
        Vorn::Allocator::Init(&RecordAlloc, &RecordFree);
        Vorn::Debug::Init();
        Vorn::Debug::Instance()->SetOutput(&log, &LogCapture::Sink);
    }
    ~VornRuntime() { Shutdown(); }
    void Shutdown()
    {
        Vorn::TitleParameters::Destroy();
        Vorn::Debug::Shutdown();
        Vorn::Allocator::Shutdown();
    }
    // Blocks still live (the allocator object and the debug object's own blocks excluded while
    // they are installed).
    size_t LiveBlocks() { return Recorder().LiveCount(); }

    LogCapture log;
};

} // namespace vorntest
