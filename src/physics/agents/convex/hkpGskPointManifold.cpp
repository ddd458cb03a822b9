/*
 * Keeps the packed contact points of a pair and turns them back into contacts from the current
 * vertices. Point entries and the id table share one byte array, with the table directly behind
 * the last entry, so every change of the point count has to move the table as well. Points refer
 * to ids by slot, so adding or removing ids means renumbering the offsets of the points that stay.
 * In a step, findAndMoveToFront comes first, verifyAndWritePoints then writes or removes the
 * stored points, and addPoint relies on the records written there being in the same order as the
 * points.
 */
#include "physics/agents/convex/hkpGskPointManifold.h"

#include <cmath>
#include <cstring>

#include "physics/base/math/hkMathSse.h"

namespace {
hkVector4 sub3(const hkVector4& a, const hkVector4& b)
{
    return hkMathSse::sub3(a, b);
}
hkVector4 cross(const hkVector4& a, const hkVector4& b)
{
    return hkMathSse::cross(a, b);
}
// Gives each pair of counts up to 3 its own number: 1 and 1 make 5, 1 and 2 make 6, 2 and 2 make
// 10, 3 and 1 make 13. A point marked with 0 and 0 makes 0, which no case accepts.
int kindOf(const hkpGskPointManifold::Point& p)
{
    return p.m_numVerticesA * 4 + p.m_numVerticesB;
}
} // namespace

hkpGskPointManifold::Point hkpGskPointManifold::getPoint(int i) const
{
    const uint8_t* b = m_data + 8 * i;
    Point p;
    p.m_numVerticesA = b[0];
    p.m_numVerticesB = b[1];
    // The id is put together byte by byte, so the stored layout does not depend on the machine:
    // bytes 0x34, 0x12 read as 0x1234.
    p.m_contactPointId = uint16_t(b[2] | (b[3] << 8));
    std::memcpy(p.m_vertexOffsets, b + 4, 4);
    return p;
}

void hkpGskPointManifold::setPoint(int i, const Point& p)
{
    uint8_t* b = m_data + 8 * i;
    b[0] = p.m_numVerticesA;
    b[1] = p.m_numVerticesB;
    b[2] = uint8_t(p.m_contactPointId & 0xFF);
    b[3] = uint8_t(p.m_contactPointId >> 8);
    std::memcpy(b + 4, p.m_vertexOffsets, 4);
}

uint16_t hkpGskPointManifold::getVertexId(int index) const
{
    // The table's start depends on m_numPoints, so an index is only valid while the count matches
    // where the table really lies.
    const uint8_t* t = table() + 2 * index;
    return uint16_t(t[0] | (t[1] << 8));
}

void hkpGskPointManifold::setVertexId(int index, uint16_t id)
{
    uint8_t* t = table() + 2 * index;
    t[0] = uint8_t(id & 0xFF);
    t[1] = uint8_t(id >> 8);
}

void hkpGskPointManifold::moveTable(int fromPoints, int toPoints)
{
    const int bytes = 2 * getNumVertexIds();
    const int from = 8 * fromPoints, to = 8 * toPoints;
    // A full record just fits: four entries take 32 bytes and 16 ids another 32, together the 64
    // of DATA_SIZE.
    if (to + bytes > DATA_SIZE || from + bytes > DATA_SIZE) {
        return; // cannot happen while the invariants hold (at most four points, 16 ids)
    }
    // Source and target overlap as soon as the table is longer than the distance moved, hence
    // memmove.
    std::memmove(m_data + to, m_data + from, size_t(bytes));
}

