#pragma once
// A statistics collector that records a compact binary stream into a buffer: per record
// {type 'C' chunk / 'P' object or directory start / 'p' end, name length (terminator included,
// raised to even), used size (16 bits), allocated size (16 bits), name}, little-endian, packed.
#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/monitor/hkTimerStreamAnalyzer.h"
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
    // Turns a record stream into analysis nodes under roots[0] (made, named "/", when roots is
    // empty; further roots are destroyed). Chunks add their sizes to the same-named child of the
    // current directory, starts also enter it, ends leave it; value 0 takes used bytes, value 1
    // allocated bytes (used when 0). Names are copied into nameStore when given, else the nodes
    // point into the records. A record running past the end, or of another type, ends the walk.
    // Finally every node with children takes its children's sums, its own figures moving to a
    // first child "self".
    static void buildNodeTree(const char* records, int size, hkArray<hkTimerStreamAnalyzer::Node*>& roots,
                              hkArray<hkArray<char>*>* nameStore);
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
