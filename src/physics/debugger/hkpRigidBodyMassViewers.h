#pragma once
// Mass-property viewers, drawn in immediate mode after every simulation step: "Center of Mass"
// draws each body's centre of mass with its three unit axes, "Inertia Tensors" the solid box
// with the body's mass and principal inertia (1% larger). Bodies without mass are tracked but
// never drawn.
#include "physics/base/container/hkArray.h"
#include "physics/debugger/hkpPhysicsContext.h"
#include "physics/utilities/display/hkDisplayGeometry.h"

// Tracks the entities of every attached world, in the order they were added.
class hkpRigidBodyTrackingViewer : public hkpWorldViewerBase,
                                   public hkpEntityListener,
                                   public hkpWorldPostSimulationListener {
public:
    explicit hkpRigidBodyTrackingViewer(const hkArray<hkProcessContext*>& contexts)
        : hkpWorldViewerBase(contexts)
    {
    }
    ~hkpRigidBodyTrackingViewer() override;

    void init() override;
    void worldAddedCallback(hkpWorld* world) override;
    void worldRemovedCallback(hkpWorld* world) override;
    void onEntityAdded(hkpEntity* entity) override { m_entities.pushBack(entity); }
    void onEntityRemoved(hkpEntity* entity) override;

    // 1 / inverse mass, or 0 for a body without mass.
    static float massOf(const hkpEntity* entity);

    hkArray<hkpEntity*> m_entities;

protected:
    // Detaches from every world; the most-derived destructor calls it while its overrides live.
    void detachAll();
};

class hkpRigidBodyCentreOfMassViewer : public hkpRigidBodyTrackingViewer {
public:
    explicit hkpRigidBodyCentreOfMassViewer(const hkArray<hkProcessContext*>& contexts)
        : hkpRigidBodyTrackingViewer(contexts)
    {
    }
    ~hkpRigidBodyCentreOfMassViewer() override { detachAll(); }
    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "Center of Mass"; }
    int getProcessTag() override { return m_tag; }
    void postSimulationCallback(hkpWorld* world) override;
    static inline int m_tag = 0;
};

class hkpRigidBodyInertiaViewer : public hkpRigidBodyTrackingViewer {
public:
    explicit hkpRigidBodyInertiaViewer(const hkArray<hkProcessContext*>& contexts)
        : hkpRigidBodyTrackingViewer(contexts)
    {
    }
    ~hkpRigidBodyInertiaViewer() override;
    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "Inertia Tensors"; }
    int getProcessTag() override { return m_tag; }
    void postSimulationCallback(hkpWorld* world) override;

    // Half extents of the box of that mass and local inertia, 1% larger; an edge whose square
    // comes out negative has length 0.
    static hkVector4 inertiaBoxHalfExtents(float mass, const hkMatrix3& inertiaLocal);

    static inline int m_tag = 0;
    hkArray<hkDisplayBox*> m_boxes;
};
