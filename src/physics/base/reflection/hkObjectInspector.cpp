/*
 * Finds the pointers held by an object described by reflection records and follows them through
 * the object graph. inspect descends into embedded structs and arrays and records the address of
 * each pointer slot; walk hands that list to a listener and then recurses into the targets. The
 * last function is separate and decodes a table of offsets and names into entries that point into
 * a section.
 */
#include "physics/base/reflection/hkObjectInspector.h"

#include <cstring>

#include "physics/base/container/hkPointerMap.h"
#include "physics/base/system/hkError.h"

namespace {

// Layouts of the array-like members in this program.
struct ArrayHeader {
    // The order matches the raw bytes: inspect reads the pointer at offset 0 and the size directly
    // after it.
    void* data;
    int32_t size;
    int32_t capacityAndFlags;
};
struct HomogeneousArrayHeader {
    // The element class is stored in the object itself, not in the member record.
    const hkClass* klass;
    void* data;
    int32_t size;
};

// Appends to out and leaves earlier entries there on failure. Slots are recorded even when they
// hold null, and depth counts nested structs, not followed pointers.
hkResult inspect(const char* object, const hkClass& klass, hkArray<hkObjectInspector::Pointer>& out, int depth)
{
    if (depth > 64) {
        return HK_FAILURE; // a struct that contains itself: malformed records
    }
    for (int i = 0, n = klass.getNumMembers(); i < n; ++i) {
        const hkClassMember& m = klass.getMember(i);
        // An array size of zero marks a single member, which still has to be handled once.
        const int count = m.m_cArraySize ? m.m_cArraySize : 1;
        const char* p = object + m.m_offset;
        switch (m.m_type) {
        case hkClassMember::TYPE_POINTER:
            // Pointers to anything but structs are passed over.
            if (m.m_subtype == hkClassMember::TYPE_STRUCT) {
                for (int k = 0; k < count; ++k) {
                    out.pushBack({reinterpret_cast<void**>(const_cast<char*>(p) + k * sizeof(void*)), m.m_class});
                }
            }
            break;
        case hkClassMember::TYPE_ARRAY:
        case hkClassMember::TYPE_INPLACEARRAY:
        case hkClassMember::TYPE_SIMPLEARRAY: {
            ArrayHeader a;
            std::memcpy(&a.data, p, sizeof(void*));
            std::memcpy(&a.size, p + sizeof(void*), 4);
            if (!a.data || a.size <= 0) {
                break;
            }
            char* data = static_cast<char*>(a.data);
            if (m.m_subtype == hkClassMember::TYPE_POINTER) {
                for (int k = 0; k < a.size; ++k) {
                    out.pushBack({reinterpret_cast<void**>(data + k * sizeof(void*)), m.m_class});
                }
            } else if (m.m_subtype == hkClassMember::TYPE_STRUCT && m.m_class) {
                for (int k = 0; k < a.size; ++k) {
                    // Elements lie getObjectSize() bytes apart; the cast widens the product so
                    // that large arrays do not overflow int.
                    if (inspect(data + intptr_t(k) * m.m_class->getObjectSize(), *m.m_class, out, depth + 1) != HK_SUCCESS) {
                        return HK_FAILURE;
                    }
                }
            } else if (m.m_subtype == hkClassMember::TYPE_VARIANT) {
                for (int k = 0; k < a.size; ++k) {
                    hkVariant* v = reinterpret_cast<hkVariant*>(data + k * sizeof(hkVariant));
                    // A variant carries its own class, so that one is used and not the member's.
                    out.pushBack({&v->m_object, v->m_class});
                }
            }
            break;
        }
        case hkClassMember::TYPE_STRUCT:
            if (m.m_class) {
                for (int k = 0; k < count; ++k) {
                    if (inspect(p + intptr_t(k) * m.m_class->getObjectSize(), *m.m_class, out, depth + 1) != HK_SUCCESS) {
                        return HK_FAILURE;
                    }
                }
            }
            break;
        case hkClassMember::TYPE_HOMOGENEOUSARRAY: {
            HomogeneousArrayHeader h;
            std::memcpy(&h, p, sizeof(h));
            if (h.klass && h.data) {
                for (int k = 0; k < h.size; ++k) {
                    if (inspect(static_cast<char*>(h.data) + intptr_t(k) * h.klass->getObjectSize(), *h.klass, out,
                                depth + 1) != HK_SUCCESS) {
                        return HK_FAILURE;
                    }
                }
            }
            break;
        }
        case hkClassMember::TYPE_VARIANT:
            for (int k = 0; k < count; ++k) {
                hkVariant* v = reinterpret_cast<hkVariant*>(const_cast<char*>(p) + k * sizeof(hkVariant));
                out.pushBack({&v->m_object, v->m_class});
            }
            break;
        default:
            // Other types in the valid range hold nothing to record and are skipped; void or an
            // out-of-range type fails the whole inspection.
            if (m.m_type == hkClassMember::TYPE_VOID || m.m_type >= hkClassMember::TYPE_MAX) {
                hkError::report(hkError::MESSAGE_ERROR, 0x641E3E03, "Unknown class member found during write of data.",
                                "Util/hkObjectInspector", 254);
                return HK_FAILURE;
            }
            break;
        }
    }
    return HK_SUCCESS;
}

// The listener sees an object before its targets, and a failure from it ends the entire walk.
// onPath holds only the objects between the root and the current one, which breaks cycles but does
// not remove duplicates: if A points to B and C and both point to D, D is reported twice.
hkResult walk(const void* object, const hkClass& klass, hkObjectInspector::ObjectListener* listener,
              hkPointerMap<const void*, int>& onPath)
{
    hkArray<hkObjectInspector::Pointer> pointers;
    if (hkObjectInspector::getPointers(object, klass, pointers) != HK_SUCCESS ||
        listener->objectCallback(object, klass, pointers) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    onPath.insert(object, 1);
    hkResult result = HK_SUCCESS;
    for (const hkObjectInspector::Pointer& ptr : pointers) {
        // Read after the callback, so a pointer the listener has changed is followed to its new
        // target.
        const void* target = *ptr.location;
        if (!target || !ptr.klass || onPath.hasKey(target)) {
            continue;
        }
        if (walk(target, *ptr.klass, listener, onPath) != HK_SUCCESS) {
            result = HK_FAILURE;
            // Breaks instead of returning so that the object is still taken off the path.
            break;
        }
    }
    onPath.remove(object);
    return result;
}

} // namespace

hkResult hkObjectInspector::getPointers(const void* object, const hkClass& klass, hkArray<Pointer>& pointers)
{
    return inspect(static_cast<const char*>(object), klass, pointers, 0);
}

hkResult hkObjectInspector::walkPointers(const void* object, const hkClass& klass, ObjectListener* listener)
{
    if (!object || !listener) {
        return HK_FAILURE;
    }
    hkPointerMap<const void*, int> onPath;
    return walk(object, klass, listener, onPath);
}

// Each entry is a 4-byte offset, a zero-terminated name and padding to a multiple of four. An
// offset of -1 ends the table early. On failure, entries already added remain in out.
hkResult hkPackfileReadTable(const char* table, int tableSize, char* sectionStart, int sectionSize,
                             hkArray<hkPackfileTableEntry>& out)
{
    int pos = 0;
    while (pos < tableSize) {
        if (tableSize - pos < 4) {
            return HK_FAILURE;
        }
        int32_t offset;
        std::memcpy(&offset, table + pos, 4);
        if (offset == -1) {
            break;
        }
        const char* name = table + pos + 4;
        // The search is bounded by the bytes left, so a name without a terminator fails instead of
        // running past the table.
        const void* terminator = std::memchr(name, 0, size_t(tableSize - pos - 4));
        if (!terminator || offset < 0 || offset >= sectionSize) {
            return HK_FAILURE;
        }
        out.pushBack({name, sectionStart + offset});
        const int consumed = int(static_cast<const char*>(terminator) - table) + 1;
        // Rounds up from the table's start: the first name "abc" ends at byte 8 and the next entry
        // begins there, while "abcd" ends at 9 and moves it to 12.
        pos = (consumed + 3) & ~3;
    }
    return HK_SUCCESS;
}
