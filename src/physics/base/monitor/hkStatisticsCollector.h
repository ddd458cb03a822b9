#pragma once
// The memory-statistics collector interface: an object opens itself, reports its owned chunks
// and child objects (with directories grouping what lies between), and closes itself. Every
// report carries category bits.
#include <cstdint>

class hkReferencedObject;

class hkStatisticsCollector {
public:
    enum Category : uint32_t {
        MEMORY_SHARED = 1,
        MEMORY_INSTANCE = 2,
        MEMORY_ENGINE = 4,
        MEMORY_RUNTIME = 8,
        MEMORY_APPLICATION = 16,
    };

    virtual ~hkStatisticsCollector() = default;
    virtual void beginObject(const char* name, uint32_t categories, const hkReferencedObject* object) = 0;
    virtual void addChunk(const char* name, uint32_t categories, const void* address, int usedSize,
                          int allocatedSize) = 0;
    virtual void addChildObject(const char* name, uint32_t categories, const hkReferencedObject* object) = 0;
    virtual void pushDir(const char* name) = 0;
    virtual void popDir() = 0;
    virtual void endObject() = 0;

    // Reports a block made by hkThreadMemory::allocateSized: its 16-byte header is included.
    void addSizedChunk(const char* name, uint32_t categories, const void* block);

    // "Shared", "Instance", "Engine", "Runtime", "Application", "All" for 15, else "Unknown".
    static const char* getCategoryName(uint32_t categories);
};
