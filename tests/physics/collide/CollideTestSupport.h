/*
 * Replaces the current thread memory and error handler for the lifetime of one ThreadMemoryScope
 * and puts the earlier ones back when it ends. The temporary thread memory is built over a
 * malloc-backed hkMemory that counts live blocks, and the temporary error handler keeps the kind
 * and text of the messages it gets. A test declares the scope before its shapes, so that they are
 * destroyed while it is still in place.
 */
#pragma once
// Installs a thread memory (over malloc) with a stack area for one test, so shapes, arrays and
// broadphase scratch memory work as on a simulation thread; and records error reports.
#include <cstdlib>
#include <string>
#include <vector>

#include "physics/base/memory/hkMemory.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/system/hkError.h"

namespace collide_test {

class MallocMemory : public hkMemory {
public:
    int liveBlocks = 0;
    void allocateChunkBatch(void** out, int count, int size) override
    {
        for (int i = 0; i < count; ++i) {
            out[i] = allocateChunk(size, 0);
        }
    }
    void deallocateChunkBatch(void** blocks, int count, int size) override
    {
        for (int i = 0; i < count; ++i) {
            deallocateChunk(blocks[i], size, 0);
        }
    }
    void* allocateChunk(int size, int) override
    {
        ++liveBlocks;
        // At least 16 bytes are requested, so a size of 0 or 5 becomes 16.
        return std::malloc(size_t(size < 16 ? 16 : size));
    }
    void deallocateChunk(void* p, int, int) override
    {
        // Null is skipped, so freeing nothing leaves the live count unchanged.
        if (p) {
            --liveBlocks;
            std::free(p);
        }
    }
    void* allocateRuntimeBlock(int size, int tag) override { return allocateChunk(size, tag); }
    void deallocateRuntimeBlock(void* p, int size, int tag) override { deallocateChunk(p, size, tag); }
    hkResult preAllocateRuntimeBlock(int, int) override { return HK_FAILURE; }
    hkResult provideRuntimeBlock(void*, int, int) override { return HK_FAILURE; }
    void freeRuntimeBlocks() override {}
    void printStatistics(hkMemoryTextWriter*) override {}
    void calculateStatistics(hkMemoryStatistics&) override {}
};

class RecordingError : public hkError {
public:
    std::vector<std::string> reports;
    std::vector<int> kinds;
    int message(int kind, int, const char* description, const char*, int) override
    {
        kinds.push_back(kind);
        reports.push_back(description ? description : "");
        return 0;
    }
    void setEnabled(int, bool) override {}
    bool isEnabled(int) override { return true; }
    void enableAll() override {}
    void sectionBegin(int, const char*) override {}
    void sectionEnd() override {}
};

class ThreadMemoryScope {
public:
    explicit ThreadMemoryScope(int stackBytes = 1 << 20) : memory(&main, 64), stack(size_t(stackBytes))
    {
        previous = hkThreadMemory::getInstancePtr();
        // This reference is given back only after the destructor has reinstalled the earlier
        // instance, so that instance outlives the swap.
        if (previous) {
            previous->addReference();
        }
        hkThreadMemory::replaceInstance(&memory);
        memory.removeReference();
        memory.setStackArea(stack.data(), stackBytes);
        previousError = hkError::getInstancePtr();
        hkError::s_instance = &errors;
    }
    ~ThreadMemoryScope()
    {
        hkError::s_instance = previousError;
        memory.addReference();
        hkThreadMemory::replaceInstance(previous);
        if (previous) {
            previous->removeReference();
        }
        memory.releaseCachedMemory();
    }
    // Declaration order matters: memory is built with the address of main and, being declared
    // later, is also destroyed before it.
    MallocMemory main;
    hkThreadMemory memory;
    std::vector<char> stack;
    hkThreadMemory* previous = nullptr;
    RecordingError errors;
    hkError* previousError = nullptr;
};

} // namespace collide_test
