/*
 * Presents indexed triangle arrays and lists of convex shapes as one collection whose children are
 * named by keys. Triangle subparts only point at vertex and index data held elsewhere, while
 * shapes subparts own their child array and one reference per child. Adding a subpart stores a
 * copy and grows a cached local box, from which getAabb answers without visiting children. Key
 * iteration skips triangles that cannot be used, and getChildShape then builds the child for a key
 * in the caller's buffer, so keys should come from that iteration.
 */
#include "physics/collide/shape/hkpExtendedMeshShape.h"

#include <cmath>
#include <cstring>
#include <new>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/collide/util/hkpTriangleUtil.h"

// getChildShape constructs these types by placement new in a buffer of this size, so a larger type
// would write past its end.
static_assert(sizeof(hkpConvexTransformShape) <= hkpShapeContainer::CHILD_BUFFER_SIZE &&
                  sizeof(hkpConvexTranslateShape) <= hkpShapeContainer::CHILD_BUFFER_SIZE &&
                  sizeof(hkpTriangleShape) <= hkpShapeContainer::CHILD_BUFFER_SIZE,
              "children built on the fly fit the child buffer");

namespace {
// Boxes start inverted, minimum at +s_huge and maximum at -s_huge, so the first merged point sets
// both corners.
const float s_huge = 3.40282e38f;

// Returns raw storage: callers construct each record by placement new. The byte count is an int,
// so count must be small enough for the product; adoptLoadedSubparts checks this for the counts it
// is given.
template <class T>
T* allocateSubparts(int count)
{
    return static_cast<T*>(hkThreadMemory::getInstance().allocateAligned(64, int(sizeof(T)) * count,
                                                                         HK_MEMORY_CLASS_CDINFO));
}

void freeSubparts(void* p)
{
    // Releases memory without running destructors. Null is accepted because a shape may have no
    // subpart array.
    if (p) {
        hkThreadMemory::getInstance().deallocateAligned(p);
    }
}

void mergePoint(hkAabb& box, const hkVector4& p)
{
    // Covers w as well. A NaN coordinate fails both comparisons and leaves the box as it was.
    for (int i = 0; i < 4; ++i) {
        box.m_min.v[i] = p.v[i] < box.m_min.v[i] ? p.v[i] : box.m_min.v[i];
        box.m_max.v[i] = p.v[i] > box.m_max.v[i] ? p.v[i] : box.m_max.v[i];
    }
}

int readMaterialIndex(const hkpExtendedMeshShapeSubpart& part, int index)
{
    const char* p = static_cast<const char*>(part.m_materialIndexBase) + ptrdiff_t(index) * part.m_materialIndexStriding;
    // Any type other than INT8 is read as 16 bits, including the invalid one, which is why
    // adoptLoadedSubparts replaces that value.
    if (part.m_materialIndexStridingType == hkpMeshShapeSubpart::MATERIAL_INDICES_INT8) {
        return *reinterpret_cast<const uint8_t*>(p);
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
} // namespace

// ---- subparts --------------------------------------------------------------------------------

void hkpExtendedMeshShapeTrianglesSubpart::getIndices(int t, uint32_t out[3]) const
{
    const char* p = static_cast<const char*>(m_indexBase) + ptrdiff_t(t) * m_indexStriding;
    if (m_stridingType == hkpMeshShapeSubpart::INDICES_INT16) {
        uint16_t v[3];
        // Copied bytewise because the stride may place indices at an address not aligned for their
        // type.
        std::memcpy(v, p, sizeof(v));
        out[0] = v[0];
        out[1] = v[1];
        out[2] = v[2];
    } else {
        std::memcpy(out, p, 3 * sizeof(uint32_t));
    }
}

bool hkpExtendedMeshShapeTrianglesSubpart::indicesInRange(int t) const
{
    uint32_t idx[3];
    getIndices(t, idx);
    // getTriangleVertices does no check of its own, so box building and key iteration ask here
    // first and skip a triangle that fails.
    const uint32_t n = uint32_t(m_numVertices);
    return idx[0] < n && idx[1] < n && idx[2] < n;
}

// Children of a loaded shape may not be finished yet when it is: their counts are read as bytes.
HK_READS_LOADED_OBJECT void hkpExtendedMeshShapeShapesSubpart::adoptChildren(const hkpConvexShape* const* childShapes, int count)
{
    // Takes a private copy of the pointer array and one reference per child; the caller keeps its
    // own array and references. A count of zero or less yields an empty list with a null array.
    m_type = SUBPART_SHAPE;
    m_numChildShapes = count > 0 ? count : 0;
    m_childShapes = nullptr;
    if (m_numChildShapes == 0) {
        return;
    }
    m_childShapes = static_cast<const hkpConvexShape**>(hkThreadMemory::getInstance().allocateBlock(
        int(sizeof(void*)) * m_numChildShapes, HK_MEMORY_CLASS_SHAPE));
    for (int i = 0; i < m_numChildShapes; ++i) {
        m_childShapes[i] = childShapes[i];
        const_cast<hkpConvexShape*>(childShapes[i])->addReference();
    }
}

hkpExtendedMeshShapeShapesSubpart::hkpExtendedMeshShapeShapesSubpart(const hkpConvexShape* const* childShapes,
                                                                     int count, const hkVector4& translation)
{
    m_rotation.setIdentity();
    m_translation = translation;
    // The flag decides whether getChildShape needs a wrapper. An offset of (0.0005, 0, 0) is under
    // the threshold and leaves it false, so the child is handed out directly.
    m_offsetSet = std::fabs(translation.v[0]) > 0.001f || std::fabs(translation.v[1]) > 0.001f ||
                  std::fabs(translation.v[2]) > 0.001f;
    m_rotationSet = false;
    adoptChildren(childShapes, count);
}

hkpExtendedMeshShapeShapesSubpart::hkpExtendedMeshShapeShapesSubpart(const hkpConvexShape* const* childShapes,
                                                                     int count, const hkTransform& transform)
{
    m_rotation.set(transform.getRotation());
    m_translation = transform.getTranslation();
    m_offsetSet = std::fabs(m_translation.v[0]) > 0.001f || std::fabs(m_translation.v[1]) > 0.001f ||
                  std::fabs(m_translation.v[2]) > 0.001f;
    hkRotation identity;
    identity.setIdentity();
    // A set rotation takes precedence in getChildShape: its wrapper carries the whole transform,
    // translation included, whatever m_offsetSet says.
    m_rotationSet = !transform.getRotation().isApproximatelyEqual(identity, 0.001f);
    adoptChildren(childShapes, count);
}

hkpExtendedMeshShapeShapesSubpart::hkpExtendedMeshShapeShapesSubpart(const hkpExtendedMeshShapeShapesSubpart& o)
    : hkpExtendedMeshShapeSubpart(o), m_offsetSet(o.m_offsetSet), m_rotationSet(o.m_rotationSet),
      m_rotation(o.m_rotation), m_translation(o.m_translation)
{
    // A separate array with its own references lets the copy and the source be destroyed
    // independently, which addShapesSubpart depends on when it moves records.
    adoptChildren(o.m_childShapes, o.m_numChildShapes);
}

hkpExtendedMeshShapeShapesSubpart::~hkpExtendedMeshShapeShapesSubpart()
{
    for (int i = 0; i < m_numChildShapes; ++i) {
        const_cast<hkpConvexShape*>(m_childShapes[i])->removeReference();
    }
    if (m_childShapes) {
        // The size must equal the one allocated, so m_numChildShapes may not change during the
        // record's life.
        hkThreadMemory::getInstance().deallocateBlock(m_childShapes, int(sizeof(void*)) * m_numChildShapes,
                                                      HK_MEMORY_CLASS_SHAPE);
    }
}

void hkpExtendedMeshShapeShapesSubpart::getTransform(hkTransform& out) const
{
    out.setRotation(m_rotation);
    out.m_translation = m_translation;
}

// ---- shape -----------------------------------------------------------------------------------

hkpExtendedMeshShape::hkpExtendedMeshShape(float triangleRadius, int numBitsForSubpartIndex)
    : hkpShapeCollection(HK_SHAPE_EXTENDED_MESH), m_numBitsForSubpartIndex(numBitsForSubpartIndex),
      m_trianglesSubparts(nullptr), m_numTrianglesSubparts(0), m_shapesSubparts(nullptr), m_numShapesSubparts(0),
      m_weldingType(hkpWeldingUtility::WELDING_TYPE_NONE), m_triangleRadius(triangleRadius)
{
    // An unusable bit count is replaced rather than refused, so construction carries on.
    if (numBitsForSubpartIndex < 1 || numBitsForSubpartIndex > 31) {
        hkError::report(hkError::MESSAGE_ERROR, 0x4f1e0011,
                        "numBitsForSubpartIndex must lie between 1 and 31; 12 is used", __FILE__, __LINE__);
        m_numBitsForSubpartIndex = 12;
    }
    m_scaling.set(1, 1, 1, 1);
    // Negative half extents around 0 unpack to an inverted box, so the first subpart merged
    // replaces it.
    m_aabbHalfExtents.setAll(-s_huge);
    m_aabbCenter.setZero4();
}

hkpExtendedMeshShape::hkpExtendedMeshShape(const hkpMeshShape& mesh)
    : hkpExtendedMeshShape(mesh.m_radius, mesh.m_numBitsForSubpartIndex)
{
    // Scaling must be in place before the loop, since addTrianglesSubpart measures scaled
    // vertices. Only pointers to the vertex, index and material data are taken over, so that data
    // must outlive this shape.
    m_scaling = mesh.m_scaling;
    m_weldingType = mesh.m_weldingType;
    m_weldingInfo = mesh.m_weldingInfo;
    for (int i = 0; i < mesh.getNumSubparts(); ++i) {
        const hkpMeshShapeSubpart& s = mesh.getSubpart(i);
        hkpExtendedMeshShapeTrianglesSubpart t;
        t.m_materialIndexStridingType = s.m_materialIndexStridingType;
        t.m_materialStriding = int16_t(s.m_materialStriding);
        t.m_materialIndexBase = s.m_materialIndexBase;
        t.m_materialIndexStriding = uint16_t(s.m_materialIndexStriding);
        t.m_numMaterials = uint16_t(s.m_numMaterials);
        t.m_materialBase = s.m_materialBase;
        t.m_numTriangleShapes = s.m_numTriangles;
        t.m_vertexBase = s.m_vertexBase;
        t.m_vertexStriding = s.m_vertexStriding;
        t.m_numVertices = s.m_numVertices;
        t.m_indexBase = s.m_indexBase;
        t.m_indexStriding = s.m_indexStriding;
        t.m_stridingType = s.m_stridingType;
        t.m_flipAlternateTriangles = int8_t(s.m_flipAlternateTriangles & 0xFF);
        t.m_triangleOffset = s.m_triangleOffset;
        addTrianglesSubpart(t);
    }
    recalcAabbExtents();
}

hkpExtendedMeshShape::~hkpExtendedMeshShape()
{
    // These records were built by placement new in raw storage, so their destructors are called by
    // hand to release the children before the memory goes. The embedded triangle record is part of
    // this object and must not reach freeSubparts.
    for (int i = 0; i < m_numShapesSubparts; ++i) {
        m_shapesSubparts[i].~hkpExtendedMeshShapeShapesSubpart();
    }
    freeSubparts(m_shapesSubparts);
    if (m_trianglesSubparts != &m_embeddedTrianglesSubpart) {
        freeSubparts(m_trianglesSubparts);
    }
}

void hkpExtendedMeshShape::getTriangleVertices(const hkpExtendedMeshShapeTrianglesSubpart& part, int t,
                                               hkVector4* out) const
{
    uint32_t idx[3];
    part.getIndices(t, idx);
    // Strips alternate their winding: with the flag at 1, triangle 3 gives f = 1 and the order 0,
    // 2, 1, while triangle 2 keeps 0, 1, 2. The flag must be 0 or 1, or the subscripts below leave
    // idx.
    const int f = t & part.m_flipAlternateTriangles;
    const uint32_t order[3] = {idx[0], idx[1 + f], idx[2 - f]};
    for (int k = 0; k < 3; ++k) {
        const char* p = reinterpret_cast<const char*>(part.m_vertexBase) + ptrdiff_t(order[k]) * part.m_vertexStriding;
        // the fourth float only where the stride leaves room for it: a mesh converted from
        // three-float vertices would otherwise read past its last vertex
        float v[4] = {0, 0, 0, 0};
        std::memcpy(v, p, part.m_vertexStriding >= 16 ? 4 * sizeof(float) : 3 * sizeof(float));
        out[k].set(v[0] * m_scaling.v[0], v[1] * m_scaling.v[1], v[2] * m_scaling.v[2], v[3] * m_scaling.v[3]);
    }
}

void hkpExtendedMeshShape::trianglesSubpartAabb(const hkpExtendedMeshShapeTrianglesSubpart& part, hkAabb& out) const
{
    // The result lacks the triangle radius, which callers add. Vertices are scaled but the
    // extrusion is added unscaled, matching the triangles getChildShape builds. With no usable
    // triangle the box stays inverted.
    out.m_min.setAll(s_huge);
    out.m_max.setAll(-s_huge);
    // the extrusion sweeps each triangle: its far corners belong to the box too
    const bool extruded = part.m_extrusion.lengthSquared3() > 0.0f;
    for (int t = 0; t < part.m_numTriangleShapes; ++t) {
        if (!part.indicesInRange(t)) {
            continue;
        }
        hkVector4 v[3];
        getTriangleVertices(part, t, v);
        for (const hkVector4& p : v) {
            mergePoint(out, p);
            if (extruded) {
                hkVector4 q = p;
                for (int i = 0; i < 3; ++i) {
                    q.v[i] += part.m_extrusion.v[i];
                }
                mergePoint(out, q);
            }
        }
    }
}

void hkpExtendedMeshShape::shapesSubpartAabb(const hkpExtendedMeshShapeShapesSubpart& part, hkAabb& out) const
{
    out.setEmpty();
    hkTransform t;
    part.getTransform(t);
    for (int i = 0; i < part.m_numChildShapes; ++i) {
        hkAabb child;
        part.m_childShapes[i]->getAabb(t, 0.0f, child);
        out.includeAabb(child);
    }
}

void hkpExtendedMeshShape::mergeIntoCachedBox(const hkAabb& box)
{
    hkAabb cached;
    // Unpacks centre and half extents to corners, merges, and packs again: -1..1 merged with 0..5
    // becomes -1..5, stored as centre 2 and half extent 3. The box can only grow here;
    // recalcAabbExtents is the way to shrink it.
    cached.m_min.setSub4(m_aabbCenter, m_aabbHalfExtents);
    cached.m_max.setAdd4(m_aabbCenter, m_aabbHalfExtents);
    cached.includeAabb(box);
    for (int i = 0; i < 4; ++i) {
        m_aabbHalfExtents.v[i] = (cached.m_max.v[i] - cached.m_min.v[i]) * 0.5f;
        m_aabbCenter.v[i] = (cached.m_max.v[i] + cached.m_min.v[i]) * 0.5f;
    }
}

void hkpExtendedMeshShape::addTrianglesSubpart(const hkpExtendedMeshShapeTrianglesSubpart& part)
{
    // The first record lives inside the shape and needs no allocation. From the second on, all
    // records move to a new array one longer, so pointers to stored records do not survive another
    // add.
    if (m_numTrianglesSubparts == 0) {
        m_embeddedTrianglesSubpart = part;
        m_trianglesSubparts = &m_embeddedTrianglesSubpart;
    } else {
        const int n = m_numTrianglesSubparts + 1;
        hkpExtendedMeshShapeTrianglesSubpart* grown = allocateSubparts<hkpExtendedMeshShapeTrianglesSubpart>(n);
        for (int i = 0; i < m_numTrianglesSubparts; ++i) {
            new (&grown[i]) hkpExtendedMeshShapeTrianglesSubpart(m_trianglesSubparts[i]);
        }
        new (&grown[n - 1]) hkpExtendedMeshShapeTrianglesSubpart(part);
        // The embedded record was never allocated, so only an earlier heap array is freed.
        if (m_trianglesSubparts != &m_embeddedTrianglesSubpart) {
            freeSubparts(m_trianglesSubparts);
        }
        m_trianglesSubparts = grown;
    }
    m_trianglesSubparts[m_numTrianglesSubparts].m_type = hkpExtendedMeshShapeSubpart::SUBPART_TRIANGLES;
    ++m_numTrianglesSubparts;
    hkAabb box;
    trianglesSubpartAabb(part, box);
    for (int i = 0; i < 4; ++i) {
        box.m_min.v[i] -= m_triangleRadius;
        box.m_max.v[i] += m_triangleRadius;
    }
    mergeIntoCachedBox(box);
}

void hkpExtendedMeshShape::addShapesSubpart(const hkpExtendedMeshShapeShapesSubpart& part)
{
    const int n = m_numShapesSubparts + 1;
    hkpExtendedMeshShapeShapesSubpart* grown = allocateSubparts<hkpExtendedMeshShapeShapesSubpart>(n);
    for (int i = 0; i < m_numShapesSubparts; ++i) {
        new (&grown[i]) hkpExtendedMeshShapeShapesSubpart(m_shapesSubparts[i]);
        // The copy above has already taken its references, so a child's count does not reach zero
        // during the move.
        m_shapesSubparts[i].~hkpExtendedMeshShapeShapesSubpart();
    }
    new (&grown[n - 1]) hkpExtendedMeshShapeShapesSubpart(part);
    freeSubparts(m_shapesSubparts);
    m_shapesSubparts = grown;
    m_numShapesSubparts = n;
    hkAabb box;
    shapesSubpartAabb(part, box);
    mergeIntoCachedBox(box);
}

HK_READS_LOADED_OBJECT bool hkpExtendedMeshShape::adoptLoadedSubparts()
{
    // Replaces the arrays found at entry with ones this shape owns. The members are cleared before
    // anything can fail, so a false return leaves a shape without subparts whose destructor will
    // not free the old arrays; those stay with their owner.
    const hkpExtendedMeshShapeTrianglesSubpart* triangles = m_trianglesSubparts;
    const hkpExtendedMeshShapeShapesSubpart* shapes = m_shapesSubparts;
    const int numTriangles = m_numTrianglesSubparts > 0 && triangles ? m_numTrianglesSubparts : 0;
    const int numShapes = m_numShapesSubparts > 0 && shapes ? m_numShapesSubparts : 0;
    m_trianglesSubparts = nullptr;
    m_numTrianglesSubparts = 0;
    m_shapesSubparts = nullptr;
    m_numShapesSubparts = 0;
    // Keeps the int byte count in allocateSubparts from overflowing for records of up to 128
    // bytes.
    const int maxRecords = 0x7FFFFFFF / 128;
    if (numTriangles > maxRecords || numShapes > maxRecords) {
        return false;
    }

    hkpExtendedMeshShapeTrianglesSubpart* ownTriangles = nullptr;
    if (numTriangles == 1) {
        // The pointer may already refer to the embedded record, in which case there is nothing to
        // copy.
        if (triangles != &m_embeddedTrianglesSubpart) {
            m_embeddedTrianglesSubpart = triangles[0];
        }
        ownTriangles = &m_embeddedTrianglesSubpart;
    } else if (numTriangles > 1) {
        ownTriangles = allocateSubparts<hkpExtendedMeshShapeTrianglesSubpart>(numTriangles);
        if (!ownTriangles) {
            return false;
        }
        for (int i = 0; i < numTriangles; ++i) {
            new (&ownTriangles[i]) hkpExtendedMeshShapeTrianglesSubpart(triangles[i]);
        }
    }
    hkpExtendedMeshShapeShapesSubpart* ownShapes = nullptr;
    if (numShapes > 0) {
        ownShapes = allocateSubparts<hkpExtendedMeshShapeShapesSubpart>(numShapes);
        if (!ownShapes) {
            // Undoes the triangle allocation; the pointer may also be null here, which
            // freeSubparts accepts.
            if (ownTriangles != &m_embeddedTrianglesSubpart) {
                freeSubparts(ownTriangles);
            }
            return false;
        }
        for (int i = 0; i < numShapes; ++i) {
            new (&ownShapes[i]) hkpExtendedMeshShapeShapesSubpart(shapes[i]); // own child array, one reference each
        }
    }
    m_trianglesSubparts = ownTriangles;
    m_numTrianglesSubparts = numTriangles;
    m_shapesSubparts = ownShapes;
    m_numShapesSubparts = numShapes;
    for (int i = 0; i < numTriangles; ++i) {
        if (m_trianglesSubparts[i].m_materialIndexStridingType == hkpMeshShapeSubpart::MATERIAL_INDICES_INVALID) {
            m_trianglesSubparts[i].m_materialIndexStridingType = hkpMeshShapeSubpart::MATERIAL_INDICES_INT8;
        }
    }
    for (int i = 0; i < numShapes; ++i) {
        if (m_shapesSubparts[i].m_materialIndexStridingType == hkpMeshShapeSubpart::MATERIAL_INDICES_INVALID) {
            m_shapesSubparts[i].m_materialIndexStridingType = hkpMeshShapeSubpart::MATERIAL_INDICES_INT8;
        }
    }
    return true;
}

void hkpExtendedMeshShape::recalcAabbExtents()
{
    // Starts from nothing, unlike the add methods, so it also picks up changed vertices, scaling
    // or radius. Only triangles are grown by m_triangleRadius; child shapes report their own
    // boxes.
    hkAabb all;
    all.m_min.setAll(s_huge);
    all.m_max.setAll(-s_huge);
    for (int i = 0; i < m_numTrianglesSubparts; ++i) {
        hkAabb box;
        trianglesSubpartAabb(m_trianglesSubparts[i], box);
        for (int k = 0; k < 4; ++k) {
            box.m_min.v[k] -= m_triangleRadius;
            box.m_max.v[k] += m_triangleRadius;
        }
        all.includeAabb(box);
    }
    for (int i = 0; i < m_numShapesSubparts; ++i) {
        hkAabb box;
        shapesSubpartAabb(m_shapesSubparts[i], box);
        all.includeAabb(box);
    }
    for (int i = 0; i < 4; ++i) {
        m_aabbHalfExtents.v[i] = (all.m_max.v[i] - all.m_min.v[i]) * 0.5f;
        m_aabbCenter.v[i] = (all.m_max.v[i] + all.m_min.v[i]) * 0.5f;
    }
}

void hkpExtendedMeshShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    hkVector4 c;
    c.setTransformedPos(t, m_aabbCenter);
    const hkRotation& r = t.getRotation();
    const hkVector4& h = m_aabbHalfExtents;
    for (int i = 0; i < 3; ++i) {
        // Sums the absolute contribution of each local half extent. Half extents (1, 1, 1) turned
        // 45 degrees about z give 0.707 + 0.707 = 1.414 in x and y and 1 in z. The triangle radius
        // is already in the cached box, so only the tolerance is added.
        const float e = std::fabs(r(i, 0) * h.v[0]) + std::fabs(r(i, 1) * h.v[1]) + std::fabs(r(i, 2) * h.v[2]) +
                        tolerance;
        out.m_min.v[i] = c.v[i] - e;
        out.m_max.v[i] = c.v[i] + e;
    }
    out.m_min.v[3] = c.v[3] - tolerance;
    out.m_max.v[3] = c.v[3] + tolerance;
}

int hkpExtendedMeshShape::calcSizeOnSpu(const hkpCollisionInput& input, int) const
{
    for (int s = 0; s < m_numShapesSubparts; ++s) {
        const hkpExtendedMeshShapeShapesSubpart& part = m_shapesSubparts[s];
        // The limit follows the same precedence as the wrappers in getChildShape. A child of size
        // 450 passes with no transform or with a translation alone, but under a rotation it
        // exceeds 416 and the whole shape answers -1.
        const int limit = part.m_rotationSet ? 416 : (part.m_offsetSet ? 464 : 512);
        for (int i = 0; i < part.m_numChildShapes; ++i) {
            const int size = part.m_childShapes[i]->calcSizeOnSpu(input, 256);
            if (size < 0 || size > limit) {
                return -1;
            }
        }
    }
    return 192;
}

void hkpExtendedMeshShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("MeshShape", hkStatisticsCollector::MEMORY_SHARED, this);
    // The embedded record lies within the shape object itself, so it is not listed as a separate
    // chunk.
    if (m_numTrianglesSubparts > 0 && m_trianglesSubparts != &m_embeddedTrianglesSubpart) {
        collector->addChunk("TriangleSubParts", hkStatisticsCollector::MEMORY_SHARED, m_trianglesSubparts,
                            64 * m_numTrianglesSubparts, 64 * m_numTrianglesSubparts);
    }
    collector->addChunk("ShapeSubParts", hkStatisticsCollector::MEMORY_SHARED, m_shapesSubparts,
                        64 * m_numShapesSubparts, 64 * m_numShapesSubparts);
    collector->endObject();
}

