/*
 * Turns classes of the following version into classes of this one on demand. A look-up that misses
 * the own map translates the asked name, finds the class further down the chain and copies it with
 * copyClass, which notes in a CopyPass where the copy still points at foreign classes.
 * getClassByName works through those notes, redirecting each pointer to a class of this registry
 * and copying more classes where one is lacking. Registration and layout come last, so a pass that
 * fails midway registers nothing.
 */
#include "physics/base/serialize/hkBindingClassNameRegistry.h"

#include <cstring>
#include <new>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/serialize/hkPointerIndex.h"
#include "physics/base/string/hkString.h"

// One copy operation: where the copies point (each location under the class it points at), the
// classes pointed at in the order first met, and the copies made, by their old names.
class CopyPass {
public:
    // The location must stay valid until the pass ends, because the redirected pointer is later
    // written through it. A null target, such as the parent of a root class, needs no redirecting
    // and is left out.
    void track(const hkClass* target, const hkClass** location)
    {
        if (target) {
            m_index.trackLocation(const_cast<hkClass*>(target), reinterpret_cast<void**>(const_cast<hkClass**>(location)));
            m_pending.pushBack(target);
        }
    }

    hkPointerIndex m_index;
    // Gets one entry per tracked location, so a class can stand here several times; its first turn
    // redirects the locations noted so far.
    hkArray<const hkClass*> m_pending;
    hkNameMap m_copies;
    hkArray<hkClass*> m_order;
};

namespace {

using Rename = hkRenamedClassNameRegistry::Rename;

} // namespace

hkBindingClassNameRegistry::hkBindingClassNameRegistry(const Rename* renames, const hkClassNameRegistry* next)
    : hkChainedClassNameRegistry(next), m_next(next)
{
    registerRenames(renames);
}

// Only raw memory is returned: the classes, enums and members built inside the blocks get no
// destructor call. Class pointers handed out by look-ups die with the registry.
hkBindingClassNameRegistry::~hkBindingClassNameRegistry()
{
    hkThreadMemory& memory = hkThreadMemory::getInstance();
    for (void* b : m_blocks) {
        memory.deallocateSized(b);
    }
}

void hkBindingClassNameRegistry::registerRenameMap(const hkNameMap& oldToNew)
{
    for (int i = oldToNew.getIterator(); oldToNew.isValid(i); i = oldToNew.getNext(i)) {
        const char* newName = reinterpret_cast<const char*>(oldToNew.getValue(i));
        m_oldToNew.insert(oldToNew.getKey(i), oldToNew.getValue(i));
        m_newToOld.insert(newName, reinterpret_cast<uintptr_t>(oldToNew.getKey(i)));
    }
}

void hkBindingClassNameRegistry::registerRenames(const Rename* renames)
{
    // A null list is accepted as empty. An entry with an old name but no new one is skipped
    // without ending the list.
    for (const Rename* r = renames; r && r->oldName; ++r) {
        if (r->newName) {
            m_oldToNew.insert(r->oldName, reinterpret_cast<uintptr_t>(r->newName));
            m_newToOld.insert(r->newName, reinterpret_cast<uintptr_t>(r->oldName));
        }
    }
}

// A name without a rename comes back unchanged, as the pointer passed in. With the pair {"A",
// "B"}, "B" gives "A" and "C" gives "C".
const char* hkBindingClassNameRegistry::oldNameOf(const char* newName) const
{
    return reinterpret_cast<const char*>(m_newToOld.get(newName, reinterpret_cast<uintptr_t>(newName)));
}

const hkClass* hkBindingClassNameRegistry::getClassByNameLocal(const char* className) const
{
    return hkDynamicClassNameRegistry::getClassByName(className);
}

// Each block is recorded in m_blocks at once, so callers may give up halfway without freeing
// anything. The memory is zeroed; null means the allocation failed.
void* hkBindingClassNameRegistry::allocate(int bytes) const
{
    void* p = hkThreadMemory::getInstance().allocateSized(bytes, HK_MEMORY_CLASS_PACKFILE);
    if (p) {
        std::memset(p, 0, size_t(bytes));
        m_blocks.pushBack(p);
    }
    return p;
}

