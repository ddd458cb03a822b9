/*
 * Supplies default answers that convex shapes can inherit, built on their own support, box and ray
 * queries. A collector cast runs the virtual castRay into a local output and passes a hit to
 * reportRayHit, which turns the normal by the body's motion. Shapes with a cheaper or more exact
 * answer override these.
 */
#include "physics/collide/shape/hkpConvexShape.h"

#include "physics/base/math/hkMathSse.h"
#include "physics/base/math/hkMatrix3.h"

float hkpConvexShape::getMaximumProjection(const hkVector4& direction) const
{
    hkVector4 support;
    getSupportingVertex(direction, support);
    // The radius is added unscaled, so direction should have unit length; dot3 leaves out the id
    // in w.
    return direction.dot3(support) + m_radius;
}

void hkpConvexShape::castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                                          hkpRayHitCollector& collector) const
{
    hkpShapeRayCastOutput output;
    output.reset(collector.m_earlyOutHitFraction);
    if (castRay(input, output)) {
        reportRayHit(cdBody, output, collector);
    }
}

void hkpConvexShape::reportRayHit(const hkpCdBody& cdBody, hkpShapeRayCastOutput& output, hkpRayHitCollector& collector)
{
    // The normal is formed in one register with w +0 and stored whole: the collector reads it as
    // a whole vector, which a store of w apart would hold up.
    if (cdBody.m_motion) {
        const hkRotation& r = *static_cast<const hkRotation*>(cdBody.m_motion);
        hkVector4 n;
        n.setRotatedDir(r, output.m_normal); // w +0
        output.m_normal = n;
    } else {
        // Clears w, where a shape may have left a plane's distance.
        hkMathSse::store(output.m_normal, hkMathSse::xyz(hkMathSse::load(output.m_normal)));
    }
    collector.addRayHit(cdBody, output);
}

int hkpConvexShape::weldContactPoint(uint16_t*, uint8_t&, hkVector4&, const hkTransform*, const hkpConvexShape*,
                                     const hkTransform*, hkVector4&) const
{
    return WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
}

void hkpConvexShape::getCentre(hkVector4& out) const
{
    hkAabb box;
    // The radius grows both sides alike and cancels: -1.05 and 3.05 give 1.
    getAabb(hkTransform::getIdentity(), 0.0f, box);
    for (int i = 0; i < 4; ++i) {
        out.v[i] = (box.m_min.v[i] + box.m_max.v[i]) * 0.5f;
    }
}
