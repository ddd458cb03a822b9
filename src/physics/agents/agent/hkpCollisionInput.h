#pragma once
// The records every narrow-phase query is handed: the shared collision input, the input of a
// simulation step's collide, the input of a linear cast, the per-level collision quality and the
// agents' tuning record.
//
// The shared part extends the shapes' hkpCollisionInput (which holds the dispatcher): shape
// filters receive the same object the agents are given.
#include <cstdint>

#include "physics/base/math/hkMotionState.h"
#include "physics/base/math/hkVector4.h"
#include "physics/collide/shape/hkpShape.h"

class hkpShapeCollectionFilter;
class hkpConvexListFilter;
class hkpCollisionDispatcher;

// Converts world positions into the broadphase's 32-bit integer space.
struct alignas(16) hkpAabb32Info {
    hkVector4 m_bitOffsetLow;
    hkVector4 m_bitOffsetHigh;
    hkVector4 m_bitScale;
};

struct hkpCollisionAgentConfig {
    float m_iterativeLinearCastEarlyOutDistance = 0.01f;
    int m_iterativeLinearCastMaxIterations = 20;
};

// One collision quality level (a row of the dispatcher's table).
struct hkpCollisionQualityInfo {
    float m_dropContactsDistance;
    float m_newPointDistanceFourVertex;
    float m_newPointDistance;
    float m_refreshOnlyDistance;
    int m_useContinuousPhysics;
    float m_toiDistanceFactor;
    float m_toiExtraDistanceFactor;
    float m_timeFactorA;
    float m_timeFactorB;
    float m_toiTargetFactor;
    float m_toiTargetExtraFactor;
    float m_toiAccuracyFactor;
    float m_constraintViolationLimit;
    float m_timeFactorC;
    uint16_t m_constraintPriority;
    uint8_t m_enableToiWeldRejection;
};

// The shared part of every query input (the dispatcher is the base's).
struct alignas(16) hkpCollisionAgentInput : hkpCollisionInput {
    float m_tolerance = 0.0f;
    const hkpShapeCollectionFilter* m_filter = nullptr;
    const hkpConvexListFilter* m_convexListFilter = nullptr;
    // Nonzero: every agent lookup uses the dispatcher's predictive (continuous) tables.
    int m_createPredictiveAgents = 0;
    hkpAabb32Info m_aabb32Info{};

    const hkpCollisionDispatcher* getDispatcher() const { return m_dispatcher; }
};

// The input of collide. Copied as one struct: it carries both the predictive flag and the
// pointer to the pair's quality row.
struct alignas(16) hkpProcessCollisionInput : hkpCollisionAgentInput {
    hkStepInfo m_stepInfo{0.0f, 0.0f, 0.0f, 0.0f};
    const hkpCollisionQualityInfo* m_collisionQualityInfo = nullptr;
    // The dynamics' step record (opaque to the narrow phase).
    const void* m_dynamicsStepInfo = nullptr;
    bool m_enableDeprecatedWelding = false;
    const hkpCollisionAgentConfig* m_config = nullptr;
};

// The input of linearCast: body A moves along path (world space).
struct alignas(16) hkpLinearCastCollisionInput : hkpCollisionAgentInput {
    hkVector4 m_path{0, 0, 0, 0};
    float m_maxExtraPenetration = 0.0f;
    float m_cachedPathLength = 0.0f;
    const hkpCollisionAgentConfig* m_config = nullptr;

    void setPathAndTolerance(const hkVector4& path, float tolerance)
    {
        m_path = path;
        m_tolerance = tolerance;
        m_cachedPathLength = path.length3();
    }
};
