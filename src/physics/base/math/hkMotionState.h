#pragma once
// A body's current rigid transform together with its swept transform.
#include <cstdint>

#include "physics/base/math/hkSweptTransform.h"

class alignas(16) hkMotionState {
public:
    hkTransform m_transform; // translation = the body origin
    hkSweptTransform m_sweptTransform;
    hkVector4 m_deltaAngle;  // rotation over the step as axis x angle; w = the angle
    float m_objectRadius;
    float m_linearDamping;
    float m_angularDamping;
    uint8_t m_maxLinearVelocity;
    uint8_t m_maxAngularVelocity;
    uint8_t m_deactivationClass;

    void initMotionState(const hkVector4& position, const hkQuaternion& rotation);
    hkTransform& getTransform() { return m_transform; }
    hkSweptTransform& getSweptTransform() { return m_sweptTransform; }
};

static_assert(sizeof(hkMotionState) == 176, "motion state layout");

// The step information as the motion-state routines read it.
struct hkStepInfo {
    float m_startTime;
    float m_endTime;
    float m_deltaTime;
    float m_invDeltaTime;
};

namespace hkSweptTransformUtil {
void setTimeInformation(float startTime, float invDeltaTime, hkMotionState& state);
// Shortens the sweep so that it ends at time.
void backStepMotionState(float time, hkMotionState& state);
// Collapses the sweep to the instant time (raised to t0 when earlier).
void warpToTime(float time, hkMotionState& state);
void setPositionAndRotation(const hkVector4& position, const hkQuaternion& rotation, hkMotionState& state);
void setTransform(const hkTransform& transform, hkMotionState& state);
void setPosition(const hkVector4& position, hkMotionState& state);
void setRotation(const hkQuaternion& rotation, hkMotionState& state);
// Starts a new step that ends at the given pose.
void keyframeMotionState(const hkStepInfo& stepInfo, const hkVector4& position, const hkQuaternion& rotation,
                         hkMotionState& state);
void setCentreOfMassLocal(const hkVector4& newLocal, hkMotionState& state);
// The transform from rotation1 and centerOfMass1 (its translation w = centerOfMass1.w).
void calcTransAtT1(const hkSweptTransform& swept, hkTransform& out);
} // namespace hkSweptTransformUtil
