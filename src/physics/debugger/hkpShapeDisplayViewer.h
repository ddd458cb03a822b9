#pragma once
// The "Shapes" viewer: shows the collision shape of every entity of every world as persistent
// display geometry, sent once when the entity enters a world and moved after every simulation
// step. Entity properties replace the shape, the geometry, the id or the colour, or hide the
// entity.
#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkPointerMap.h"
#include "physics/debugger/hkpPhysicsContext.h"

class hkDebugDisplayHandler;
class hkDisplayGeometry;
class hkpShape;

// A process context whose presence sets the viewer's automatic update.
class hkpShapeDisplayViewerOptions : public hkReferencedObject, public hkProcessContext {
public:
    const char* getType() override { return "ShapeDisplayViewerOptions"; }
    bool m_enableShapeTransformUpdate = true;
};

class hkpShapeDisplayViewer : public hkpWorldViewerBase,
                              public hkpEntityListener,
                              public hkpWorldPostSimulationListener {
public:
    // Entity property keys read by the viewer.
    enum : uint32_t {
        PROPERTY_DISPLAY_COLOR = 0x1130,
        PROPERTY_TAKE_DISPLAY_GEOMETRY = 0x1131,
        PROPERTY_DISPLAY_ID = 0x1134,
        PROPERTY_DISPLAY_SHAPE = 0x1135,
        PROPERTY_KEEP_DISPLAY_GEOMETRY = 0x1136,
        PROPERTY_HIDE_WITHOUT_STREAMS = 0x1234,
    };
    static constexpr uint32_t COLOR_FIXED = 0xFF787878;
    static constexpr uint32_t COLOR_MOVABLE = 0xFFF0F0F0;

    explicit hkpShapeDisplayViewer(const hkArray<hkProcessContext*>& contexts);
    ~hkpShapeDisplayViewer() override;

    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "Shapes"; }
    int getProcessTag() override { return m_tag; }
    // Attaches to every world of the context.
    void init() override;

    void worldAddedCallback(hkpWorld* world) override;
    void worldRemovedCallback(hkpWorld* world) override;
    void onEntityAdded(hkpEntity* entity) override;
    void onEntityRemoved(hkpEntity* entity) override;
    void postSimulationCallback(hkpWorld* world) override;
    void inactiveEntityMovedCallback(hkpEntity* entity) override;

    virtual void synchronizeTransforms(hkpWorld* world);
    virtual void synchronizeTransforms(hkDebugDisplayHandler* handler, hkpWorld* world);
    void clearBuiltShapes() { m_cachedShapes.clear(); }

    void setInstancingEnabled(bool on) { m_instancingEnabled = on; }
    void setBuildOncePerShape(bool on) { m_buildOncePerShape = on; }
    void setBuildGeometry(bool on) { m_buildGeometry = on; }
    void setGeometryRequired(bool on) { m_geometryRequired = on; }
    void setColourByMotionType(bool on) { m_colourByMotionType = on; }
    void setTimeOverride(float t) { m_timeOverride = t; }

    // The display id of an entity: property 0x1134 when present, else its collidable's address.
    static uintptr_t getDisplayId(const hkpEntity* entity);

    static inline int m_tag = 0;

    struct ShownId {
        uintptr_t m_id;
        const hkpShape* m_shape;
    };
    struct WorldDisplayList {
        hkpWorld* m_world;
        hkArray<ShownId> m_shown;
    };

    hkArray<WorldDisplayList*> m_worldEntities;
    hkPointerMap<const hkpShape*, uintptr_t> m_instanceIds;
    hkPointerMap<const hkpShape*, int> m_instanceUseCount;
    hkPointerMap<const hkpShape*, int> m_cachedShapes;
    bool m_autoUpdate = true;
    bool m_instancingEnabled = false;
    bool m_buildOncePerShape = false;
    bool m_buildGeometry = true;
    bool m_geometryRequired = true;
    bool m_colourByMotionType = true;
    float m_timeOverride = -1.0f;

private:
    WorldDisplayList* findWorld(const hkpWorld* world) const;
};

// Builds a shape's display geometries for a viewer and drops (with a report from the viewer's
// source) every convex one that came out without triangles.
void hkpBuildViewerDisplayGeometries(const hkpShape* shape, hkArray<hkDisplayGeometry*>& out, const char* file,
                                     int line);
// The same with the convex-radius builder (minimum visible radius 0.001).
void hkpBuildViewerConvexRadiusGeometries(const hkpShape* shape, hkArray<hkDisplayGeometry*>& out, const char* file,
                                          int line);