bool hkpGskPointManifold::findAndMoveToFront(const hkpGskVertexCache& cache)
{
    const int nA = cache.m_numVerticesA, nB = cache.m_numVerticesB;
    const int n = nA + nB;
    for (int i = 0; i < m_numPoints; ++i) {
        const Point p = getPoint(i);
        if (p.m_numVerticesA != nA || p.m_numVerticesB != nB) {
            continue;
        }
        bool same = true;
        for (int k = 0; k < n && k < 4; ++k) {
            // Ids are compared place by place, without trying other orders. This works because the
            // solver exports each side's ids in a fixed order and addPoint keeps that order in the
            // offsets.
            same = same && getVertexId(p.m_vertexOffsets[k] / 16) == cache.m_vertexIds[k];
        }
        if (same) {
            // Only the entries change places; the offsets travel with them, so the id table stays
            // as it is.
            if (i != 0) {
                const Point p0 = getPoint(0);
                setPoint(0, p);
                setPoint(i, p0);
            }
            return true;
        }
    }
    // A point that shares the new pair's lone vertex describes a feature pair the GSK has left.
    if (nA == 1 || nB == 1) {
        for (int i = 0; i < m_numPoints; ++i) {
            Point p = getPoint(i);
            const bool matchA = nA == 1 && p.m_numVerticesA == 1 &&
                                getVertexId(p.m_vertexOffsets[0] / 16) == cache.m_vertexIds[0];
            const bool matchB = nB == 1 && p.m_numVerticesB == 1 &&
                                getVertexId(p.m_vertexOffsets[p.m_numVerticesA] / 16) == cache.m_vertexIds[nA];
            if (matchA || matchB) {
                // Zero counts make evaluatePoint fail, so the next verification removes the point
                // and gives its id back. At most one point is marked per call.
                p.m_numVerticesA = 0;
                p.m_numVerticesB = 0;
                setPoint(i, p);
                break;
            }
        }
    }
    return false;
}

