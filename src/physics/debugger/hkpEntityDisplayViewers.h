#pragma once
// Per-entity display viewers beside the shape viewer: "Convex Radius" shows each entity's shape
// grown by its convex radius (id collidable + 3), "Swept Transforms" each movable entity at the
// start (id collidable + 1) and the end (id collidable + 2) of the current step. Both keep
// persistent geometry and move it after every simulation step.
#include "physics/base/container/hkArray.h"
#include "physics/debugger/hkpPhysicsContext.h"

class hkTransform;

class hkpEntityDisplayViewerBase : public hkpWorldViewerBase,
                                   public hkpEntityListener,
                                   public hkpWorldPostSimulationListener {
public:
    explicit hkpEntityDisplayViewerBase(const hkArray<hkProcessContext*>& contexts)
        : hkpWorldViewerBase(contexts)
    {
    }
    ~hkpEntityDisplayViewerBase() override;

    void init() override;
    void worldAddedCallback(hkpWorld* world) override;
    void worldRemovedCallback(hkpWorld* world) override;

    static uintptr_t collidableId(const hkpEntity* entity);

    struct WorldDisplayList {
        hkpWorld* m_world;
        hkArray<uintptr_t> m_ids;
    };
    hkArray<WorldDisplayList*> m_worldEntities;

protected:
    WorldDisplayList* findWorld(const hkpWorld* world) const;
    static void removeId(WorldDisplayList* list, uintptr_t id);
    // Detaches from every world, last first (the most-derived destructor calls it).
    void detachAll();
};

class hkpConvexRadiusViewer : public hkpEntityDisplayViewerBase {
public:
    static constexpr uint32_t COLOR_FIXED = 0x8C46C846;
    static constexpr uint32_t COLOR_MOVABLE = 0x8C8CF08C;

    explicit hkpConvexRadiusViewer(const hkArray<hkProcessContext*>& contexts)
        : hkpEntityDisplayViewerBase(contexts)
    {
    }
    ~hkpConvexRadiusViewer() override { detachAll(); }
    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "Convex Radius"; }
    int getProcessTag() override { return m_tag; }

    void onEntityAdded(hkpEntity* entity) override;
    void onEntityRemoved(hkpEntity* entity) override;
    void postSimulationCallback(hkpWorld* world) override;
    void inactiveEntityMovedCallback(hkpEntity* entity) override;

    static inline int m_tag = 0;
};

class hkpSweptTransformDisplayViewer : public hkpEntityDisplayViewerBase {
public:
    static constexpr uint32_t COLOR_START = 0x50C8C8FF;
    static constexpr uint32_t COLOR_END = 0x96C8FFC8;

    explicit hkpSweptTransformDisplayViewer(const hkArray<hkProcessContext*>& contexts)
        : hkpEntityDisplayViewerBase(contexts)
    {
    }
    ~hkpSweptTransformDisplayViewer() override { detachAll(); }
    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "Swept Transforms"; }
    int getProcessTag() override { return m_tag; }

    void onEntityAdded(hkpEntity* entity) override;
    void onEntityRemoved(hkpEntity* entity) override;
    void postSimulationCallback(hkpWorld* world) override;
    void inactiveEntityMovedCallback(hkpEntity* entity) override;

    // The body transforms at the start and the end of the current step.
    static void sweptTransforms(const hkpEntity* entity, hkTransform& start, hkTransform& end);

    static inline int m_tag = 0;

private:
    void update(const hkpEntity* entity);
};
