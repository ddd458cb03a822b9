/*
 * Builds triangles from a height grid on demand and answers box queries by turning the box into
 * ranges of cell indices, so no tree is stored. A key holds the triangle in bit 0, the cell's x in
 * bits 1 to 15 and its z from bit 16 up, and the key walk, the triangle builder and the box query
 * must agree on this. The tree reaches the height field through the collection. collectKeys emits
 * keys while it is still testing heights, so its callers drop them when it returns false.
 */
#include "physics/collide/shape/hkpTriSampledHeightFieldCollection.h"

#include <new>

#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"

static_assert(sizeof(hkpTriangleShape) <= hkpShapeContainer::CHILD_BUFFER_SIZE, "a triangle fits a child buffer");

namespace {
// Size with a child that may lie right behind its owner: ownSize plus the child's size, or
// fallback with the child's size kept apart.
int sizeWithChild(const hkpShape* owner, int ownBytes, const hkpShape* child, const hkpCollisionInput& input,
                  int left, int ownSize, int fallback, int32_t& childSize)
{
    // The child must fit in what the owner leaves, wherever it lies. With left 200, ownSize 36,
    // fallback 48 and a child of 64 bytes, a child right behind its owner gives childSize 0 and
    // returns 100; elsewhere childSize is 64 and 48 is returned. A failed fit returns -1 and
    // leaves childSize as it was.
    const int room = left - ownSize;
    const int size = child->calcSizeOnSpu(input, room);
    if (size < 0 || size > room) {
        return -1;
    }
    if (reinterpret_cast<const char*>(child) == reinterpret_cast<const char*>(owner) + ownBytes) {
        childSize = 0;
        return size + ownSize;
    }
    childSize = size;
    return fallback;
}
} // namespace

hkpTriSampledHeightFieldCollection::hkpTriSampledHeightFieldCollection(const hkpSampledHeightFieldShape* heightfield,
                                                                       float radius)
    : hkpShapeCollection(HK_SHAPE_COLLECTION), m_heightfield(heightfield), m_childSize(0), m_radius(radius)
{
    // Paired with the removeReference in the destructor, so the height field stays alive while
    // this collection uses it.
    const_cast<hkpSampledHeightFieldShape*>(heightfield)->addReference();
}

hkpTriSampledHeightFieldCollection::~hkpTriSampledHeightFieldCollection()
{
    const_cast<hkpSampledHeightFieldShape*>(m_heightfield)->removeReference();
}

int hkpTriSampledHeightFieldCollection::calcSizeOnSpu(const hkpCollisionInput& input, int left) const
{
    // The result is also stored in m_childSize, so this const method writes to the shape.
    return sizeWithChild(this, int(sizeof(*this)), m_heightfield, input, left, 36, 48,
                         const_cast<hkpTriSampledHeightFieldCollection*>(this)->m_childSize);
}

void hkpTriSampledHeightFieldCollection::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    // The triangles handed out carry m_radius, so the field's box has to grow by it.
    m_heightfield->getAabb(t, tolerance + m_radius, out);
}

hkpShapeKey hkpTriSampledHeightFieldCollection::getFirstKey() const
{
    // a grid without cells has no triangles
    return m_heightfield->m_xRes >= 2 && m_heightfield->m_zRes >= 2 ? 0 : HK_INVALID_SHAPE_KEY;
}

// With xRes = zRes = 3 the walk gives 0, 1, 2, 3, then 0x10000 to 0x10003, then the invalid key.
// Row and grid ends are tested for equality, so the key passed in must name a triangle of the
// grid.
hkpShapeKey hkpTriSampledHeightFieldCollection::getNextKey(hkpShapeKey key) const
{
    if ((key & 1) == 0) {
        return key | 1;
    }
    const int x = int((key >> 1) & 0x7FFF);
    const int z = int(key >> 16);
    if (x + 2 != m_heightfield->m_xRes) {
        return (key & ~1u) + 2;
    }
    if (z == m_heightfield->m_zRes - 2) {
        return HK_INVALID_SHAPE_KEY;
    }
    return (key & ~0xFFFFu) + 0x10000u;
}

