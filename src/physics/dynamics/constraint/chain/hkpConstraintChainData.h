#pragma once
// Constraint chains: one constraint over a sequence of bodies, link i joining body i (its A) and
// body i + 1 (its B). A chain data builds its own jacobians through a bridge atom: it writes every
// link's rows into one chain record, which the solver then solves for the whole chain at once.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkVector4.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpConstraintChainInstance;

class hkpConstraintChainData : public hkpConstraintData {
public:
    hkpConstraintChainData();
    // The number of links.
    virtual int getNumConstraintInfos() const = 0;

    bool isValid() const override { return true; }

    // The bridge to this data's own build.
    alignas(16) hkpBridgeConstraintAtom m_atoms;

protected:
    // Fills the figures of a chain schema: the bridge atom with its byte counts.
    void fillInfo(ConstraintInfo& info, int schemaBytes, int results) const;
    // The chain instance being built, or null (with a message) when its body count is not one more
    // than the link count: such a chain is refused, never solved.
    const hkpConstraintChainInstance* chainFor(const hkpJacobianBuildInput& in) const;
};

class hkpStiffSpringChainData : public hkpConstraintChainData {
public:
    struct ConstraintInfo {
        hkVector4 m_pivotInA;
        hkVector4 m_pivotInB;
        float m_springLength;
    };

    hkpStiffSpringChainData();

    void addLink(const hkVector4& pivotInA, const hkVector4& pivotInB, float springLength);

    int getType() const override { return CONSTRAINT_TYPE_STIFF_SPRING_CHAIN; }
    int getNumConstraintInfos() const override { return m_infos.getSize(); }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(hkpConstraintData::ConstraintInfo& info) const override;
    void buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut) override;

    hkArray<ConstraintInfo> m_infos;
    float m_tau;
    float m_damping;
    float m_cfm;
};

class hkpBallSocketChainData : public hkpConstraintChainData {
public:
    struct ConstraintInfo {
        hkVector4 m_pivotInA;
        hkVector4 m_pivotInB;
    };

    hkpBallSocketChainData();

    void addLink(const hkVector4& pivotInA, const hkVector4& pivotInB);

    int getType() const override { return CONSTRAINT_TYPE_BALL_SOCKET_CHAIN; }
    int getNumConstraintInfos() const override { return m_infos.getSize(); }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(hkpConstraintData::ConstraintInfo& info) const override;
    void buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut) override;

    hkArray<ConstraintInfo> m_infos;
    float m_tau;
    float m_damping;
    float m_cfm;
    float m_maxErrorDistance;
};
