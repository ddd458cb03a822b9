#pragma once
// The solver's per-body record and the per-step input of the jacobian builders. Accumulators are
// exactly 128 bytes so that a body's index is its accumulator's byte offset / 128.
#include <cstddef>
#include <cstdint>

#include "physics/base/math/hkVector4.h"
#include "physics/solver/hkpSolverInfo.h"

class hkpEntity;
class hkpConstraintInstance;
class hkTransform;
struct hkpJacobianHeaderTable;

struct alignas(16) hkpBodyAccumulator {
    enum AccumulatorKind : uint8_t {
        ACCUMULATOR_DYNAMIC = 0,
        ACCUMULATOR_INFINITE_MASS = 1,
        ACCUMULATOR_NO_GRAVITY = 2,
        ACCUMULATOR_END = 3,
    };
    uint8_t m_kind;
    uint8_t m_rotationIsIdentity;
    uint8_t m_padding[2];
    uint32_t m_deactivationClass;
    uint32_t m_padding2[2];
    hkVector4 m_linearVelocity;
    hkVector4 m_angularVelocity;
    hkVector4 m_inverseMasses;
    // Before the solve: the centre of mass at the step's start; from the gravity stage on: the
    // linear velocity that integrates the position.
    hkVector4 m_centreOfMass;
    // Before the solve: the columns of the transpose of the body's rotation; from the gravity
    // stage on, the first holds the angular velocity that integrates the orientation.
    hkVector4 m_worldToBody[3];

    hkVector4& getSumLinearVelocity() { return m_centreOfMass; }
    hkVector4& getSumAngularVelocity() { return m_worldToBody[0]; }
    const hkVector4& getSumLinearVelocity() const { return m_centreOfMass; }
    const hkVector4& getSumAngularVelocity() const { return m_worldToBody[0]; }
    // The fixed body's record (index 0 of every island's array).
    void setFixed();
};
static_assert(sizeof(hkpBodyAccumulator) == 128, "accumulator index = byte offset / 128");
static_assert(offsetof(hkpBodyAccumulator, m_linearVelocity) == 16 &&
                  offsetof(hkpBodyAccumulator, m_worldToBody) == 80,
              "accumulator layout");

// Fills one accumulator per entity from its motion (damping the motion first) and returns the
// record after the last one; the caller writes ACCUMULATOR_END into its kind.
hkpBodyAccumulator* hkpBuildAccumulators(const hkpStepTimes& stepTimes, hkpEntity* const* entities, int count,
                                         hkpBodyAccumulator* out);

struct hkpJacobianBuildInput {
    // Per step.
    float m_substepDeltaTime;
    float m_microstepDeltaTime;
    float m_substepInvDeltaTime;
    float m_stepDeltaTime;
    float m_stepInvDeltaTime;
    float m_invNumSubsteps;
    float m_invNumSubstepsMicrosteps;
    float m_rhsFactor;
    float m_damping;
    float m_frictionRhsFactor;
    // Per constraint.
    const hkpBodyAccumulator* m_accumulatorA = nullptr;
    const hkpBodyAccumulator* m_accumulatorB = nullptr;
    const hkTransform* m_transformA = nullptr;
    const hkTransform* m_transformB = nullptr;
    float m_tau;
    float m_dampingCopy;
    hkpConstraintInstance* m_constraintInstance = nullptr;
    void* m_runtime = nullptr;
    uint32_t m_accumulatorIndexA = 0;
    uint32_t m_accumulatorIndexB = 0;
    void* m_runtimeCopy = nullptr;
    // Where the headers written during this solve keep their solver-result pointer and
    // constraint instance (null: headers are written without results).
    hkpJacobianHeaderTable* m_headerTable = nullptr;

    void set(const hkpSolverInfo& solverInfo, const hkpStepTimes& stepTimes);
};
