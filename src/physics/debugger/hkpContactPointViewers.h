#pragma once
// Contact-point viewers, drawn in immediate mode: "Contact Points (Active)" draws, after every
// simulation step, every contact point kept by the contact managers of the active islands (blue),
// "Contact Points (Inactive)" those of the sleeping islands (green), and "Contact Points (TOI)"
// each time-of-impact contact as the continuous simulation finds it (red). Each point is an arrow
// along its separating normal with a two-line head.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/debugger/hkpPhysicsContext.h"
#include "physics/dynamics/collide/hkpCollisionEvents.h"

class hkDebugDisplayHandler;
class hkVector4;
class hkpSimulationIsland;

// The arrows of these viewers; both draw three lines (shaft and two head lines in one plane).
namespace hkpContactArrow {
// Nothing for a direction of squared length below 1.1920929e-7.
void drawContactArrow(hkDebugDisplayHandler* handler, const hkVector4& from, const hkVector4& direction,
                      uint32_t color, int tag);
// Nothing for a direction of squared length up to 1.1920929e-7.
void drawToiArrow(hkDebugDisplayHandler* handler, const hkVector4& from, const hkVector4& direction, uint32_t color,
                  int tag);
} // namespace hkpContactArrow

class hkpContactPointViewer : public hkpWorldViewerBase, public hkpWorldPostSimulationListener {
public:
    hkpContactPointViewer(const hkArray<hkProcessContext*>& contexts, uint32_t color);
    ~hkpContactPointViewer() override;

    // Attaches to every world of the context.
    void init() override;
    void worldAddedCallback(hkpWorld* world) override;
    void worldRemovedCallback(hkpWorld* world) override;
    void postSimulationCallback(hkpWorld* world) override;

    // The islands whose contact points this viewer draws.
    virtual const hkArray<hkpSimulationIsland*>& getIslands(const hkpWorld* world) const = 0;
    // Every point of the island's constraint-based contact managers (others keep no points).
    void drawAllContactPointsInIsland(const hkpSimulationIsland* island);

    uint32_t m_color;
};

class hkpActiveContactPointViewer : public hkpContactPointViewer {
public:
    static constexpr uint32_t COLOR = 0xFF0000FF;
    explicit hkpActiveContactPointViewer(const hkArray<hkProcessContext*>& contexts)
        : hkpContactPointViewer(contexts, COLOR)
    {
    }
    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "Contact Points (Active)"; }
    int getProcessTag() override { return m_tag; }
    const hkArray<hkpSimulationIsland*>& getIslands(const hkpWorld* world) const override;

    static inline int m_tag = 0;
};

class hkpInactiveContactPointViewer : public hkpContactPointViewer {
public:
    static constexpr uint32_t COLOR = 0xFF008000;
    explicit hkpInactiveContactPointViewer(const hkArray<hkProcessContext*>& contexts)
        : hkpContactPointViewer(contexts, COLOR)
    {
    }
    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "Contact Points (Inactive)"; }
    int getProcessTag() override { return m_tag; }
    const hkArray<hkpSimulationIsland*>& getIslands(const hkpWorld* world) const override;

    static inline int m_tag = 0;
};

class hkpToiContactPointViewer : public hkpWorldViewerBase, public hkpCollisionListener {
public:
    static constexpr uint32_t COLOR = 0xFFFF0000;
    explicit hkpToiContactPointViewer(const hkArray<hkProcessContext*>& contexts) : hkpWorldViewerBase(contexts) {}
    ~hkpToiContactPointViewer() override;
    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "Contact Points (TOI)"; }
    int getProcessTag() override { return m_tag; }

    void init() override;
    void worldAddedCallback(hkpWorld* world) override;
    void worldRemovedCallback(hkpWorld* world) override;
    // Draws the pair's impact of this step, when it has one.
    void contactProcessCallback(hkpContactProcessedEvent& event) override;

    static inline int m_tag = 0;
};
