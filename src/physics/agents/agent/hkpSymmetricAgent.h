#pragma once
// Body-swapping wrappers: an agent written for (type X, type Y) serves (Y, X). The wrapper calls
// the wrapped agent with the bodies swapped and turns its results back into the caller's order.
#include "physics/agents/agent/hkpCollisionAgent.h"

// A point found with the bodies swapped, moved back: position onto the other body's surface
// (by the distance along the normal, all four lanes), normal reversed, distance kept.
inline void hkpFlipContactPoint(hkContactPoint& p)
{
    const float d = p.m_separatingNormal.v[3];
    p.m_position.addMul4(d, p.m_separatingNormal);
    p.m_separatingNormal.set(-p.m_separatingNormal.v[0], -p.m_separatingNormal.v[1], -p.m_separatingNormal.v[2], d);
}

// After a swapped collide: flips the points written from first on, and the time of impact when
// its time differs from toiTimeBefore (normal reversed, vertex cache flipped).
void hkpFlipCollideOutput(hkpProcessCollisionOutput& output, hkpProcessCdPoint* first, float toiTimeBefore);

class hkpSymmetricAgentFlipCollector : public hkpCdPointCollector {
public:
    explicit hkpSymmetricAgentFlipCollector(hkpCdPointCollector& target) : m_target(target) {}
    void addCdPoint(const hkpCdPoint& point) override;
    hkpCdPointCollector& m_target;
};

class hkpSymmetricAgentFlipCastCollector : public hkpCdPointCollector {
public:
    hkpSymmetricAgentFlipCastCollector(const hkVector4& path, hkpCdPointCollector& target) : m_path(path), m_target(target)
    {
    }
    void addCdPoint(const hkpCdPoint& point) override;
    hkVector4 m_path; // the caller's (unnegated) path
    hkpCdPointCollector& m_target;
};

class hkpSymmetricAgentFlipBodyCollector : public hkpCdBodyPairCollector {
public:
    explicit hkpSymmetricAgentFlipBodyCollector(hkpCdBodyPairCollector& target) : m_target(target) {}
    void addCdBodyPair(const hkpCdBody& a, const hkpCdBody& b) override
    {
        m_target.addCdBodyPair(b, a);
        m_earlyOut = m_target.m_earlyOut;
    }
    hkpCdBodyPairCollector& m_target;
};

namespace hkpSymmetricAgentUtil {
inline void getPenetrations(hkpCollisionAgent::GetPenetrationsFunc f, const hkpCdBody& a, const hkpCdBody& b,
                            const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    hkpSymmetricAgentFlipBodyCollector flip(collector);
    f(b, a, input, flip);
}
inline void getClosestPoints(hkpCollisionAgent::GetClosestPointsFunc f, const hkpCdBody& a, const hkpCdBody& b,
                             const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    hkpSymmetricAgentFlipCollector flip(collector);
    f(b, a, input, flip);
}
// Runs a cast of (B, A) along the negated path, hits turned back into (A, B).
void linearCast(hkpCollisionAgent::LinearCastFunc f, const hkpCdBody& a, const hkpCdBody& b,
                const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                hkpCdPointCollector* startCollector);
} // namespace hkpSymmetricAgentUtil

// The static body-swapping query forms of an agent's static functions.
template <hkpCollisionAgent::GetPenetrationsFunc F>
void hkpSymmetricGetPenetrations(const hkpCdBody& a, const hkpCdBody& b, const hkpCollisionAgentInput& input,
                                 hkpCdBodyPairCollector& collector)
{
    hkpSymmetricAgentUtil::getPenetrations(F, a, b, input, collector);
}
template <hkpCollisionAgent::GetClosestPointsFunc F>
void hkpSymmetricGetClosestPoints(const hkpCdBody& a, const hkpCdBody& b, const hkpCollisionAgentInput& input,
                                  hkpCdPointCollector& collector)
{
    hkpSymmetricAgentUtil::getClosestPoints(F, a, b, input, collector);
}
template <hkpCollisionAgent::LinearCastFunc F>
void hkpSymmetricLinearCast(const hkpCdBody& a, const hkpCdBody& b, const hkpLinearCastCollisionInput& input,
                            hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector)
{
    hkpSymmetricAgentUtil::linearCast(F, a, b, input, castCollector, startCollector);
}

// Agent T serving the reversed pair; every query and collide swaps the bodies.
template <class T>
class hkpSymmetricAgent : public T {
public:
    using T::T;

    void getPenetrations(const hkpCdBody& a, const hkpCdBody& b, const hkpCollisionAgentInput& input,
                         hkpCdBodyPairCollector& collector) override
    {
        hkpSymmetricAgentFlipBodyCollector flip(collector);
        T::getPenetrations(b, a, input, flip);
    }
    void getClosestPoints(const hkpCdBody& a, const hkpCdBody& b, const hkpCollisionAgentInput& input,
                          hkpCdPointCollector& collector) override
    {
        hkpSymmetricAgentFlipCollector flip(collector);
        T::getClosestPoints(b, a, input, flip);
    }
    void linearCast(const hkpCdBody& a, const hkpCdBody& b, const hkpLinearCastCollisionInput& input,
                    hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector) override
    {
        hkpLinearCastCollisionInput flipped = input;
        flipped.m_path.setNeg4(input.m_path);
        hkpSymmetricAgentFlipCastCollector castFlip(input.m_path, castCollector);
        if (startCollector) {
            hkpSymmetricAgentFlipCastCollector startFlip(input.m_path, *startCollector);
            T::linearCast(b, a, flipped, castFlip, &startFlip);
        } else {
            T::linearCast(b, a, flipped, castFlip, nullptr);
        }
    }
    void collide(const hkpCdBody& a, const hkpCdBody& b, const hkpProcessCollisionInput& input,
                 hkpProcessCollisionOutput& output) override
    {
        hkpProcessCdPoint* first = output.m_firstFreeContactPoint;
        const float toiTime = output.m_toi.m_time;
        T::collide(b, a, input, output);
        hkpFlipCollideOutput(output, first, toiTime);
    }
    void updateShapeCollectionFilter(const hkpCdBody& a, const hkpCdBody& b, const hkpCollisionAgentInput& input,
                                     hkpConstraintOwner& owner) override
    {
        T::updateShapeCollectionFilter(b, a, input, owner);
    }
};

// As hkpSymmetricAgent for agents whose cast is the iterative one: the cast slot stays T's
// iterative cast, which reaches the swapped closest points above.
template <class T>
class hkpSymmetricAgentLinearCast : public hkpSymmetricAgent<T> {
public:
    using hkpSymmetricAgent<T>::hkpSymmetricAgent;

    void linearCast(const hkpCdBody& a, const hkpCdBody& b, const hkpLinearCastCollisionInput& input,
                    hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector) override
    {
        hkpIterativeLinearCastAgent::linearCast(a, b, input, castCollector, startCollector);
    }

    // The swapped static cast: the iterative static cast of (B, A) along the negated path.
    static void staticLinearCast(const hkpCdBody& a, const hkpCdBody& b, const hkpLinearCastCollisionInput& input,
                                 hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector)
    {
        hkpSymmetricAgentUtil::linearCast(hkpIterativeLinearCastAgent::staticLinearCast, a, b, input, castCollector,
                                          startCollector);
    }
};
