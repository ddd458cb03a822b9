/*
 * Lets a convex child be used at another place or orientation by converting each query into the
 * child's space and the answer back. Rays and directions go in through the inverse of the
 * wrapper's transform, while points and normals come out through the transform itself. The
 * translate wrapper skips all turning, since a shift leaves directions and normals unchanged.
 * Values packed in w, such as vertex ids and sphere radii, have to survive the way back. Both
 * wrappers share the size calculation in the base class.
 */
#include "physics/collide/shape/hkpConvexTransformShape.h"

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"

namespace {
// The transform a child body reports: the parent body's transform (identity when the body has
// no motion) times the wrapper's own.
void childMotion(const hkpCdBody& body, const hkTransform& local, hkTransform& out)
{
    if (body.m_motion) {
        out.setMul(*static_cast<const hkTransform*>(body.m_motion), local);
    } else {
        out = local;
    }
}
} // namespace

// The radius is read from the child once, so the child must exist here and a later setRadius on it
// does not reach the wrapper.
hkpConvexTransformShapeBase::hkpConvexTransformShapeBase(hkpShapeType type, const hkpConvexShape* child)
    : hkpConvexShape(type, child->getRadius()), m_childShape(child), m_childShapeSize(0)
{
}

// With left 512, ownSize 48 and a child of 100 the room is 464: an adjacent child gives 148 in
// all, a separate one gives 48 and records 100. A child that reports a negative size or does not
// fit gives -1 and leaves m_childShapeSize as it was.
int hkpConvexTransformShapeBase::calcSizeWithChild(const hkpCollisionInput& input, int left, int ownSize,
                                                   int objectBytes) const
{
    const int room = left - ownSize;
    const int child = getChildShape()->calcSizeOnSpu(input, room);
    if (child < 0 || child > room) {
        return -1;
    }
    // The recorded size is written from a const query, so calls on a shared shape write the same
    // field.
    int32_t& childSize = const_cast<hkpConvexTransformShapeBase*>(this)->m_childShapeSize;
    // objectBytes has to be the size of the derived object, because the child can only follow
    // directly after the whole of it.
    if (reinterpret_cast<const char*>(getChildShape()) == reinterpret_cast<const char*>(this) + objectBytes) {
        childSize = 0;
        return child + ownSize;
    }
    childSize = child;
    return ownSize;
}

// ---- translate -------------------------------------------------------------------------------

hkpConvexTranslateShape::hkpConvexTranslateShape(const hkpConvexShape* child, const hkVector4& translation)
    : hkpConvexTransformShapeBase(HK_SHAPE_CONVEX_TRANSLATE, child)
{
    // w is forced to 0 so that the four-component additions below leave a vertex's or sphere's w
    // alone.
    m_translation.set(translation.v[0], translation.v[1], translation.v[2], 0.0f);
}

void hkpConvexTranslateShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("CvxTranslate", hkStatisticsCollector::MEMORY_SHARED, this);
    collector->addChildObject("Child", hkStatisticsCollector::MEMORY_SHARED, getChildShape());
    collector->endObject();
}

float hkpConvexTranslateShape::getMaximumProjection(const hkVector4& d) const
{
    // The child's result already includes the radius, so only the shift along d is added.
    return getChildShape()->getMaximumProjection(d) + m_translation.dot3(d);
}

void hkpConvexTranslateShape::castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                                                   hkpRayHitCollector& collector) const
{
    // The copy keeps the filter and other settings; only the end points move. Shifting both by the
    // same vector leaves hit fractions unchanged.
    hkpShapeRayCastInput local = input;
    local.m_from.setSub4(input.m_from, m_translation);
    local.m_to.setSub4(input.m_to, m_translation);
    // The parent's motion is passed on as it is: reportRayHit reads only its rotation, which a
    // translation does not alter.
    hkpCdBody child(getChildShape(), cdBody.m_motion);
    child.m_shapeKey = 0;
    child.m_parent = &cdBody;
    getChildShape()->castRayWithCollector(local, child, collector);
}

