#pragma once
// The jacobian builders: they turn constraint atoms into jacobian schema records. Every builder
// writes at the schema write cursor and advances it by what it wrote. Angular quantities of a
// body are expressed in that body's accumulator frame.
#include <cstdint>

#include "physics/base/math/hkTransform.h"
#include "physics/solver/hkpBodyAccumulator.h"
#include "physics/solver/hkpJacobianSchema.h"

struct hkpConstraintAtom;
struct hkpSimpleContactConstraintAtom;
struct hkpAngLimitConstraintAtom;
struct hkpTwistLimitConstraintAtom;
struct hkpConeLimitConstraintAtom;
struct hkpLinMotorConstraintAtom;
struct hkpAngMotorConstraintAtom;
struct hkpRagdollMotorConstraintAtom;
struct hkpMotorOutput;
struct hkpMotorInput;
struct hkpPoweredChainBuildInput;

// What an angular limit geometry hands to the limit row writer.
struct hkpAngularLimitInfo {
    hkVector4 m_axis;  // world unit axis (its w is carried)
    float m_minAngle;
    float m_maxAngle;
    float m_angle;
    float m_tauEff;
};

// A constraint frame in world space: three axis columns and the pivot (the translation).
using hkpConstraintFrame = hkTransform;

class hkpJacobianBuilder {
public:
    using LinearRow = hkpJacobianSchema::LinearRow;

    // --- stream framing ---
    static void writeHeader(const hkpJacobianBuildInput& in, void* solverResults, int resultsStriding,
                            uint8_t*& cursor);
    static void writeSkipResults(uint8_t*& cursor, int count);

    // --- shared row construction ---
    // toBody_X(v): v itself for an identity accumulator, else worldToBody applied to v.
    static hkVector4 toBody(const hkpBodyAccumulator& acc, const hkVector4& v);
    // Fills linear, angularA, angularB (x, y, z; linear's w from d) for the points pA, pB and
    // direction d; returns invJacDiag (2^-23 included).
    static float buildLinearRow(const hkpJacobianBuildInput& in, const hkVector4& pA, const hkVector4& pB,
                                const hkVector4& d, LinearRow& row);
    // Fills an angular row's two axes for the world axis a; returns invJacDiag.
    static float buildAngularRow(const hkpJacobianBuildInput& in, const hkVector4& a,
                                 hkpJacobianSchema::AngularRow& row);

    // --- linear rows ---
    static void build1dBilateral(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axis,
                                 const hkpJacobianBuildInput& in, uint8_t*& cursor);
    static void build1dBilateralWithError(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& direction,
                                          float error, const hkpJacobianBuildInput& in, uint8_t*& cursor);
    static void build1dBilateralRow(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& direction,
                                    float error, const hkpJacobianBuildInput& in, LinearRow& rowOut);
    static void build1dSoft(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axis, float tau,
                            float damping, const hkpJacobianBuildInput& in, uint8_t*& cursor);
    static void build1dLinearLimit(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axis, float min,
                                   float max, const hkpJacobianBuildInput& in, uint8_t*& cursor);
    static void build1dFriction(const hkVector4& pivotA, const hkVector4& axis, float maxFrictionForce,
                                const hkpSolverResult& previous, const hkpJacobianBuildInput& in, uint8_t*& cursor);
    static void buildBallSocket(const hkpConstraintFrame& frameA, const hkpConstraintFrame& frameB,
                                const hkpJacobianBuildInput& in, uint8_t*& cursor);
    static void buildBallSocketRows(const hkVector4& pivotA, const hkVector4& pivotB, const hkpJacobianBuildInput& in,
                                    LinearRow rowsOut[3]);
    static void buildStableBallSocketRows(const hkVector4& pivotA, const hkVector4& pivotB, float maxErrorDistance,
                                          const hkpJacobianBuildInput& in, LinearRow rowsOut[3]);
    static void build1dPulley(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& fixedPivotA,
                              const hkVector4& fixedPivotB, float ropeLength, float leverage,
                              const hkpJacobianBuildInput& in, uint8_t*& cursor);

    // --- angular rows ---
    static void build1dAngular(const hkVector4& a, const hkVector4& axis, const hkVector4& b,
                               const hkpJacobianBuildInput& in, uint8_t*& cursor);
    // The two rows that keep freeAxis (of A) perpendicular to B's b1 and b2: build1dAngular
    // along b2 and then along -b1, with each body read once.
    static void build2dAngular(const hkVector4& freeAxis, const hkVector4& b1, const hkVector4& b2,
                               const hkpJacobianBuildInput& in, uint8_t*& cursor);
    static void build1dAngularLimit(const hkpAngularLimitInfo& info, const hkpJacobianBuildInput& in,
                                    uint8_t*& cursor);
    static void build1dAngularFriction(const hkpConstraintFrame& frameA, int firstAxis,
                                       const hkpSolverResult* previous, float maxFrictionTorque, int numAxes,
                                       const hkpJacobianBuildInput& in, uint8_t*& cursor);
    // Limit geometries; true when the row is to be skipped.
    static bool angLimitInfo(const hkpAngLimitConstraintAtom& atom, const hkpConstraintFrame& frameA,
                             const hkpConstraintFrame& frameB, const hkpJacobianBuildInput& in,
                             hkpAngularLimitInfo& out);
    static void twistLimitInfo(const hkpTwistLimitConstraintAtom& atom, const hkpConstraintFrame& frameA,
                               const hkpConstraintFrame& frameB, const hkpJacobianBuildInput& in,
                               hkpAngularLimitInfo& out);
    static bool coneLimitInfo(const hkpConeLimitConstraintAtom& atom, const hkpConstraintFrame& frameA,
                              const hkpConstraintFrame& frameB, const hkpJacobianBuildInput& in,
                              hkpAngularLimitInfo& out);
    // Brings an angle to within pi of the previous step's angle (p); a non-finite angle or p is
    // returned unchanged.
    static float wrapAngle(float angle, float previous);

