#pragma once
// A physics system that also carries the saved contact points of its world's pairs, so that a
// world rebuilt from it continues with its contacts in place.
#include "physics/base/container/hkArray.h"
#include "physics/dynamics/system/hkpPhysicsSystem.h"

class hkpSerializedAgentNnEntry;

class hkpPhysicsSystemWithContacts : public hkpPhysicsSystem {
public:
    hkpPhysicsSystemWithContacts() = default;
    // Loaded in place: the stored arrays stay as they are.
    explicit hkpPhysicsSystemWithContacts(hkFinishLoadedObjectFlag f) : hkpPhysicsSystem(f), m_contacts(f) {}
    // Releases every saved contact record.
    ~hkpPhysicsSystemWithContacts() override;

    // Saved contacts name bodies of one particular world: the system is not cloned.
    hkpPhysicsSystem* clone() const override { return nullptr; }
    bool hasContacts() const override { return true; }

    // Null is ignored; otherwise the record is referenced and appended.
    void addContact(hkpSerializedAgentNnEntry* entry);
    // Releases that record and moves the last into its place; out of range is ignored.
    void removeContact(int index);
    const hkArray<hkpSerializedAgentNnEntry*>& getContacts() const { return m_contacts; }

    hkArray<hkpSerializedAgentNnEntry*> m_contacts;
};
