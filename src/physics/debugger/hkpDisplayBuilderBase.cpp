/*
 * Starts a shape build, lends it one shared triangle geometry on demand and releases the finished
 * geometries; the derived builder's build() does the shape work in between.
 */
#include "physics/debugger/hkpDisplayBuilderBase.h"

#include "physics/base/math/hkTransform.h"
#include "physics/utilities/display/hkDisplayGeometry.h"
#include "physics/utilities/hkTriangleGeometry.h"

void hkpDisplayBuilderBase::buildDisplayGeometries(const hkpShape* shape, hkArray<hkDisplayGeometry*>& out)
{
    // A pointer left from an earlier build would send loose triangles to a geometry that is not in
    // this out array.
    m_currentGeometry = nullptr;
    out.clear();
    buildShapeDisplay(shape, hkTransform::getIdentity(), out);
}

void hkpDisplayBuilderBase::buildShapeDisplay(const hkpShape* shape, const hkTransform& transform,
                                              hkArray<hkDisplayGeometry*>& out)
{
    build(shape, transform, out, 0);
}

hkDisplayConvex* hkpDisplayBuilderBase::getCurrentRawGeometry(hkArray<hkDisplayGeometry*>& out)
{
    if (!m_currentGeometry) {
        // m_currentGeometry takes no reference of its own. If creation fails, null is returned and
        // the next call tries again.
        m_currentGeometry = hkCreateObject<hkDisplayConvex>(new hkTriangleGeometry());
        if (m_currentGeometry) {
            out.pushBack(m_currentGeometry);
        }
    }
    return m_currentGeometry;
}

void hkpDestroyDisplayGeometries(hkArray<hkDisplayGeometry*>& geometries)
{
    for (hkDisplayGeometry* g : geometries) {
        g->removeReference();
    }
    geometries.clearAndDeallocate();
}