bool hkpGskPointManifold::evaluatePoint(const Point& point, const GskManifoldWorkspace& ws, hkVector4& P, hkVector4& D,
                                        hkVector4& N) const
{
    const int nA = point.m_numVerticesA, nB = point.m_numVerticesB;
    if (nA + nB > 4) {
        return false;
    }
    hkVector4 a[3], b[3];
    for (int i = 0; i < nA + nB; ++i) {
        // Offsets count 16 bytes per vertex, so offset 48 names slot 3.
        const int slot = point.m_vertexOffsets[i] / 16;
        if (point.m_vertexOffsets[i] % 16 != 0 || slot >= getNumVertexIds()) {
            return false; // a point that names no vertex of the table
        }
        (i < nA ? a[i] : b[i - nA]) = ws.m_vertices[slot];
    }
    const hkVector4& n = ws.m_separatingNormal;
    switch (kindOf(point)) {
    case 5: {
        D = sub3(a[0], b[0]);
        // The normal is this step's, so the distance along it could stay small while the two
        // vertices slide apart sideways; the full distance is therefore limited too.
        if (D.lengthSquared3() > ws.m_maxDistanceSquared) {
            return false;
        }
        P = a[0];
        N = n;
        return true;
    }
    case 6: {
        const hkVector4 e = sub3(b[1], b[0]);
        const float u = sub3(b[1], a[0]).dot3(e);
        const float v = sub3(a[0], b[0]).dot3(e);
        // u + v equals the squared edge length. The vertex must project between both ends, and an
        // edge without length is refused before the division below.
        if (u < 0.0f || v < 0.0f || !(u + v > 0.0f)) {
            return false;
        }
        hkVector4 q;
        // For an edge from 0 to 4 and a vertex at 1, u is 12 and v is 4, so the fraction is 4/16
        // and q lies at 1.
        q.setAddMul4(b[0], e, v / (u + v));
        P = a[0];
        D = sub3(a[0], q);
        N = n;
        return true;
    }
    case 9: {
        const hkVector4 e = sub3(a[1], a[0]);
        const float u = sub3(a[1], b[0]).dot3(e);
        const float v = sub3(b[0], a[0]).dot3(e);
        if (u < 0.0f || v < 0.0f || !(u + v > 0.0f)) {
            return false;
        }
        P.setInterpolate4(a[0], a[1], v / (u + v));
        D = sub3(P, b[0]);
        N = n;
        return true;
    }
    case 10: {
        const hkVector4 eA = sub3(a[1], a[0]), eB = sub3(b[1], b[0]);
        const hkVector4 m = cross(eA, eB);
        const hkVector4 mA = cross(eA, m), mB = cross(eB, m);
        // mB is perpendicular to B's edge, so either end of B serves as reference; the two values
        // tell on which side of B's edge each end of A lies. The sB values do the same for B's
        // ends against A's edge.
        const float sA0 = mB.dot3(sub3(a[0], b[0])), sA1 = mB.dot3(sub3(a[1], b[1]));
        const float sB0 = mA.dot3(sub3(a[0], b[0])), sB1 = mA.dot3(sub3(a[1], b[1]));
        const bool valid = (sA0 < 0.0f && sB0 < 0.0f && sA1 >= 0.0f && sB1 >= 0.0f) ||
                           (sA0 >= 0.0f && sB0 >= 0.0f && sA1 < 0.0f && sB1 < 0.0f);
        // Both edges must cross each other when seen along m. Parallel edges give four zeros and
        // fail here, so the divisions below have nonzero divisors.
        if (!valid) {
            return false;
        }
        // For edges that cross at their middles, values of -1 and 1 give -1 / -2 = 0.5 for both
        // fractions.
        const float lambda = sA0 / (sA0 - sA1);
        const float mu = sB0 / (sB0 - sB1);
        P.setAddMul4(a[0], eA, lambda);
        hkVector4 q;
        q.setAddMul4(b[0], eB, mu);
        D = sub3(P, q);
        N = n;
        return true;
    }
    case 7:
    case 13: {
        const bool overB = kindOf(point) == 7;
        const hkVector4* t = overB ? b : a;
        const hkVector4& v = overB ? a[0] : b[0];
        hkVector4 raw = cross(sub3(t[2], t[1]), sub3(t[0], t[2]));
        if (raw.lengthSquared3() > 0.0f) {
            raw.normalize3();
        } else {
            // A triangle without area gets a zero normal; the three tests below then give 0 and
            // the point is dropped.
            raw.setZero4();
        }
        raw.v[3] = 0.0f;
        const float x = raw.dot3(cross(sub3(v, t[1]), sub3(t[2], t[1])));
        const float y = raw.dot3(cross(sub3(v, t[2]), sub3(t[0], t[2])));
        const float z = raw.dot3(cross(sub3(v, t[0]), sub3(t[1], t[0])));
        // The vertex must project strictly inside all three edges; on an edge or outside, another
        // feature pair is responsible.
        if (!(x < 0.0f && y < 0.0f && z < 0.0f)) {
            return false;
        }
        N = raw;
        // The face's own normal is used instead of the step's, turned to the same side so that it
        // still points from B to A.
        if (N.dot3(n) < 0.0f) {
            N.setNeg4(N);
            N.v[3] = 0.0f;
        }
        D = sub3(a[0], b[0]);
        if (overB) {
            P = a[0];
        } else {
            // P has to lie on A, so B's vertex is projected onto A's plane.
            P.setAddMul4(b[0], N, N.dot3(D));
        }
        return true;
    }
    default:
        return false;
    }
}

void hkpGskPointManifold::verifyAndWritePoints(const GskManifoldWorkspace& ws, int firstIndex,
                                               hkpProcessCollisionOutput& output, hkpContactMgr* contactMgr)
{
    const int before = m_numPoints;
    int count = m_numPoints;
    const float rSum = ws.m_radiusA + ws.m_radiusB;
    int i = firstIndex < 0 ? 0 : firstIndex;
    while (i < count) {
        const Point p = getPoint(i);
        hkVector4 P, D, N;
        bool keep = evaluatePoint(p, ws, P, D, N);
        float dist = 0.0f, s = 0.0f;
        if (keep) {
            dist = N.dot3(D);
            // dist is measured between the shapes without their radii, s between their surfaces.
            s = dist - rSum;
            // A valid point for which the output has no room is removed like an invalid one.
            keep = s < ws.m_tolerance && output.hasRoom();
        }
        if (keep) {
            hkpProcessCdPoint* out = output.m_firstFreeContactPoint;
            // The position lies on B's surface: from A's point back by dist, then out again by B's
            // radius. With dist 0.3 and a B radius of 0.1 the shift along N is -0.2.
            out->m_contact.m_position.setAddMul4(P, N, ws.m_radiusB - dist);
            out->m_contact.m_separatingNormal.set(N.v[0], N.v[1], N.v[2], s);
            out->m_contactPointId = p.m_contactPointId;
            output.m_firstFreeContactPoint = out + 1;
            ++i;
            continue;
        }
        if (p.m_contactPointId != HK_INVALID_CONTACT_POINT) {
            contactMgr->removeContactPoint(p.m_contactPointId, output.m_constraintOwner);
        }
        // The last point fills the gap and i stays, so the moved point is tested next.
        setPoint(i, getPoint(count - 1));
        --count;
    }
    if (count != before) {
        // The table may move down only now, since it overwrites the entries of removed points. The
        // count has to follow before compactVertexIds, which finds the table through it.
        moveTable(before, count);
        m_numPoints = uint8_t(count);
        compactVertexIds();
    }
}