int hkpConvexTranslateShape::calcSizeOnSpu(const hkpCollisionInput& input, int left) const
{
    return calcSizeWithChild(input, left, 48, int(sizeof(*this)));
}

void hkpConvexTranslateShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    getChildShape()->getAabb(t, tolerance, out);
    hkVector4 shift;
    // The child's box is already in the target space, so the shift must be turned by t before it
    // is added.
    shift.setRotatedDir(t.getRotation(), m_translation);
    out.m_min.add4(shift);
    out.m_max.add4(shift);
}

bool hkpConvexTranslateShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcConvTransl");
    hkpShapeRayCastInput local = input;
    local.m_from.setSub4(input.m_from, m_translation);
    local.m_to.setSub4(input.m_to, m_translation);
    // The child's key goes one level below the wrapper's key 0, and the index is restored whether
    // or not there was a hit.
    output.m_shapeKeyIndex++;
    const bool hit = getChildShape()->castRay(local, output);
    output.m_shapeKeyIndex--;
    if (hit) {
        output.setKeyAtCurrentLevel(0);
    }
    hkMonitorStream::timerEnd("Et");
    return hit;
}

const hkVector4* hkpConvexTranslateShape::getCollisionSpheres(hkVector4* buffer) const
{
    const int n = getChildShape()->getNumCollisionSpheres();
    const hkVector4* spheres = getChildShape()->getCollisionSpheres(buffer);
    for (int i = 0; i < n; ++i) {
        // The child may return its own storage or the buffer; writing index i from index i works
        // for both, and the result ends up in buffer.
        buffer[i].setAdd4(spheres[i], m_translation);
    }
    return buffer;
}

void hkpConvexTranslateShape::getFirstVertex(hkVector4& out) const
{
    getChildShape()->getFirstVertex(out);
    out.add4(m_translation);
}

void hkpConvexTranslateShape::getSupportingVertex(const hkVector4& direction, hkVector4& out) const
{
    getChildShape()->getSupportingVertex(direction, out);
    // Only x, y and z move, so the id bits in w stay exactly as the child wrote them.
    for (int i = 0; i < 3; ++i) {
        out.v[i] += m_translation.v[i];
    }
}

hkVector4* hkpConvexTranslateShape::convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const
{
    // The child's end pointer bounds the loop and is passed on, so a count of 0 shifts nothing.
    hkVector4* end = getChildShape()->convertVertexIdsToVertices(ids, count, out);
    for (hkVector4* p = out; p != end; ++p) {
        for (int i = 0; i < 3; ++i) {
            p->v[i] += m_translation.v[i];
        }
    }
    return end;
}

void hkpConvexTranslateShape::getCentre(hkVector4& out) const
{
    getChildShape()->getCentre(out);
    out.add4(m_translation);
}

// ---- transform -------------------------------------------------------------------------------

hkpConvexTransformShape::hkpConvexTransformShape(const hkpConvexShape* child, const hkTransform& transform)
    : hkpConvexTransformShapeBase(HK_SHAPE_CONVEX_TRANSFORM, child), m_transform(transform)
{
}

void hkpConvexTransformShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("CvxTransform", hkStatisticsCollector::MEMORY_SHARED, this);
    collector->addChildObject("Child", hkStatisticsCollector::MEMORY_SHARED, getChildShape());
    collector->endObject();
}

// The child's projection g is carried as the point g * l, moved out and projected on d again. For
// a unit d this equals g plus the translation along d: g 2 and a translation of 5 along d give 7.
// The second projection scales g by the squared length of d, so d should have unit length.
float hkpConvexTransformShape::getMaximumProjection(const hkVector4& d) const
{
    hkVector4 l;
    l.setRotatedInverseDir(m_transform.getRotation(), d);
    const float g = getChildShape()->getMaximumProjection(l);
    hkVector4 gl, p;
    gl.setMul4(g, l);
    p.setTransformedPos(m_transform, gl);
    return d.dot3(p);
}

