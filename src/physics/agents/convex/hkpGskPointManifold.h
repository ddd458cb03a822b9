#pragma once
// Up to four contact points of a convex pair kept between steps as feature pairs: each point
// names the vertices of A's and B's feature (vertex, edge or triangle) through a shared table of
// vertex ids, with the contact-point id the contact manager gave it. Every step the points are
// evaluated again from the current vertices and dropped when their features no longer face each
// other or have moved out of range. A byte-exact record (at most 68 bytes) kept inside agents
// and stream entries:
//   0 numVertexIdsA, 1 numVertexIdsB, 2 numPoints, 3 unused,
//   4 + 8i point i {numVerticesA, numVerticesB, contactPointId (u16 LE), 4 vertex offsets},
//   then the u16 LE vertex ids of A, then those of B.
// A vertex offset is 16 times an index into the id table: the byte offset of that vertex in the
// workspace.
#include <cstdint>

#include "physics/agents/agent/hkpContactMgr.h"
#include "physics/agents/agent/hkpContactPoint.h"
#include "physics/agents/agent/hkpProcessCollisionOutput.h"

// The scratch record the stored points are evaluated in (world space).
struct alignas(16) GskManifoldWorkspace {
    hkVector4 m_vertices[16];     // the table's vertices: A's at A's ids' slots, then B's
    hkVector4 m_separatingNormal; // this step's, distance in w
    float m_radiusA;
    float m_radiusB;
    float m_tolerance;
    float m_maxDistanceSquared; // (radiusA + radiusB + tolerance)^2
};

struct hkpGskPointManifold {
    enum : int { MAX_POINTS = 4, MAX_IDS = 16, DATA_SIZE = 64 };
    enum AddResult : int { ADD_ADDED = 4, ADD_REFUSED = 5, ADD_REFUSED_AFTER_DROP = 6 };

    struct Point {
        uint8_t m_numVerticesA;
        uint8_t m_numVerticesB;
        uint16_t m_contactPointId;
        uint8_t m_vertexOffsets[4];
    };

    uint8_t m_numVertexIdsA;
    uint8_t m_numVertexIdsB;
    uint8_t m_numPoints;
    uint8_t m_unused;
    uint8_t m_data[DATA_SIZE];

    void clear() { m_numVertexIdsA = m_numVertexIdsB = m_numPoints = m_unused = 0; }
    int getNumPoints() const { return m_numPoints; }
    Point getPoint(int i) const;
    void setPoint(int i, const Point& p);
    uint16_t getVertexId(int index) const; // index into the whole table (A's ids first)
    int getNumVertexIds() const { return m_numVertexIdsA + m_numVertexIdsB; }

    // True when a stored point has the cache's feature pair, moved to index 0. Otherwise a
    // point sharing the cache's lone vertex is marked for removal at the next verification.
    bool findAndMoveToFront(const hkpGskVertexCache& cache);
    // P (base point), D (difference towards A) and N (normal); false when the features no
    // longer face each other (or the point names vertices outside the table).
    bool evaluatePoint(const Point& point, const GskManifoldWorkspace& ws, hkVector4& P, hkVector4& D,
                       hkVector4& N) const;
    // Writes every valid point from firstIndex on to the output; removes the others (their ids
    // given back).
    void verifyAndWritePoints(const GskManifoldWorkspace& ws, int firstIndex, hkpProcessCollisionOutput& output,
                              hkpContactMgr* contactMgr);
    // Stores the new GSK point (its record newPoint already written at the output's next place;
    // pairPoints: this pair's records of this step, the stored points' then the new one's) as
    // point 0. 0..3: it replaced that stored point and took over its record; 4 added; 5 refused;
    // 6 refused after a stored point was dropped (the pair has one record less).
    int addPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                 hkpProcessCollisionOutput& output, const hkpGskVertexCache& cache, hkpProcessCdPoint& newPoint,
                 hkpProcessCdPoint* pairPoints, hkpContactMgr* contactMgr, bool deferIds);
    // Which of four stored points and a new one (index 4) a full manifold drops.
    static int chooseDroppedPoint(const hkpProcessCdPoint* fivePoints);
    void removePoint(int index);
    void compactVertexIds();
    void removeAllPoints(hkpContactMgr* contactMgr, hkpConstraintOwner* constraintOwner);

private:
    uint8_t* table() { return m_data + 8 * m_numPoints; }
    const uint8_t* table() const { return m_data + 8 * m_numPoints; }
    void setVertexId(int index, uint16_t id);
    void moveTable(int fromPoints, int toPoints); // the table follows a change of the point count
};
static_assert(sizeof(hkpGskPointManifold) == 68, "the manifold record is 68 bytes");
static_assert(sizeof(hkpGskPointManifold::Point) == 8, "a point entry is 8 bytes");