int hkpGskPointManifold::chooseDroppedPoint(const hkpProcessCdPoint* R)
{
    auto pos = [&](int i) { return R[i].m_contact.m_position; };
    auto distSq = [&](int i, int j) { return sub3(pos(i), pos(j)).lengthSquared3(); };
    float d[4];
    for (int i = 0; i < 4; ++i) {
        d[i] = distSq(4, i);
    }
    bool marked[5] = {false, false, false, false, false};
    int k1 = 0;
    float dk1 = 0.0f;
    int nearest = 0;
    float dmin = hkMath::HK_REAL_MAX;
    for (int i = 0; i < 4; ++i) {
        // The first point kept is the stored one farthest from the new point.
        if (d[i] > dk1) {
            dk1 = d[i];
            k1 = i;
        }
        if (d[i] < dmin) {
            dmin = d[i];
            nearest = i;
        }
    }
    const float delta = R[4].m_contact.getDistance() - R[nearest].m_contact.getDistance();
    marked[k1] = true;

    int k2 = 4;
    // The second is the far end from k1. The new point is preferred: with dk1 at 4, a stored point
    // needs a squared distance above 4.2 to take its place.
    float bar = 1.05f * dk1;
    for (int i = 0; i < 4; ++i) {
        if (!marked[i] && distSq(i, k1) > bar) {
            k2 = i;
            bar = distSq(i, k1);
        }
    }
    if (distSq(4, k1) > bar) {
        k2 = 4;
    }
    marked[k2] = true;

    const hkVector4 edge = sub3(pos(k1), pos(k2));
    int k3 = 0;
    float best = 0.0f;
    for (int i = 0; i < 5; ++i) {
        if (marked[i]) {
            continue;
        }
        // The squared cross product grows with the distance from the line k1-k2, and the edge is
        // the same for all candidates, so comparing it picks the point farthest off the line.
        const float a = cross(sub3(pos(i), pos(k1)), edge).lengthSquared3();
        if (a > best) {
            best = a;
            k3 = i;
        }
    }
    marked[k3] = true;

    int k4 = 0;
    best = 0.0f;
    for (int i = 0; i < 5; ++i) {
        if (marked[i]) {
            continue;
        }
        const float a = distSq(i, k3);
        if (a > best) {
            best = a;
            k4 = i;
        }
    }
    marked[k4] = true;

    // For a depth difference of 0.01 the nearest stored point must lie within a squared distance
    // of 0.0526, about 0.23.
    if (!marked[4] && delta < 0.0f && dmin < 526.0f * delta * delta) {
        // The new point is deeper than its nearest stored point: it replaces the stored point
        // closest to it for its depth difference.
        float ratio = 0.030461745f;
        int answer = 4;
        for (int i = 0; i < 4; ++i) {
            const float dd = R[i].m_contact.getDistance() - R[4].m_contact.getDistance();
            // The small addend here and below keeps the ratio finite when two points coincide.
            const float w = dd * dd + 1e-9f;
            if (d[i] * ratio < w) {
                answer = i;
                ratio = w / (d[i] + 1e-9f);
            }
        }
        return answer;
    }
    // If points coincide or lie in a line, fewer than four may be marked; the lowest unmarked
    // index is then dropped.
    for (int i = 0; i < 5; ++i) {
        if (!marked[i]) {
            return i;
        }
    }
    return 0;
}

