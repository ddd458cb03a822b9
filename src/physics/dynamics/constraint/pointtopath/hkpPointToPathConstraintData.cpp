/*
 * Turns a pivot on body A and a curve fixed to body B into solver rows. The setters fill in the
 * path and the two frames; a build then takes the pivot to the world and into path space, finds
 * its curve parameter and brings the tangent there back to the world. That tangent sets the axes
 * of the rows, and the arc length gives the position for friction and end limits. The path is held
 * by reference count, and the runtime block carries the parameter from one build to the next.
 */
#include "physics/dynamics/constraint/pointtopath/hkpPointToPathConstraintData.h"

#include <cstring>

#include "physics/base/system/hkError.h"
#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"
#include "physics/dynamics/constraint/pointtopath/hkpParametricCurve.h"
#include "physics/solver/hkpJacobianBuilder.h"

namespace {

constexpr int ERROR_ID_NO_PATH = 0x3b2c1a51;

hkVector4 rotate(const hkRotation& r, const hkVector4& v)
{
    hkVector4 o;
    o.setRotatedDir(r, v);
    return o;
}

hkVector4 neg(const hkVector4& v)
{
    hkVector4 n;
    n.setNeg4(v);
    return n;
}

// p - length x u.
hkVector4 backAlong(const hkVector4& p, float length, const hkVector4& u)
{
    hkVector4 r = p;
    r.addMul4(-length, u);
    return r;
}

} // namespace

hkpPointToPathConstraintData::hkpPointToPathConstraintData()
    : m_path(nullptr), m_maxFrictionForce(0.0f), m_angularConstrainedDOF(CONSTRAIN_ORIENTATION_NONE)
{
    m_atoms.init(this);
    m_transform_OS_KS[0].setIdentity();
    m_transform_OS_KS[1].setIdentity();
}

hkpPointToPathConstraintData::hkpPointToPathConstraintData(hkFinishLoadedObjectFlag flag) : hkpConstraintData(flag)
{
    m_atoms.init(this);
}

hkpPointToPathConstraintData::~hkpPointToPathConstraintData()
{
    if (m_path != nullptr) {
        m_path->removeReference();
    }
}

bool hkpPointToPathConstraintData::isValid() const
{
    // The null test has to come first. The range test turns away a linear curve of fewer than two
    // points, whose start and end are both 0; the modes accepted are 1 to 3.
    return m_path != nullptr && m_path->getEnd() > m_path->getStart() &&
           m_angularConstrainedDOF > CONSTRAIN_ORIENTATION_INVALID &&
           m_angularConstrainedDOF < CONSTRAIN_ORIENTATION_MAX_ID;
}

void hkpPointToPathConstraintData::getRuntimeInfo(bool, RuntimeInfo& info) const
{
    // Seven results take the first 56 bytes and the 4-byte curve parameter follows, which makes
    // 60; the offset, the size and the result count have to change together.
    info.m_numSolverResults = NUM_SOLVER_RESULTS;
    info.m_sizeOfExternalRuntime = RUNTIME_SIZE;
}

void hkpPointToPathConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    info.m_atoms = &m_atoms;
    info.m_sizeOfAllAtoms = int(sizeof(m_atoms));
    info.m_maxSizeOfSchema = 0;
    info.m_sizeOfSchemas = 384;
    info.m_numSolverResults = NUM_SOLVER_RESULTS;
    info.m_numSolverElemTemps = 8;
}

void hkpPointToPathConstraintData::setPath(hkpParametricCurve* path)
{
    // The new reference is taken before the old one is dropped, so setting the path already held
    // cannot destroy it in between. Null just clears the path.
    if (path != nullptr) {
        path->addReference();
    }
    if (m_path != nullptr) {
        m_path->removeReference();
    }
    m_path = path;
}

void hkpPointToPathConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB,
                                                  hkpParametricCurve* path)
{
    setPath(path);
    m_transform_OS_KS[0].setIdentity();
    m_transform_OS_KS[0].m_translation = pivotA;
    m_transform_OS_KS[1].setIdentity();
    m_transform_OS_KS[1].m_translation = pivotB;
}

void hkpPointToPathConstraintData::setInWorldSpace(const hkTransform& bodyA, const hkTransform& bodyB,
                                                   const hkVector4& pivot, hkpParametricCurve* path,
                                                   const hkTransform& pathToB)
{
    setPath(path);
    m_transform_OS_KS[1] = pathToB;
    hkTransform pathInWorld;
    pathInWorld.setMul(bodyB, pathToB);
    hkVector4 local;
    local.setTransformedInversePos(pathInWorld, pivot);
    hkTransform frame;
    // The path is dereferenced here, so unlike in setInBodySpace it must not be null. The search
    // starts at parameter 0 and finds a local nearest point. The frame's origin becomes that curve
    // point, not the given pivot, so A starts out exactly on the curve.
    const float t = path->getNearestPoint(0.0f, local, frame.m_translation);
    hkVector4 tangent, binormal;
    path->getTangent(t, tangent);
    path->getBinormal(t, binormal);
    // Interpolation and normalizing carry along whatever the stored points hold in w, so it is
    // cleared before the vectors become matrix columns.
    tangent.v[3] = binormal.v[3] = 0.0f;
    frame.m_rotation.setCols(tangent, binormal, hkpBilateralSetup::cross(tangent, binormal));
    frame.m_translation.v[3] = 0.0f;
    hkTransform frameInWorld;
    frameInWorld.setMul(pathInWorld, frame);
    m_transform_OS_KS[0].setMulInverseMul(bodyA, frameInWorld);
}

