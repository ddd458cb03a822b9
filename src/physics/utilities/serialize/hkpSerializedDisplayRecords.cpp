/*
 * Keeps lists of display markers and body transforms that share ownership of what they point to:
 * adding takes a reference, and the list's destructor releases it.
 */
#include "physics/utilities/serialize/hkpSerializedDisplayRecords.h"

#include "physics/dynamics/entity/hkpRigidBody.h"

hkpSerializedDisplayMarkerList::~hkpSerializedDisplayMarkerList()
{
    for (int i = 0; i < m_markers.getSize(); ++i) {
        if (m_markers[i]) {
            m_markers[i]->removeReference();
        }
    }
}

void hkpSerializedDisplayMarkerList::addMarker(hkpSerializedDisplayMarker* marker)
{
    // Null is ignored and takes no slot. A marker added twice is stored twice with two references,
    // matching the destructor's two releases.
    if (marker) {
        marker->addReference();
        m_markers.pushBack(marker);
    }
}

hkpSerializedDisplayRbTransforms::~hkpSerializedDisplayRbTransforms()
{
    for (int i = 0; i < m_transforms.getSize(); ++i) {
        if (m_transforms[i].m_rb) {
            m_transforms[i].m_rb->removeReference();
        }
    }
}

void hkpSerializedDisplayRbTransforms::addTransform(hkpRigidBody* body, const hkTransform& localToDisplay)
{
    if (body) {
        body->addReference();
        m_transforms.pushBack(hkpSerializedDisplayRbTransformsDisplayTransformPair{body, localToDisplay});
    }
}
