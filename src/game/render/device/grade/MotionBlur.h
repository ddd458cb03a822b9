#pragma once
// The motion blur amount: once per view the render globals' motion blur object turns the motion of
// what the camera follows and the view's visual treatment into the blur's strength, its four corner
// offsets and its opacity. The screen-effect chain then draws the blur quad with these values
// (reading the camera kind and view of the last update, the two further values p0 and p1, the
// opacity and the four corner offsets).
#include "game/core/math/bVector.h"
#include "game/render/device/ScopeHandle.h"

#include <cstdint>

class eView;

// What the blur reads of the object a view's camera follows: absent (no tracked object), its
// velocity and its reference point, in world axes. The camera code installs the source; without one
// the view's camera velocity stands for the tracked object's velocity and the reference point is 0.
struct eMotionBlurTracked {
    bool present = false;
    bVector3 velocity{0.0f, 0.0f, 0.0f};
    bVector3 referencePoint{0.0f, 0.0f, 0.0f};
};
using eMotionBlurTrackedSource = eMotionBlurTracked (*)(const eView* view);
void eSetMotionBlurTrackedSource(eMotionBlurTrackedSource source);

// Miles per hour to world units per second, as the blur thresholds use it.
constexpr float kMotionBlurMphToUnits = 0.4470273f;

// Camera kinds the blur knows: 1 and 8 follow the tracked object, 2 blurs against a reference
// vector, 4 rotates.
class MotionBlur {
public:
    MotionBlur();

    // True when the object captures for that camera kind (the kind is in its camera-kind mask).
    bool Accepts(uint32_t cameraKind) const { return (cameraKind & cameraKindMask) != 0; }
    // 1 when a blur is to be drawn this frame for the view and camera kind, else 0.
    int UpdateMotionBlur(const eView* view, uint32_t cameraKind);
    void SetDefaultMotionBlur();
    // Thresholds 10 and 130 mph; the five values into the three scales and the two further values.
    void SetCustomMotionBlur(float scale18, float scale2, float scale4, float further0, float further1);
    void SetMotionBlurReference(const bVector3& point);

    // The speed term o of a speed (world units per second) for the current thresholds: 0 up to
    // the low threshold, then rising to at most 0.5.
    float SpeedTerm(float speed) const;

    float speed = 0.0f;
    float opacity = 0.0f;
    bVector3 direction{0.0f, 0.0f, 0.0f};
    float cornerOffsets[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const eView* lastView = nullptr;
    uint32_t lastCameraKind = 0;
    bVector3 reference{0.0f, 0.0f, 0.0f};
    uint32_t cameraKindMask = 8;
    float scales[3] = {1.0f, 1.0f, 1.0f}; // kinds 1 and 8, kind 2, kind 4
    float further[2] = {8.0f, 70.0f};     // p0 and p1 of the blur chain
    uint8_t customSettings = 0;
    float lowThresholdMph = 40.0f;
    float highThresholdMph = 140.0f;
    ScopeHandle handles[3];
};

// The render globals' motion blur object ("Motion Blur").
MotionBlur& eGetMotionBlur();
