/*
 * Gathers the values a rigid body is built from in one plain record, with the constructor
 * supplying a starting value set that a caller can then change.
 */
#pragma once
// The rigid-body construction record, with its defaults.
#include <cstdint>

#include "physics/base/math/hkMatrix3.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/entity/hkpRigidBodyDeactivator.h"

struct hkpRigidBodyCinfo {
    // The fixed int8_t base gives these values the width of m_solverDeactivation, so they fit the
    // field without loss.
    enum SolverDeactivation : int8_t {
        SOLVER_DEACTIVATION_INVALID = 0,
        SOLVER_DEACTIVATION_OFF = 1,
        SOLVER_DEACTIVATION_LOW = 2,
        SOLVER_DEACTIVATION_MEDIUM = 3,
        SOLVER_DEACTIVATION_HIGH = 4,
        SOLVER_DEACTIVATION_MAX = 5,
    };

    hkpRigidBodyCinfo();

    uint32_t m_collisionFilterInfo;
    // A plain pointer: the record has no destructor and releases nothing, so the shape has to stay
    // alive for as long as the record is used.
    const hkpShape* m_shape;
    int8_t m_collisionResponse;
    uint16_t m_contactPointCallbackDelay;
    hkVector4 m_position;
    hkQuaternion m_rotation;
    hkVector4 m_linearVelocity;
    hkVector4 m_angularVelocity;
    hkMatrix3 m_inertiaTensor;
    hkVector4 m_centerOfMass;
    float m_mass;
    float m_linearDamping;
    float m_angularDamping;
    float m_friction;
    float m_restitution;
    float m_maxLinearVelocity;
    float m_maxAngularVelocity;
    float m_allowedPenetrationDepth;
    int8_t m_motionType;
    int8_t m_rigidBodyDeactivatorType;
    int8_t m_solverDeactivation;
    int8_t m_qualityType;
    int8_t m_autoRemoveLevel;
    uint8_t m_numUserDatasInContactPointProperties;
    bool m_forceCollideOntoPpu;
};
