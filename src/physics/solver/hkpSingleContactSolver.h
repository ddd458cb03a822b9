#pragma once
// Contacts resolved on their own, outside the island solve (a bouncing new point, a time-of-impact
// contact): a three-direction jacobian for one point between two bodies, their relative velocity
// in the contact frame, a closed-form impulse with restitution, friction and an impulse limit,
// and its application. Also the approach velocities of the contact rows of a built schema stream,
// and the twist axis and angle of two frames.
#include <cstdint>

#include "physics/base/math/hkMatrix3.h"
#include "physics/solver/hkpBodyAccumulator.h"

// A body at the contact: offset r = contact position - centre of mass, world inverse inertia,
// inverse mass.
struct hkpSingleContactMass {
    hkVector4 m_offset;
    hkMatrix3 m_inverseInertiaWorld;
    float m_inverseMass;
};

struct hkpSingleContactVelocity {
    hkVector4 m_linearVelocity;
    hkVector4 m_angularVelocity;
};

struct hkpSingleContactParams {
    hkVector4 m_normal;
    float m_frictionValue;
    float m_restitutionValue;
    float m_impulseLimit;
    float m_projectedVelocity;
    float m_extraSeparatingVelocity;
    float m_rotateNormal;
    uint8_t m_impulseLimitExceeded;
};

// The contact frame: normal n and tangents t, b (unit vectors).
struct hkpSingleContactFrame {
    hkVector4 m_n;
    hkVector4 m_t;
    hkVector4 m_b;
    const hkVector4& dir(int k) const { return (&m_n)[k]; }
};

struct hkpSingleContactJacobian {
    struct Body {
        hkVector4 m_rCross[3];            // r x n, r x t, r x b
        hkVector4 m_invInertiaRCross[3];  // I^-1 (r x d), w 0
        float m_inverseMass;
        float m_inverseMassInv;  // 1 / (inverse mass + 2^-23)
    };
    Body m_bodies[2];
    hkpSingleContactFrame m_frame;
    // The inverse effective mass in the frame; the w of its first column holds
    // 1 / (K_nn + 2^-23), the w of its second 1 / (K_tt K_bb - K_bt K_tb + 2^-23).
    hkMatrix3 m_K;
    hkMatrix3 m_invK;
};

void buildSingleContactJacobian(const hkpSingleContactMass& massA, const hkpSingleContactMass& massB,
                                const hkpSingleContactFrame& frame, hkpSingleContactJacobian& out);
// (v_n, v_t, v_b, 0): the velocity of A's contact point relative to B's along each direction.
hkVector4 singleContactRelativeVelocity(const hkpSingleContactJacobian& j, const hkpSingleContactVelocity& velocityA,
                                        const hkpSingleContactVelocity& velocityB);
void applySingleContactImpulse(const hkpSingleContactJacobian& j, const hkVector4& impulse,
                               hkpSingleContactVelocity& velocityA, hkpSingleContactVelocity& velocityB);
// Solves and applies the point's impulse; returns the normal impulse (0 when nothing was
// applied) and sets the params' impulseLimitExceeded when the limit clipped it.
float solveSingleContact(const hkpSingleContactJacobian& j, hkpSingleContactParams& params,
                         hkpSingleContactVelocity& velocityA, hkpSingleContactVelocity& velocityB);
// The velocities along the rows that follow a header record (contacts as min(J v, 0), bilateral
// rows as J v), over the accumulators' velocities; at most maxCount values, the number written.
int contactApproachVelocities(const void* header, const hkpBodyAccumulator* accumulators, int maxCount, float* out);
// The axis half way between two twist axes and the angle between the perpendicular axes about it.
void twistAxisAndAngle(const hkVector4& twistA, const hkVector4& twistB, const hkVector4& perpA,
                       const hkVector4& perpB, hkVector4& outAxis, float& outAngle);
