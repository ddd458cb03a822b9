/*
 * Stores a convex hull as vertices packed four to a block, x, y and z apart, together with its
 * face planes and a local box. Support queries scan the blocks, ray casts clip against the planes,
 * and the world box comes from the stored box without visiting a vertex. The three are set up at
 * construction and have to describe the same body. Vertex ids are lane numbers across the blocks,
 * padding lanes included. The connectivity part holds optional face lists and can check that they
 * form a closed surface.
 */
#include "physics/collide/shape/hkpConvexVerticesShape.h"

#include <cstring>

#include "physics/base/container/hkPointerMap.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/util/hkpTriangleUtil.h"

// ---- connectivity ----

void hkpConvexVerticesConnectivity::addFace(const int* indices, int numIndices)
{
    m_numVerticesPerFace.pushBack(static_cast<uint8_t>(numIndices));
    for (int i = 0; i < numIndices; ++i) {
        m_vertexIndices.pushBack(static_cast<uint16_t>(indices[i]));
    }
}

void hkpConvexVerticesConnectivity::clear()
{
    m_vertexIndices.clear();
    m_numVerticesPerFace.clear();
}

// A surface is closed when each edge is used exactly once in either direction, as neighbouring
// faces with the same winding do. Face 0, 1, 2 gives 2 to 0 (bit 1), 0 to 1 and 1 to 2 (bit 2);
// the neighbours must supply the other bits. Without faces there is no open edge and the result is
// true.
bool hkpConvexVerticesConnectivity::isClosed() const
{
    // Edge key ((min << 16) | max) + 1 kept in 64 bits, so no edge key can meet the map's empty
    // marker; the value collects 2 for a use from the lower to the higher index, 1 for the other.
    hkPointerMap<uint64_t, uint32_t> edges;
    int base = 0;
    const int numIndices = m_vertexIndices.getSize();
    for (int f = 0; f < m_numVerticesPerFace.getSize(); ++f) {
        const int n = m_numVerticesPerFace[f];
        if (base + n > numIndices) {
            return false; // face counts promise more indices than there are
        }
        for (int k = 0; k < n; ++k) {
            // Corner 0 pairs with the last corner, which closes the loop of the face.
            const uint32_t a = m_vertexIndices[base + (k == 0 ? n - 1 : k - 1)];
            const uint32_t b = m_vertexIndices[base + k];
            const uint32_t lo = a < b ? a : b;
            const uint32_t hi = a < b ? b : a;
            const uint64_t key = ((uint64_t(lo) << 16) | hi) + 1;
            const uint32_t bit = a < b ? 2u : 1u;
            const uint32_t have = edges.getWithDefault(key, 0u);
            // A second use in the same direction means a repeated face, opposite windings or more
            // than two faces on the edge.
            if (have & bit) {
                return false;
            }
            // An edge that cannot be stored cannot be checked, so the answer is no.
            if (edges.insert(key, have | bit) != HK_SUCCESS) {
                return false;
            }
        }
        base += n;
    }
    for (int i = edges.getFirstIndex(); edges.isValidIndex(i); i = edges.getNextIndex(i)) {
        // 3 means both directions were seen. An edge from a vertex to itself can only collect bit
        // 1 and fails here.
        if (edges.getValue(i) != 3u) {
            return false;
        }
    }
    return true;
}

// ---- shape ----

hkpConvexVerticesShape::hkpConvexVerticesShape(const hkStridedVertices& vertices,
                                               const hkArray<hkVector4>& planeEquations, float radius)
    : hkpConvexShape(HK_SHAPE_CONVEX_VERTICES, radius), m_numVertices(0), m_connectivity(nullptr)
{
    // Zeroed first, so that a refused vertex copy leaves an empty box at the origin.
    m_aabbHalfExtents.setZero4();
    m_aabbCenter.setZero4();
    if (planeEquations.getSize() > 0) {
        if (m_planeEquations.reserveExactly(planeEquations.getSize()) != HK_SUCCESS) {
            hkArrayUtil::outOfMemory();
        }
        for (int i = 0; i < planeEquations.getSize(); ++i) {
            m_planeEquations.pushBack(planeEquations[i]);
        }
    }
    if (!copyVertexData(vertices.m_vertices, vertices.m_striding, vertices.m_numVertices)) {
        hkError::report(hkError::MESSAGE_ERROR, 0x4f1e0070,
                        "Convex vertices shape needs 1 to 65535 readable vertices; built without vertices",
                        __FILE__, __LINE__);
    }
}