// The triangle lives in the caller's buffer, so it is gone once the buffer is used for another
// child.
const hkpShape* hkpTriSampledHeightFieldCollection::getChildShape(hkpShapeKey key, void* buffer) const
{
    const int x = int((key >> 1) & 0x7FFF);
    const int z = int(key >> 16);
    const hkpSampledHeightFieldShape& hf = *m_heightfield;
    const hkVector4& its = hf.m_intToFloatScale;
    auto p = [&](int i, int j) {
        return hkVector4(float(x + i) * its.v[0], hf.getHeightAt(x + i, z + j) * its.v[1], float(z + j) * its.v[2],
                         0.0f);
    };
    hkpTriangleShape* tri = new (buffer) hkpTriangleShape(m_radius, 0, hkpWeldingUtility::WELDING_TYPE_NONE);
    const hkVector4 p00 = p(0, 0), p10 = p(1, 0), p01 = p(0, 1), p11 = p(1, 1);
    const bool second = (key & 1) != 0;
    // The flip picks the cell's diagonal: p10 to p01 without it, p00 to p11 with it. The corner
    // order keeps both triangles facing +y for positive scales; swapping two corners would turn
    // the normal down.
    if (!hf.getTriangleFlip()) {
        tri->m_vertexA = second ? p11 : p00;
        tri->m_vertexB = second ? p10 : p01;
        tri->m_vertexC = second ? p01 : p10;
    } else {
        tri->m_vertexA = p00;
        tri->m_vertexB = second ? p11 : p01;
        tri->m_vertexC = second ? p10 : p11;
    }
    return tri;
}

// ---- BV tree ---------------------------------------------------------------------------------

hkpTriSampledHeightFieldBvTreeShape::hkpTriSampledHeightFieldBvTreeShape(
    const hkpTriSampledHeightFieldCollection* collection, bool wantAabbRejectionTest)
    : hkpBvTreeShape(HK_SHAPE_BV_TREE), m_childContainer(collection), m_childSize(0),
      m_wantAabbRejectionTest(wantAabbRejectionTest)
{
}

void hkpTriSampledHeightFieldBvTreeShape::castRayWithCollector(const hkpShapeRayCastInput& input,
                                                               const hkpCdBody& cdBody,
                                                               hkpRayHitCollector& collector) const
{
    // The ray goes on unchanged, and the collection's radius plays no part in it.
    getChild()->getHeightField()->castRayWithCollector(input, cdBody, collector);
}

bool hkpTriSampledHeightFieldBvTreeShape::castRay(const hkpShapeRayCastInput& input,
                                                  hkpShapeRayCastOutput& output) const
{
    return getChild()->getHeightField()->castRay(input, output);
}

int hkpTriSampledHeightFieldBvTreeShape::calcSizeOnSpu(const hkpCollisionInput& input, int left) const
{
    return sizeWithChild(this, int(sizeof(*this)), getChild(), input, left, 32, 32,
                         const_cast<hkpTriSampledHeightFieldBvTreeShape*>(this)->m_childSize);
}

void hkpTriSampledHeightFieldBvTreeShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    getChild()->getAabb(t, tolerance, out);
}

