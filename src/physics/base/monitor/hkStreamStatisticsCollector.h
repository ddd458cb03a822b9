#pragma once
// A statistics collector that records a compact binary stream into a buffer: per record
// {type 'C' chunk / 'P' object or directory start / 'p' end, name length (terminator included,
// raised to even), used size (16 bits), allocated size (16 bits), name}, little-endian, packed.
#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/object/hkReferencedObject.h"

class hkStreamStatisticsCollector : public hkReferencedObject, public hkStatisticsCollector {
public:
    enum RecordType : uint8_t { RECORD_CHUNK = 'C', RECORD_PUSH = 'P', RECORD_POP = 'p' };
    // Room kept free: an operation writes nothing when the buffer is this close to full.
    enum : int { RESERVE_BYTES = 70, MAX_NAME_CHARS = 253 };

    explicit hkStreamStatisticsCollector(int bufferSize);
    ~hkStreamStatisticsCollector() override;

    void reset(uint32_t enabledCategories);
    void clearVisited() { m_visitedObjects.clear(); }
    void restart();

    void beginObject(const char*, uint32_t, const hkReferencedObject*) override {}
    void endObject() override {}
    void addChunk(const char* name, uint32_t categories, const void* address, int usedSize, int allocatedSize) override;
    void addChildObject(const char* name, uint32_t categories, const hkReferencedObject* object) override;
    void pushDir(const char* name) override;
    void popDir() override;

    const char* getRecords() const { return m_records.begin(); }
    int getRecordsSize() const { return m_records.getSize(); }
    int getAllocationTag() const override { return HK_MEMORY_CLASS_STATISTICS; }

private:
    bool hasRoom() const { return m_records.getSize() + RESERVE_BYTES < m_records.getCapacity(); }
    void writeRecord(uint8_t type, const char* name, int usedSize, int allocatedSize);

    hkArray<char> m_records;
    hkPointerMap<const void*, int> m_visitedObjects;
    uint32_t m_enabledCategories = 0;
};

// The memory manager's figure for a request of size bytes (the size itself without a manager).
int hkStatisticsAllocatedSize(int size);
