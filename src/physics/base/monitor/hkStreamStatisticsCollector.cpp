#include "physics/base/monitor/hkStreamStatisticsCollector.h"

#include "physics/base/memory/hkMemory.h"
#include "physics/base/string/hkString.h"

int hkStatisticsAllocatedSize(int size)
{
    hkMemory* memory = hkMemory::getInstancePtr();
    return memory ? memory->getAllocatedSize(size) : size;
}

hkStreamStatisticsCollector::hkStreamStatisticsCollector(int bufferSize)
{
    if (bufferSize > 0) {
        m_records.reserve(bufferSize);
    }
}

hkStreamStatisticsCollector::~hkStreamStatisticsCollector() = default;

void hkStreamStatisticsCollector::reset(uint32_t enabledCategories)
{
    m_visitedObjects.clear();
    m_enabledCategories = enabledCategories;
}

void hkStreamStatisticsCollector::restart()
{
    m_visitedObjects.clear();
    m_records.clear();
}

void hkStreamStatisticsCollector::writeRecord(uint8_t type, const char* name, int usedSize, int allocatedSize)
{
    // Names are cut so the 8-bit length (terminator and pad included) cannot wrap.
    int chars = name ? hkStringLength(name) : 0;
    if (chars > MAX_NAME_CHARS) {
        chars = MAX_NAME_CHARS;
    }
    const int nameLength = name ? ((chars + 1 + 1) & ~1) : 0;
    const int recordSize = 6 + nameLength;
    const int at = m_records.getSize();
    if (at + recordSize > m_records.getCapacity()) {
        int grown = 2 * m_records.getCapacity();
        if (m_records.reserve(grown > at + recordSize ? grown : at + recordSize) != HK_SUCCESS) {
            return;
        }
    }
    m_records.setSize(at + recordSize);
    unsigned char* p = reinterpret_cast<unsigned char*>(m_records.begin() + at);
    p[0] = type;
    p[1] = uint8_t(nameLength);
    p[2] = uint8_t(usedSize);
    p[3] = uint8_t(usedSize >> 8);
    p[4] = uint8_t(allocatedSize);
    p[5] = uint8_t(allocatedSize >> 8);
    if (nameLength) {
        hkMemSet(p + 6, 0, nameLength);
        hkMemCopy(p + 6, name, chars);
    }
}

void hkStreamStatisticsCollector::addChunk(const char* name, uint32_t categories, const void*, int usedSize,
                                           int allocatedSize)
{
    if (!hasRoom() || !(categories & m_enabledCategories) || (usedSize == 0 && allocatedSize == 0)) {
        return;
    }
    writeRecord(RECORD_CHUNK, name, usedSize, allocatedSize ? hkStatisticsAllocatedSize(allocatedSize) : 0);
}

void hkStreamStatisticsCollector::addChildObject(const char* name, uint32_t categories, const hkReferencedObject* object)
{
    if (!hasRoom() || !object || m_visitedObjects.hasKey(object)) {
        return;
    }
    m_visitedObjects.insert(object, 1);
    const int size = (categories & m_enabledCategories) ? (object->memSizeAndFlags & 0x7FFF) : 0;
    writeRecord(RECORD_PUSH, name, size, size ? hkStatisticsAllocatedSize(size) : 0);
    object->calcStatistics(this);
    popDir();
}

void hkStreamStatisticsCollector::pushDir(const char* name)
{
    if (hasRoom()) {
        writeRecord(RECORD_PUSH, name, 0, 0);
    }
}

void hkStreamStatisticsCollector::popDir()
{
    if (hasRoom()) {
        writeRecord(RECORD_POP, nullptr, 0, 0);
    }
}
