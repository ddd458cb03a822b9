#pragma once
// The classes of an older data version, produced from the following version's classes: a class
// asked for by its old name is found under its new name further down the chain, then copied into
// this registry under the old name together with every class it reaches that this registry does
// not have yet, and laid out for the running program. The copies (names, enums, members and
// defaults duplicated) belong to the registry.
#include "physics/base/container/hkArray.h"
#include "physics/base/reflection/hkClassNameRegistry.h"
#include "physics/base/reflection/hkNameMap.h"

class hkBindingClassNameRegistry : public hkChainedClassNameRegistry {
public:
    // renames: {old, new} pairs ended by a null old name; next: the following version's classes.
    hkBindingClassNameRegistry(const hkRenamedClassNameRegistry::Rename* renames, const hkClassNameRegistry* next);
    ~hkBindingClassNameRegistry() override;

    // From the own map; otherwise the class of the translated name further down the chain, copied
    // in under the asked name (this and later look-ups return the copy). Null when none has it.
    const hkClass* getClassByName(const char* className) const override;
    // The own map only.
    const hkClass* getClassByNameLocal(const char* className) const;
    // Old name -> new name entries (the names are borrowed).
    void registerRenameMap(const hkNameMap& oldToNew);
    void registerRenames(const hkRenamedClassNameRegistry::Rename* renames);

    // The name a class of the following version has in this one.
    const char* oldNameOf(const char* newName) const;

private:
    hkClass* copyClass(const hkClass& klass, class CopyPass& pass) const;
    void* allocate(int bytes) const;
    const char* duplicate(const char* text) const;

    const hkClassNameRegistry* m_next;
    hkNameMap m_oldToNew;
    hkNameMap m_newToOld;
    mutable hkArray<void*> m_blocks; // every copy's memory, freed with the registry
};