    // --- motors ---
    // The motor rows are written in two halves: the jacobian (no type, the cursor stays), then,
    // once the motor is evaluated, its bounds, target and softness (type written, cursor moved).
    // Both return or use 1 / invJacDiag, the row's effective mass.
    static float build1dLinearMotorJacobian(const hkVector4& axis, const hkVector4& pivotA,
                                            const hkpJacobianBuildInput& in, uint8_t* cursor);
    static void finishLinearMotor(const hkpMotorOutput& out, const hkpJacobianBuildInput& in, uint8_t*& cursor);
    static float build1dAngularMotorJacobian(const hkVector4& axis, const hkpJacobianBuildInput& in, uint8_t* cursor);
    static void finishAngularMotor(const hkpMotorOutput& out, const hkpJacobianBuildInput& in, uint8_t*& cursor);
    // Whole motor atoms; the motor's state (initialised flags, previous targets) is kept in the
    // runtime block at the atom's offsets from the solver-result cursor (the build input's
    // runtime). A disabled atom or a missing motor writes a skip record instead of a row.
    static void buildLinearMotor(const hkpLinMotorConstraintAtom& atom, const hkpConstraintFrame& frameA,
                                 const hkpConstraintFrame& frameB, const hkpJacobianBuildInput& in, uint8_t*& cursor);
    static void buildAngMotor(const hkpAngMotorConstraintAtom& atom, const hkpConstraintFrame& frameA,
                              const hkpConstraintFrame& frameB, const hkpJacobianBuildInput& in, uint8_t*& cursor);
    // bodyRotationB: the rotation of body B's own transform (the target frame is relative to it).
    static void buildRagdollMotor(const hkpRagdollMotorConstraintAtom& atom, const hkpConstraintFrame& frameA,
                                  const hkpConstraintFrame& frameB, const hkRotation& bodyRotationB,
                                  const hkpJacobianBuildInput& in, uint8_t*& cursor);

    // --- whole constraints ---
    // Writes a header and the schemas of a constraint's atom list (length in bytes). Returns
    // false when the walk met an atom it cannot build (reported; the schemas written up to it
    // stay, the rest of the list is not built).
    static bool buildFromAtoms(const void* atoms, int sizeOfAllAtoms, const hkpJacobianBuildInput& in,
                               uint8_t*& cursor);

    // --- chains ---
    // A chain record of n links over the n + 1 bodies at the given accumulator byte offsets
    // (added to accumulatorBase). The chain's data has already written the link rows into the
    // record at the cursor; these write the record's fields, factorise the chain's system matrix
    // (cfm added to its diagonal) and advance the cursor by the record's size.
    static void buildStiffSpringChain(int n, float tau, float damping, float cfm, const uint32_t* accumulatorOffsets,
                                      const void* accumulatorBase, uint8_t*& cursor);
    static void buildBallSocketChain(int n, float tau, float damping, float cfm, const uint32_t* accumulatorOffsets,
                                     const void* accumulatorBase, uint8_t*& cursor);
    // A powered chain record: the fields, the chain's motor records and the 6x6 block
    // factorisation of its link and motor rows.
    static void buildPoweredChain(const hkpPoweredChainBuildInput& chain, const hkpJacobianBuildInput& in,
                                  uint8_t*& cursor);
    // The factorisations alone, from the rows of the record at `record` into its factor area.
    static void factorStiffSpringChain(int n, float cfm, const uint32_t* accumulatorOffsets,
                                       const void* accumulatorBase, uint8_t* record);
    static void factorBallSocketChain(int n, float cfm, const uint32_t* accumulatorOffsets,
                                      const void* accumulatorBase, uint8_t* record);

    // --- contacts ---
    // A contact atom's header (when asked), point rows and manifold friction record.
    static void buildContactJacobians(const hkpSimpleContactConstraintAtom* atom, const hkpJacobianBuildInput& in,
                                      bool emitHeader, uint8_t*& cursor);
    // A point's right-hand side before the rhs factor; updates the point's tracked distance
    // (properties: the point's properties record).
    static float contactRhs(uint8_t* properties, float distance, const hkpJacobianBuildInput& in);

    // The contact builder the walk hands contact lists to (buildContactJacobians; tests may
    // put a recording one in its place and restore it).
    using ContactBuilder = void (*)(const hkpSimpleContactConstraintAtom* atom, const hkpJacobianBuildInput& in,
                                    bool writeHeader, uint8_t*& cursor);
    static ContactBuilder s_contactBuilder;
};