void hkpGskPointManifold::removePoint(int index)
{
    if (index < 0 || index >= m_numPoints) {
        return;
    }
    const int last = m_numPoints - 1;
    // The last entry has to be copied before the table moves down over it. The order of points is
    // not kept, and no id is given back here; that is left to the caller.
    setPoint(index, getPoint(last));
    moveTable(m_numPoints, last);
    m_numPoints = uint8_t(last);
    compactVertexIds();
}

void hkpGskPointManifold::compactVertexIds()
{
    const int total = getNumVertexIds();
    bool used[MAX_IDS] = {};
    for (int i = 0; i < m_numPoints; ++i) {
        const Point p = getPoint(i);
        const int n = p.m_numVerticesA + p.m_numVerticesB;
        // A kept point has at least one vertex on each side, so its first two offsets are taken as
        // used without looking at the counts.
        for (int k = 0; k < 4 && (k < 2 || k < n); ++k) {
            const int slot = p.m_vertexOffsets[k] / 16;
            if (slot < total && slot < MAX_IDS) {
                used[slot] = true;
            }
        }
    }
    int newIndex[MAX_IDS];
    uint16_t ids[MAX_IDS];
    int kept = 0, keptA = 0;
    for (int i = 0; i < total && i < MAX_IDS; ++i) {
        if (used[i]) {
            // The kept ids stay in order, so A's remain in front of B's. With slots 0, 2 and 3 in
            // use, slot 3 becomes 2 and offset 48 becomes 32.
            newIndex[i] = kept;
            ids[kept++] = getVertexId(i);
            if (i < m_numVertexIdsA) {
                ++keptA;
            }
        } else {
            newIndex[i] = 0;
        }
    }
    for (int i = 0; i < kept; ++i) {
        setVertexId(i, ids[i]);
    }
    m_numVertexIdsA = uint8_t(keptA);
    m_numVertexIdsB = uint8_t(kept - keptA);
    for (int i = 0; i < m_numPoints; ++i) {
        Point p = getPoint(i);
        for (int k = 0; k < 4; ++k) {
            const int slot = p.m_vertexOffsets[k] / 16;
            p.m_vertexOffsets[k] = uint8_t(16 * (slot < total && slot < MAX_IDS ? newIndex[slot] : 0));
        }
        setPoint(i, p);
    }
}

void hkpGskPointManifold::removeAllPoints(hkpContactMgr* contactMgr, hkpConstraintOwner* constraintOwner)
{
    for (int i = 0; i < m_numPoints; ++i) {
        const Point p = getPoint(i);
        if (p.m_contactPointId != HK_INVALID_CONTACT_POINT) {
            contactMgr->removeContactPoint(p.m_contactPointId, constraintOwner);
        }
    }
    // Clearing the counts is enough; the bytes in m_data mean nothing without them.
    m_numVertexIdsA = 0;
    m_numVertexIdsB = 0;
    m_numPoints = 0;
}