template <class Emit>
bool hkpTriSampledHeightFieldBvTreeShape::collectKeys(const hkAabb& aabb, Emit&& emit) const
{
    const hkpTriSampledHeightFieldCollection& c = *getChild();
    const hkpSampledHeightFieldShape& hf = *c.getHeightField();
    if (hf.m_xRes < 2 || hf.m_zRes < 2) {
        return true;
    }
    const float r = c.getRadius();
    const hkVector4& off = hf.m_floatToIntOffsetFloorCorrected;
    const hkVector4& fts = hf.m_floatToIntScale;
    // cell ranges read as signed: a box reaching past both edges covers every cell between
    auto cell = [](float u) { return hkpSampledHeightFieldShape::fastFloor(u); };
    int xlo = cell((aabb.m_min.v[0] - r + off.v[0]) * fts.v[0]);
    int xhi = cell((aabb.m_max.v[0] + r + off.v[0]) * fts.v[0]);
    int zlo = cell((aabb.m_min.v[2] - r + off.v[2]) * fts.v[2]);
    int zhi = cell((aabb.m_max.v[2] + r + off.v[2]) * fts.v[2]);
    const int xLast = hf.m_xRes - 2;
    const int zLast = hf.m_zRes - 2;
    // Five samples in a row make four cells, 0 to 3. A range of -2 to 9 is clamped to 0 to 3,
    // while a range wholly off the grid returns true with no keys emitted.
    if (xhi < 0 || xlo > xLast || zhi < 0 || zlo > zLast) {
        return true;
    }
    xlo = xlo < 0 ? 0 : xlo;
    xhi = xhi > xLast ? xLast : xhi;
    zlo = zlo < 0 ? 0 : zlo;
    zhi = zhi > zLast ? zLast : zhi;
    const float sy = hf.m_intToFloatScale.v[1];
    const float below = aabb.m_min.v[1] - r;
    const float above = aabb.m_max.v[1] + r;
    bool allBelow = true, allAbove = true;
    // Tracks whether the samples so far are all at or below the box, or all at or above it, radius
    // included. Once neither holds, no more heights are read.
    auto sample = [&](int x, int z) {
        if (allBelow || allAbove) {
            const float h = hf.getHeightAt(x, z) * sy;
            allBelow = allBelow && h <= below;
            allAbove = allAbove && h >= above;
        }
    };
    bool room = true;
    for (int x = xlo; x <= xhi; ++x) {
        for (int z = zlo; z <= zhi; ++z) {
            if (m_wantAabbRejectionTest) {
                sample(x, z);
            }
            // A full buffer stops the keys but not the loop, since the rejection test still needs
            // the remaining samples. Here z runs fastest, unlike in getNextKey.
            if (room) {
                const hkpShapeKey k = hkpSampledHeightFieldShape::makeKey(x, z, 0);
                room = emit(k) && emit(k | 1);
            }
        }
    }
    if (!m_wantAabbRejectionTest || (!allBelow && !allAbove)) {
        return true;
    }
    // Cells 2 to 3 rest on samples 2 to 4, so the far row and column are tested before rejecting.
    // Without them a surface rising into the box at that border would be lost.
    for (int x = xlo; x <= xhi + 1; ++x) {
        sample(x, zhi + 1);
    }
    for (int z = zlo; z <= zhi + 1; ++z) {
        sample(xhi + 1, z);
    }
    return !(allBelow || allAbove);
}

void hkpTriSampledHeightFieldBvTreeShape::queryAabb(const hkAabb& aabb, hkArray<hkpShapeKey>& hits) const
{
    // Hits are appended, so a rejection cuts back only to the size on entry and keeps earlier
    // results.
    const int before = hits.getSize();
    const bool keep = collectKeys(aabb, [&](hkpShapeKey k) {
        hits.pushBack(k);
        return true;
    });
    if (!keep) {
        hits.setSize(before);
    }
}

int hkpTriSampledHeightFieldBvTreeShape::queryAabbIntoBuffer(const hkAabb& aabb, hkpShapeKey* keys, int maxKeys) const
{
    // A result equal to maxKeys may mean that keys were left out. After a rejection the buffer has
    // been written to, but the count is 0.
    int n = 0;
    const bool keep = collectKeys(aabb, [&](hkpShapeKey k) {
        if (n >= maxKeys) {
            return false;
        }
        keys[n++] = k;
        return true;
    });
    return keep ? n : 0;
}

void hkpTriSampledHeightFieldBvTreeShape::queryObb(const hkTransform& transform, const hkVector4& halfExtents,
                                                   float tolerance, hkArray<hkpShapeKey>& hits) const
{
    // The oriented box is replaced by its axis-aligned bounds, so cells outside the real box may
    // be reported.
    hkAabb box;
    calcAabbOfTransformedBox(transform, halfExtents, tolerance, box);
    queryAabb(box, hits);
}
