#pragma once
// Holds a point of body A on a curve attached to body B (a rail, a track), with optional friction
// along the curve and optionally body A's orientation tied to the curve. The data builds itself
// through a bridge atom: every build finds the curve point nearest to the pivot, starting from
// the parameter found at the previous build (kept in the runtime block after the seven results),
// and emits rows against that point.
#include <cstdint>

#include "physics/dynamics/constraint/hkpConstraintData.h"

class hkpParametricCurve;

class hkpPointToPathConstraintData : public hkpConstraintData {
public:
    enum OrientationConstraintType : int8_t {
        CONSTRAIN_ORIENTATION_INVALID = 0,
        CONSTRAIN_ORIENTATION_NONE = 1,
        CONSTRAIN_ORIENTATION_ALLOW_SPIN = 2,
        CONSTRAIN_ORIENTATION_TO_PATH = 3,
        CONSTRAIN_ORIENTATION_MAX_ID = 4,
    };
    // Byte offset of the stored curve parameter in the runtime block.
    enum { RUNTIME_PARAMETER_OFFSET = 56, RUNTIME_SIZE = 60, NUM_SOLVER_RESULTS = 7 };

    hkpPointToPathConstraintData();
    explicit hkpPointToPathConstraintData(hkFinishLoadedObjectFlag flag);
    // Drops the path's reference.
    ~hkpPointToPathConstraintData() override;

    int getType() const override { return CONSTRAINT_TYPE_POINTTOPATH; }
    // A path of at least one segment and an orientation mode.
    bool isValid() const override;
    void getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const override;
    void getConstraintInfo(ConstraintInfo& info) const override;
    void buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut) override;

    void setPath(hkpParametricCurve* path);
    hkpParametricCurve* getPath() const { return m_path; }
    // The pivot in A's space and the path's origin in B's space, both frames unrotated.
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, hkpParametricCurve* path);
    // The pivot given in the world: A's frame is the curve's frame (tangent, binormal and their
    // cross product) at the curve point nearest to it, brought into A's space.
    void setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB, const hkVector4& pivot,
                         hkpParametricCurve* path, const hkTransform& pathToB);
    void getPivotAInWorld(const hkTransform& bodyA, hkVector4& out) const;
    void setMaxFrictionForce(float f) { m_maxFrictionForce = f; }
    void setOrientationType(OrientationConstraintType type) { m_angularConstrainedDOF = type; }

    hkpBridgeConstraintAtom m_atoms;
    hkpParametricCurve* m_path;
    float m_maxFrictionForce;
    int8_t m_angularConstrainedDOF;
    // [0]: the constraint frame in A's space (its translation the pivot); [1]: the path's frame
    // in B's space.
    hkTransform m_transform_OS_KS[2];
};
