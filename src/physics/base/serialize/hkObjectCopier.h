#pragma once
// Writes reflected objects in another platform's layout (pointer size, byte order, class
// layout rules), recording where pointers must be patched, and copies an object graph into
// one memory block.
#include <cstdint>

#include "physics/base/container/hkPointerMap.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/serialize/hkRelocationInfo.h"

class hkClass;
class hkClassMember;
class hkOArchive;
class hkStreamWriter;
class hkTypeInfoRegistry;
class hkVtableClassRegistry;

class hkObjectCopier : public hkReferencedObject {
public:
    enum ObjectCopierFlags : int {
        FLAG_NONE = 0,
        // Members flagged SERIALIZE_IGNORED are written with their default value.
        FLAG_APPLY_DEFAULT_IF_SERIALIZE_IGNORED = 1,
        // Members flagged SERIALIZE_IGNORED are written as zero bytes of their target size.
        FLAG_RESPECT_SERIALIZE_IGNORED = 2,
    };

    hkObjectCopier(const hkStructureLayout::LayoutRules& source, const hkStructureLayout::LayoutRules& target,
                   int flags = FLAG_NONE);

    // Writes the object (read in the source layout through sourceClass) in the target layout of
    // targetClass at the writer's position, followed by what it owns (strings, array contents),
    // each block padded to 16 bytes. Pointers become zero bytes with their fixups recorded in
    // relocations; the object is recorded with its class. The writer must seek and tell.
    // HK_FAILURE when the stream reports an error.
    virtual hkResult copyObject(const void* source, const hkClass& sourceClass, hkStreamWriter* writer,
                                const hkClass& targetClass, hkRelocationInfo& relocations);

    int getAllocationTag() const override { return HK_MEMORY_CLASS_BASE; }
    const hkStructureLayout::LayoutRules& getSourceRules() const { return m_source; }
    const hkStructureLayout::LayoutRules& getTargetRules() const { return m_target; }

    // The object's body only (inherited members too), from the writer's position to the target
    // object size; returns that start position.
    int writeBody(const void* source, const hkClass& sourceClass, hkOArchive& archive, const hkClass& targetClass);
    // What the body's pointers and arrays reach, appended at the writer's position.
    void writeExtras(const void* source, const hkClass& sourceClass, hkOArchive& archive, const hkClass& targetClass,
                     int start, hkRelocationInfo& relocations, int depth);

private:
    void writeDefault(const hkClass& klass, int memberIndex, hkOArchive& archive, int at);
    void writeZeros(const hkClassMember& member, hkOArchive& archive);
    void writePlain(int type, int elementSize, int count, const void* source, hkOArchive& archive);
    void writeUlongs(const void* source, int count, hkOArchive& archive);
    void writeString(const char* text, int slot, hkOArchive& archive, hkRelocationInfo& relocations);

    hkStructureLayout::LayoutRules m_source;
    hkStructureLayout::LayoutRules m_target;
    int m_flags;
    bool m_byteSwap;
};

// Appends zero bytes until the writer's position is a multiple of 16.
void hkPadTo16(hkStreamWriter* writer);

// Copies object and everything it reaches (classes with a virtual table are looked up through
// registry by the object's table) into one block from the thread memory (sized allocation, data
// tag; the caller frees it with deallocateSized), its pointers patched to the copies. Targets
// found in copiedMap point at their mapped copy instead; every copied object is entered there.
// With finishRegistry every copy is finished by class name. Null when nothing was written.
void* copyIntoSingleBlock(const void* object, const hkClass& klass, hkPointerMap<const void*, void*>* copiedMap,
                          const hkVtableClassRegistry* registry, const hkTypeInfoRegistry* finishRegistry,
                          int copierFlags);