void hkpConvexTransformShape::castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                                                   hkpRayHitCollector& collector) const
{
    hkMonitorStream::timerBegin("TtrcCxTransform");
    hkpShapeRayCastInput local = input;
    local.m_from.setTransformedInversePos(m_transform, input.m_from);
    local.m_to.setTransformedInversePos(m_transform, input.m_to);
    hkTransform motion;
    // The combined motion takes the child's normal straight to world space, so no turning is
    // needed here. It lives on this stack, and the child body's pointer to it ends with the call.
    childMotion(cdBody, m_transform, motion);
    hkpCdBody child(getChildShape(), &motion);
    child.m_shapeKey = 0;
    child.m_parent = &cdBody;
    getChildShape()->castRayWithCollector(local, child, collector);
    hkMonitorStream::timerEnd("Et");
}

int hkpConvexTransformShape::calcSizeOnSpu(const hkpCollisionInput& input, int left) const
{
    return calcSizeWithChild(input, left, 96, int(sizeof(*this)));
}

void hkpConvexTransformShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    hkTransform combined;
    // The child gets the whole transform in one piece, which avoids boxing an already turned box
    // again.
    combined.setMul(t, m_transform);
    getChildShape()->getAabb(combined, tolerance, out);
}

bool hkpConvexTransformShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcConvTransl");
    hkpShapeRayCastInput local = input;
    local.m_from.setTransformedInversePos(m_transform, input.m_from);
    local.m_to.setTransformedInversePos(m_transform, input.m_to);
    output.m_shapeKeyIndex++;
    const bool hit = getChildShape()->castRay(local, output);
    output.m_shapeKeyIndex--;
    if (hit) {
        hkVector4 n;
        // The child left its normal in child space; unlike in the collector cast, no motion will
        // turn it later.
        n.setRotatedDir(m_transform.getRotation(), output.m_normal);
        output.m_normal = n;
        output.setKeyAtCurrentLevel(0);
    }
    hkMonitorStream::timerEnd("Et");
    return hit;
}

const hkVector4* hkpConvexTransformShape::getCollisionSpheres(hkVector4* buffer) const
{
    const int n = getChildShape()->getNumCollisionSpheres();
    const hkVector4* spheres = getChildShape()->getCollisionSpheres(buffer);
    for (int i = n - 1; i >= 0; --i) {
        // The radius is saved and put back around the transform. The result is built in c because
        // spheres may be the buffer itself.
        const float radius = spheres[i].v[3];
        hkVector4 c;
        c.setTransformedPos(m_transform, spheres[i]);
        c.v[3] = radius;
        buffer[i] = c;
    }
    return buffer;
}

void hkpConvexTransformShape::getFirstVertex(hkVector4& out) const
{
    hkVector4 v;
    getChildShape()->getFirstVertex(v);
    // w is not restored here, so the result should not be read for a vertex id.
    out.setTransformedPos(m_transform, v);
}

void hkpConvexTransformShape::getSupportingVertex(const hkVector4& direction, hkVector4& out) const
{
    hkVector4 l, v;
    l.setRotatedInverseDir(m_transform.getRotation(), direction);
    getChildShape()->getSupportingVertex(l, v);
    out.setTransformedPos(m_transform, v);
    // The id belongs to the child's vertex and must pass through unchanged for
    // convertVertexIdsToVertices to find it again.
    out.v[3] = v.v[3];
}

hkVector4* hkpConvexTransformShape::convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const
{
    hkVector4* end = getChildShape()->convertVertexIdsToVertices(ids, count, out);
    // Works in place from the end back to out, putting the id in w back after each transform.
    for (hkVector4* p = end; p != out;) {
        --p;
        const float w = p->v[3];
        hkVector4 q;
        q.setTransformedPos(m_transform, *p);
        q.v[3] = w;
        *p = q;
    }
    return end;
}

void hkpConvexTransformShape::getCentre(hkVector4& out) const
{
    hkVector4 c;
    getChildShape()->getCentre(c);
    out.setTransformedPos(m_transform, c);
}
