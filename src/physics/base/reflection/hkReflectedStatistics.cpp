/*
 * Feeds a statistics collector from reflection records. addReflectedObject and walkReflectedObject
 * lead to walkReflectedClassChain, which runs walkReflectedMembers once per class, the most
 * derived first; pointers found there lead back into addReflectedObject, so plain objects are
 * followed recursively. An object with a virtual table met on the way is handed to the collector
 * as a child and not followed here. The functions at the end find the class through
 * hkVtableClassRegistry first.
 */
#include "physics/base/reflection/hkReflectedStatistics.h"

#include <cstring>

#include "physics/base/monitor/hkStreamStatisticsCollector.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/string/hkString.h"

namespace hkReflectedStatistics {

namespace {

// The listener passed in wins over the singleton; the fixed numbers serve when neither exists, 1
// for the header's Shared and 2 for its Instance.
uint32_t categoryOf(const hkClass& klass, const hkStatisticsCollectorClassListener* listener)
{
    if (!listener) {
        listener = hkStatisticsCollectorClassListener::getInstancePtr();
    }
    if (listener) {
        return listener->getCategory(&klass);
    }
    return klass.hasVtable() ? 1u : 2u;
}

// Bytes of one array element, judged from the member's subtype; -1 where that gives no size.
int elementSize(const hkClassMember& m)
{
    if (m.m_subtype == hkClassMember::TYPE_STRUCT) {
        return m.m_class ? m.m_class->getObjectSize() : -1;
    }
    // In a plain enum member the subtype names the storage type, but in an array it is taken by
    // the enum tag itself, so no storage size is left to look up.
    if (m.m_subtype == hkClassMember::TYPE_ENUM || m.m_subtype == hkClassMember::TYPE_FLAGS) {
        return -1;
    }
    return hkClassMember::getClassMemberTypeProperties(m.m_subtype).m_size;
}

// Descends into the elements after the caller has reported the storage. Arrays without an element
// class stop at the first test. structs is set for homogeneous arrays, whose elements are objects
// whatever the member's subtype says.
void reportElements(const hkClassMember& m, const hkClass* elementClass, char* data, int size,
                    hkStatisticsCollector* collector, const hkStatisticsCollectorClassListener* listener, bool structs)
{
    if (!data || size <= 0 || !elementClass) {
        return;
    }
    if (!structs && m.m_subtype == hkClassMember::TYPE_POINTER) {
        collector->pushDir(m.m_name);
        for (int k = 0; k < size; ++k) {
            void* target;
            std::memcpy(&target, data + k * sizeof(void*), sizeof(void*));
            addReflectedObject(nullptr, target, *elementClass, collector, listener);
        }
        collector->popDir();
    } else if (structs || m.m_subtype == hkClassMember::TYPE_STRUCT) {
        collector->pushDir(m.m_name);
        for (int k = 0; k < size; ++k) {
            addReflectedObject(nullptr, data + intptr_t(k) * elementClass->getObjectSize(), *elementClass, collector,
                               listener);
        }
        collector->popDir();
    }
}

} // namespace

// Null is accepted, so callers pass on pointers just as they read them. An object with a virtual
// table is left to the collector; a plain one becomes a chunk and its members are walked at once.
void addReflectedObject(const char* name, const void* object, const hkClass& klass, hkStatisticsCollector* collector,
                        const hkStatisticsCollectorClassListener* listener)
{
    if (!object) {
        return;
    }
    const uint32_t t = categoryOf(klass, listener);
    if (klass.hasVtable()) {
        // The cast from an untyped pointer holds only if hkReferencedObject sits at the object's
        // start, which is assumed of classes with a virtual table.
        collector->addChildObject(name, t, static_cast<const hkReferencedObject*>(object));
        return;
    }
    collector->addChunk(name ? name : klass.getName(), t, object, klass.getObjectSize(),
                        hkStatisticsAllocatedSize(klass.getObjectSize()));
    walkReflectedObject(object, klass, collector, listener);
}

// Unlike addReflectedObject this adds no chunk for the object's own bytes. A plain class opens no
// entry, so its members land in whatever entry the caller has open.
void walkReflectedObject(const void* object, const hkClass& klass, hkStatisticsCollector* collector,
                         const hkStatisticsCollectorClassListener* listener)
{
    if (!object) {
        return;
    }
    if (klass.hasVtable()) {
        collector->beginObject(klass.getName(), categoryOf(klass, listener), static_cast<const hkReferencedObject*>(object));
        walkReflectedClassChain(object, klass, collector, listener);
        collector->endObject();
    } else {
        walkReflectedClassChain(object, klass, collector, listener);
    }
}

// Covers the members one class declares itself. object is the start of the whole object for a
// parent class too, as member offsets count from there.
void walkReflectedMembers(const void* object, const hkClass& klass, hkStatisticsCollector* collector,
                          const hkStatisticsCollectorClassListener* listener)
{
    const uint32_t t = categoryOf(klass, listener);
    const char* base = static_cast<const char*>(object);
    for (int i = 0; i < klass.getNumDeclaredMembers(); ++i) {
        const hkClassMember& m = klass.getDeclaredMember(i);
        if (m.m_flags & hkClassMember::NOT_OWNED) {
            continue;
        }
        const char* p = base + m.m_offset;
        switch (m.m_type) {
        case hkClassMember::TYPE_POINTER:
            if (m.m_subtype == hkClassMember::TYPE_STRUCT && m.m_class) {
                void* target;
                std::memcpy(&target, p, sizeof(void*));
                addReflectedObject(m.m_name, target, *m.m_class, collector, listener);
            }
            break;
        case hkClassMember::TYPE_ARRAY:
        case hkClassMember::TYPE_SIMPLEARRAY: {
            char* data;
            int32_t size;
            int32_t capacityAndFlags = 0;
            // With 8-byte pointers the array header has its data at 0, its size at 8 and, for
            // TYPE_ARRAY, capacity with flags at 12.
            std::memcpy(&data, p, sizeof(void*));
            std::memcpy(&size, p + sizeof(void*), 4);
            const int element = elementSize(m);
            if (m.m_type == hkClassMember::TYPE_ARRAY) {
                std::memcpy(&capacityAndFlags, p + sizeof(void*) + 4, 4);
                // The top bit is the not-owned flag and makes the value negative; leaving the
                // switch here skips the elements too.
                if (capacityAndFlags < 0) {
                    break; // storage not owned
                }
                // The mask takes the two top bits off the capacity. Size 5 and capacity 8 of
                // 16-byte elements give 80 used bytes and an allocation worked out from 128.
                collector->addChunk(m.m_name, t, data, size * element,
                                    hkStatisticsAllocatedSize((capacityAndFlags & 0x3FFFFFFF) * element));
            } else {
                collector->addChunk(m.m_name, t, data, size * element, hkStatisticsAllocatedSize(size * element));
            }
            reportElements(m, m.m_class, data, size, collector, listener, false);
            break;
        }
        case hkClassMember::TYPE_HOMOGENEOUSARRAY: {
            const hkClass* elementClass;
            char* data;
            int32_t size;
            // The element class comes from the object, not from the member record: class pointer
            // at 0, data at 8, size at 16 with 8-byte pointers.
            std::memcpy(&elementClass, p, sizeof(void*));
            std::memcpy(&data, p + sizeof(void*), sizeof(void*));
            std::memcpy(&size, p + 2 * sizeof(void*), 4);
            if (size > 0 && elementClass && data) {
                const int bytes = size * elementClass->getObjectSize();
                collector->addChunk(m.m_name, t, data, bytes, hkStatisticsAllocatedSize(bytes));
                reportElements(m, elementClass, data, size, collector, listener, true);
            }
            break;
        }
        case hkClassMember::TYPE_VARIANT: {
            hkVariant v;
            std::memcpy(&v, p, sizeof(v));
            if (v.m_object && v.m_class) {
                addReflectedObject(m.m_name, v.m_object, *v.m_class, collector, listener);
            }
            break;
        }
        case hkClassMember::TYPE_CSTRING: {
            const int count = m.m_cArraySize ? m.m_cArraySize : 1;
            for (int k = 0; k < count; ++k) {
                const char* s;
                std::memcpy(&s, p + k * sizeof(void*), sizeof(void*));
                if (s) {
                    const int bytes = hkStringLength(s) + 1;
                    collector->addChunk(m.m_name, t, s, bytes, hkStatisticsAllocatedSize(bytes));
                }
            }
            break;
        }
        default:
            break;
        }
    }
}

// Inherited members get the category of the class that declares them, because walkReflectedMembers
// asks for it per class.
void walkReflectedClassChain(const void* object, const hkClass& klass, hkStatisticsCollector* collector,
                             const hkStatisticsCollectorClassListener* listener)
{
    for (const hkClass* c = &klass; c; c = c->getParent()) {
        walkReflectedMembers(object, *c, collector, listener);
    }
}

namespace {
const hkClass* registeredClass(const hkReferencedObject* object)
{
    const hkVtableClassRegistry* r = hkVtableClassRegistry::getInstancePtr();
    return (r && object) ? r->getClassFromVirtualInstance(object) : nullptr;
}
} // namespace

void walkVirtualObject(const hkReferencedObject* object, hkStatisticsCollector* collector)
{
    if (const hkClass* c = registeredClass(object)) {
        walkReflectedObject(object, *c, collector, nullptr);
    }
}

void walkVirtualObjectMembers(const hkReferencedObject* object, hkStatisticsCollector* collector)
{
    if (const hkClass* c = registeredClass(object)) {
        walkReflectedClassChain(object, *c, collector, nullptr);
    }
}

// Leaves the parents' members out, unlike the two functions above.
void walkVirtualObjectDeclaredMembers(const hkReferencedObject* object, hkStatisticsCollector* collector)
{
    if (const hkClass* c = registeredClass(object)) {
        walkReflectedMembers(object, *c, collector, nullptr);
    }
}

// After a non-null result the caller has to close the entry with endObject; after null there is
// nothing to close.
const hkClass* beginVirtualObject(const hkReferencedObject* object, hkStatisticsCollector* collector,
                                  const hkStatisticsCollectorClassListener* listener)
{
    const hkClass* c = registeredClass(object);
    if (!c || !c->hasVtable()) {
        return nullptr;
    }
    collector->beginObject(c->getName(), categoryOf(*c, listener), object);
    return c;
}

} // namespace hkReflectedStatistics
