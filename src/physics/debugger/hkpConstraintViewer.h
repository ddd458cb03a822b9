#pragma once
// The "Constraints" viewer: after every simulation step draws each constraint of the world,
// reached through its master entity in the active and then the inactive islands, with the
// drawer for its type. Keeps no drawing state between steps.
#include "physics/debugger/hkpPhysicsContext.h"

class hkpConstraintInstance;

class hkpConstraintViewer : public hkpWorldViewerBase, public hkpWorldPostSimulationListener {
public:
    // Attaches to the context's worlds at once.
    explicit hkpConstraintViewer(const hkArray<hkProcessContext*>& contexts);
    ~hkpConstraintViewer() override;

    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "Constraints"; }
    int getProcessTag() override { return m_tag; }

    void worldAddedCallback(hkpWorld* world) override;
    void worldRemovedCallback(hkpWorld* world) override;
    void postSimulationCallback(hkpWorld* world) override;

    void draw(const hkpConstraintInstance* constraint);

    static inline int m_tag = 0;
};
