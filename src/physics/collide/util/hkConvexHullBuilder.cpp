#include "physics/collide/util/hkConvexHullBuilder.h"

#include <cstdint>
#include <cstring>

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/util/hkHullDivideAndConquer.h"
#include "physics/collide/util/hkHullPointUtil.h"
#include "physics/collide/util/hkHullValidation.h"
#include "physics/collide/util/hkPlanesToVertices.h"

int g_hullBuildRungs = 0;

namespace {
bool refuseUnreadable(const hkStridedVertices& points)
{
    if (points.isReadable()) {
        return false;
    }
    hkError::report(hkError::MESSAGE_ERROR, 0x4f1e0072,
                    "Convex hull input refused: counts and strides must not be negative and at most 65535 points "
                    "are accepted",
                    __FILE__, __LINE__);
    return true;
}

bool validate(const hkHullBuildConfig& cfg, const hkVector4* points, int count, const hkHullTopology& t,
              hkArray<hkVector4>& vertices)
{
    bool valid;
    return validateHull(valid, cfg, points, count, t, vertices);
}

void buildHullFromStridedPoints(const hkStridedVertices& points, hkHullTopology& topology, hkHullGeometry& geometry,
                                int mode)
{
    const int n = points.m_numVertices;
    if (points.m_striding == 16 && (reinterpret_cast<uintptr_t>(points.m_vertices) & 15) == 0) {
        buildHullWithRetries(reinterpret_cast<const hkVector4*>(points.m_vertices), n, topology, geometry.m_vertices,
                             mode);
        return;
    }
    hkArray<hkVector4> copy;
    copy.setSize(n);
    const int stride = points.m_striding & ~3;
    const char* base = reinterpret_cast<const char*>(points.m_vertices);
    for (int i = 0; i < n; ++i) {
        float p[3];
        std::memcpy(p, base + size_t(i) * size_t(stride), sizeof(p));
        copy[i].set(p[0], p[1], p[2], 0.0f);
    }
    buildHullWithRetries(copy.begin(), n, topology, geometry.m_vertices, mode);
}
} // namespace

void compactToHullVertices(hkHullTopology& topology, hkArray<hkVector4>& points)
{
    const int n = points.getSize();
    for (int i = 0; i < topology.getNumHalfEdges(); ++i) {
        points[topology.edge(i).m_vertex].v[3] = 2.0f;
    }
    hkInplaceArray<int, 256> newIndex;
    newIndex.setSize(n);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (points[i].v[3] == 2.0f) {
            newIndex[i] = kept;
            points[kept++] = points[i];
        } else {
            newIndex[i] = -1;
        }
    }
    points.setSize(kept);
    for (int i = 0; i < topology.getNumHalfEdges(); ++i) {
        topology.edge(i).m_vertex = uint16_t(newIndex[topology.edge(i).m_vertex]);
    }
    for (int i = 0; i < kept; ++i) {
        points[i].v[3] = 0.0f;
    }
    topology.m_vertices = points.begin();
}

void buildHullPass(hkHullBuildConfig& cfg, const hkVector4* points, int count, hkHullTopology& topology,
                   hkArray<hkVector4>& out)
{
    out.clear();
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        out.pushBack(points[i]);
    }
    hkVector4 extent, centre;
    if (cfg.m_normalizeInput) {
        normalizePoints(out, extent, centre);
    }
    if (out.getSize() > 1) {
        quickSortVectors(out.begin(), 0, out.getSize() - 1, lessXyz);
    }
    int m;
    weldSortedPoints(cfg.m_weldTolerance, out, m);
    if (cfg.m_robustMode && m < 300) {
        removeCollinearInteriorPoints(out, 0.001f);
    }
    bool again = true;
    bool previousQuiet = false;
    for (;;) {
        const bool beforeQuiet = previousQuiet;
        for (int i = 0; i < out.getSize(); ++i) {
            out[i].v[3] = 0.0f;
        }
        topology.m_halfEdges.clear();
        topology.m_vertices = out.begin();
        if (out.getSize() > 0) {
            buildHullRecursive(cfg, out, 0, out.getSize() - 1, topology);
        }
        compactToHullVertices(topology, out);
        removeFlaggedPoints(out);
        removeRedundantHullPoints(topology, out, 0, out.getSize() - 1, cfg, again);
        removeFlaggedPoints(out);
        topology.m_vertices = out.begin();
        previousQuiet = !again;
        if (!again && beforeQuiet) {
            break;
        }
    }
    if (cfg.m_normalizeInput) {
        denormalizePoints(out, extent, centre);
    }
}