hkpShapeKey hkpExtendedMeshShape::firstUsableFrom(bool shapes, int subpart, int index) const
{
    // Searches triangles first, then child shapes, starting at the given position and including
    // it. Triangle subparts of 2 and 0 usable triangles followed by one child shape yield triangle
    // (0, 0), triangle (0, 1), shape (0, 0) and then the invalid key. Triangles with bad indices
    // or no real area are passed over.
    if (!shapes) {
        for (; subpart < m_numTrianglesSubparts; ++subpart, index = 0) {
            const hkpExtendedMeshShapeTrianglesSubpart& part = m_trianglesSubparts[subpart];
            for (; index < part.m_numTriangleShapes; ++index) {
                if (!part.indicesInRange(index)) {
                    continue; // an index past the subpart's vertices names no triangle
                }
                hkVector4 v[3];
                getTriangleVertices(part, index, v);
                if (!isDegenerateTriangle(v[0], v[1], v[2], 1e-7f)) {
                    return makeTriangleKey(subpart, index);
                }
            }
        }
        // The triangle scan leaves subpart at its own count, so the shapes scan has to restart at
        // zero.
        subpart = 0;
        index = 0;
    }
    for (; subpart < m_numShapesSubparts; ++subpart, index = 0) {
        if (index < m_shapesSubparts[subpart].m_numChildShapes) {
            return makeShapeKey(subpart, index);
        }
    }
    return HK_INVALID_SHAPE_KEY;
}

