/*
 * Presents triangle meshes as collections whose child shapes are built on request. One class holds
 * its own vertex and triangle arrays; the other reads strided buffers described by subparts.
 * Walking the keys with getFirstKey and getNextKey skips triangles that are degenerate or have
 * indices out of range, and getChildShape then builds a triangle in the caller's buffer without
 * repeating those checks. In the subpart mesh the key walk, the box and the children all take
 * their corners from getTriangleVertices, so they agree on flipping and scaling.
 */
#include "physics/collide/shape/hkpMeshShape.h"

#include <cstring>
#include <new>

#include "physics/base/math/hkMathSse.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/collide/util/hkpTriangleUtil.h"

namespace {
// Used by the key walks of both meshes. In hkpMeshShape the corners are already scaled when they
// are tested, so a very small scaling can make a triangle count as degenerate.
const float s_degenerateTolerance = 1e-7f;
// The material every triangle of a subpart without material indices reads: filter info 0.
const uint32_t s_zeroMaterial = 0;

void mergeInto(hkAabb& box, const hkVector4& p)
{
    for (int i = 0; i < 4; ++i) {
        box.m_min.v[i] = p.v[i] < box.m_min.v[i] ? p.v[i] : box.m_min.v[i];
        box.m_max.v[i] = p.v[i] > box.m_max.v[i] ? p.v[i] : box.m_max.v[i];
    }
}

// The box starts inverted on x, y and z, so the first point merged sets both bounds. If no point
// follows, it stays inverted. The w bounds start at 0 instead.
void startBox(hkAabb& box)
{
    box.m_min.set(3.40282e38f, 3.40282e38f, 3.40282e38f, 0.0f);
    box.m_max.set(-3.40282e38f, -3.40282e38f, -3.40282e38f, 0.0f);
}

void growBox(hkAabb& box, float by)
{
    for (int i = 0; i < 4; ++i) {
        box.m_min.v[i] -= by;
        box.m_max.v[i] += by;
    }
}

// Reports used and reserved bytes of an array, but only when the array owns its memory; borrowed
// memory is not charged to the shape.
template <class T>
void reportOwnedChunk(hkStatisticsCollector* c, const char* name, const hkArray<T>& a, int elementSize)
{
    if ((a.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG) == 0) {
        c->addChunk(name, hkStatisticsCollector::MEMORY_SHARED, a.begin(), elementSize * a.getSize(),
                    elementSize * a.getCapacity());
    }
}
} // namespace

// ---- simple mesh -----------------------------------------------------------------------------

hkpSimpleMeshShape::hkpSimpleMeshShape(float radius)
    : hkpShapeCollection(HK_SHAPE_TRIANGLE_COLLECTION), m_radius(radius),
      m_weldingType(hkpWeldingUtility::WELDING_TYPE_NONE)
{
}

void hkpSimpleMeshShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("StorageMesh", hkStatisticsCollector::MEMORY_SHARED, this);
    reportOwnedChunk(collector, "Vertices", m_vertices, 16);
    reportOwnedChunk(collector, "Triangles", m_triangles, 16);
    reportOwnedChunk(collector, "MaterialIds", m_materialIndices, 1);
    collector->endObject();
}

void hkpSimpleMeshShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    startBox(out);
    // Every vertex counts, even one that no triangle uses. Points are transformed before they are
    // merged, which gives a tighter box under rotation than transforming a finished local box
    // would.
    for (int i = 0; i < m_vertices.getSize(); ++i) {
        hkVector4 p;
        p.setTransformedPos(t, m_vertices[i]);
        mergeInto(out, p);
    }
    // The radius surrounds the surface equally in all directions, so it can be added after the
    // transform.
    growBox(out, m_radius + tolerance);
}

