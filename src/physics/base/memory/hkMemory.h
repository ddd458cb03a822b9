#pragma once
// The process-wide memory manager interface. Thread memories refill and flush their size
// classes through it, and blocks over 8192 bytes are served by it directly.
#include <cstdint>

#include "physics/base/system/hkBaseTypes.h"

class hkMemory;

// Filled by calculateStatistics; sizes in bytes.
struct hkMemoryStatistics {
    int64_t allocated = 0;      // taken from the block server
    int64_t used = 0;           // handed out to callers
    int64_t available = 0;      // held free
    int64_t totalAvailable = 0; // -1 when unlimited
    int64_t largestBlock = 0;
};

// The application's listener for a memory manager that runs short.
class hkLimitedMemoryListener {
public:
    virtual ~hkLimitedMemoryListener() = default;
    virtual void cannotAllocate(hkMemory* memory, int size) = 0;
    virtual void allocationFailed(hkMemory* memory, int size) = 0;
};

// Receives the text of printStatistics.
class hkMemoryTextWriter {
public:
    virtual ~hkMemoryTextWriter() = default;
    virtual void write(const char* text) = 0;
};

class hkMemory {
public:
    hkMemory() = default;
    virtual ~hkMemory() = default;
    hkMemory(const hkMemory&) = delete;
    hkMemory& operator=(const hkMemory&) = delete;

    // The deleting destructor: runs the destructor and, when asked, frees with hkSystemFree.
    void deleteObject(bool freeMemory);

    virtual void allocateChunkBatch(void** blocksOut, int count, int size) = 0;
    virtual void deallocateChunkBatch(void** blocks, int count, int size) = 0;
    virtual void* allocateChunk(int size, int tag) = 0;
    virtual void deallocateChunk(void* block, int size, int tag) = 0;
    virtual void* allocateRuntimeBlock(int size, int tag) = 0;
    virtual void deallocateRuntimeBlock(void* block, int size, int tag) = 0;
    virtual hkResult preAllocateRuntimeBlock(int size, int tag) = 0;
    virtual hkResult provideRuntimeBlock(void* block, int size, int tag) = 0;
    virtual void freeRuntimeBlocks() = 0;
    virtual void garbageCollect() {}
    virtual void optimize() {}
    virtual void freeUnusedMemory() {}
    virtual void printStatistics(hkMemoryTextWriter* out) = 0;
    // Size + 8 up to 16 bytes, else size raised to a multiple of 16, plus 16.
    virtual int getAllocatedSize(int size);
    virtual bool isDebugMemory() { return false; }
    virtual void calculateStatistics(hkMemoryStatistics& statisticsOut) = 0;
    virtual void setMemoryHardLimit(int64_t) {}
    virtual int64_t getMemoryHardLimit() { return 0; }
    virtual void setMemorySoftLimit(int64_t) {}
    virtual int64_t getMemorySoftLimit() { return 0; }
    virtual void setLimitedMemoryListener(hkLimitedMemoryListener*) {}
    virtual hkLimitedMemoryListener* getLimitedMemoryListener() { return nullptr; }
    virtual bool hasMemoryAvailable(int) { return true; }
    virtual bool isOk() { return true; }

    // callback(address, size, allocated, pool, userData) for every piece of memory.
    using MemoryWalkCallback = void (*)(void* start, int size, bool allocated, int pool, void* userData);
    virtual hkResult walkMemory(MemoryWalkCallback, void*) { return HK_FAILURE; }

    static hkMemory* getInstancePtr() { return s_instance; }
    static hkMemory& getInstance() { return *s_instance; }
    // Takes a reference on the new instance, drops the old one's (deleting it at 0), stores.
    static void replaceInstance(hkMemory* memory);

    void addReference() { ++m_referenceCount; }
    void removeReference();
    int getReferenceCount() const { return m_referenceCount; }

protected:
    int32_t m_unused0 = 0;
    int32_t m_unused1 = 0x7FFFFFFF;
    int32_t m_unused2 = 0;
    int32_t m_referenceCount = 1;

    static hkMemory* s_instance;
};
