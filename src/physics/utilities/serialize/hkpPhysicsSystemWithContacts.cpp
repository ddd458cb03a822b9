/*
 * Each filled slot of the contact list owns one reference to its record, taken on adding and given
 * back on removal or destruction; a record added twice is therefore held twice.
 */
#include "physics/utilities/serialize/hkpPhysicsSystemWithContacts.h"

#include "physics/utilities/serialize/hkpSerializedAgentNnEntry.h"

hkpPhysicsSystemWithContacts::~hkpPhysicsSystemWithContacts()
{
    for (int i = 0; i < m_contacts.getSize(); ++i) {
        if (m_contacts[i]) {
            m_contacts[i]->removeReference();
        }
    }
    m_contacts.clear();
}

void hkpPhysicsSystemWithContacts::addContact(hkpSerializedAgentNnEntry* entry)
{
    if (!entry) {
        return;
    }
    entry->addReference();
    m_contacts.pushBack(entry);
}

void hkpPhysicsSystemWithContacts::removeContact(int index)
{
    if (index < 0 || index >= m_contacts.getSize()) {
        return;
    }
    // The release comes first because removeAt overwrites the slot and the pointer would be lost.
    if (m_contacts[index]) {
        m_contacts[index]->removeReference();
    }
    m_contacts.removeAt(index);
}
