/*
 * Answers box, oriented-box and ray queries on a child collection by running a compiled MOPP code,
 * whose keys name the collection's children. The base class holds a counted reference to the code,
 * along with copies of its offset vector, data pointer and data size. World-aligned box queries
 * are first clamped to the range the code covers, while oriented boxes are passed on as given.
 * Rays run through a machine one key level below this shape, and the bounds of the whole shape
 * come straight from the child.
 */
#include "physics/collide/shape/hkpMoppBvTreeShape.h"

#include <cstring>

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/mopp/hkpMoppLongRayVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppObbVirtualMachine.h"
#include "physics/collide/shape/hkpShapeCollection.h"

// The reference taken here is given back in the destructor. It has to last as long as the shape,
// since m_moppData points into the code's own array instead of a copy.
hkMoppBvTreeShapeBase::hkMoppBvTreeShapeBase(hkpShapeType type, const hkpMoppCode* code)
    : hkpBvTreeShape(type), m_code(code)
{
    const_cast<hkpMoppCode*>(code)->addReference();
    m_codeInfoCopy = code->m_info.m_offset;
    m_moppData = code->m_data.begin();
    m_moppDataSize = uint32_t(code->m_data.getSize());
}

hkMoppBvTreeShapeBase::~hkMoppBvTreeShapeBase()
{
    const_cast<hkpMoppCode*>(m_code)->removeReference();
}

// The code covers a span of 2^24 / v[3] from its offset on each axis. With v[3] = 256 the span is
// 65536, so an offset of -100 gives the range -100 to 65436. Only the minimum is raised and only
// the maximum lowered, so a box wholly outside the range comes out inverted.
void hkMoppBvTreeShapeBase::clampToCode(const hkAabb& in, hkAabb& out) const
{
    const float span = 16777216.0f / m_codeInfoCopy.v[3];
    for (int i = 0; i < 4; ++i) {
        const float lo = m_codeInfoCopy.v[i];
        const float hi = m_codeInfoCopy.v[i] + span;
        out.m_min.v[i] = in.m_min.v[i] > lo ? in.m_min.v[i] : lo;
        out.m_max.v[i] = in.m_max.v[i] < hi ? in.m_max.v[i] : hi;
    }
}

void hkMoppBvTreeShapeBase::queryObb(const hkTransform& transform, const hkVector4& halfExtents, float tolerance,
                                     hkArray<hkpShapeKey>& hits) const
{
    collectKeysInObbOnce(m_code, transform, halfExtents, tolerance, hits);
}

void hkMoppBvTreeShapeBase::queryAabb(const hkAabb& aabb, hkArray<hkpShapeKey>& hits) const
{
    hkAabb box;
    clampToCode(aabb, box);
    collectKeysInAabbOnce(m_code, box, hits);
}

int hkMoppBvTreeShapeBase::queryAabbIntoBuffer(const hkAabb& aabb, hkpShapeKey* keys, int maxKeys) const
{
    hkAabb box;
    clampToCode(aabb, box);
    // the caller's buffer, not owned: keys beyond it go to storage freed here
    hkArray<hkpShapeKey> found(keys, 0, maxKeys > 0 ? maxKeys : 0);
    collectKeysInAabbOnce(m_code, box, found);
    const int n = found.getSize();
    // The array has left the caller's buffer if it had to grow, so the keys that fit are copied
    // back. With maxKeys 4 and 7 keys found, 4 are copied and 7 is returned.
    if (found.begin() != keys) {
        const int copy = maxKeys < found.getSize() ? maxKeys : found.getSize();
        if (copy > 0) {
            std::memcpy(keys, found.begin(), size_t(copy) * sizeof(hkpShapeKey));
        }
    }
    return n;
}

hkpMoppBvTreeShape::hkpMoppBvTreeShape(const hkpShapeCollection* collection, const hkpMoppCode* code)
    : hkMoppBvTreeShapeBase(HK_SHAPE_MOPP, code), m_child(collection), m_childSize(0)
{
}

void hkpMoppBvTreeShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("MoppShape", hkStatisticsCollector::MEMORY_SHARED, this);
    collector->addChildObject("Mesh", hkStatisticsCollector::MEMORY_SHARED, m_child.m_childShape);
    collector->addChildObject("Mopp", hkStatisticsCollector::MEMORY_SHARED, m_code);
    collector->endObject();
}

void hkpMoppBvTreeShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    m_child.m_childShape->getAabb(t, tolerance, out);
}

bool hkpMoppBvTreeShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcMopp");
    // The machine writes child keys one level down. The index must be restored before this shape
    // sets its own key, which is 0 because it has a single child.
    output.m_shapeKeyIndex++;
    hkpMoppLongRayVirtualMachine machine;
    const bool hit = machine.castRay(getContainer(), m_code, input, output);
    output.m_shapeKeyIndex--;
    if (hit) {
        output.setKeyAtCurrentLevel(0);
    }
    hkMonitorStream::timerEnd("Et");
    return hit;
}

void hkpMoppBvTreeShape::castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                                              hkpRayHitCollector& collector) const
{
    hkMonitorStream::timerBegin("TtrcMopp");
    // The child body links to cdBody through m_parent, so a collector can follow the keys upwards
    // from a hit. It lives on the stack, so a collector must not keep a pointer to it after the
    // call.
    hkpCdBody child(m_child.m_childShape, cdBody.m_motion);
    child.m_shapeKey = 0;
    child.m_parent = &cdBody;
    hkpMoppLongRayVirtualMachine machine;
    machine.castRayWithCollector(getContainer(), m_code, input, child, collector);
    hkMonitorStream::timerEnd("Et");
}

// Returns the bytes this shape needs, or -1 if it cannot fit. A child stored directly behind this
// object is counted with it: left = 1000 and a child of 200 give 264 and a stored child size of 0.
// A child elsewhere gives 64, with 200 stored in m_childSize, so this const call does change the
// object.
int hkpMoppBvTreeShape::calcSizeOnSpu(const hkpCollisionInput& input, int left) const
{
    if (m_code->m_buildType == hkpMoppCode::BUILT_WITHOUT_CHUNK_SUBDIVISION) {
        return -1;
    }
    const int room = left - 64;
    const int size = m_child.m_childShape->calcSizeOnSpu(input, room);
    if (size < 0 || size > room) {
        return -1;
    }
    int32_t& childSize = const_cast<hkpMoppBvTreeShape*>(this)->m_childSize;
    if (reinterpret_cast<const char*>(m_child.m_childShape) == reinterpret_cast<const char*>(this) + sizeof(*this)) {
        childSize = 0;
        return 64 + size;
    }
    childSize = size;
    return 64;
}
