#include "physics/agents/primitive/hkpBoxPairManifold.h"

void hkpBoxPairManifold::init()
{
    for (auto& p : m_points) {
        p.m_contactPointId = 0;
    }
    m_numPoints = 0;
    m_numFacePoints = 0;
    m_isComplete = 0;
}

bool hkpBoxPairManifold::findFeaturePair(const hkpBoxFeaturePair& pair) const
{
    const int n = m_numPoints < int(MAX_POINTS) ? int(m_numPoints) : int(MAX_POINTS);
    for (int i = n - 1; i >= 0; --i) {
        if (m_points[i].sameFeatures(pair)) {
            return true;
        }
    }
    return false;
}

int hkpBoxPairManifold::addPoint(const hkpBoxFeaturePair& pair)
{
    if (m_numPoints >= MAX_POINTS || findFeaturePair(pair)) {
        return -1;
    }
    m_points[m_numPoints] = pair;
    return m_numPoints++;
}

int hkpBoxPairManifold::removePoint(int i)
{
    m_isComplete = 0;
    if (i < 0 || i >= m_numPoints) {
        return i;
    }
    m_points[i] = m_points[m_numPoints - 1];
    --m_numPoints;
    return i;
}

namespace {
// The 2-bit counter of a box edge: along x through a vertex with py = [y positive] and pz = [z positive] has index py +
// 2 pz; along y 4 + px + 2 pz; along z 8 + px + 2 py.
int edgeIndex(int signBits, int axis)
{
    const int px = (signBits & 0x80) ? 0 : 1;
    const int py = (signBits & 0x40) ? 0 : 1;
    const int pz = (signBits & 0x20) ? 0 : 1;
    switch (axis) {
    case 0:
        return py + 2 * pz;
    case 1:
        return 4 + px + 2 * pz;
    default:
        return 8 + px + 2 * py;
    }
}

// Adds one to the edge's counter unless it already reached 2.
void addEdge(uint32_t& counters, int index)
{
    const uint32_t c = (counters >> (2 * index)) & 3u;
    if (!(c & 2u)) {
        counters += 1u << (2 * index);
    }
}

// The edges through a vertex, except the one along the excluded axis bit.
void addVertexEdges(uint32_t& counters, int vertexId, int excludedAxisBit)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (hkpBoxFeatureIds::axisBit(axis) != excludedAxisBit) {
            addEdge(counters, edgeIndex(vertexId, axis));
        }
    }
}
} // namespace

void hkpBoxPairManifold::updateCompleteness(int axisBitA, int axisBitB)
{
    if (m_numPoints <= 2) {
        return;
    }
    if (m_numFacePoints > 3) {
        m_isComplete = 1;
        return;
    }
    uint32_t countersA = 0, countersB = 0;
    for (int i = 0; i < m_numPoints && i < MAX_POINTS; ++i) {
        const int fa = m_points[i].m_featureA, fb = m_points[i].m_featureB;
        if (fa <= 2) {
            addVertexEdges(countersB, fb, axisBitB);
        } else if (fa >= 4 && fa <= 6) {
            addVertexEdges(countersA, fb, axisBitA);
        } else if (fa & 0x10) {
            addEdge(countersA, edgeIndex(fa, (fa & 0xF) % 3));
            addEdge(countersB, edgeIndex(fb, (fb & 0xF) % 3));
        }
    }
    m_isComplete = ((countersA | countersB) & 0x555555u) == 0 ? 1 : 0;
}

hkVector4 hkpBoxPairManifold::unpackReferenceNormal() const
{
    hkVector4 n;
    for (int i = 0; i < 4; ++i) {
        const int b = int((m_packedReferenceNormal >> (8 * i)) & 0xFFu);
        n.v[i] = float(b - 128) * 0.00859375f;
    }
    return n;
}
