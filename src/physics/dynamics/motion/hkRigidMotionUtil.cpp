/*
 * Steps rigid body motions through time: it moves the centre of mass and rotation, rebuilds the
 * transform, limits the velocities and counts how long a body has stayed still. Each step runs
 * transformStepStart and then transformStepFinish, with a StepTurn carrying the turn between them.
 * One loop takes velocities from solver accumulators, another applies gravity and damping itself,
 * and a third only moves the transforms. The first two return the smallest inactive count over
 * their sampled bodies, built by sampleDeactivation in state kept on the motion, and
 * canIslandSleep later reads that same state.
 */
#include "physics/dynamics/motion/hkRigidMotionUtil.h"

#include <cmath>

#include "physics/base/math/hkMathSse.h"
#include "physics/dynamics/common/hkUFloat8.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/solver/hkpBodyAccumulator.h"

namespace {
// The limit is stored on the motion as a small code. clampVelocities decodes it here, while the
// step functions use the same code as an index into the limit table.
float maxLinear(const hkpMotion& m)
{
    return hkUFloat8::decode(m.m_motionState.m_maxLinearVelocity);
}

float maxAngular(const hkpMotion& m)
{
    return hkUFloat8::decode(m.m_motionState.m_maxAngularVelocity);
}

// Scales v down to the limit and keeps its direction. With limit 10 and v = (30, 40, 0) the
// squared length 2500 exceeds 100, so the factor is 10 / 50 = 0.2 and v becomes (6, 8, 0).
void clampOne(hkVector4& v, float limit)
{
    const float len2 = v.lengthSquared3();
    // A non-number in x, y or z makes the squared length a non-number, which is the one value
    // unequal to itself. It needs its own test because the comparison with the limit would be
    // false for it.
    const bool nan = !(len2 == len2);
    if (nan || len2 > limit * limit) {
        if (nan) {
            v.set(1, 0, 0, 0);
        } else {
            v.mul4(limit / std::sqrt(len2));
        }
    }
}

// Every x, y and z component of both velocities a number of magnitude below 1e6 (the ordered
// comparison fails for a non-number), tested on all lanes at once; an invalid pair becomes
// (1, 0, 0, 0) each.
inline __attribute__((always_inline)) bool fixVelocities(hkVector4& linear, hkVector4& angular)
{
    // Clearing the sign bit of each lane gives the magnitude, so one comparison covers both the
    // positive and the negative bound.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 limit = _mm_set1_ps(1000000.0f);
    const __m128 ok = _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(hkMathSse::load(linear), absMask), limit),
                                 _mm_cmplt_ps(_mm_and_ps(hkMathSse::load(angular), absMask), limit));
    // Bits 0 to 2 are x, y and z; the w lane is ignored. One bad component in either vector resets
    // both: a non-number in linear y gives 5 instead of 7.
    if ((_mm_movemask_ps(ok) & 7) == 7) {
        return true;
    }
    linear.set(1, 0, 0, 0);
    angular.set(1, 0, 0, 0);
    return false;
}

// A counter packs three fields: the current count in bits 0 to 6, the previous count in bits 7 to
// 13 and a select flag in bits 14 and 15. Count 5, previous 4 and flag 1 are stored as 5 + 512 +
// 16384 = 16901, and this returns 5.
int countOf(uint16_t counter)
{
    return counter & 0x7F;
}

// Expands four bytes, lowest byte first, into quaternion components. Byte 128 is zero and each
// unit is 0.00859375, so the range is -1.1 (byte 0) to about 1.091 (byte 255). The result is
// approximate and is not normalised.
hkQuaternion unpackOrientation(uint32_t packed)
{
    hkQuaternion q;
    for (int k = 0; k < 4; ++k) {
        const int b = int((packed >> (8 * k)) & 0xFF);
        q.m_vec.v[k] = float(b - 128) * 0.00859375f;
    }
    return q;
}
} // namespace