void buildHullWithRetries(const hkVector4* points, int count, hkHullTopology& topology, hkArray<hkVector4>& out,
                          int mode)
{
    hkHullBuildConfig cfg;
    cfg.m_removeRedundantPoints = false;
    cfg.m_normalizeInput = false;
    cfg.m_robustMode = mode == 2;
    hkInplaceArray<hkVector4, 64> welded;
    welded.reserve(count);
    for (int i = 0; i < count; ++i) {
        welded.pushBack(points[i]);
    }
    if (welded.getSize() > 1) {
        quickSortVectors(welded.begin(), 0, welded.getSize() - 1, lessXyz);
    }
    int m;
    weldSortedPoints(cfg.m_weldTolerance, welded, m);
    out.clear();
    g_hullBuildRungs = 1;
    buildHullPass(cfg, welded.begin(), welded.getSize(), topology, out);
    bool valid = validate(cfg, welded.begin(), welded.getSize(), topology, out);
    if (!valid && cfg.m_robustMode) {
        hkInplaceArray<hkVector4, 64> planes;
        hkInplaceArray<hkHullFace, 64> faces;
        hkVector4 flatPlane;
        bool flat = false;
        bool result;
        extractHullPlanes(result, cfg, topology, out, flatPlane, flat, planes, faces);
        if (flat) {
            g_hullBuildRungs = 2;
            out.clear();
            removeCollinearInteriorPoints(welded, 0.001f);
            hkInplaceArray<hkVector4, 64> outline;
            wrapPlanarPoints(flatPlane, welded.begin(), welded.getSize(), out, outline);
            validate(cfg, points, count, topology, out);
        }
        return;
    }
    if (!valid) {
        cfg.m_normalizeInput = true;
        cfg.m_removeRedundantPoints = true;
        g_hullBuildRungs = 2;
        buildHullPass(cfg, points, count, topology, out);
        valid = validate(cfg, points, count, topology, out);
    }
    if (!valid) {
        cfg.m_collinearTolerance = 2e-7f;
        g_hullBuildRungs = 3;
        buildHullPass(cfg, points, count, topology, out);
        valid = validate(cfg, points, count, topology, out);
    }
    if (!valid) {
        cfg.m_wrapTieTolerance = 1e-6f;
        g_hullBuildRungs = 4;
        buildHullPass(cfg, points, count, topology, out);
        validate(cfg, points, count, topology, out);
    }
}

void appendHullTriangles(const hkHullTopology& t, hkHullGeometry& geometry)
{
    for (int i = 0; i < t.getNumHalfEdges(); ++i) {
        const int j = t.edge(i).m_next;
        const int k = t.edge(j).m_next;
        if (i < j && i < k) {
            geometry.m_triangles.pushBack({t.edge(i).m_vertex, t.edge(k).m_vertex, t.edge(j).m_vertex});
        }
    }
}

void computeHullPlanes(bool& flat, const hkHullBuildConfig& cfg, const hkHullTopology& topology,
                       hkHullGeometry& geometry, hkArray<hkVector4>& planes)
{
    hkInplaceArray<hkHullFace, 32> faces;
    hkVector4 flatPlane;
    bool result;
    extractHullPlanes(result, cfg, topology, geometry.m_vertices, flatPlane, flat, planes, faces);
}

bool buildConvexHullWithPlanes(const hkStridedVertices& points, hkHullGeometry& geometry, hkArray<hkVector4>& planes,
                               int mode)
{
    if (refuseUnreadable(points)) {
        geometry.m_vertices.clear();
        geometry.m_triangles.clear();
        return false;
    }
    hkMonitorStream::timerListBegin("LtCreateConvex", "StHull");
    hkHullTopology topology;
    buildHullFromStridedPoints(points, topology, geometry, mode);
    appendHullTriangles(topology, geometry);
    hkMonitorStream::timerSplit("Stplanes");
    hkHullBuildConfig cfg;
    cfg.m_removeRedundantPoints = true;
    cfg.m_robustMode = mode == 2;
    bool flat;
    topology.m_vertices = geometry.m_vertices.begin();
    computeHullPlanes(flat, cfg, topology, geometry, planes);
    hkMonitorStream::timerListEnd("lt");
    return true;
}

bool buildConvexHull(const hkStridedVertices& points, hkHullGeometry& geometry, int mode)
{
    if (refuseUnreadable(points)) {
        geometry.m_vertices.clear();
        geometry.m_triangles.clear();
        return false;
    }
    hkHullTopology topology;
    buildHullFromStridedPoints(points, topology, geometry, mode);
    appendHullTriangles(topology, geometry);
    return true;
}

void buildConvexHullFromPlanes(const hkArray<hkVector4>& planes, hkHullGeometry& geometry)
{
    hkArray<hkVector4> vertices;
    planesToVerts(planes, vertices);
    if (vertices.getSize() > 0) {
        buildConvexHull(hkStridedVertices(&vertices[0].v[0], vertices.getSize(), 16), geometry, 1);
    } else {
        geometry.m_vertices.setSize(0);
        geometry.m_triangles.setSize(0);
    }
}
