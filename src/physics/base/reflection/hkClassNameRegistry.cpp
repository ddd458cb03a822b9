/*
 * Looks up reflection records by class name through several kinds of registry. The static one
 * scans a null-terminated list, which it may first have to update in place; the dynamic ones keep
 * record pointers as integers in a name map. Bulk registration funnels into the virtual
 * registerClass, so a derived registry can add work to each record by overriding that one method.
 * The chained and renaming registries hold a reference on the registry they forward to.
 */
#include "physics/base/reflection/hkClassNameRegistry.h"

#include "physics/base/reflection/hkClassListUpdate.h"
#include "physics/base/string/hkString.h"

// Marked ready at once, so the records are used as they stand and classVersion is never acted on.
hkStaticClassNameRegistry::hkStaticClassNameRegistry(hkClass* const* classes, int classVersion, const char* name)
    : m_name(name), m_classes(classes), m_classVersion(classVersion), m_ready(1)
{
}

hkStaticClassNameRegistry::hkStaticClassNameRegistry(hkClass* const* classes, int classVersion, const char* name,
                                                     NotReady)
    : m_name(name), m_classes(classes), m_classVersion(classVersion), m_ready(0)
{
}

// Const because lookups trigger it, yet it rewrites the listed records themselves, not just this
// registry. Both lookup methods call it before reading the list.
void hkStaticClassNameRegistry::makeReady() const
{
    if (!m_ready) {
        updateClassList(m_classes, m_classVersion);
        m_ready = 1;
    }
}

const hkClass* hkStaticClassNameRegistry::getClassByName(const char* className) const
{
    makeReady();
    // A linear scan in list order, so the first of two records with the same name wins.
    for (hkClass* const* c = m_classes; *c; ++c) {
        if (hkStringCompare((*c)->getName(), className) == 0) {
            return *c;
        }
    }
    return nullptr;
}

void hkStaticClassNameRegistry::getClasses(hkArray<const hkClass*>& classes) const
{
    makeReady();
    for (hkClass* const* c = m_classes; *c; ++c) {
        classes.pushBack(*c);
    }
}

const hkClass* hkDynamicClassNameRegistry::getClassByName(const char* className) const
{
    // A missing name yields the default 0, which becomes a null pointer.
    return reinterpret_cast<const hkClass*>(m_map.get(className, uintptr_t(0)));
}

void hkDynamicClassNameRegistry::getClasses(hkArray<const hkClass*>& classes) const
{
    // Walks entries, not distinct records: a class registered under two names is appended twice.
    for (int i = m_map.getIterator(); m_map.isValid(i); i = m_map.getNext(i)) {
        classes.pushBack(reinterpret_cast<const hkClass*>(m_map.getValue(i)));
    }
}

void hkDynamicClassNameRegistry::registerClass(const hkClass* klass, const char* name)
{
    m_map.insert(name ? name : klass->getName(), reinterpret_cast<uintptr_t>(klass));
}

void hkDynamicClassNameRegistry::registerClassList(const hkClass* const* classes)
{
    for (const hkClass* const* c = classes; *c; ++c) {
        registerClass(*c, (*c)->getName());
    }
}

// Records go in under their own names, so any alias they had in the other registry is not carried
// over.
void hkDynamicClassNameRegistry::merge(const hkClassNameRegistry& other)
{
    hkArray<const hkClass*> classes;
    other.getClasses(classes);
    for (const hkClass* c : classes) {
        registerClass(c, c->getName());
    }
}

void hkDynamicClassNameRegistry::registerClassMap(const hkNameMap& classes)
{
    for (int i = classes.getIterator(); classes.isValid(i); i = classes.getNext(i)) {
        const hkClass* c = reinterpret_cast<const hkClass*>(classes.getValue(i));
        registerClass(c, c->getName());
    }
}

void* hkDefaultClassNameRegistry::create()
{
    // The cast fixes which base's address goes into the void pointer. With several bases these
    // addresses may differ, so the pointer must be cast back to hkReferencedObject and nothing
    // else.
    return static_cast<hkReferencedObject*>(hkCreateObject<hkDefaultClassNameRegistry>());
}

// The cast drops const only to take the reference; the destructor gives it back.
hkChainedClassNameRegistry::hkChainedClassNameRegistry(const hkClassNameRegistry* next) : m_nextRegistry(next)
{
    if (m_nextRegistry) {
        const_cast<hkClassNameRegistry*>(m_nextRegistry)->addReference();
    }
}

hkChainedClassNameRegistry::~hkChainedClassNameRegistry()
{
    if (m_nextRegistry) {
        const_cast<hkClassNameRegistry*>(m_nextRegistry)->removeReference();
    }
}