// Returns the first usable triangle at or after t. The key is the plain triangle index, so
// getNextKey resumes at key + 1, and a start past the end gives the invalid key.
hkpShapeKey hkpSimpleMeshShape::firstUsableFrom(int t) const
{
    const int nv = m_vertices.getSize();
    for (; t < m_triangles.getSize(); ++t) {
        const hkpSimpleMeshShapeTriangle& tri = m_triangles[t];
        // The unsigned comparison also catches negative indices: -1 becomes 4294967295, which is
        // never below the vertex count. It must precede the degeneracy test, which reads the
        // vertices.
        if (unsigned(tri.m_a) >= unsigned(nv) || unsigned(tri.m_b) >= unsigned(nv) || unsigned(tri.m_c) >= unsigned(nv)) {
            continue; // an index outside the vertex array names no triangle
        }
        if (!isDegenerateTriangle(m_vertices[tri.m_a], m_vertices[tri.m_b], m_vertices[tri.m_c],
                                  s_degenerateTolerance)) {
            return hkpShapeKey(t);
        }
    }
    return HK_INVALID_SHAPE_KEY;
}

hkpShapeKey hkpSimpleMeshShape::getFirstKey() const
{
    return firstUsableFrom(0);
}

hkpShapeKey hkpSimpleMeshShape::getNextKey(hkpShapeKey key) const
{
    return firstUsableFrom(int(key) + 1);
}

// The triangle is constructed in place, so the buffer must be large enough and aligned for an
// hkpTriangleShape, and the result is valid only until the buffer is reused. The key must come
// from the key walk, since the indices are used unchecked.
const hkpShape* hkpSimpleMeshShape::getChildShape(hkpShapeKey key, void* buffer) const
{
    const hkpSimpleMeshShapeTriangle& t = m_triangles[int(key)];
    hkpTriangleShape* tri = new (buffer) hkpTriangleShape(m_radius, t.m_weldingInfo, m_weldingType);
    tri->m_vertexA = m_vertices[t.m_a];
    tri->m_vertexB = m_vertices[t.m_b];
    tri->m_vertexC = m_vertices[t.m_c];
    return tri;
}

// ---- mesh ------------------------------------------------------------------------------------

void hkpMeshShapeSubpart::getIndices(int t, uint32_t out[3]) const
{
    // The stride is in bytes. Widening the triangle number before multiplying keeps large offsets
    // from overflowing an int on 64-bit platforms.
    const char* p = static_cast<const char*>(m_indexBase) + ptrdiff_t(t) * m_indexStriding;
    if (m_stridingType == INDICES_INT16) {
        // Copied bytewise because the stride need not keep the indices aligned. The 16-bit values
        // are unsigned, so indices up to 65535 can be expressed.
        uint16_t v[3];
        std::memcpy(v, p, sizeof(v));
        out[0] = v[0];
        out[1] = v[1];
        out[2] = v[2];
    } else {
        std::memcpy(out, p, 3 * sizeof(uint32_t));
    }
}

// Gives the stored position without the mesh scaling, unlike getTriangleVertices.
void hkpMeshShapeSubpart::getVertex(uint32_t i, hkVector4& out) const
{
    const char* p = reinterpret_cast<const char*>(m_vertexBase) + ptrdiff_t(i) * m_vertexStriding;
    float f[3];
    std::memcpy(f, p, sizeof(f));
    out.set(f[0], f[1], f[2], 0.0f);
}

hkpMeshShape::hkpMeshShape(float radius, int numBitsForSubpartIndex)
    : hkpShapeCollection(HK_SHAPE_TRIANGLE_COLLECTION), m_numBitsForSubpartIndex(numBitsForSubpartIndex),
      m_weldingType(hkpWeldingUtility::WELDING_TYPE_NONE), m_radius(radius)
{
    m_scaling.set(1, 1, 1, 1);
    // The initialiser list has already stored the value as given, so a bad one has to be replaced
    // here, before any key is built with it.
    if (numBitsForSubpartIndex < 1 || numBitsForSubpartIndex > 31) {
        hkError::report(hkError::MESSAGE_ERROR, 0x4f1e0010,
                        "numBitsForSubpartIndex must lie between 1 and 31; 12 is used", __FILE__, __LINE__);
        m_numBitsForSubpartIndex = 12;
    }
}

