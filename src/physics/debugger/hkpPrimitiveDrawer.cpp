/*
 * Breaks each figure down into line segments and sends them through one private method to the
 * display handler. Directions inside a figure come from rotating a given vector about an axis, so
 * callers supply a perpendicular wherever the figure needs a reference direction. The drawer keeps
 * no state but the handler pointer, and without a handler every figure is silently dropped.
 */
#include "physics/debugger/hkpPrimitiveDrawer.h"

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkMatrix3.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/utilities/display/hkDebugDisplayHandler.h"

namespace {
// Normalises a copy of the axis because the quaternion expects a unit one, so callers may pass an
// axis of any non-zero length. The length of v is kept.
hkVector4 pdRotated(const hkVector4& axis, float angle, const hkVector4& v)
{
    hkVector4 a = axis;
    a.normalize3();
    const hkQuaternion q(a, angle);
    hkVector4 out;
    q.rotate(v, out);
    return out;
}
} // namespace

void hkpPrimitiveDrawer::line(const hkVector4& a, const hkVector4& b, uint32_t color, int tag)
{
    if (m_displayHandler) {
        m_displayHandler->displayLine(a, b, color, tag);
    }
}

void hkpPrimitiveDrawer::displayArrow(const hkVector4& from, const hkVector4& direction,
                                      const hkVector4& perpendicular, uint32_t color, float scale, int tag)
{
    hkVector4 tip;
    tip.setAddMul4(from, direction, scale);
    line(from, tip, color, tag);
    // d1 is turned +45° and d2 is d1 turned back 90°, hence -45°. With from at the origin,
    // direction (1,0,0), perpendicular (0,0,1) and scale 3, the tip is (3,0,0) and the head lines
    // end near (2.29,-0.71,0) and (2.29,0.71,0).
    const hkVector4 d1 = pdRotated(perpendicular, 0.7853982f, direction);
    const hkVector4 d2 = pdRotated(perpendicular, -1.5707964f, d1);
    hkVector4 h1;
    h1.setAddMul4(tip, d1, -0.333f * scale);
    hkVector4 h2;
    h2.setAddMul4(tip, d2, -0.333f * scale);
    line(tip, h1, color, tag);
    line(tip, h2, color, tag);
}

void hkpPrimitiveDrawer::displayOrientedPoint(const hkVector4& position, const hkMatrix3& rotation, float size,
                                              uint32_t color, int tag)
{
    for (int k = 0; k < 3; ++k) {
        hkVector4 a;
        a.setAddMul4(position, rotation.getColumn(k), size);
        hkVector4 b;
        b.setAddMul4(position, rotation.getColumn(k), -size);
        line(a, b, color, tag);
    }
}

void hkpPrimitiveDrawer::displayArc(const hkVector4& centre, const hkVector4& axis, const hkVector4& startDirection,
                                    float startAngle, float endAngle, float radius, int numSegments, uint32_t color,
                                    int tag)
{
    // Also protects the division that gives the step.
    if (numSegments <= 0) {
        return;
    }
    hkVector4 ax = axis;
    ax.normalize3();
    hkVector4 start = startDirection;
    // Only the direction of the start vector counts; its length is replaced by radius.
    start.normalize3();
    start.mul4(radius);
    hkVector4 p;
    p.setAdd4(centre, pdRotated(ax, startAngle, start));
    // Signed, so an endAngle below startAngle sweeps the other way. From 0 to 90° in 3 segments
    // each step is 30°.
    const float step = (endAngle - startAngle) / float(numSegments);
    for (int i = 0; i < numSegments; ++i) {
        hkVector4 rel;
        rel.setSub4(p, centre);
        hkVector4 next;
        next.setAdd4(centre, pdRotated(ax, step, rel));
        line(p, next, color, tag);
        p = next;
    }
}

void hkpPrimitiveDrawer::displayPlane(const hkVector4& centre, const hkVector4& normal, const hkVector4& perpendicular,
                                      uint32_t color, float scale, int tag)
{
    hkVector4 p[4];
    hkVector4 scaled;
    // Corners lie 0.70711·scale from the centre, which makes the edges scale long for a unit
    // perpendicular. With scale 1, normal z and perpendicular x, the 45° turn puts p[0] at
    // (0.5,0.5,0) and the quarter turns give the other corners.
    scaled.setMul4(0.70711f * scale, perpendicular);
    p[0] = pdRotated(normal, 0.7853982f, scaled);
    for (int i = 1; i < 4; ++i) {
        p[i] = pdRotated(normal, 1.5707964f, p[i - 1]);
    }
    hkVector4 k[4];
    for (int i = 0; i < 4; ++i) {
        k[i].setAdd4(centre, p[i]);
    }
    line(k[0], k[1], color, tag);
    line(k[1], k[2], color, tag);
    line(k[2], k[3], color, tag);
    line(k[3], k[0], color, tag);
    line(k[0], k[2], color, tag);
    line(k[1], k[3], color, tag);
    hkVector4 dir = p[0];
    dir.normalize3();
    displayArrow(centre, normal, dir, color, scale, tag);
}

void hkpPrimitiveDrawer::displayCone(float coneAngle, const hkVector4& apex, const hkVector4& axis,
                                     const hkVector4& perpendicular, int numSegments, uint32_t color, float coneSize,
                                     int tag)
{
    // Written as a negated comparison so that a NaN angle is rejected too.
    if (numSegments <= 0 || !(coneAngle > 0.0f)) {
        return;
    }
    hkArray<hkVector4> rim;
    rim.setSize(numSegments);
    hkVector4 r = pdRotated(perpendicular, coneAngle, axis);
    // Dividing by the angle keeps the rim radius near coneSize for narrow cones: angle 0.5 and
    // size 1 give edges 2 long and a rim radius of 2·sin(0.5), about 0.96, for a unit axis.
    const float reach = coneSize / coneAngle;
    for (int i = 0; i < numSegments; ++i) {
        rim[i].setAddMul4(apex, r, reach);
        r = pdRotated(axis, 6.2831855f / float(numSegments), r);
    }
    for (int i = 0; i < numSegments; ++i) {
        line(apex, rim[i], color, tag);
        // The modulo joins the last rim point to the first.
        line(rim[i], rim[(i + 1) % numSegments], color, tag);
    }
}
