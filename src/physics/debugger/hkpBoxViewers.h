#pragma once
// Box viewers drawn in immediate mode after every simulation step: "Simulation Islands" draws a
// box around each active (blue) and inactive (green) island, "Broadphase" the box of every
// object in the broadphase (red), "Midphase" the boxes a collidable keeps for the children of its
// compound shape (orange). Their box arrays persist from step to step.
#include "physics/base/container/hkArray.h"
#include "physics/debugger/hkpPhysicsContext.h"
#include "physics/utilities/display/hkDisplayGeometry.h"

class hkpSimulationIsland;
struct hkAabbUint32;
struct hkpAabb32Info;

// Attaches its post-simulation listener to the context's worlds at once.
class hkpWorldBoxViewerBase : public hkpWorldViewerBase, public hkpWorldPostSimulationListener {
public:
    explicit hkpWorldBoxViewerBase(const hkArray<hkProcessContext*>& contexts);
    ~hkpWorldBoxViewerBase() override;
    void worldAddedCallback(hkpWorld* world) override;
    void worldRemovedCallback(hkpWorld* world) override;

protected:
    // Resizes the persistent boxes to n (surplus ones destroyed); false without memory.
    static bool resizeBoxes(hkArray<hkDisplayAABB*>& boxes, int n);
    void sendBoxes(const hkArray<hkDisplayAABB*>& boxes, uint32_t color);
    static void destroyBoxes(hkArray<hkDisplayAABB*>& boxes);
};

class hkpSimulationIslandViewer : public hkpWorldBoxViewerBase {
public:
    explicit hkpSimulationIslandViewer(const hkArray<hkProcessContext*>& contexts)
        : hkpWorldBoxViewerBase(contexts)
    {
    }
    ~hkpSimulationIslandViewer() override;
    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "Simulation Islands"; }
    int getProcessTag() override { return m_tag; }
    void postSimulationCallback(hkpWorld* world) override;

    static inline int m_tag = 0;
    bool m_showActive = true;
    bool m_showInactive = true;
    hkArray<hkDisplayAABB*> m_inactiveIslandDisplays;
    hkArray<hkDisplayAABB*> m_activeIslandDisplays;

private:
    void drawIslands(const hkpWorld* world, const hkArray<hkpSimulationIsland*>& islands,
                     hkArray<hkDisplayAABB*>& boxes, uint32_t color);
};

class hkpBroadphaseViewer : public hkpWorldBoxViewerBase {
public:
    explicit hkpBroadphaseViewer(const hkArray<hkProcessContext*>& contexts) : hkpWorldBoxViewerBase(contexts) {}
    ~hkpBroadphaseViewer() override;
    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "Broadphase"; }
    int getProcessTag() override { return m_tag; }
    void postSimulationCallback(hkpWorld* world) override;

    static inline int m_tag = 0;
    hkArray<hkDisplayAABB*> m_broadPhaseDisplayGeometries;
};

class hkpMidphaseViewer : public hkpWorldBoxViewerBase {
public:
    static constexpr uint32_t COLOR = 0xFFFFA500;
    explicit hkpMidphaseViewer(const hkArray<hkProcessContext*>& contexts) : hkpWorldBoxViewerBase(contexts) {}
    ~hkpMidphaseViewer() override;
    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "Midphase"; }
    int getProcessTag() override { return m_tag; }
    // The child boxes of the bodies of the active, then the inactive islands.
    void postSimulationCallback(hkpWorld* world) override;

    // A child box in world space: each integer bound widened by its expansion shifted left
    // (32-bit unsigned arithmetic), then value / scale - offset.
    static void childBoxToWorld(const hkAabbUint32& box, const hkpAabb32Info& conversion, hkVector4& min,
                                hkVector4& max);

    static inline int m_tag = 0;
    hkArray<hkDisplayAABB*> m_displayBoxes;
};
