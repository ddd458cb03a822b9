#pragma once
// Where the pointers of objects written into a stream must be patched later: local fixups (a
// pointer to another position of the same stream), global fixups (a pointer to an object that
// is written elsewhere, or to a raw address), virtual fixups (the class of the object starting
// at a position) and imports (a pointer to an object known only by name). Positions are stream
// offsets of the writer that produced them.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/reflection/hkNameMap.h"

class hkClass;

class hkRelocationInfo {
public:
    struct Local {
        int32_t m_fromOffset;
        int32_t m_toOffset;
    };
    struct Global {
        int32_t m_fromOffset;
        void* m_toAddress;
        const hkClass* m_toClass; // null for a raw target
    };
    struct Finish {
        int32_t m_fromOffset;
        const char* m_className;
    };
    struct Import {
        int32_t m_fromOffset;
        const char* m_identifier; // owned by the pool
    };

    // Owns one copy of each distinct import name.
    class StringPool : public hkReferencedObject {
    public:
        ~StringPool() override;
        // The pool's copy of name (made on first use); null without memory.
        const char* insert(const char* name);
        int getAllocationTag() const override { return HK_MEMORY_CLASS_DATA; }

    private:
        hkNameMap m_strings;
    };

    hkRelocationInfo() = default;
    ~hkRelocationInfo();
    hkRelocationInfo(const hkRelocationInfo&) = delete;
    hkRelocationInfo& operator=(const hkRelocationInfo&) = delete;

    void addLocal(int fromOffset, int toOffset) { m_local.pushBack({fromOffset, toOffset}); }
    void addGlobal(int fromOffset, void* toAddress, const hkClass* toClass)
    {
        m_global.pushBack({fromOffset, toAddress, toClass});
    }
    void addVirtual(int fromOffset, const char* className) { m_finish.pushBack({fromOffset, className}); }
    void addImport(int fromOffset, const char* name);

    // Stores buffer + to at buffer + from for every local fixup and the target at buffer + from
    // for every global one (pointers of the running program).
    void applyLocalAndGlobal(void* buffer) const;
    // Forgets every fixup (the pool's names stay).
    void clear();

    hkArray<Local> m_local;
    hkArray<Global> m_global;
    hkArray<Finish> m_finish;
    hkArray<Import> m_imports;
    StringPool* m_pool = nullptr;
};
