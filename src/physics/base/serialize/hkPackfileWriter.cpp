/*
 * Gathers the objects reachable from a contents object into a list of pending writes, each with
 * its class and section. Section placements and imports are consulted during that walk, so
 * placements must be made before the contents are set. collectObject finds an object's pointers by
 * writing it to a stream that keeps only positions, then visits each target and finally the
 * object's class record. The index map shared by these methods ends cycles and keeps an object
 * from being listed twice.
 */
#include "physics/base/serialize/hkPackfileWriter.h"

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/serialize/hkPlatformObjectWriter.h"
#include "physics/base/stream/hkOffsetOnlyStreamWriter.h"
#include "physics/base/string/hkString.h"
#include "physics/base/system/hkError.h"

// Values in m_objectIndex: 0 or more is a position in m_pendingWrites, -1 is an object that is not
// written, and -2 is an import. Lookups use -3 as the default to tell an object not yet seen. The
// entries made here also end the walk from class to class record, because collectObject returns at
// once for hkClassClass.
hkPackfileWriter::hkPackfileWriter() : m_contentsIndex(-1), m_contentsClassIndex(-1), m_objectCount(0), m_classCount(0)
{
    // the classes of class records are never written
    m_objectIndex.insert(&hkClassEnumClass, -1);
    m_objectIndex.insert(&hkClassMemberClass, -1);
    m_objectIndex.insert(&hkClassClass, -1);
}

hkPackfileWriter::~hkPackfileWriter()
{
    for (char* tag : m_sectionTags) {
        hkThreadMemory::getInstance().deallocateSized(tag);
    }
}

// Indexes follow the order in which tags are first used; a known tag returns its existing index.
// The result is -1 if the tag cannot be copied.
int hkPackfileWriter::sectionIndexForTag(const char* tag)
{
    uintptr_t index = 0;
    if (m_sectionIndexByTag.get(tag, &index) == HK_SUCCESS) {
        return int(index);
    }
    char* copy = hkStringDuplicate(tag);
    if (!copy) {
        return -1;
    }
    const int next = m_sectionTags.getSize();
    m_sectionTags.pushBack(copy);
    // The key is the writer's own copy, which lives until the destructor, so the entry does not
    // depend on the caller's string.
    m_sectionIndexByTag.insert(copy, uintptr_t(next));
    return next;
}

void hkPackfileWriter::placeObjectInSection(const void* object, const char* tag)
{
    m_sectionForObject.insert(object, sectionIndexForTag(tag));
}

void hkPackfileWriter::placeClassInSection(const hkClass* klass, const char* tag)
{
    const int index = sectionIndexForTag(tag);
    m_sectionForClassName.insert(klass->getName(), uintptr_t(index));
}

void hkPackfileWriter::declareImport(const void* object, const char* name)
{
    const int existing = m_objectIndex.getWithDefault(object, -1);
    if (existing >= 0) {
        // An object already collected keeps its slot, marked -2 as its section, because removing
        // it would shift the positions stored for later objects. One not yet collected is stopped
        // by the -2 in the index.
        m_pendingWrites[existing].m_sectionIndex = -2;
    }
    m_objectIndex.insert(object, -2);
    m_importNames.insert(object, name);
}

void hkPackfileWriter::declareExport(const void* object, const char* name)
{
    m_exportNames.insert(object, name);
}

// A placement of the object itself wins, then one of the declared class or its nearest placed
// ancestor, then the default tag. If B derives from A and only A is placed, an object declared as
// B goes to A's section. The declared class counts here, not the real one found through the
// registry.
int hkPackfileWriter::chooseSection(const void* reachedObject, const hkClass& declaredClass, const char* defaultTag)
{
    int index = -1;
    if (m_sectionForObject.get(reachedObject, &index) == HK_SUCCESS) {
        return index;
    }
    for (const hkClass* c = &declaredClass; c; c = c->getParent()) {
        uintptr_t v = 0;
        if (m_sectionForClassName.get(c->getName(), &v) == HK_SUCCESS) {
            return int(v);
        }
    }
    return sectionIndexForTag(defaultTag);
}

void hkPackfileWriter::setContentsWithRegistry(const void* object, const hkClass& klass,
                                               const hkVtableClassRegistry* registry, AddObjectListener* listener)
{
    collectObject(object, klass, registry, listener, "__data__");
    // Both lookups must follow the collection that fills the index; either gives -1 when its
    // record is not among the pending writes.
    m_contentsIndex = m_objectIndex.getWithDefault(object, -1);
    m_contentsClassIndex = m_objectIndex.getWithDefault(&klass, -1);
}