const char* hkBindingClassNameRegistry::duplicate(const char* text) const
{
    if (!text) {
        return nullptr;
    }
    const int n = int(std::strlen(text)) + 1;
    char* copy = static_cast<char*>(allocate(n));
    if (copy) {
        std::memcpy(copy, text, size_t(n));
    }
    return copy;
}

namespace {

// The duplicating function comes in as a parameter because duplicate is private and this is a free
// function; copyClass passes a lambda that has access.
hkClassEnum copyEnumInto(const hkClassEnum& e, hkClassEnum::Item* items,
                         const char* (*dup)(const hkBindingClassNameRegistry*, const char*),
                         const hkBindingClassNameRegistry* owner)
{
    for (int i = 0; i < e.getNumItems(); ++i) {
        items[i].m_value = e.getItem(i).m_value;
        items[i].m_name = dup(owner, e.getItem(i).m_name);
    }
    return hkClassEnum{dup(owner, e.m_name), items, e.m_numItems, nullptr, e.m_flags};
}

} // namespace

// Copies one class without following its pointers: on return the parent and member classes are
// still those of the following version, and the pass knows where each of them is stored. The
// caller must redirect them before the copy is used.
hkClass* hkBindingClassNameRegistry::copyClass(const hkClass& klass, CopyPass& pass) const
{
    auto dup = [](const hkBindingClassNameRegistry* self, const char* t) { return self->duplicate(t); };
    auto* copy = static_cast<hkClass*>(allocate(int(sizeof(hkClass))));
    const int numEnums = klass.getNumDeclaredEnums();
    const int numMembers = klass.getNumDeclaredMembers();
    auto* enums = numEnums > 0 ? static_cast<hkClassEnum*>(allocate(numEnums * int(sizeof(hkClassEnum)))) : nullptr;
    auto* members =
        numMembers > 0 ? static_cast<hkClassMember*>(allocate(numMembers * int(sizeof(hkClassMember)))) : nullptr;
    if (!copy || (numEnums > 0 && !enums) || (numMembers > 0 && !members)) {
        return nullptr;
    }
    auto copyEnum = [&](const hkClassEnum& e, hkClassEnum* into) {
        auto* items = e.getNumItems() > 0
                          ? static_cast<hkClassEnum::Item*>(allocate(e.getNumItems() * int(sizeof(hkClassEnum::Item))))
                          : nullptr;
        new (into) hkClassEnum(copyEnumInto(e, items, dup, this));
    };
    for (int i = 0; i < numEnums; ++i) {
        copyEnum(klass.getDeclaredEnum(i), &enums[i]);
    }
    // enums declared elsewhere: copied once per class copy, shared by its members
    hkArray<const hkClassEnum*> foreign;
    hkArray<hkClassEnum*> foreignCopies;
    for (int i = 0; i < numMembers; ++i) {
        const hkClassMember& m = klass.getDeclaredMember(i);
        members[i] = m;
        members[i].m_name = duplicate(m.m_name);
        // Attributes are not duplicated, so the copy must not keep a pointer to those of the
        // source class.
        members[i].m_attributes = nullptr;
        if (m.m_enum) {
            const hkClassEnum* own = klass.m_declaredEnums;
            // An enum inside the class's own table keeps its position: a member pointing at own +
            // 2 gets &enums[2]. An enum outside that range belongs to another class and is copied
            // separately.
            if (own && m.m_enum >= own && m.m_enum < own + numEnums) {
                members[i].m_enum = &enums[m.m_enum - own];
            } else {
                // foreign and foreignCopies run in parallel: the copy of foreign[k] is
                // foreignCopies[k].
                int k = 0;
                while (k < foreign.getSize() && foreign[k] != m.m_enum) {
                    ++k;
                }
                if (k == foreign.getSize()) {
                    auto* e = static_cast<hkClassEnum*>(allocate(int(sizeof(hkClassEnum))));
                    copyEnum(*m.m_enum, e);
                    foreign.pushBack(m.m_enum);
                    foreignCopies.pushBack(e);
                }
                members[i].m_enum = foreignCopies[k];
            }
        }
    }
    // the defaults block runs to the end of the last declared member's default
    const void* defaults = nullptr;
    if (klass.getDefaults()) {
        // The block starts with one 32-bit offset per declared member, -1 meaning no default. With
        // offsets {12, 16, -1} and a second member of 4 bytes, the scan stops at index 1 and
        // copies 16 + 4 = 20 bytes, offsets included.
        for (int i = numMembers - 1; i >= 0; --i) {
            int32_t offset;
            std::memcpy(&offset, static_cast<const char*>(klass.getDefaults()) + 4 * i, 4);
            if (offset != -1) {
                const int size = klass.getDeclaredMember(i).getSizeInBytes();
                const int length = offset + (size > 0 ? size : 0);
                if (void* block = allocate(length > 0 ? length : 1)) {
                    std::memcpy(block, klass.getDefaults(), size_t(length));
                    defaults = block;
                }
                break;
            }
        }
    }
    const char* oldName = duplicate(oldNameOf(klass.getName()));
    new (copy) hkClass(oldName, klass.getParent(), 0, nullptr, klass.getNumDeclaredInterfaces(), enums, numEnums,
                       members, numMembers, defaults, nullptr, klass.getFlags());
    // Tracked only after construction, since the parent pointer does not exist in the copy before
    // that.
    pass.track(copy->m_parent, &copy->m_parent);
    for (int i = 0; i < numMembers; ++i) {
        pass.track(members[i].m_class, &members[i].m_class);
    }
    pass.m_copies.insert(oldName, reinterpret_cast<uintptr_t>(copy));
    pass.m_order.pushBack(copy);
    return copy;
}

