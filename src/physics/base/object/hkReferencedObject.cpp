/*
 * Keeps reference counts, allocates and frees object memory, and reports memory use and count
 * errors. A count lives in the object's 16-bit field while it fits there; otherwise it moves to a
 * table under one lock, with SPILLED_COUNT in the field telling readers where to look. Memory
 * comes from the calling thread's hkThreadMemory and goes back to that of the thread dropping the
 * last reference. Statistics walk the reflection record between a begin and an end on the
 * collector.
 */
#include "physics/base/object/hkReferencedObject.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkReflectedStatistics.h"
#include "physics/base/system/hkError.h"

void* hkAllocateObjectMemory(unsigned size)
{
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    if (!mem) {
        // Null makes hkCreateObject return null before it constructs anything.
        return nullptr;
    }
    return mem->allocateBlock(static_cast<int>(size), HK_MEMORY_CLASS_BASE);
}

void hkFreeObjectMemory(void* p, unsigned size, int tag)
{
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    if (mem) {
        mem->deallocateBlock(p, static_cast<int>(size), tag);
    } else {
        hkFatalError("object freed on a thread without thread memory");
    }
}

namespace {

// The counts of objects past 16 bits, by object. Reached only by such objects, so the lock is
// taken only then.
struct SpilledCounts {
    std::mutex lock;
    std::unordered_map<const hkReferencedObject*, int32_t> counts;
};

SpilledCounts& spilledCounts()
{
    static SpilledCounts* table = new SpilledCounts(); // outlives every static object's release
    return *table;
}

} // namespace

void hkReferencedObject::setReferenceCount(int32_t count)
{
    // A count of 32,767 stays in the field; 32,768 goes to the table and the field becomes -32768.
    // That value is the marker, so it never counts as fitting.
    const bool fits = count > SPILLED_COUNT && count <= 0x7FFF;
    // An unmarked field has no table entry to erase, so the lock is skipped.
    if (fits && referenceCount != SPILLED_COUNT) {
        referenceCount = int16_t(count);
        return;
    }
    SpilledCounts& t = spilledCounts();
    std::lock_guard<std::mutex> guard(t.lock);
    if (fits) {
        t.counts.erase(this);
        referenceCount = int16_t(count);
    } else {
        t.counts[this] = count;
        referenceCount = SPILLED_COUNT;
    }
}

int32_t hkReferencedObject::spilledCount() const
{
    SpilledCounts& t = spilledCounts();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto it = t.counts.find(this);
    // A marked object without an entry reads as -32768, not 0.
    return it != t.counts.end() ? it->second : int32_t(SPILLED_COUNT);
}

// Called by the destructor: a leftover entry would stay keyed by an address that another object
// may occupy later.
void hkReferencedObject::forgetSpilledCount()
{
    SpilledCounts& t = spilledCounts();
    std::lock_guard<std::mutex> guard(t.lock);
    t.counts.erase(this);
}

void hkReferencedObject::deleteObject(bool freeMemory)
{
    // Size and tag are read first, because the destructor ends the life of the members and of the
    // virtual getAllocationTag.
    const unsigned size = memSizeAndFlags;
    const int tag = getAllocationTag();
    this->~hkReferencedObject();
    if (freeMemory && size != 0) {
        hkFreeObjectMemory(this, size, tag);
    }
}

// By default an object reports itself through its reflection record: opened under its class
// (or as an unnamed Engine object when its class is not registered), its content, closed.
void hkReferencedObject::calcStatistics(hkStatisticsCollector* collector) const
{
    const hkClass* klass = hkReflectedStatistics::beginVirtualObject(this, collector, nullptr);
    if (!klass) {
        collector->beginObject(nullptr, hkStatisticsCollector::MEMORY_ENGINE, this);
    }
    calcContentStatistics(collector, klass);
    collector->endObject();
}

void hkReferencedObject::calcContentStatistics(hkStatisticsCollector* collector, const hkClass* cls) const
{
    // With no registered class, the object is opened and closed without content.
    if (cls) {
        hkReflectedStatistics::walkReflectedClassChain(this, *cls, collector, nullptr);
    }
}

void hkReferencedObject::formatReferenceCountError(const hkReferencedObject* object, const char* location,
                                                   char* out, unsigned outSize)
{
    if (!out || outSize == 0) {
        return;
    }
    std::snprintf(out, outSize,
                  "Reference count error on object %p with ref count of %d in %s.\n"
                  " * Are you calling delete instead of removeReference?\n"
                  " * Have you called removeReference too many times?\n"
                  " * Is this a valid object?\n"
                  " * Do you have more than 32768 references? (unlikely)\n",
                  static_cast<const void*>(object), object ? int(object->getReferenceCount()) : 0,
                  location ? location : "");
}

int hkReferencedObject::reportReferenceCountError(const hkReferencedObject* object, const char* location)
{
    char buf[512];
    formatReferenceCountError(object, location, buf, sizeof(buf));
    return hkError::report(hkError::MESSAGE_ERROR, 0x2C66F2D8, buf, "System/Error/hkError", 30);
}
