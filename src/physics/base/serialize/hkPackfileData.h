#pragma once
// The owner of everything a packfile load allocated: memory blocks, the export and import
// lists, and the clean-up of the objects it finished. It outlives the reader; the loader keeps
// one reference per loaded file.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/object/hkReferencedObject.h"

class hkTypeInfo;

class hkResource : public hkReferencedObject {
public:
    struct Export {
        const char* m_name;
        void* m_data;
    };
    struct Import {
        const char* m_name;
        void** m_location;
    };

    virtual const char* resourceName() const = 0;
    // Cleans up every object the resource finished.
    virtual void cleanupAll() = 0;
    virtual void copyImportsExports(hkArray<Import>& imports, hkArray<Export>& exports) const = 0;
};

class hkPackfileData : public hkResource {
public:
    struct Chunk {
        void* m_block;
        int32_t m_size;
        int32_t m_tag;
    };

    hkPackfileData() = default;
    ~hkPackfileData() override;

    const char* resourceName() const override { return m_name; }
    void cleanupAll() override;
    void copyImportsExports(hkArray<Import>& imports, hkArray<Export>& exports) const override;
    int getAllocationTag() const override { return HK_MEMORY_CLASS_BASE; }

    void setName(const char* name);
    bool isFinished() const { return m_finished != 0; }
    void setFinished() { m_finished = 1; }

    // Blocks of the thread memory's sized allocation, freed with the data.
    void trackAllocation(void* block) { m_allocations.pushBack(block); }
    // Blocks freed with the thread memory's block release of that size and tag.
    void trackChunk(void* block, int size, int tag) { m_chunks.pushBack({block, size, tag}); }
    void freeAllocation(void* block);
    // Whether the address lies in one of the blocks of known size (the blocks a version update
    // writes its copies into).
    bool isInChunk(const void* address) const;
    // The type info with which the object was finished: its clean-up runs at destruction, in
    // the order the objects were finished (a container before the children it releases).
    void recordCleanup(void* object, const hkTypeInfo* info);
    // Cleans up one finished object now (an object without an entry is left alone).
    void cleanupObject(void* object);

    void recordExport(const char* name, void* object) { m_exports.pushBack({name, object}); }
    void recordImport(const char* name, void** location) { m_imports.pushBack({name, location}); }
    void forgetExport(const void* object);
    void forgetImport(void** location);
    hkArray<Export>& exports() { return m_exports; }
    const hkArray<Import>& imports() const { return m_imports; }
    int getNumAllocations() const { return m_allocations.getSize(); }

private:
    char* m_name = nullptr;
    int32_t m_finished = 0;
    hkPointerMap<void*, const hkTypeInfo*> m_cleanupMap;
    hkArray<void*> m_cleanupOrder;
    hkArray<void*> m_allocations;
    hkArray<Chunk> m_chunks;
    hkArray<Export> m_exports;
    hkArray<Import> m_imports;
};
