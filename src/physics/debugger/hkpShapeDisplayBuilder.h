#pragma once
// Display geometries for a collision shape: simple shapes become parametric geometries placed
// by the accumulated transform, containers and wrappers are walked child by child, and shapes
// that are only triangles (triangles, height fields, ray sets, convex pieces of one build) are
// gathered into one shared convex geometry. Shape types the builder does not know go to the user
// builders registered for that type.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/object/hkSingleton.h"
#include "physics/debugger/hkpDisplayBuilderBase.h"

class hkDisplayGeometry;
class hkTransform;
class hkpShape;

struct hkpShapeDisplayBuilderEnvironment {
    int m_spherePhiRes = 8;
    int m_sphereThetaRes = 8;
};

class hkpShapeDisplayBuilder : public hkpDisplayBuilderBase {
public:
    explicit hkpShapeDisplayBuilder(const hkpShapeDisplayBuilderEnvironment& env);

    // Sends one shape's geometries to the debug display (tag 0, the shape as hint), then
    // destroys them.
    static void addObjectToDebugDisplay(const hkpShape* shape, const hkTransform& transform, uintptr_t id);

    int m_environmentSpherePhiRes;
    int m_environmentSphereThetaRes;

private:
    void build(const hkpShape* shape, const hkTransform& transform, hkArray<hkDisplayGeometry*>& out,
               int depth) override;
};

// Builders for shape types the display builder does not know, one list for the run.
class hkpUserShapeDisplayBuilder : public hkReferencedObject, public hkSingleton<hkpUserShapeDisplayBuilder> {
public:
    typedef void (*BuildDisplayGeometryFunc)(const hkpShape* shape, const hkTransform& transform,
                                             hkArray<hkDisplayGeometry*>& out, hkpShapeDisplayBuilder* builder);
    struct UserShapeBuilder {
        BuildDisplayGeometryFunc f;
        int type;
    };

    static hkpUserShapeDisplayBuilder& get();
    // The first registration for a type stays.
    void registerUserShapeDisplayBuilder(BuildDisplayGeometryFunc f, int type);

    hkArray<UserShapeBuilder> m_userShapeBuilders;
};
