#pragma once
// Collector interfaces of the queries and the concrete collectors of the narrow phase.
#include "physics/base/math/hkMath.h"
#include "physics/agents/agent/hkpContactPoint.h"

class hkpCdPointCollector {
public:
    virtual ~hkpCdPointCollector() = default;
    virtual void addCdPoint(const hkpCdPoint& point) = 0;
    // Queries may skip work that cannot find a point closer than this; collectors lower it.
    float m_earlyOutDistance = hkMath::HK_REAL_MAX;
    float getEarlyOutDistance() const { return m_earlyOutDistance; }
};

class hkpCdBodyPairCollector {
public:
    virtual ~hkpCdBodyPairCollector() = default;
    virtual void addCdBodyPair(const hkpCdBody& a, const hkpCdBody& b) = 0;
    // A query reporting penetrating pairs stops once this is set.
    bool m_earlyOut = false;
};

// Keeps the closest point, with the root collidables and the keys of the bodies it was found at.
class hkpClosestCdPointCollector : public hkpCdPointCollector {
public:
    void addCdPoint(const hkpCdPoint& point) override;
    bool hasHit() const { return m_hitPoint.m_rootCollidableA != nullptr; }
    void reset()
    {
        m_hitPoint = hkpRootCdPoint{};
        m_earlyOutDistance = hkMath::HK_REAL_MAX;
    }
    hkpRootCdPoint m_hitPoint{};
};

// Keeps the closest contact only.
class hkpSimpleClosestContactCollector : public hkpCdPointCollector {
public:
    hkpSimpleClosestContactCollector() { reset(); }
    void addCdPoint(const hkpCdPoint& point) override;
    void reset()
    {
        m_hasHit = false;
        m_earlyOutDistance = hkMath::HK_REAL_MAX;
        m_hitPoint.m_position.setZero4();
        m_hitPoint.m_separatingNormal.set(0, 0, 0, hkMath::HK_REAL_MAX);
    }
    bool m_hasHit;
    hkContactPoint m_hitPoint;
};

// Sets earlyOut as its hit flag.
class hkpFlagCdBodyPairCollector : public hkpCdBodyPairCollector {
public:
    void addCdBodyPair(const hkpCdBody&, const hkpCdBody&) override { m_earlyOut = true; }
    bool hasHit() const { return m_earlyOut; }
};