namespace hkRigidMotionUtil {

// Squared linear speed plus the squared speed that the spin gives a point at distance r. With r =
// 0.5, spin 2 and linear speed 1 it is 0.25 * 4 + 1 = 2.
float velocityMeasure(const hkpMotion& motion, float r)
{
    return r * r * motion.m_angularVelocity.lengthSquared3() + motion.m_linearVelocity.lengthSquared3();
}

// Returns false when the pair was invalid and has been replaced.
bool checkAndFixVelocities(hkVector4& linear, hkVector4& angular)
{
    return fixVelocities(linear, angular);
}

// The step runs on whole vectors: every lane takes the operations of the component formulas in
// the same order, so the results are theirs to the bit, and each vector is stored whole once.
// It comes in two halves so that a loop over several bodies can start the next body's first half
// while the previous body's normalisation (a long chain of dependent operations) is still running.
namespace {

// What the second half needs of the first: the half-step rotation vector (w = 0) and its
// squared turn in units of pi.
struct StepTurn {
    __m128 q;
    float x;
};

// Steps 1 to 5: the centres of mass and rotations at both ends of the step, with the linear and
// turn limits from the velocity-limit table applied to the velocities (the loops over many bodies
// fetch the table once rather than once per limit).
inline __attribute__((always_inline)) StepTurn transformStepStart(hkpMotion& motion, const hkpStepTimes& st,
                                                                  hkVector4& L, hkVector4& A, const float* limits)
{
    using namespace hkMathSse;
    hkMotionState& ms = motion.m_motionState;
    hkSweptTransform& sw = ms.m_sweptTransform;
    const float dt = st.m_deltaTime;
    // 1.
    __m128 com = load(sw.m_centerOfMass1);
    // The old end position becomes the start of this step, so it must be saved before
    // m_centerOfMass1 is overwritten below. Its w lane carries the start time, and the w lane of
    // the end position carries the inverse step length.
    store(sw.m_centerOfMass0, withW(com, st.m_startTime));
    // 2. Linear limit.
    const float m = limits[motion.m_motionState.m_maxLinearVelocity];
    __m128 lin = load(L);
    const float l2 = dot3(lin, lin);
    if (l2 > m * m) {
        lin = _mm_mul_ps(_mm_set1_ps(m / std::sqrt(l2)), lin);
        // The limited velocity is written back, so the caller's vector agrees with the distance
        // actually moved.
        store(L, lin);
    }
    // 3.
    com = withW(_mm_add_ps(com, _mm_mul_ps(_mm_set1_ps(dt), lin)), st.m_invDeltaTime);
    store(sw.m_centerOfMass1, com);
    // 4. Turn limit, in units of pi per step.
    const float h = dt * 0.5f;
    __m128 q = xyz(_mm_mul_ps(load(A), _mm_set1_ps(h)));
    // q is half the turn in radians, and the factor is 4 / pi squared, so x is (turn / pi)
    // squared. A quarter turn has |q| = 0.7854, and 0.61685 * 0.40528 gives x = 0.25, the square
    // of one half.
    float x = dot3(q, q) * 0.40528472f;
    float u = limits[motion.m_motionState.m_maxAngularVelocity] * dt;
    // Whatever the body's own limit, one step turns it by at most 0.9 pi, or 162 degrees. This
    // also keeps x within 0.81 for the fit in step 5.
    if (u > 0.9f) {
        u = 0.9f;
    }
    // When this holds x is above zero, so the division by its root is defined. A, q and x are all
    // reduced together, because the later steps rely on them describing the same turn.
    if (u * u < x) {
        const __m128 s = _mm_set1_ps(u / std::sqrt(x));
        store(A, _mm_mul_ps(s, load(A)));
        q = _mm_mul_ps(s, q);
        x = u * u;
    }
    // 5. The rotation increment from a cubic fit of (angle / 2) cot(angle / 2).
    const __m128 rotation0 = load(sw.m_rotation1.m_vec);
    store(sw.m_rotation0.m_vec, rotation0);
    // For a quarter turn, x = 0.25 gives w = 0.7854, equal to |q|. After normalising, that is a
    // half angle of 45 degrees, as it should be. The fit avoids a sine and cosine for each body.
    const float w = 1.0f - 0.822948f * x - 0.130529f * x * x - 0.044408f * x * x * x;
    store(sw.m_rotation1.m_vec, quaternionNormalized(quaternionMul(withW(q, w), rotation0)));
    return StepTurn{q, x};
}

// Steps 6 and 7: the turn over the step and the transform at its end.
inline __attribute__((always_inline)) void transformStepFinish(hkpMotion& motion, const StepTurn& turn)
{
    using namespace hkMathSse;
    hkMotionState& ms = motion.m_motionState;
    hkSweptTransform& sw = ms.m_sweptTransform;
    // 6.
    store(ms.m_deltaAngle, withW(_mm_mul_ps(_mm_set1_ps(2.0f), turn.q), 3.14159265358979f * std::sqrt(turn.x)));
    // 7.
    __m128 c0, c1, c2;
    rotationOf(load(sw.m_rotation1.m_vec), c0, c1, c2);
    hkRotation& r = ms.m_transform.m_rotation;
    store(r.m_col0, c0);
    store(r.m_col1, c1);
    store(r.m_col2, c2);
    // The body origin is the end centre of mass less the local centre of mass turned by the new
    // rotation, so both must be final before this runs.
    const __m128 offset = rotate(c0, c1, c2, load(sw.m_centerOfMassLocal));
    store(ms.m_transform.m_translation, _mm_sub_ps(load(sw.m_centerOfMass1), offset));
}

} // namespace

// Does a whole step for one body. L and A are taken as they come, so they should already hold
// valid numbers; the loops below run fixVelocities first. Both may come back reduced to the
// limits.
void transformStep(hkpMotion& motion, const hkpStepTimes& st, hkVector4& L, hkVector4& A)
{
    transformStepFinish(motion, transformStepStart(motion, st, L, A, hkUFloat8::getEncodeTable()));
}

void clampVelocities(hkpMotion& motion)
{
    clampOne(motion.m_linearVelocity, maxLinear(motion));
    clampOne(motion.m_angularVelocity, maxAngular(motion));
}

// Called once per step for a body. Every fourth call compares the body with a reference pose and
// updates one of two inactive counters; the other calls just return the larger count.
int sampleDeactivation(hkpMotion& motion, const hkpSolverInfo& si)
{
    const int larger = std::max(countOf(motion.m_deactivationNumInactiveFrames[0]),
                                countOf(motion.m_deactivationNumInactiveFrames[1]));
    if (motion.m_deactivationIntegrateCounter == hkpMotion::NEVER_DEACTIVATE) {
        return larger;
    }
    int k = motion.m_deactivationIntegrateCounter + 1;
    motion.m_deactivationIntegrateCounter = uint8_t(k);
    // The counter runs from 1 to 16. Calls 4, 8 and 12 sample slot 0, and call 16 samples slot 1
    // and restarts the cycle, so slot 1 watches for slower drift over a longer interval.
    if ((k & 3) != 0) {
        return larger;
    }
    int s = 0;
    if ((k & 15) == 0) {
        s = 1;
        motion.m_deactivationIntegrateCounter = 0;
    }
    const hkMotionState& ms = motion.m_motionState;
    const float r = std::min(ms.m_objectRadius, 1.0f);
    hkVector4& ref = motion.m_deactivationRefPosition[s];
    const float e = velocityMeasure(motion, r);
    // The w lane of the reference position holds the highest velocity measure sampled since that
    // reference was taken. canIslandSleep compares against it.
    if (e > ref.v[3]) {
        ref.v[3] = e;
    }
    const int cls = ms.m_deactivationClass < hkpSolverInfo::NUM_DEACTIVATION_CLASSES ? ms.m_deactivationClass : 0;
    const hkpDeactivationThresholds& t = si.m_deactivationInfo[cls];
    hkVector4 d;
    // The w lanes hold unrelated values here, so only the three-component length of d is used
    // below.
    d.setSub4(ref, ms.m_sweptTransform.m_centerOfMass1);
    const hkQuaternion refQ = unpackOrientation(motion.m_deactivationRefOrientation[s]);
    hkVector4 dq;
    dq.setSub4(refQ.m_vec, ms.m_sweptTransform.m_rotation1.m_vec);
    const bool still =
        d.lengthSquared3() <= t.m_maxDistanceSquared[s] && dq.lengthSquared4() <= t.getMaxRotationSquared(s);
    const uint16_t old = motion.m_deactivationNumInactiveFrames[s];
    const int v = countOf(old);
    const unsigned flag = si.m_deactivationNumInactiveFramesSelectFlag[s] & 3u;
    if (still) {
        // The count stops at 64, which fits the seven bits. The previous count moves into the next
        // seven bits.
        const int nv = v >= 64 ? 64 : v + 1;
        motion.m_deactivationNumInactiveFrames[s] = uint16_t(nv | (v << 7) | (flag << 14));
    } else {
        // The body moved too far: its count restarts at zero, and the present pose becomes the new
        // reference with its velocity peak cleared.
        motion.m_deactivationNumInactiveFrames[s] = uint16_t((v << 7) | (flag << 14));
        const hkVector4& c = ms.m_sweptTransform.m_centerOfMass1;
        ref.set(c.v[0], c.v[1], c.v[2], 0.0f);
        motion.m_deactivationRefOrientation[s] = ms.m_sweptTransform.m_rotation1.m_vec.packToBytes();
    }
    return std::max(countOf(motion.m_deactivationNumInactiveFrames[0]),
                    countOf(motion.m_deactivationNumInactiveFrames[1]));
}

// Entity i takes its solved velocities from accumulator i, so both arrays must run in the same
// order. An empty list returns 0x7FFFFFFF.
int integrateMotions(const hkpSolverInfo& si, const hkpStepTimes& st, const hkpBodyAccumulator* accumulators,
                     hkpEntity* const* entities, int count)
{
    const float* limits = hkUFloat8::getEncodeTable();
    int result = 0x7FFFFFFF;
    for (int i = 0; i < count; ++i) {
        hkpMotion& m = *entities[i]->getMotion();
        const hkpBodyAccumulator& c = accumulators[i];
        // This must be a copy: the step rewrites the motion's rotation, while the velocities and
        // momentum here belong to the rotation at its start.
        const hkRotation R = m.m_motionState.m_transform.m_rotation;
        const int type = m.m_type;
        hkVector4 L, A, momentum;
        bool integrate = true;
        // L and A move the transform, while the motion's own velocities are what it keeps
        // afterwards. The stabilized kinds keep the summed velocities too; the box kinds also
        // rotate angular values from body space to world space.
        switch (type) {
        case hkpMotion::MOTION_THIN_BOX_INERTIA: {
            hkVector4 local;
            for (int k = 0; k < 4; ++k) {
                local.v[k] = c.m_angularVelocity.v[k] / m.m_inertiaAndMassInv.v[k];
            }
            // The thin box saves its world angular momentum here and then shares the box case for
            // its velocities.
            momentum.setRotatedDir(R, local);
            [[fallthrough]];
        }
        case hkpMotion::MOTION_BOX_INERTIA:
        case hkpMotion::MOTION_INVALID:
            m.m_linearVelocity = c.m_linearVelocity;
            m.m_angularVelocity.setRotatedDir(R, c.m_angularVelocity);
            L = c.getSumLinearVelocity();
            A.setRotatedDir(R, c.getSumAngularVelocity());
            break;
        case hkpMotion::MOTION_STABILIZED_BOX_INERTIA:
            m.m_linearVelocity = c.getSumLinearVelocity();
            m.m_angularVelocity.setRotatedDir(R, c.getSumAngularVelocity());
            L = c.getSumLinearVelocity();
            A.setRotatedDir(R, c.getSumAngularVelocity());
            break;
        case hkpMotion::MOTION_SPHERE_INERTIA:
        case hkpMotion::MOTION_CHARACTER:
            m.m_linearVelocity = c.m_linearVelocity;
            m.m_angularVelocity = c.m_angularVelocity;
            L = c.getSumLinearVelocity();
            A = c.getSumAngularVelocity();
            break;
        case hkpMotion::MOTION_STABILIZED_SPHERE_INERTIA:
            m.m_linearVelocity = c.getSumLinearVelocity();
            m.m_angularVelocity = c.getSumAngularVelocity();
            L = m.m_linearVelocity;
            A = m.m_angularVelocity;
            break;
        case hkpMotion::MOTION_KEYFRAMED:
            L = m.m_linearVelocity;
            A = m.m_angularVelocity;
            break;
        default:
            integrate = false;
            break;
        }
        if (integrate) {
            // For most kinds the check and the step's limits act on the copies L and A, so the
            // stored velocities are limited separately by clampVelocities below.
            fixVelocities(L, A);
            transformStepFinish(m, transformStepStart(m, st, L, A, limits));
            if (type == hkpMotion::MOTION_THIN_BOX_INERTIA) {
                const hkRotation& R2 = m.m_motionState.m_transform.m_rotation;
                m.m_linearVelocity = c.m_linearVelocity;
                hkVector4 local;
                // The same momentum is seen from the new rotation, which gives a new angular
                // velocity when the inertia differs between axes.
                local.setRotatedInverseDir(R2, momentum);
                for (int k = 0; k < 4; ++k) {
                    local.v[k] *= m.m_inertiaAndMassInv.v[k];
                }
                m.m_angularVelocity.setRotatedDir(R2, local);
            }
        }
        clampVelocities(m);
        result = std::min(result, sampleDeactivation(m, si));
    }
    return result;
}

int integrateSingleObjects(const hkpSolverInfo& si, const hkpStepTimes& st, const hkVector4& gravityPerStep,
                           hkpEntity* const* entities, int count)
{
    const float* limits = hkUFloat8::getEncodeTable();
    int result = 0x7FFFFFFF;
    const float dt = st.m_deltaTime;
    // The bodies go in groups: the first half of every body's step, then the second half and the
    // deactivation sample of each. Each body's work reads and writes only its own motion, so the
    // order across bodies changes nothing.
    constexpr int kGroup = 8;
    // With 20 bodies the groups hold 8, 8 and 4.
    for (int first = 0; first < count; first += kGroup) {
        const int n = std::min(kGroup, count - first);
        StepTurn turns[kGroup];
        bool pending[kGroup];
        for (int j = 0; j < n; ++j) {
            hkpMotion& m = *entities[first + j]->getMotion();
            const int type = m.m_type;
            pending[j] = false;
            if (type == hkpMotion::MOTION_FIXED) {
                continue;
            }
            // Keyframed bodies keep the velocity they were given, without gravity or damping.
            // Characters are damped but get no gravity.
            if (type != hkpMotion::MOTION_KEYFRAMED) {
                using namespace hkMathSse;
                __m128 linear = load(m.m_linearVelocity);
                if (type != hkpMotion::MOTION_CHARACTER) {
                    linear = _mm_add_ps(linear, load(gravityPerStep));
                }
                // The floor at zero stops strong damping from reversing the motion: with dt *
                // damping = 1.5 the factor would otherwise be -0.5.
                const float keepLinear = std::max(0.0f, 1.0f - dt * m.m_motionState.m_linearDamping);
                const float keepAngular = std::max(0.0f, 1.0f - dt * m.m_motionState.m_angularDamping);
                store(m.m_linearVelocity, _mm_mul_ps(_mm_set1_ps(keepLinear), linear));
                store(m.m_angularVelocity, _mm_mul_ps(_mm_set1_ps(keepAngular), load(m.m_angularVelocity)));
            }
            fixVelocities(m.m_linearVelocity, m.m_angularVelocity);
            if (type != hkpMotion::MOTION_THIN_BOX_INERTIA) {
                turns[j] = transformStepStart(m, st, m.m_linearVelocity, m.m_angularVelocity, limits);
                pending[j] = true;
                continue;
            }
            // The world angular momentum is kept through the rotation of the step.
            const hkRotation& R = m.m_motionState.m_transform.m_rotation;
            hkVector4 local;
            local.setRotatedInverseDir(R, m.m_angularVelocity);
            for (int k = 0; k < 3; ++k) {
                local.v[k] /= m.m_inertiaAndMassInv.v[k];
            }
            hkVector4 momentum;
            momentum.setRotatedDir(R, local);
            transformStepFinish(m, transformStepStart(m, st, m.m_linearVelocity, m.m_angularVelocity, limits));
            // R is a reference to the motion's own rotation, so after the step it already means
            // the new one. Making it a copy would undo the momentum correction.
            local.setRotatedInverseDir(R, momentum);
            for (int k = 0; k < 3; ++k) {
                local.v[k] *= m.m_inertiaAndMassInv.v[k];
            }
            m.m_angularVelocity.setRotatedDir(R, local);
        }
        for (int j = 0; j < n; ++j) {
            hkpMotion& m = *entities[first + j]->getMotion();
            // Fixed bodies are not sampled and so never lower the result; a list of only fixed
            // bodies returns 0x7FFFFFFF.
            if (m.m_type == hkpMotion::MOTION_FIXED) {
                continue;
            }
            if (pending[j]) {
                transformStepFinish(m, turns[j]);
            }
            result = std::min(result, sampleDeactivation(m, si));
        }
    }
    return result;
}

// Moves every body by its present velocities, whatever its motion type, without gravity, damping
// or deactivation sampling.
void integrateTransforms(const hkpStepTimes& st, hkpEntity* const* entities, int count)
{
    const float* limits = hkUFloat8::getEncodeTable();
    for (int i = 0; i < count; ++i) {
        hkpMotion& m = *entities[i]->getMotion();
        fixVelocities(m.m_linearVelocity, m.m_angularVelocity);
        transformStepFinish(m, transformStepStart(m, st, m.m_linearVelocity, m.m_angularVelocity, limits));
    }
}

// One body that is too lively keeps the whole island awake; an empty list may sleep.
bool canIslandSleep(hkpEntity* const* entities, int count)
{
    for (int i = 0; i < count; ++i) {
        const hkpMotion& m = *entities[i]->getMotion();
        const float r = std::min(m.m_motionState.m_objectRadius, 1.0f);
        // A measure of 0.2 becomes 0.05 - 0.01 = 0.04, so the body passes if its recorded peak is
        // at least 0.04. A body that has sped up well beyond that peak since the last sample
        // fails.
        const float e = velocityMeasure(m, r) * 0.25f - 0.01f;
        // Uses the slot with the larger inactive count; equal counts choose slot 1.
        const int slot = countOf(m.m_deactivationNumInactiveFrames[1]) < countOf(m.m_deactivationNumInactiveFrames[0])
                             ? 0
                             : 1;
        if (e > m.m_deactivationRefPosition[slot].v[3]) {
            return false;
        }
    }
    return true;
}

} // namespace hkRigidMotionUtil
