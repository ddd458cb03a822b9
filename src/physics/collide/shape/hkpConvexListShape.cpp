/*
 * Forwards shape queries to a list of convex children and merges their answers, with the child
 * index serving as shape key. Children have no transforms of their own, so they are queried with
 * the list's. Bounds come either from a box cached in local space or from the children on each
 * call. Support vertices carry child index and child vertex id together in w, and
 * convertVertexIdsToVertices takes such ids apart again.
 */
#include "physics/collide/shape/hkpConvexListShape.h"

#include <cmath>

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"

// The cached box is built from the children, so setShapes must run before setUseCachedAabb.
hkpConvexListShape::hkpConvexListShape(const hkpConvexShape* const* children, int n)
    : hkpConvexShape(HK_SHAPE_CONVEX_LIST, 0.0f), m_minDistanceToUseConvexHullForGetClosestPoints(1.0f),
      m_useCachedAabb(false)
{
    m_aabbHalfExtents.setZero4();
    m_aabbCenter.setZero4();
    setShapes(children, n);
    setUseCachedAabb(true);
}

hkpConvexListShape::~hkpConvexListShape()
{
    for (int i = 0; i < m_childShapes.getSize(); ++i) {
        const_cast<hkpConvexShape*>(m_childShapes[i])->removeReference();
    }
}

// The cached box is not refreshed here; after a later change of children, getAabb reflects them
// only once setUseCachedAabb(true) has run again.
void hkpConvexListShape::setShapes(const hkpConvexShape* const* children, int n)
{
    n = n > 0 ? n : 0;
    m_childShapes.setSize(n);
    if (n == 0) {
        return; // nothing to take a radius from
    }
    m_radius = children[0]->getRadius();
    for (int i = 0; i < n; ++i) {
        m_childShapes[i] = children[i];
        const_cast<hkpConvexShape*>(children[i])->addReference();
    }
}

void hkpConvexListShape::setUseCachedAabb(bool useCachedAabb)
{
    m_useCachedAabb = useCachedAabb;
    if (!useCachedAabb) {
        return;
    }
    const float huge = hkMath::bitsFloat(0x7F7FFFEEu);
    hkAabb all;
    // Starting inside out lets the first child's box replace both limits. Child boxes spanning x
    // from -1 to 2 and from 1 to 5 merge to -1 to 5, stored as centre 2 and half extent 3.
    all.m_min.setAll(huge);
    all.m_max.setAll(-huge);
    for (int i = 0; i < m_childShapes.getSize(); ++i) {
        hkAabb box;
        m_childShapes[i]->getAabb(hkTransform::getIdentity(), 0.0f, box);
        all.includeAabb(box);
    }
    for (int i = 0; i < 4; ++i) {
        m_aabbCenter.v[i] = (all.m_max.v[i] + all.m_min.v[i]) * 0.5f;
        m_aabbHalfExtents.v[i] = (all.m_max.v[i] - all.m_min.v[i]) * 0.5f;
    }
}

void hkpConvexListShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("ConvexListShape", hkStatisticsCollector::MEMORY_SHARED, this);
    if ((m_childShapes.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG) == 0) {
        collector->addChunk("ChildPtrs", hkStatisticsCollector::MEMORY_SHARED, m_childShapes.begin(),
                            int(sizeof(void*)) * m_childShapes.getSize(),
                            int(sizeof(void*)) * m_childShapes.getCapacity());
    }
    for (int i = 0; i < m_childShapes.getSize(); ++i) {
        collector->addChildObject("Child", hkStatisticsCollector::MEMORY_SHARED, m_childShapes[i]);
    }
    collector->endObject();
}

hkpShapeKey hkpConvexListShape::getNextKey(hkpShapeKey key) const
{
    const int next = int(key) + 1;
    return next < m_childShapes.getSize() ? hkpShapeKey(next) : HK_INVALID_SHAPE_KEY;
}

void hkpConvexListShape::castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                                              hkpRayHitCollector& collector) const
{
    hkMonitorStream::timerBegin("TtrcShpCollect");
    for (int k = 0; k < m_childShapes.getSize(); ++k) {
        // The child record lives on the stack for one iteration and points at cdBody, so a
        // collector must not keep its address after the call.
        hkpCdBody child(m_childShapes[k], cdBody.m_motion);
        child.m_shapeKey = hkpShapeKey(k);
        child.m_parent = &cdBody;
        m_childShapes[k]->castRayWithCollector(input, child, collector);
    }
    hkMonitorStream::timerEnd("Et");
}

void hkpConvexListShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    if (m_useCachedAabb) {
        const float e = tolerance + m_radius;
        const hkVector4& h = m_aabbHalfExtents;
        const hkVector4& m = m_aabbCenter;
        const hkRotation& r = t.getRotation();
        for (int i = 0; i < 3; ++i) {
            // Absolute values of the rotated extents give the box that encloses the turned one.
            // Half extents (2,1,1) turned 90 degrees about z become (1,2,1), then e is added on
            // each axis.
            const float half = (std::fabs(h.v[1] * r(i, 1)) + std::fabs(h.v[0] * r(i, 0))) +
                               (std::fabs(h.v[2] * r(i, 2)) + e);
            const float centre = r(i, 0) * m.v[0] + r(i, 1) * m.v[1] + r(i, 2) * m.v[2] + t.m_translation.v[i];
            out.m_max.v[i] = centre + half;
            out.m_min.v[i] = centre - half;
        }
        out.m_min.v[3] = t.m_translation.v[3];
        out.m_max.v[3] = t.m_translation.v[3];
        return;
    }
    out.setEmpty();
    for (int i = 0; i < m_childShapes.getSize(); ++i) {
        hkAabb box;
        m_childShapes[i]->getAabb(t, tolerance, box);
        // The box from setEmpty is returned only when the list has no children.
        if (i == 0) {
            out = box;
        } else {
            out.includeAabb(box);
        }
    }
}

bool hkpConvexListShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcCxList");
    // Children write their keys one level deeper; the index has to be put back before this list's
    // own key is written.
    output.m_shapeKeyIndex++;
    int best = -1;
    for (int k = 0; k < m_childShapes.getSize(); ++k) {
        // Relies on a child returning true only when it beats output.m_hitFraction, so the last
        // one to do so is the nearest. With children at 0.6, 0.8 and 0.3, the second is refused
        // and best ends as 2.
        if (m_childShapes[k]->castRay(input, output)) {
            best = k;
        }
    }
    output.m_shapeKeyIndex--;
    if (best >= 0) {
        output.setKeyAtCurrentLevel(hkpShapeKey(best));
    }
    hkMonitorStream::timerEnd("Et");
    return best >= 0;
}

int hkpConvexListShape::getNumCollisionSpheres() const
{
    int n = 0;
    for (int i = 0; i < m_childShapes.getSize(); ++i) {
        n += m_childShapes[i]->getNumCollisionSpheres();
    }
    return n;
}

const hkVector4* hkpConvexListShape::getCollisionSpheres(hkVector4* buffer) const
{
    hkVector4* at = buffer;
    for (int i = 0; i < m_childShapes.getSize(); ++i) {
        const int n = m_childShapes[i]->getNumCollisionSpheres();
        const hkVector4* s = m_childShapes[i]->getCollisionSpheres(at);
        // A child may return an array of its own instead of filling the buffer; copying keeps the
        // spheres contiguous. The buffer needs room for getNumCollisionSpheres() entries.
        if (s != at) {
            for (int k = 0; k < n; ++k) {
                at[k] = s[k];
            }
        }
        at += n;
    }
    return buffer;
}

void hkpConvexListShape::getFirstVertex(hkVector4& out) const
{
    if (m_childShapes.getSize() == 0) {
        out.setZero4();
        return;
    }
    m_childShapes[0]->getFirstVertex(out);
}

void hkpConvexListShape::getSupportingVertex(const hkVector4& direction, hkVector4& out) const
{
    float best = -hkMath::bitsFloat(0x7F7FFFEEu);
    int index = 0;
    out.setZero4();
    out.v[3] = hkVertexIdToW(0);
    for (int i = 0; i < m_childShapes.getSize(); ++i) {
        hkVector4 v;
        m_childShapes[i]->getSupportingVertex(direction, v);
        const float d = direction.v[0] * v.v[0] + v.v[1] * direction.v[1] + direction.v[2] * v.v[2];
        // The strict comparison keeps the earliest child on a tie.
        if (best < d) {
            best = d;
            index = i;
            out = v;
        }
    }
    // Child 2 answering with id 16 becomes 2 * 256 + 16 = 528, so a child's own id has to fit in 8
    // bits.
    out.v[3] = hkConvexListVertexW(out.v[3], index);
}

hkVector4* hkpConvexListShape::convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const
{
    for (int i = 0; i < count; ++i) {
        // Id 528 splits into child 2 and own id 16, which a capsule child resolves to its second
        // end point.
        const int child = ids[i] >> 8;
        const uint16_t own = uint16_t(ids[i] & 0xFF);
        if (child >= m_childShapes.getSize()) {
            out->setZero4(); // an id naming no child names no vertex
            out->v[3] = hkVertexIdToW(ids[i]);
        } else {
            m_childShapes[child]->convertVertexIdsToVertices(&own, 1, out);
            // The child was given only its own id, so the child index is added again to restore
            // the full one.
            out->v[3] = hkConvexListVertexW(out->v[3], child);
        }
        ++out;
    }
    return out;
}