hkpShapeKey hkpExtendedMeshShape::getFirstKey() const
{
    return firstUsableFrom(false, 0, 0);
}

hkpShapeKey hkpExtendedMeshShape::getNextKey(hkpShapeKey key) const
{
    // The key is the whole iteration state, so separate walks do not disturb each other. Index + 1
    // may lie past the subpart's end; the search then moves to the next one.
    return firstUsableFrom(isShapeKey(key), getSubpartIndex(key), getTerminalIndex(key) + 1);
}

const hkpExtendedMeshShapeSubpart& hkpExtendedMeshShape::subpartOf(hkpShapeKey key) const
{
    if (isShapeKey(key)) {
        return m_shapesSubparts[getSubpartIndex(key)];
    }
    return m_trianglesSubparts[getSubpartIndex(key)];
}

uint32_t hkpExtendedMeshShape::getCollisionFilterInfo(hkpShapeKey key) const
{
    const hkpExtendedMeshShapeSubpart& part = subpartOf(key);
    // A subpart without material data has filter info 0.
    if (!part.m_materialIndexBase || !part.m_materialBase) {
        return 0;
    }
    const int index = readMaterialIndex(part, getTerminalIndex(key));
    uint32_t info;
    // The info is the first four bytes of the material record, copied bytewise because the stride
    // need not keep it aligned.
    std::memcpy(&info, static_cast<const char*>(part.m_materialBase) + ptrdiff_t(part.m_materialStriding) * index,
                sizeof(info));
    return info;
}