void hkPackfileWriter::setContents(const void* object, const hkClass& klass, AddObjectListener* listener)
{
    const hkVtableClassRegistry* registry = nullptr;
    if (hkBuiltinTypeRegistry* builtin = hkBuiltinTypeRegistry::getInstancePtr()) {
        registry = builtin->getVtableClassRegistry();
    }
    setContentsWithRegistry(object, klass, registry, listener);
}

// Returns 1 when the caller should go on to list the object, and 0 when it is a second class or
// enum record of a known name, which then shares the first one's index. Classes with differing
// signatures are reported but still merged; enums are matched by name alone.
int hkPackfileWriter::mergeMetadata(const void* object, const hkClass& klass)
{
    const bool isEnum = hkStringCompare(klass.getName(), "hkClassEnum") == 0;
    const bool isClass = hkStringCompare(klass.getName(), "hkClass") == 0;
    if (!isEnum && !isClass) {
        return 1;
    }
    hkNameMap& byName = isEnum ? m_enumByName : m_classByName;
    const char* name = isEnum ? static_cast<const hkClassEnum*>(object)->getName()
                              : static_cast<const hkClass*>(object)->getName();
    uintptr_t registered = 0;
    if (byName.get(name, &registered) != HK_SUCCESS) {
        byName.insert(name, reinterpret_cast<uintptr_t>(object));
        return 1;
    }
    const void* first = reinterpret_cast<const void*>(registered);
    if (isClass &&
        static_cast<const hkClass*>(object)->getSignature() != static_cast<const hkClass*>(first)->getSignature()) {
        hkError::report(hkError::MESSAGE_ERROR, 0x2518721c,
                        "Conflicting metadata found. Perhaps you have called setContents on data which has not been "
                        "updated to the current version.",
                        __FILE__, __LINE__);
    }
    m_objectIndex.insert(object, m_objectIndex.getWithDefault(first, -1));
    m_replacements.insert(object, first);
    return 0;
}

void hkPackfileWriter::collectObject(const void* object, const hkClass& declaredClass,
                                     const hkVtableClassRegistry* registry, AddObjectListener* listener,
                                     const char* defaultTag)
{
    if (!object || m_objectIndex.getWithDefault(object, -3) != -3) {
        return;
    }
    const hkClass* real = &declaredClass;
    // The declared class may be only a base of an object with a vtable, so the registry must name
    // the real one. Without a registry, or for an unknown object, it is recorded as skipped and
    // not written.
    if (declaredClass.hasVtable()) {
        real = registry ? registry->getClassFromVirtualInstance(object) : nullptr;
    }
    if (!real) {
        m_objectIndex.insert(object, -1);
        m_skipped.pushBack({object, &declaredClass});
        return;
    }
    // The listener may exchange the object or its class, or clear either to leave the object out.
    // The original address is kept because the file's other pointers still refer to it.
    const void* reached = object;
    if (listener) {
        listener->addObjectCallback(object, real);
    }
    if (!object || !real) {
        m_objectIndex.insert(reached, -1);
        return;
    }
    if (!mergeMetadata(object, *real)) {
        if (object != reached) {
            m_objectIndex.insert(reached, m_objectIndex.getWithDefault(object, -1));
        }
        return;
    }
    const bool replaced = object != reached;
    if (replaced && m_objectIndex.getWithDefault(object, -3) != -3) {
        return;
    }
    const int n = m_pendingWrites.getSize();
    // The index is set before any target is visited, which ends cycles: if A points to B and B
    // back to A, A gets 0, B gets 1, and the return to A finds 0 and stops.
    m_objectIndex.insert(reached, n);
    if (replaced) {
        m_objectIndex.insert(object, n);
        m_replacements.insert(object, reached);
    }
    m_pendingWrites.pushBack({object, real, reached, &declaredClass, chooseSection(reached, declaredClass, defaultTag), -1});
    if (real == &hkClassClass) {
        ++m_classCount;
    } else {
        ++m_objectCount;
    }

    // the object's pointers, found by writing it where only the positions are kept
    hkRelocationInfo relocations;
    {
        hkOffsetOnlyStreamWriter counter;
        hkPlatformObjectWriter writer(hkStructureLayout::HostLayoutRules);
        // The running layout is used because the object is read from memory here; only the
        // relocations are kept from this pass.
        writer.writeObject(&counter, object, *real, relocations);
    }
    for (int i = 0; i < relocations.m_global.getSize(); ++i) {
        const hkRelocationInfo::Global g = relocations.m_global[i];
        // A target without a class cannot be walked, so it is passed over.
        if (g.m_toAddress && g.m_toClass) {
            collectObject(g.m_toAddress, *g.m_toClass, registry, listener, defaultTag);
        }
    }
    // The class record goes through the same walk, so the records it points to are collected as
    // well, with "__types__" as their default section.
    collectObject(real, hkClassClass, registry, listener, "__types__");
}