int hkpGskPointManifold::addPoint(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                  const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output,
                                  const hkpGskVertexCache& cache, hkpProcessCdPoint& newPoint,
                                  hkpProcessCdPoint* pairPoints, hkpContactMgr* contactMgr, bool deferIds)
{
    const int nA = cache.m_numVerticesA, nB = cache.m_numVerticesB;
    if (nA < 1 || nB < 1 || nA + nB > 4) {
        return ADD_REFUSED; // not a feature pair a point can be kept for
    }
    int result;
    hkContactPointId id = HK_INVALID_CONTACT_POINT;
    // A full manifold has to give up a point first. pairPoints[i] must be the record of stored
    // point i here, since the index chosen from the records is applied to both.
    if (m_numPoints >= MAX_POINTS) {
        hkpProcessCdPoint five[5];
        for (int i = 0; i < 4; ++i) {
            five[i] = pairPoints[i];
        }
        five[4] = newPoint;
        const int k = chooseDroppedPoint(five);
        if (k == 4) {
            return ADD_REFUSED;
        }
        const Point dropped = getPoint(k);
        if (dropped.m_contactPointId != HK_INVALID_CONTACT_POINT) {
            contactMgr->removeContactPoint(dropped.m_contactPointId, output.m_constraintOwner);
        }
        // Entry 0 will be overwritten by the new point, so the old point 0 moves into the dropped
        // place. If point 0 itself is dropped, it gets a copy of point 1 so that compaction frees
        // its ids.
        setPoint(k, getPoint(k == 0 ? 1 : 0));
        compactVertexIds();
        id = contactMgr->addContactPoint(bodyA, bodyB, input, output, &cache, newPoint.m_contact);
        if (id == HK_INVALID_CONTACT_POINT) {
            // Without an id three points remain: the last one takes the spare entry 0, and the
            // records are closed up in the same way.
            setPoint(0, getPoint(3));
            moveTable(4, 3);
            m_numPoints = 3;
            pairPoints[k] = pairPoints[3];
            compactVertexIds();
            return ADD_REFUSED_AFTER_DROP;
        }
        newPoint.m_contactPointId = id;
        pairPoints[k] = newPoint;
        result = k;
    } else {
        // With deferral the id stays invalid and the caller has to obtain it; a triangle's point
        // gets its id at once.
        if (!(deferIds && nB < 3)) {
            id = contactMgr->addContactPoint(bodyA, bodyB, input, output, &cache, newPoint.m_contact);
            if (id == HK_INVALID_CONTACT_POINT) {
                return ADD_REFUSED;
            }
        }
        newPoint.m_contactPointId = id;
        const int n = m_numPoints;
        // The table must make room first, because the new entry n takes the 8 bytes where its
        // first four ids were.
        moveTable(n, n + 1);
        m_numPoints = uint8_t(n + 1);
        if (n > 0) {
            setPoint(n, getPoint(0));
        }
        result = ADD_ADDED;
    }

    // Point 0 becomes the new point; its ids join the table.
    Point p{};
    p.m_numVerticesA = uint8_t(nA);
    p.m_numVerticesB = uint8_t(nB);
    p.m_contactPointId = id;
    int inserted = 0;
    for (int k = 0; k < nA; ++k) {
        int index = -1;
        for (int j = 0; j < m_numVertexIdsA; ++j) {
            if (getVertexId(j) == cache.m_vertexIds[k]) {
                index = j;
            }
        }
        if (index < 0) {
            // Four points with at most four vertices each need no more than 16 ids.
            if (getNumVertexIds() >= MAX_IDS) {
                break;
            }
            // after the last A id; the B ids move up one place
            for (int j = getNumVertexIds(); j > m_numVertexIdsA; --j) {
                setVertexId(j, getVertexId(j - 1));
            }
            index = m_numVertexIdsA;
            setVertexId(index, cache.m_vertexIds[k]);
            ++m_numVertexIdsA;
            ++inserted;
        }
        p.m_vertexOffsets[k] = uint8_t(16 * index);
    }
    if (inserted) {
        // The added A ids pushed B's ids up, so stored B offsets follow: one added id turns 32
        // into 48. Entry 0 is skipped because it is about to be overwritten.
        for (int i = 1; i < m_numPoints; ++i) {
            Point q = getPoint(i);
            for (int k = q.m_numVerticesA; k < q.m_numVerticesA + q.m_numVerticesB && k < 4; ++k) {
                q.m_vertexOffsets[k] = uint8_t(q.m_vertexOffsets[k] + 16 * inserted);
            }
            setPoint(i, q);
        }
    }
    for (int k = 0; k < nB; ++k) {
        int index = -1;
        for (int j = m_numVertexIdsA; j < getNumVertexIds(); ++j) {
            if (getVertexId(j) == cache.m_vertexIds[nA + k]) {
                index = j;
            }
        }
        if (index < 0) {
            if (getNumVertexIds() >= MAX_IDS) {
                break;
            }
            // B's ids are the end of the table, so a new one is appended without moving anything.
            index = getNumVertexIds();
            setVertexId(index, cache.m_vertexIds[nA + k]);
            ++m_numVertexIdsB;
        }
        p.m_vertexOffsets[nA + k] = uint8_t(16 * index);
    }
    setPoint(0, p);
    return result;
}