hkpConvexVerticesShape::hkpConvexVerticesShape(hkpConvexVerticesShapeFourVectors* blocks, int numVertices,
                                               hkVector4* planes, int numPlanes, const hkAabb& box, float radius)
    : hkpConvexShape(HK_SHAPE_CONVEX_VERTICES, radius), m_numVertices(0), m_connectivity(nullptr)
{
    // Checked before anything is adopted: after a failure the shape holds neither array, and the
    // memory stays with the caller.
    const bool ok = numVertices > 0 && numVertices <= 65535 && blocks && numPlanes >= 0 && (numPlanes == 0 || planes);
    if (!ok) {
        hkError::report(hkError::MESSAGE_ERROR, 0x4f1e0071,
                        "Packed convex vertices need 1 to 65535 vertices and a plane count >= 0; built without vertices",
                        __FILE__, __LINE__);
        m_aabbHalfExtents.setZero4();
        m_aabbCenter.setZero4();
        return;
    }
    // 5 vertices need (5 + 3) / 4 = 2 blocks. The scan reads all lanes, so the caller must have
    // filled the spare ones with copies of real vertices.
    const int numBlocks = (numVertices + 3) / 4;
    // The arrays wrap the given memory and are swapped in, so no vertex or plane is copied.
    hkArray<hkpConvexVerticesShapeFourVectors> adoptedBlocks(blocks, numBlocks, numBlocks);
    m_rotatedVertices.swap(adoptedBlocks);
    hkArray<hkVector4> adoptedPlanes(planes, numPlanes, numPlanes);
    m_planeEquations.swap(adoptedPlanes);
    m_numVertices = numVertices;
    for (int i = 0; i < 4; ++i) {
        // The box is taken as given and not compared with the vertices; getAabb relies on it
        // enclosing them.
        m_aabbHalfExtents.v[i] = (box.m_max.v[i] - box.m_min.v[i]) * 0.5f;
        m_aabbCenter.v[i] = (box.m_min.v[i] + box.m_max.v[i]) * 0.5f;
    }
}

hkpConvexVerticesShape::~hkpConvexVerticesShape()
{
    if (m_connectivity) {
        m_connectivity->removeReference();
    }
    // The arrays free their storage only when they own it.
}

bool hkpConvexVerticesShape::copyVertexData(const float* vertices, int striding, int numVertices)
{
    const hkStridedVertices in(vertices, numVertices, striding);
    // Returns before any member changes, so earlier contents survive refused input.
    if (!in.isReadable() || numVertices == 0) {
        return false;
    }
    const int numBlocks = (numVertices + 3) / 4;
    if (m_rotatedVertices.getCapacity() < numBlocks) {
        // Growth is at least double: a capacity of 3 blocks with 4 needed becomes 6.
        const int twice = 2 * m_rotatedVertices.getCapacity();
        if (m_rotatedVertices.reserveExactly(numBlocks > twice ? numBlocks : twice) != HK_SUCCESS) {
            hkArrayUtil::outOfMemory();
        }
    }
    m_rotatedVertices.setSize(numBlocks);
    m_numVertices = numVertices;
    const char* base = reinterpret_cast<const char*>(vertices);
    for (int i = 0; i < 4 * numBlocks; ++i) {
        // Spare lanes repeat the last vertex, so a scan over whole blocks cannot find a point
        // outside the hull. With 5 vertices, lanes 5 to 7 hold vertex 4.
        const int src = i < numVertices ? i : numVertices - 1;
        float p[3];
        // Copied as bytes because the stride need not keep the floats aligned.
        std::memcpy(p, base + size_t(src) * size_t(striding), sizeof(p));
        hkpConvexVerticesShapeFourVectors& b = m_rotatedVertices[i >> 2];
        b.m_x.v[i & 3] = p[0];
        b.m_y.v[i & 3] = p[1];
        b.m_z.v[i & 3] = p[2];
    }
    // The box of the real vertices, read back from the blocks (aligned reads, any stride).
    float minV[3], maxV[3];
    for (int k = 0; k < 3; ++k) {
        minV[k] = 3.40282e38f;
        maxV[k] = -3.40282e38f;
    }
    for (int i = 0; i < numVertices; ++i) {
        hkVector4 v;
        vertexOfId(uint32_t(i), v);
        for (int k = 0; k < 3; ++k) {
            minV[k] = v.v[k] < minV[k] ? v.v[k] : minV[k];
            maxV[k] = v.v[k] > maxV[k] ? v.v[k] : maxV[k];
        }
    }
    m_aabbCenter.set((minV[0] + maxV[0]) * 0.5f, (minV[1] + maxV[1]) * 0.5f, (minV[2] + maxV[2]) * 0.5f, 0.0f);
    m_aabbHalfExtents.set((maxV[0] - minV[0]) * 0.5f, (maxV[1] - minV[1]) * 0.5f, (maxV[2] - minV[2]) * 0.5f, 0.0f);
    return true;
}

