#pragma once
// Reference-counted SDK objects. An object remembers how many bytes were allocated for it
// through thread memory (memSizeAndFlags); 0 means it is embedded, static, on the stack or
// loaded in place, and is then never counted or freed.
#include <cstdint>
#include <new>
#include <utility>

#include "physics/base/object/hkBaseObject.h"
#include "physics/base/system/hkBaseTypes.h"


// Marks a function that reads the stored members of an object loaded in place before its
// finishing constructor has set its table pointer: the run-time type check of the sanitizer
// build would take those bytes for a broken object.
#if defined(__GNUC__)
#define HK_READS_LOADED_OBJECT __attribute__((no_sanitize("vptr")))
#else
#define HK_READS_LOADED_OBJECT
#endif

class hkStatisticsCollector;
class hkClass;

// The count is 32 bits wide. Up to 32,767 it lives in the stored 16-bit `referenceCount` field
// alone (the file and wire layouts keep that field as it is, and the header has no room to
// spare: derived members start right after it). Past that the field holds SPILLED_COUNT and the
// whole count is kept in a side table, so a shape shared by more holders than 16 bits count is
// never freed while in use.
class hkReferencedObject : public hkBaseObject {
public:
    hkReferencedObject() : memSizeAndFlags(0), referenceCount(1) {}
    // Finishing constructor: sets the count to 1; memSizeAndFlags is restored by finishLoaded.
    explicit hkReferencedObject(hkFinishLoadedObjectFlag f) : hkBaseObject(f), referenceCount(1) {}
    ~hkReferencedObject() override
    {
        if (referenceCount == SPILLED_COUNT) {
            forgetSpilledCount();
        }
    }

    // The stored field's value while the count is kept in the side table.
    static constexpr int16_t SPILLED_COUNT = -32768;

    hkReferencedObject(const hkReferencedObject&) = delete;
    hkReferencedObject& operator=(const hkReferencedObject&) = delete;

    void addReference()
    {
        if (memSizeAndFlags != 0) {
            if (referenceCount > 0 && referenceCount < 0x7FFF) {
                ++referenceCount;
            } else {
                setReferenceCount(getReferenceCount() + 1);
            }
        }
    }

    void removeReference()
    {
        if (memSizeAndFlags != 0) {
            int32_t count;
            if (referenceCount != SPILLED_COUNT) {
                count = --referenceCount;
            } else {
                count = getReferenceCount() - 1;
                setReferenceCount(count);
            }
            if (count == 0) {
                deleteObject(true);
            }
        }
    }

    // The deleting destructor: runs the destructor chain and, when freeMemory is set, returns
    // memSizeAndFlags bytes to the calling thread's memory with the class's tag.
    void deleteObject(bool freeMemory);

    // Memory statistics (the default reports nothing; classes with buffers override).
    virtual void calcStatistics(hkStatisticsCollector* collector) const;
    virtual void calcContentStatistics(hkStatisticsCollector* collector, const hkClass* cls) const;

    // Usage tag with which the object's memory is returned.
    virtual int getAllocationTag() const { return HK_MEMORY_CLASS_BASE; }

    uint16_t getMemorySize() const { return memSizeAndFlags; }
    int32_t getReferenceCount() const
    {
        return referenceCount != SPILLED_COUNT ? int32_t(referenceCount) : spilledCount();
    }
    // Sets the whole count, as when an embedded object's header is rebuilt.
    void setReferenceCount(int32_t count);

    // Builds the reference-count error text into out (at most outSize bytes, terminated) and
    // reports it as an Error. Returns the handler's answer.
    static int reportReferenceCountError(const hkReferencedObject* object, const char* location);
    static void formatReferenceCountError(const hkReferencedObject* object, const char* location,
                                          char* out, unsigned outSize);

    // Completes an object of class T loaded in place at p (null: nothing). memSizeAndFlags keeps
    // the loaded value.
    template <class T>
    HK_READS_LOADED_OBJECT static void finishLoaded(void* p)
    {
        if (!p) {
            return;
        }
        uint16_t saved = reinterpret_cast<const hkReferencedObject*>(static_cast<T*>(p))->memSizeAndFlags;
        T* obj = new (p) T(hkFinishLoadedObjectFlag{});
        obj->memSizeAndFlags = saved;
    }

    uint16_t memSizeAndFlags;
    int16_t referenceCount; // the stored field: the count, or SPILLED_COUNT

private:
    int32_t spilledCount() const;
    void forgetSpilledCount();
};

// Creates a reference-counted object in the calling thread's memory and records its size.
// Returns null when no memory is available.
void* hkAllocateObjectMemory(unsigned size);
void hkFreeObjectMemory(void* p, unsigned size, int tag);

template <class T, class... Args>
T* hkCreateObject(Args&&... args)
{
    static_assert(sizeof(T) <= 0xFFFF, "object too large for its 16-bit size record");
    void* p = hkAllocateObjectMemory(sizeof(T));
    if (!p) {
        return nullptr;
    }
    T* obj = new (p) T(std::forward<Args>(args)...);
    obj->memSizeAndFlags = static_cast<uint16_t>(sizeof(T));
    return obj;
}
