#pragma once
// Display geometries of the shell a shape's convex radius adds around it, for shapes whose
// radius exceeds a minimum visible radius. Walks the shape tree as the shape display builder
// does; unknown shape types go to the registered user convex radius builders.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/object/hkSingleton.h"
#include "physics/debugger/hkpDisplayBuilderBase.h"

class hkDisplayGeometry;
class hkTransform;
class hkpShape;

struct hkpConvexRadiusBuilderEnvironment {
    float m_minVisibleRadius = 0.001f;
};

class hkpConvexRadiusBuilder : public hkpDisplayBuilderBase {
public:
    explicit hkpConvexRadiusBuilder(const hkpConvexRadiusBuilderEnvironment& env);

    float m_minVisibleRadius;

private:
    void build(const hkpShape* shape, const hkTransform& transform, hkArray<hkDisplayGeometry*>& out,
               int depth) override;
};

class hkpUserConvexRadiusBuilder : public hkReferencedObject, public hkSingleton<hkpUserConvexRadiusBuilder> {
public:
    typedef void (*BuildDisplayGeometryFunc)(const hkpShape* shape, const hkTransform& transform,
                                             hkArray<hkDisplayGeometry*>& out, hkpConvexRadiusBuilder* builder);
    struct UserConvexRadiusBuilder {
        BuildDisplayGeometryFunc f;
        int type;
    };

    static hkpUserConvexRadiusBuilder& get();
    // The first registration for a type stays.
    void registerUserConvexRadiusBuilder(BuildDisplayGeometryFunc f, int type);

    hkArray<UserConvexRadiusBuilder> m_userConvexRadiusBuilders;
};
