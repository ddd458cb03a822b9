#pragma once
// Ready-made actions the world runs once per step: a damped spring and a dashpot between two
// bodies, an angular dashpot holding a relative orientation, a reorient action keeping one axis
// of a body upright and a motor spinning a body about an axis. Each wakes its bodies before
// changing their velocities; lastForce and impulse keep the last values applied, for display.
#include "physics/base/math/hkQuaternion.h"
#include "physics/dynamics/action/hkpAction.h"

class hkpSpringAction : public hkpBinaryAction {
public:
    hkpSpringAction(hkpEntity* entityA = nullptr, hkpEntity* entityB = nullptr, uint64_t userData = 0);
    explicit hkpSpringAction(hkFinishLoadedObjectFlag f) : hkpBinaryAction(f) {}

    // Both points given in world space are stored in their bodies' frames; the rest length
    // becomes their present distance.
    void setPositionsInWorldSpace(const hkVector4& pointA, const hkVector4& pointB);
    void setPositionsInBodySpace(const hkVector4& pointA, const hkVector4& pointB);

    void applyActionStep(const hkStepInfo& stepInfo) override;
    hkpAction* cloneAction(const hkArray<hkpEntity*>& newEntities, const hkArray<hkpPhantom*>& newPhantoms) const override;

    hkVector4 m_lastForce;
    hkVector4 m_positionAinA;
    hkVector4 m_positionBinB;
    float m_restLength;
    float m_strength;
    float m_damping;
    bool m_onCompression;
    bool m_onExtension;
};

class hkpDashpotAction : public hkpBinaryAction {
public:
    hkpDashpotAction(hkpEntity* entityA = nullptr, hkpEntity* entityB = nullptr, uint64_t userData = 0);
    explicit hkpDashpotAction(hkFinishLoadedObjectFlag f) : hkpBinaryAction(f) {}

    void applyActionStep(const hkStepInfo& stepInfo) override;
    hkpAction* cloneAction(const hkArray<hkpEntity*>& newEntities, const hkArray<hkpPhantom*>& newPhantoms) const override;

    hkVector4 m_point[2]; // in A's frame, in B's frame
    float m_strength;
    float m_damping;
    hkVector4 m_impulse;
};

class hkpAngularDashpotAction : public hkpBinaryAction {
public:
    hkpAngularDashpotAction(hkpEntity* entityA = nullptr, hkpEntity* entityB = nullptr, uint64_t userData = 0);
    explicit hkpAngularDashpotAction(hkFinishLoadedObjectFlag f) : hkpBinaryAction(f) {}

    void applyActionStep(const hkStepInfo& stepInfo) override;
    hkpAction* cloneAction(const hkArray<hkpEntity*>& newEntities, const hkArray<hkpPhantom*>& newPhantoms) const override;

    hkQuaternion m_rotation;
    float m_strength;
    float m_damping;
};

class hkpReorientAction : public hkpUnaryAction {
public:
    hkpReorientAction();
    hkpReorientAction(hkpEntity* entity, const hkVector4& rotationAxis, const hkVector4& upAxis, float strength,
                      float damping);
    explicit hkpReorientAction(hkFinishLoadedObjectFlag f) : hkpUnaryAction(f) {}

    void applyActionStep(const hkStepInfo& stepInfo) override;
    hkpAction* cloneAction(const hkArray<hkpEntity*>& newEntities, const hkArray<hkpPhantom*>& newPhantoms) const override;

    hkVector4 m_rotationAxis;
    hkVector4 m_upAxis;
    float m_strength;
    float m_damping;
};

class hkpMotorAction : public hkpUnaryAction {
public:
    // The axis is normalised over all four components (a zero axis stays zero).
    hkpMotorAction(hkpEntity* entity = nullptr, const hkVector4& axis = hkVector4(0, 0, 0, 0), float spinRate = 0.0f,
                   float gain = 0.0f);
    explicit hkpMotorAction(hkFinishLoadedObjectFlag f) : hkpUnaryAction(f) {}

    void applyActionStep(const hkStepInfo& stepInfo) override;
    hkpAction* cloneAction(const hkArray<hkpEntity*>& newEntities, const hkArray<hkpPhantom*>& newPhantoms) const override;

    hkVector4 m_axis;
    float m_spinRate;
    float m_gain;
    bool m_active;
};