void hkpConvexVerticesShape::setConnectivity(hkpConvexVerticesConnectivity* connectivity)
{
    // The new reference is taken before the old one is dropped, so setting the same object again
    // cannot destroy it. Null just drops the old one.
    if (connectivity) {
        connectivity->addReference();
    }
    if (m_connectivity) {
        m_connectivity->removeReference();
    }
    m_connectivity = connectivity;
}

void hkpConvexVerticesShape::vertexOfId(uint32_t id, hkVector4& out) const
{
    // Id 6 is block 1, lane 2. There is no range check, so callers keep id below four times the
    // block count.
    const hkpConvexVerticesShapeFourVectors& b = m_rotatedVertices[int(id >> 2)];
    const int lane = int(id & 3);
    out.set(b.m_x.v[lane], b.m_y.v[lane], b.m_z.v[lane], 0.0f);
}

void hkpConvexVerticesShape::getOriginalVertices(hkArray<hkVector4>& out) const
{
    if (out.getCapacity() < m_numVertices) {
        const int twice = 2 * out.getCapacity();
        if (out.reserveExactly(m_numVertices > twice ? m_numVertices : twice) != HK_SUCCESS) {
            hkArrayUtil::outOfMemory();
        }
    }
    // Sized to the real vertices, which leaves the padding out; previous contents of out are
    // overwritten.
    out.setSize(m_numVertices);
    for (int i = 0; i < m_numVertices; ++i) {
        vertexOfId(uint32_t(i), out[i]);
    }
}

void hkpConvexVerticesShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("CvxVerts", hkStatisticsCollector::MEMORY_SHARED, this);
    // Storage that the array does not own is left out of this shape's memory count.
    if (!(m_rotatedVertices.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG)) {
        collector->addChunk("Verts", hkStatisticsCollector::MEMORY_SHARED, m_rotatedVertices.begin(),
                            m_rotatedVertices.getSize() * 48, m_rotatedVertices.getCapacity() * 48);
    }
    if (!(m_planeEquations.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG)) {
        collector->addChunk("Verts", hkStatisticsCollector::MEMORY_SHARED, m_planeEquations.begin(),
                            m_planeEquations.getSize() * 16, m_planeEquations.getCapacity() * 16);
    }
    collector->endObject();
}

// The stored box is turned by t and boxed again, so the cost does not depend on the vertex count,
// but the result can be larger than the tightest box. Half extents of 1 and 1 turned 45 degrees
// about z give 0.707 + 0.707 = 1.414 in x, plus radius and tolerance.
void hkpConvexVerticesShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    const hkRotation& r = t.getRotation();
    hkVector4 centre;
    centre.setTransformedPos(t, m_aabbCenter);
    const float grow = m_radius + tolerance;
    for (int i = 0; i < 3; ++i) {
        float e = 0.0f;
        for (int j = 0; j < 3; ++j) {
            const float rij = r(i, j) * m_aabbHalfExtents.v[j];
            e += rij < 0.0f ? -rij : rij;
        }
        e += grow;
        out.m_min.v[i] = centre.v[i] - e;
        out.m_max.v[i] = centre.v[i] + e;
    }
    out.m_min.v[3] = centre.v[3] - grow;
    out.m_max.v[3] = centre.v[3] + grow;
}

