#pragma once
// Walks live objects through their reflection records: the pointers an object holds to other
// reflected objects, the whole graph reachable from it, and (in hkReflectedStatistics) the
// memory it owns.
#include "physics/base/container/hkArray.h"
#include "physics/base/reflection/hkClass.h"

class hkObjectInspector {
public:
    // {address of a pointer inside an object, record of what it points to}.
    struct Pointer {
        void** location;
        const hkClass* klass;
    };

    class ObjectListener {
    public:
        virtual ~ObjectListener() = default;
        // May change pointers (e.g. drop already-seen targets); the walk reads it afterwards.
        // HK_FAILURE stops the walk.
        virtual hkResult objectCallback(const void* object, const hkClass& klass, hkArray<Pointer>& pointers) = 0;
    };

    // Appends the pointer records of one object (members in inherited order, embedded structs
    // and struct arrays descended into); HK_FAILURE after reporting an invalid member type.
    static hkResult getPointers(const void* object, const hkClass& klass, hkArray<Pointer>& pointers);
    // The object, then every object reachable from it, depth first in record order. An object
    // already on the current path is not entered again, so cycles end; targets without a class
    // are skipped.
    static hkResult walkPointers(const void* object, const hkClass& klass, ObjectListener* listener);
};

// Export and import tables of a loaded packfile section: entries of a 32-bit section-relative
// offset and a terminated name padded to 4 bytes, ending at the table's end or an offset of -1.
struct hkPackfileTableEntry {
    const char* name;
    void* address;
};
// table: the table's bytes inside the section; sectionStart: where offsets count from;
// sectionSize: offsets at or beyond it are refused. HK_FAILURE on a malformed entry (entries
// before it are kept).
hkResult hkPackfileReadTable(const char* table, int tableSize, char* sectionStart, int sectionSize,
                             hkArray<hkPackfileTableEntry>& out);
