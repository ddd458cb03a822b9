#pragma once
// Display information that travels beside physics data: markers (a transform each, gathered in a
// list) and per-body display transforms. Each record holds one reference on every object it
// names and releases them when destroyed.
#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkTransform.h"
#include "physics/base/object/hkReferencedObject.h"

class hkpRigidBody;

class hkpSerializedDisplayMarker : public hkReferencedObject {
public:
    hkpSerializedDisplayMarker() { m_transform.setIdentity(); }
    explicit hkpSerializedDisplayMarker(hkFinishLoadedObjectFlag f) : hkReferencedObject(f) {}

    hkTransform m_transform;
};

class hkpSerializedDisplayMarkerList : public hkReferencedObject {
public:
    hkpSerializedDisplayMarkerList() = default;
    explicit hkpSerializedDisplayMarkerList(hkFinishLoadedObjectFlag f) : hkReferencedObject(f), m_markers(f) {}
    ~hkpSerializedDisplayMarkerList() override;

    // Referenced and appended (null is ignored).
    void addMarker(hkpSerializedDisplayMarker* marker);

    hkArray<hkpSerializedDisplayMarker*> m_markers;
};

struct hkpSerializedDisplayRbTransformsDisplayTransformPair {
    hkpRigidBody* m_rb; // counted
    hkTransform m_localToDisplay;
};

class hkpSerializedDisplayRbTransforms : public hkReferencedObject {
public:
    hkpSerializedDisplayRbTransforms() = default;
    explicit hkpSerializedDisplayRbTransforms(hkFinishLoadedObjectFlag f) : hkReferencedObject(f), m_transforms(f) {}
    ~hkpSerializedDisplayRbTransforms() override;

    // The body is referenced (null is ignored).
    void addTransform(hkpRigidBody* body, const hkTransform& localToDisplay);

    hkArray<hkpSerializedDisplayRbTransformsDisplayTransformPair> m_transforms;
};
