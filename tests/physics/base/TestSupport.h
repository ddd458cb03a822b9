#pragma once
// Helpers shared by the base-runtime tests: a memory manager that records every call and
// serves blocks from malloc, a thread memory installed for the test's duration, and an error
// handler that records reports.
#include <cstdlib>
#include <string>
#include <vector>

#include "physics/base/memory/hkMemory.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/system/hkError.h"

namespace physics_test {

class RecordingMemory : public hkMemory {
public:
    struct Call {
        std::string op;
        int count;
        int size;
        int tag;
    };
    std::vector<Call> calls;
    int liveBlocks = 0;
    int failAfter = -1; // number of blocks served before every request fails; -1: never

    void* take(int size)
    {
        if (failAfter == 0) {
            return nullptr;
        }
        if (failAfter > 0) {
            --failAfter;
        }
        ++liveBlocks;
        return std::malloc(size < 8 ? 8 : size);
    }
    void give(void* p)
    {
        if (p) {
            --liveBlocks;
            std::free(p);
        }
    }

    void allocateChunkBatch(void** out, int count, int size) override
    {
        calls.push_back({"allocateChunkBatch", count, size, 0});
        for (int i = 0; i < count; ++i) {
            out[i] = take(size);
        }
    }
    void deallocateChunkBatch(void** blocks, int count, int size) override
    {
        calls.push_back({"deallocateChunkBatch", count, size, 0});
        for (int i = 0; i < count; ++i) {
            give(blocks[i]);
        }
    }
    void* allocateChunk(int size, int tag) override
    {
        calls.push_back({"allocateChunk", 1, size, tag});
        return take(size);
    }
    void deallocateChunk(void* p, int size, int tag) override
    {
        calls.push_back({"deallocateChunk", 1, size, tag});
        give(p);
    }
    void* allocateRuntimeBlock(int size, int tag) override { return allocateChunk(size, tag); }
    void deallocateRuntimeBlock(void* p, int size, int tag) override { deallocateChunk(p, size, tag); }
    hkResult preAllocateRuntimeBlock(int, int) override { return HK_FAILURE; }
    hkResult provideRuntimeBlock(void*, int, int) override { return HK_FAILURE; }
    void freeRuntimeBlocks() override {}
    void printStatistics(hkMemoryTextWriter*) override {}
    void calculateStatistics(hkMemoryStatistics&) override {}
};

// Installs a thread memory over a recording manager for one test.
class ScopedThreadMemory {
public:
    explicit ScopedThreadMemory(int cap = 16) : memory(&main, cap)
    {
        previous = hkThreadMemory::getInstancePtr();
        if (previous) {
            previous->addReference();
        }
        hkThreadMemory::replaceInstance(&memory);
        memory.removeReference(); // the thread-local slot holds the only counted reference
    }
    ~ScopedThreadMemory()
    {
        memory.addReference(); // keep the embedded object alive when the slot lets go
        hkThreadMemory::replaceInstance(previous);
        if (previous) {
            previous->removeReference();
        }
        memory.releaseCachedMemory();
    }
    RecordingMemory main;
    hkThreadMemory memory;
    hkThreadMemory* previous = nullptr;
};

class RecordingError : public hkError {
public:
    struct Report {
        int kind;
        int id;
        std::string text;
        std::string file;
        int line;
    };
    std::vector<Report> reports;
    int message(int kind, int id, const char* description, const char* file, int line) override
    {
        reports.push_back({kind, id, description ? description : "", file ? file : "", line});
        return 0;
    }
    void setEnabled(int, bool) override {}
    bool isEnabled(int) override { return true; }
    void enableAll() override {}
    void sectionBegin(int, const char*) override {}
    void sectionEnd() override {}
};

// Installs a recording error handler (static storage: size 0, so never freed by the global).
class ScopedErrorHandler {
public:
    ScopedErrorHandler()
    {
        previous = hkError::getInstancePtr();
        hkError::s_instance = &handler;
    }
    ~ScopedErrorHandler() { hkError::s_instance = previous; }
    RecordingError handler;
    hkError* previous;
};

} // namespace physics_test