// Clips the segment against the face planes: tEnter is the latest entry, tExit the earliest exit,
// and a hit needs the entry no later than the exit. From x 3 to -3 against a box from -1 to 1, the
// entry is 2 / 6 = 1/3 and the exit -4 / -6 = 2/3, so the hit is at 1/3. The convex radius plays
// no part, and a miss leaves output untouched.
bool hkpConvexVerticesShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcConvexVert");
    const int numPlanes = m_planeEquations.getSize();
    float tEnter = -1.0f;
    // Starting at the fraction already found rejects hits further away than an earlier one.
    float tExit = output.m_hitFraction;
    int hitPlane = -1;
    bool miss = numPlanes == 0;
    for (int i = numPlanes - 1; i >= 0 && !miss; --i) {
        const hkVector4& p = m_planeEquations[i];
        const float dFrom = p.dot3(input.m_from) + p.v[3];
        const float dTo = p.dot3(input.m_to) + p.v[3];
        // Both ends on or outside one plane: the segment cannot enter the body.
        if (dFrom >= 0.0f && dTo >= 0.0f) {
            miss = true;
            break;
        }
        if (dFrom >= 0.0f) {
            // One distance is negative and the other is not, so the divisor cannot be zero.
            const float t = dFrom / (dFrom - dTo);
            // Planes are visited from last to first, so with equal fractions the lower index
            // supplies the normal.
            if (t >= tEnter) {
                tEnter = t;
                hitPlane = i;
            }
        } else if (dTo >= 0.0f) {
            const float t = dFrom / (dFrom - dTo);
            if (t <= tExit) {
                tExit = t;
            }
        } else {
            // Both ends are inside this plane, so it limits neither end.
            continue;
        }
        if (tExit < tEnter) {
            miss = true;
        }
    }
    // tEnter is still -1 when the start lies inside all planes; such a ray reports no hit.
    if (!miss && (tEnter < 0.0f || hitPlane < 0)) {
        miss = true;
    }
    if (!miss) {
        // The whole plane is copied, so w holds its distance until a consumer such as reportRayHit
        // clears it.
        output.m_normal = m_planeEquations[hitPlane];
        output.m_hitFraction = tEnter;
        output.setKeyAtCurrentLevel(HK_INVALID_SHAPE_KEY);
    }
    hkMonitorStream::timerEnd("Et");
    return !miss;
}

const hkVector4* hkpConvexVerticesShape::getCollisionSpheres(hkVector4* buffer) const
{
    // Covers the real vertices only, matching a buffer sized by m_numVertices.
    for (int i = 0; i < m_numVertices; ++i) {
        vertexOfId(uint32_t(i), buffer[i]);
        buffer[i].v[3] = m_radius;
    }
    return buffer;
}

void hkpConvexVerticesShape::getFirstVertex(hkVector4& out) const
{
    if (m_numVertices == 0) {
        out.setZero4();
        return;
    }
    vertexOfId(0, out);
}

void hkpConvexVerticesShape::getSupportingVertex(const hkVector4& direction, hkVector4& out) const
{
    if (m_numVertices == 0) {
        out.set(0.0f, 0.0f, 0.0f, hkVertexIdToW(0));
        return;
    }
    const float dx = direction.v[0], dy = direction.v[1], dz = direction.v[2];
    float best = -3.40282e38f;
    int bestIndex = 0;
    const int numBlocks = m_rotatedVertices.getSize();
    for (int b = 0; b < numBlocks; ++b) {
        const hkpConvexVerticesShapeFourVectors& q = m_rotatedVertices[b];
        float d[4];
        for (int k = 0; k < 4; ++k) {
            d[k] = (q.m_x.v[k] * dx + q.m_y.v[k] * dy) + q.m_z.v[k] * dz;
        }
        // Strictly greater, so an earlier block wins ties between blocks. If no product passes, as
        // with a NaN direction, vertex 0 is returned.
        if (!(d[0] > best || d[1] > best || d[2] > best || d[3] > best)) {
            continue;
        }
        int lane = 0;
        for (int k = 1; k < 4; ++k) {
            if (d[k] >= d[lane]) {
                lane = k; // equal largest lanes: the higher lane wins
            }
        }
        best = d[lane];
        // The winner can be a padding lane: with 5 vertices and vertex 4 furthest, lanes 4 to 7
        // tie and the id is 7. Its position is still that of vertex 4.
        bestIndex = 4 * b + lane;
    }
    vertexOfId(uint32_t(bestIndex), out);
    out.v[3] = hkVertexIdToW(uint32_t(bestIndex));
}

hkVector4* hkpConvexVerticesShape::convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const
{
    // The limit is the lane count, not m_numVertices, because getSupportingVertex can hand out
    // padding ids such as 7 for 5 vertices.
    const int numLanes = 4 * m_rotatedVertices.getSize();
    for (int i = 0; i < count; ++i) {
        const uint32_t id = ids[i];
        if (int(id) < numLanes) {
            vertexOfId(id, out[i]);
        } else {
            out[i].setZero4(); // an id this shape never handed out
        }
        out[i].v[3] = hkVertexIdToW(id);
    }
    return out + count;
}