void hkChainedClassNameRegistry::setNextRegistry(const hkClassNameRegistry* next)
{
    // The new registry is referenced before the old one is released, so setting the same registry
    // again cannot destroy it in between.
    if (next) {
        const_cast<hkClassNameRegistry*>(next)->addReference();
    }
    if (m_nextRegistry) {
        const_cast<hkClassNameRegistry*>(m_nextRegistry)->removeReference();
    }
    m_nextRegistry = next;
}

const hkClass* hkChainedClassNameRegistry::getClassByName(const char* className) const
{
    // The call is qualified to search only this registry's map. Records found here hide those of
    // the same name further along the chain.
    const hkClass* c = hkDynamicClassNameRegistry::getClassByName(className);
    if (!c && m_nextRegistry) {
        c = m_nextRegistry->getClassByName(className);
    }
    return c;
}

ValidatedClassNameRegistry::ValidatedClassNameRegistry(const hkClassNameRegistry* classes)
{
    if (classes) {
        // merge calls the virtual registerClass, which inside this constructor body already
        // resolves to the override below, so merged records also bring in the classes they reach.
        merge(*classes);
    }
}

void ValidatedClassNameRegistry::registerClass(const hkClass* klass, const char* name)
{
    // The given class goes in first and replaces any record under that name; classes found by
    // validate are added only where their name is free.
    hkDynamicClassNameRegistry::registerClass(klass, name);
    hkNameMap visited;
    validate(klass, visited);
}

hkResult ValidatedClassNameRegistry::validate(const hkClass* klass, hkNameMap& visited)
{
    // Explicit stack: parent first, then each member's class, depth first.
    hkArray<const hkClass*> stack;
    stack.pushBack(klass);
    while (!stack.isEmpty()) {
        const hkClass* c = stack.back();
        stack.popBack();
        // findKey answers an index at or beyond the capacity when the name is absent. Marking by
        // name ends cycles.
        if (!c || !c->getName() || visited.findKey(c->getName()) < visited.getCapacity()) {
            continue;
        }
        const char* n = c->getName();
        // A class that is not registered here is still walked, so the classes behind it are
        // reached.
        if (!hkClassNameEquals(n, "hkClass") && !hkClassNameEquals(n, "hkClassEnum") && !getClassByName(n)) {
            hkDynamicClassNameRegistry::registerClass(c, n);
        }
        visited.insert(n, 1);
        for (int i = c->getNumDeclaredMembers() - 1; i >= 0; --i) {
            if (c->getDeclaredMember(i).m_class) {
                stack.pushBack(c->getDeclaredMember(i).m_class);
            }
        }
        // Pushed last so that it is popped first; a null parent is skipped at the top of the loop.
        stack.pushBack(c->getParent());
    }
    return HK_SUCCESS;
}

bool hkClassNameEquals(const char* a, const char* b)
{
    return hkStringCompare(a, b) == 0;
}

hkRenamedClassNameRegistry::hkRenamedClassNameRegistry(const Rename* renames, const hkClassNameRegistry* wrapped)
    : m_originalRegistry(wrapped)
{
    for (const Rename* r = renames; r && r->oldName; ++r) {
        // The map holds the address of the new name, not its text, so those strings must outlive
        // this registry.
        m_renames.insert(r->oldName, reinterpret_cast<uintptr_t>(r->newName));
    }
    if (m_originalRegistry) {
        const_cast<hkClassNameRegistry*>(m_originalRegistry)->addReference();
    }
}

hkRenamedClassNameRegistry::~hkRenamedClassNameRegistry()
{
    if (m_originalRegistry) {
        const_cast<hkClassNameRegistry*>(m_originalRegistry)->removeReference();
    }
}

const char* hkRenamedClassNameRegistry::getName() const
{
    return m_originalRegistry ? m_originalRegistry->getName() : nullptr;
}

const hkClass* hkRenamedClassNameRegistry::getClassByName(const char* className) const
{
    // A name without a rename falls back to itself. Only one step is taken: with A to B and B to
    // C, asking for A looks up B.
    const char* name = reinterpret_cast<const char*>(m_renames.get(className, reinterpret_cast<uintptr_t>(className)));
    return m_originalRegistry ? m_originalRegistry->getClassByName(name) : nullptr;
}

// Records are listed as the wrapped registry gives them; the renames affect lookups by name only.
void hkRenamedClassNameRegistry::getClasses(hkArray<const hkClass*>& classes) const
{
    if (m_originalRegistry) {
        m_originalRegistry->getClasses(classes);
    }
}