const hkpShape* hkpExtendedMeshShape::getChildShape(hkpShapeKey key, void* buffer) const
{
    const int index = getTerminalIndex(key);
    if (isShapeKey(key)) {
        const hkpExtendedMeshShapeShapesSubpart& part = m_shapesSubparts[getSubpartIndex(key)];
        const hkpConvexShape* child = part.m_childShapes[index];
        hkpConvexShape* wrapper;
        // Without a transform the result is the stored child and the buffer stays untouched;
        // otherwise it lives in the buffer and lasts until that is reused. A wrapper relies on the
        // subpart's reference to keep the child alive.
        if (part.m_rotationSet) {
            hkTransform t;
            part.getTransform(t);
            wrapper = new (buffer) hkpConvexTransformShape(child, t);
        } else if (part.m_offsetSet) {
            wrapper = new (buffer) hkpConvexTranslateShape(child, part.m_translation);
        } else {
            return child;
        }
        // the wrapper in the buffer is never destroyed: it must hold no reference
        const_cast<hkpConvexShape*>(child)->removeReference();
        return wrapper;
    }
    const hkpExtendedMeshShapeTrianglesSubpart& part = m_trianglesSubparts[getSubpartIndex(key)];
    // Subparts share one welding array, each starting at its own offset: triangle 5 of a subpart
    // with offset 100 reads entry 105. The unsigned comparison also rejects a negative index, and
    // a triangle without an entry gets 0.
    const int w = index + part.m_triangleOffset;
    const uint16_t welding = (m_weldingInfo.getSize() != 0 && unsigned(w) < unsigned(m_weldingInfo.getSize()))
                                 ? m_weldingInfo[w]
                                 : uint16_t(0);
    hkpTriangleShape* tri = new (buffer) hkpTriangleShape(m_triangleRadius, welding, m_weldingType);
    hkVector4 v[3];
    getTriangleVertices(part, index, v);
    tri->m_vertexA = v[0];
    tri->m_vertexB = v[1];
    tri->m_vertexC = v[2];
    tri->m_extrusion = part.m_extrusion;
    tri->m_isExtruded = part.m_extrusion.lengthSquared3() > 0.0f ? 1 : 0;
    return tri;
}