// Although const, a look-up can add classes and memory to the registry. With the rename {"A",
// "B"}, asking for "A" finds "B" down the chain and registers a copy named "A", which the next
// look-up finds at the top of this method.
const hkClass* hkBindingClassNameRegistry::getClassByName(const char* className) const
{
    if (const hkClass* local = getClassByNameLocal(className)) {
        return local;
    }
    if (!m_next || !className) {
        return nullptr;
    }
    const char* newName = reinterpret_cast<const char*>(m_oldToNew.get(className, reinterpret_cast<uintptr_t>(className)));
    const hkClass* found = hkChainedClassNameRegistry::getClassByName(newName);
    if (!found) {
        return nullptr;
    }
    CopyPass pass;
    if (!copyClass(*found, pass)) {
        return nullptr;
    }
    // Every class the copies point at becomes this registry's class of its old name: one it
    // has, one copied in this pass, or a new copy (which may point at further classes).
    for (int k = 0; k < pass.m_pending.getSize(); ++k) {
        const hkClass* target = pass.m_pending[k];
        if (pass.m_index.firstEntry(target) < 0) {
            continue; // already pointed elsewhere
        }
        const char* old = oldNameOf(target->getName());
        const hkClass* existing = getClassByNameLocal(old);
        // Copies of this pass are not registered yet, so they are looked up here by old name. This
        // also ends recursion: a class with a pointer to its own type finds its own copy instead
        // of being copied again.
        if (!existing) {
            existing = reinterpret_cast<const hkClass*>(pass.m_copies.get(old, uintptr_t(0)));
        }
        if (!existing) {
            existing = copyClass(*target, pass);
        }
        if (!existing) {
            return nullptr;
        }
        pass.m_index.replaceTarget(target, const_cast<hkClass*>(existing));
    }
    auto* self = const_cast<hkBindingClassNameRegistry*>(this);
    for (hkClass* copy : pass.m_order) {
        self->registerClass(copy, copy->getName());
    }
    // Layout waits until the pointers are redirected, so that it works from the parents and member
    // classes of this registry. The shared map carries finished layouts from one copy to the next.
    hkStructureLayout::LayoutDoneMap done;
    for (hkClass* copy : pass.m_order) {
        hkStructureLayout().computeMemberOffsetsIfNeeded(*copy, done);
    }
    return getClassByNameLocal(className) ? getClassByNameLocal(className) : found;
}