void hkpPointToPathConstraintData::getPivotAInWorld(const hkTransform& bodyA, hkVector4& out) const
{
    out.setTransformedPos(bodyA, m_transform_OS_KS[0].m_translation);
}

void hkpPointToPathConstraintData::buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut)
{
    uint8_t*& cursor = *schemaOut;
    // The header is written before the validity test, so a constraint that cannot be built still
    // leaves a header, only without rows.
    hkpJacobianBuilder::writeHeader(in, in.m_runtime, 8, cursor);
    if (!isValid()) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NO_PATH,
                        "point-to-path constraint without a usable path or orientation mode: not built", __FILE__,
                        __LINE__);
        return;
    }
    const hkTransform& ta = in.m_transformA ? *in.m_transformA : hkTransform::getIdentity();
    const hkTransform& tb = in.m_transformB ? *in.m_transformB : hkTransform::getIdentity();
    hkTransform path, frame;
    path.setMul(tb, m_transform_OS_KS[1]);
    frame.setMul(ta, m_transform_OS_KS[0]);
    const hkVector4& p = frame.m_translation;

    auto* runtime = static_cast<uint8_t*>(in.m_runtime);
    float t0 = 0.0f;
    if (runtime != nullptr) {
        std::memcpy(&t0, runtime + RUNTIME_PARAMETER_OFFSET, 4);
    }
    hkVector4 local, nearest;
    local.setTransformedInversePos(path, p);
    const float t = m_path->getNearestPoint(t0, local, nearest);
    if (runtime != nullptr) {
        std::memcpy(runtime + RUNTIME_PARAMETER_OFFSET, &t, 4);
    }
    hkVector4 q;
    q.setTransformedPos(path, nearest);

    hkVector4 tangent;
    m_path->getTangent(t, tangent);
    hkVector4 u = rotate(path.m_rotation, tangent);
    u.v[3] = 0.0f;
    // v and w span the plane across the curve; the two bilateral rows on them hold p to q there
    // and leave sliding along u free.
    const hkVector4 v = hkpBilateralSetup::perpendicular(u);
    const hkVector4 w = hkpBilateralSetup::cross(u, v);
    const float length = m_path->getLengthFromStart(t);

    if (m_maxFrictionForce > 0.0f) {
        hkpSolverResult previous{0.0f, 0.0f};
        if (runtime != nullptr) {
            std::memcpy(&previous, runtime, sizeof(previous));
        }
        // The last result is read from the start of the runtime block, and friction is the first
        // row built. Without a runtime block it starts from zero.
        hkpJacobianBuilder::build1dFriction(backAlong(p, length, u), u, m_maxFrictionForce, previous, in, cursor);
    }
    hkpJacobianBuilder::build1dBilateral(p, q, v, in, cursor);
    hkpJacobianBuilder::build1dBilateral(p, q, w, in, cursor);
    const hkRotation& f = frame.m_rotation;
    // Modes 2 and 3 both get these two rows, and mode 3 adds the binormal row below. Column 0 of
    // A's frame is the axis that follows the tangent: setInWorldSpace puts the tangent there,
    // while after setInBodySpace it is A's own x axis.
    if (m_angularConstrainedDOF > CONSTRAIN_ORIENTATION_NONE) {
        hkpJacobianBuilder::build1dAngular(u, f.getColumn(1), f.getColumn(2), in, cursor);
        hkpJacobianBuilder::build1dAngular(u, neg(f.getColumn(2)), f.getColumn(1), in, cursor);
    }
    if (m_angularConstrainedDOF == CONSTRAIN_ORIENTATION_TO_PATH) {
        hkVector4 binormal;
        m_path->getBinormal(t, binormal);
        const hkVector4 b = rotate(path.m_rotation, binormal);
        hkpJacobianBuilder::build1dAngular(f.getColumn(2), f.getColumn(0), neg(b), in, cursor);
    }
    if (!m_path->isClosedLoop()) {
        // The two points differ by length x u, so their separation along u is the arc length
        // itself. On a path 7 long, a pivot 2 past the end gives 9 against the limits 0 and 7. A
        // closed loop has no ends to stop at.
        hkpJacobianBuilder::build1dLinearLimit(p, backAlong(p, length, u), u,
                                               m_path->getLengthFromStart(m_path->getStart()),
                                               m_path->getLengthFromStart(m_path->getEnd()), in, cursor);
    }
}
