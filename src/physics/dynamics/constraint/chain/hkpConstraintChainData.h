#pragma once
// Constraint chains: one constraint over a sequence of bodies, link i joining body i (its A) and
// body i + 1 (its B). A chain data builds its own jacobians through a bridge atom: it writes every
// link's rows into one chain record, which the solver then solves for the whole chain at once.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/base/math/hkVector4.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpConstraintChainInstance;
class hkpConstraintMotor;

class hkpConstraintChainData : public hkpConstraintData {
public:
    hkpConstraintChainData();
    // Finishing a data loaded in place: the bridge is made again (its function is not stored).
    explicit hkpConstraintChainData(hkFinishLoadedObjectFlag f);
    // The number of links.
    virtual int getNumConstraintInfos() const = 0;

    bool isValid() const override { return true; }

    // The bridge to this data's own build. It follows the constraint data directly, as the
    // reflected layout places it (the bridge atom needs no more than pointer alignment).
    hkpBridgeConstraintAtom m_atoms;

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
    // Keeps the loaded links and settings.
    explicit hkpStiffSpringChainData(hkFinishLoadedObjectFlag f);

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
    // Keeps the loaded links and settings.
    explicit hkpBallSocketChainData(hkFinishLoadedObjectFlag f);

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

// Each link also carries three angular motors about the axes of its constraint frame; the chain
// solver drives, holds or frees each axis. The runtime block holds the solver results, one state
// byte per link (two bits per axis: 0 active, 2 switched off, 1 and 3 the solver's own) and the
// target each link's motors were given at the last build.
class hkpPoweredChainData : public hkpConstraintChainData {
public:
    struct ConstraintInfo {
        hkVector4 m_pivotInA;
        hkVector4 m_pivotInB;
        hkQuaternion m_aTc;  // the constraint frame relative to body A: the motors' target
        hkQuaternion m_bTc;  // the constraint frame relative to body B
        hkpConstraintMotor* m_motors[3];  // counted
        bool m_switchBodies;
    };

    hkpPoweredChainData();
    // Keeps the loaded links and settings.
    explicit hkpPoweredChainData(hkFinishLoadedObjectFlag f);
    ~hkpPoweredChainData() override;

    void addLink(const hkVector4& pivotInA, const hkVector4& pivotInB, const hkQuaternion& aTc,
                 hkpConstraintMotor* motor0, hkpConstraintMotor* motor1, hkpConstraintMotor* motor2);
    // Turn one motor axis of a link on or off in the runtime of an instance in a world.
    static void enableMotor(hkpConstraintChainInstance* instance, int link, int axis);
    static void disableMotor(hkpConstraintChainInstance* instance, int link, int axis);

    // Byte offsets inside the runtime block of n links.
    static int runtimeStateBytes(int n) { return 48 * n; }
    static int runtimeTargets(int n) { return 48 * n + ((n + 3) & ~3); }

    int getType() const override { return CONSTRAINT_TYPE_POWERED_CHAIN; }
    int getNumConstraintInfos() const override { return m_infos.getSize(); }
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(hkpConstraintData::ConstraintInfo& info) const override;
    void buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut) override;

    hkArray<ConstraintInfo> m_infos;
    float m_tau;
    float m_damping;
    float m_cfmLinAdd;
    float m_cfmLinMul;
    float m_cfmAngAdd;
    float m_cfmAngMul;
    float m_maxErrorDistance;

private:
    static void setMotorState(hkpConstraintChainInstance* instance, int link, int axis, int state);
};