void hkpMeshShape::addSubpart(const hkpMeshShapeSubpart& part)
{
    // The copy takes the buffer pointers, not the data behind them: vertices, indices and
    // materials must outlive the mesh.
    hkpMeshShapeSubpart p = part;
    // With both strides 0, every triangle reads the same zero. For triangle 500 the index offset
    // is 500·0 = 0, the index read is 0, and the filter info found there is 0. Since all bytes of
    // the constant are zero, the index width does not matter.
    if (!p.m_materialIndexBase) {
        p.m_numMaterials = 1;
        p.m_materialBase = &s_zeroMaterial;
        p.m_materialIndexBase = &s_zeroMaterial;
        p.m_materialIndexStriding = 0;
        p.m_materialStriding = 0;
    }
    m_subparts.pushBack(p);
}

// Returns the triangle's entry in the subpart's material index buffer, read as 8 or 16 bits, or -1
// when there is no such buffer.
int hkpMeshShape::getMaterialIndex(hkpShapeKey key) const
{
    const hkpMeshShapeSubpart& part = m_subparts[getSubpartIndex(key)];
    if (!part.m_materialIndexBase) {
        return -1;
    }
    const char* p = static_cast<const char*>(part.m_materialIndexBase) +
                    ptrdiff_t(getTriangleIndex(key)) * part.m_materialIndexStriding;
    if (part.m_materialIndexStridingType == hkpMeshShapeSubpart::MATERIAL_INDICES_INT8) {
        return *reinterpret_cast<const uint8_t*>(p);
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t hkpMeshShape::getCollisionFilterInfo(hkpShapeKey key) const
{
    // Two lookups: triangle to material index, then material index to filter info. If either table
    // is absent the info is 0.
    const int index = getMaterialIndex(key);
    if (index < 0) {
        return 0;
    }
    const hkpMeshShapeSubpart& part = m_subparts[getSubpartIndex(key)];
    if (!part.m_materialBase) {
        return 0;
    }
    uint32_t info;
    std::memcpy(&info, static_cast<const char*>(part.m_materialBase) + ptrdiff_t(index) * part.m_materialStriding,
                sizeof(info));
    return info;
}

// Gives the three scaled corners. The indices are not checked against the vertex count, so a key
// that does not come from the key walk needs indicesInRange first, as getAabb does.
void hkpMeshShape::getTriangleVertices(hkpShapeKey key, hkVector4* out) const
{
    // Every ray and collision query that reaches a triangle comes here: the indices and corners
    // are kept in registers rather than in small arrays.
    const hkpMeshShapeSubpart& part = m_subparts[getSubpartIndex(key)];
    const int t = getTriangleIndex(key);
    const char* ip = static_cast<const char*>(part.m_indexBase) + ptrdiff_t(t) * part.m_indexStriding;
    uint32_t a, b, c;
    if (part.m_stridingType == hkpMeshShapeSubpart::INDICES_INT16) {
        uint16_t v[3];
        std::memcpy(v, ip, sizeof(v));
        a = v[0];
        b = v[1];
        c = v[2];
    } else {
        uint32_t v[3];
        std::memcpy(v, ip, sizeof(v));
        a = v[0];
        b = v[1];
        c = v[2];
    }
    // Alternate triangles flipped when asked: the second and third corners swap.
    if ((t & part.m_flipAlternateTriangles) != 0) {
        const uint32_t x = b;
        b = c;
        c = x;
    }
    // Each corner is (x sx, y sy, z sz, 0), formed in one register and stored whole: the casts
    // read the corners back as whole vectors, which a store of each float apart would hold up.
    // The scaling's w is taken as +0, so w comes out +0 whatever the scaling holds there.
    const char* base = reinterpret_cast<const char*>(part.m_vertexBase);
    const ptrdiff_t stride = part.m_vertexStriding;
    const __m128 scale = hkMathSse::xyz(hkMathSse::load(m_scaling));
    auto corner = [&](uint32_t i, hkVector4& o) {
        const float* f = reinterpret_cast<const float*>(base + ptrdiff_t(i) * stride);
        // Loads x and y as eight bytes and z as four, so nothing past the twelve bytes of a
        // position is read, even at the end of the buffer.
        const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(f));
        const __m128 xyz = _mm_movelh_ps(xy, _mm_load_ss(f + 2));
        hkMathSse::store(o, _mm_mul_ps(xyz, scale));
    };
    corner(a, out[0]);
    corner(b, out[1]);
    corner(c, out[2]);
}

bool hkpMeshShapeSubpart::indicesInRange(int t) const
{
    uint32_t idx[3];
    getIndices(t, idx);
    // With 100 vertices, index 99 passes and 100 fails.
    return idx[0] < uint32_t(m_numVertices) && idx[1] < uint32_t(m_numVertices) && idx[2] < uint32_t(m_numVertices);
}

hkpShapeKey hkpMeshShape::firstUsableFrom(int subpart, int triangle) const
{
    // Only the first subpart starts at the given triangle; later ones start at 0. A start just
    // past a subpart's last triangle is valid: after triangle 9 of 10 in subpart 0, the search
    // goes from (0, 10) to (1, 0). Empty subparts are passed over the same way.
    for (; subpart < m_subparts.getSize(); ++subpart, triangle = 0) {
        for (; triangle < m_subparts[subpart].m_numTriangles; ++triangle) {
            if (!m_subparts[subpart].indicesInRange(triangle)) {
                continue; // an index past the subpart's vertices names no triangle
            }
            const hkpShapeKey key = makeKey(subpart, triangle);
            hkVector4 v[3];
            getTriangleVertices(key, v);
            if (!isDegenerateTriangle(v[0], v[1], v[2], s_degenerateTolerance)) {
                return key;
            }
        }
    }
    return HK_INVALID_SHAPE_KEY;
}

hkpShapeKey hkpMeshShape::getFirstKey() const
{
    return firstUsableFrom(0, 0);
}

hkpShapeKey hkpMeshShape::getNextKey(hkpShapeKey key) const
{
    return firstUsableFrom(getSubpartIndex(key), getTriangleIndex(key) + 1);
}

const hkpShape* hkpMeshShape::getChildShape(hkpShapeKey key, void* buffer) const
{
    hkVector4 v[3];
    getTriangleVertices(key, v);
    return getChildShapeOfCorners(key, v, buffer);
}

// Separate from getChildShape so that a caller already holding the corners need not fetch them
// again. They must be those of the same key, which here only selects the welding info.
const hkpShape* hkpMeshShape::getChildShapeOfCorners(hkpShapeKey key, const hkVector4* v, void* buffer) const
{
    const hkpMeshShapeSubpart& part = m_subparts[getSubpartIndex(key)];
    const int t = getTriangleIndex(key);
    // The welding table covers the whole mesh, so the subpart's offset is added: triangle 5 at
    // offset 100 reads entry 105. An entry outside the table, negative included, gives welding
    // info 0.
    const int w = t + part.m_triangleOffset;
    const uint16_t welding = (m_weldingInfo.getSize() != 0 && unsigned(w) < unsigned(m_weldingInfo.getSize()))
                                 ? m_weldingInfo[w]
                                 : uint16_t(0);
    hkpTriangleShape* tri = new (buffer) hkpTriangleShape(m_radius, welding, m_weldingType);
    tri->m_vertexA = v[0];
    tri->m_vertexB = v[1];
    tri->m_vertexC = v[2];
    return tri;
}

void hkpMeshShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("MeshShape", hkStatisticsCollector::MEMORY_SHARED, this);
    // Counts the subpart array alone, not the vertex and index buffers it points to.
    reportOwnedChunk(collector, "SubParts", m_subparts, 56);
    collector->endObject();
}

void hkpMeshShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    startBox(out);
    for (int s = 0; s < m_subparts.getSize(); ++s) {
        for (int tri = 0; tri < m_subparts[s].m_numTriangles; ++tri) {
            // Triangles with bad indices are left out, but degenerate ones still count towards the
            // box although the key walk skips them.
            if (!m_subparts[s].indicesInRange(tri)) {
                continue;
            }
            hkVector4 v[3];
            getTriangleVertices(makeKey(s, tri), v);
            for (const hkVector4& p : v) {
                hkVector4 w;
                w.setTransformedPos(t, p);
                mergeInto(out, w);
            }
        }
    }
    growBox(out, m_radius + tolerance);
}
