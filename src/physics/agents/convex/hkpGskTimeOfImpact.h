#pragma once
// The continuous time-of-impact search of a convex pair: the earliest moment of the step at which
// the two shapes, moving along their swept transforms, come within a target separation. It
// advances conservatively (never past a possible contact), refines the crossing by a bracketed
// root search and offers an event inside the step (and before the output's recorded one) to the
// pair's contact manager, keeping it in the output's toi record when accepted.
//
// Times inside the search are fractions of the step: 0 at startTime, 1 at endTime.
#include "physics/agents/agent/hkpContactMgr.h"
#include "physics/agents/agent/hkpCollisionInput.h"
#include "physics/agents/agent/hkpProcessCollisionOutput.h"
#include "physics/base/math/hkMotionState.h"

// The pair; bodies' motions are hkMotionStates, their shapes convex. relativeMovement: xyz = B's
// centre-of-mass displacement over the step minus A's, w = sum over both bodies of (rotation
// angle over the step x objectRadius).
struct alignas(16) hkpGskToiContext {
    const hkpCdBody* m_bodyA = nullptr;
    const hkpCdBody* m_bodyB = nullptr;
    const hkpProcessCollisionInput* m_input = nullptr;
    hkpContactMgr* m_contactMgr = nullptr;
    hkVector4 m_relativeMovement{0, 0, 0, 0};
};

struct GskToiTolerances {
    float m_targetDistance;
    float m_floorDistance;
    float m_minStep;          // invDeltaTime * max(timeFactorB, allowedPenetration * timeFactorA)
    float m_minToiTimeOffset; // seconds a TOI keeps from the step's ends
    float m_accuracy;         // allowedPenetration * toiAccuracyFactor
};

// The state of the vertex refinement: A's collision-sphere centres (A's local frame) against the
// plane carried by B (B's local frame), both bodies' rotations bounding how fast a vertex can
// approach.
struct alignas(16) GskVertexAdvanceContext {
    const hkMotionState* m_motionA;
    const hkMotionState* m_motionB;
    hkVector4* m_vertices; // (count + 1) x 16 bytes from the thread stack
    int m_numVertices;
    float m_radiusSum;
    float m_angularBound;    // thetaA^2 objectRadiusA + thetaB^2 objectRadiusB
    float m_invAngularBound; // 1 / (angularBound + epsilon)
    hkVector4 m_planeNormal; // in B's frame
    hkVector4 m_planePoint;  // in B's frame
    hkVector4 m_omegaA;      // scaled rotations over the step (world; theta in w)
    hkVector4 m_omegaB;
    hkStepInfo m_stepInfo;
    float m_maxApproach;
    hkVector4 m_relativeMovement;
    float m_tStart;
};

struct alignas(16) GskVertexAdvanceResult {
    float m_time;
    hkVector4 m_vertex; // in A's local frame
};

// What gskPlaneStateAt gives for a moment t: transforms, and in A's frame the plane (w =
// -radiusSum), the scaled rotations, both centres of mass and the relative movement.
struct alignas(16) GskPlaneState {
    hkTransform m_transformA;
    hkTransform m_transformB;
    hkTransform m_bInA;
    hkVector4 m_plane;
    hkVector4 m_planePoint;
    hkVector4 m_omegaA;
    hkVector4 m_omegaB;
    hkVector4 m_centreA;
    hkVector4 m_centreB;
    hkVector4 m_relativeMovement;
};

void gskPlaneStateAt(const GskVertexAdvanceContext& context, float t, GskPlaneState& out);
// Lowers result.m_time to the earliest moment found at which one of A's vertices reaches
// targetDistance from B's plane.
void gskVertexAdvance(GskVertexAdvanceContext& context, const GskToiTolerances& tolerances,
                      GskVertexAdvanceResult& result);
float gskVertexRootSearch(const GskVertexAdvanceContext& context, const GskToiTolerances& tolerances,
                          const hkVector4& vertex, float tLow, float tHigh, float dLow, float dHigh,
                          GskVertexAdvanceResult& result);
// The biased approach rate (negative: closing) of a world point for the event's velocity.
float gskEstimateApproachVelocity(const hkVector4& omegaA, const hkVector4& omegaB, const hkVector4& normal,
                                  const hkMotionState& motionA, const hkMotionState& motionB, const hkVector4& point,
                                  const hkVector4& relativeMovement, float time);

// separatingNormal: world normal from B to A, w = distance after both radii; replaced by every
// evaluation. The cache gets the features when they changed.
void gskCalcTimeOfImpact(const hkpGskToiContext& context, float allowedPenetrationDepth, float floorDistance,
                         float targetDistance, hkpGskVertexCache& cache, hkVector4& separatingNormal,
                         hkpProcessCollisionOutput& output);
