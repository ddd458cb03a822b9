#pragma once
// The roadside track-car shot: the camera stands still at a spot beside or ahead of the followed
// car, turns to follow it, zooms so that a fixed width around the car stays framed, and picks a
// new spot when the view becomes too close, too far or blocked. When the shot has run its course
// the mover asks the view's director to end it.
#include "game/camera/spine/CameraMover.h"
#include "game/camera/spine/CameraSmoothing.h"

class Curve;

// The track-camera settings: look-at height and side offsets over the shot's curve time, and
// two layers of shake scales. Disabled (the default) skips the curves and the shake.
struct TrackCameraSettings {
    const Curve* heightCurve = nullptr;
    const Curve* sideCurve = nullptr;
    float frequencyScale[2] = {0.0f, 0.0f};
    float amplitudeScale[2] = {0.0f, 0.0f};
    bool enabled = false;
};

// The settings the track-car movers bind at construction; null puts the default back.
void SetTrackCameraSettings(const TrackCameraSettings* settings);

class TrackCarCameraMover : public CameraMover {
public:
    TrackCarCameraMover(int view, CameraAnchor* anchor, bool depthOfField);
    ~TrackCarCameraMover() override;

    void Update(float dt) override;
    CameraAnchor* GetAnchor() const override { return mAnchor; }
    const bVector3* GetTargetPosition() const override;

    // The prediction times of a placement at speed v: neither prediction lies more than 150 m ahead.
    static float FarLookAhead(float speed);
    static float NearLookAhead(float speed);
    // The weight of a candidate spot against the previous spot and the car point.
    static float CandidateWeight(const bVector3& previousSpot, const bVector3& carPoint, const bVector3& candidate);
    // Scores in the order R1, R2, S1, S2: the index taken, or -1 when none exceeds 0.01.
    static int ChooseCandidate(const float scores[4]);

    const bVector3& GetCameraPosition() const { return mCameraPosition; }
    const bVector3& GetPreviousSpot() const { return mPreviousSpot; }
    float GetLeaveTime() const { return mLeaveTime; }
    float GetUprightTime() const { return mUprightTime; }
    int GetPlacementCount() const { return mPlacements; }

private:
    void Place();

    bVector3 mCameraPosition{0.0f, 0.0f, 0.0f};
    bVector3 mPreviousSpot{0.0f, 0.0f, 0.0f};
    bool mCutDue = false; // a new spot was taken: the next camera write is a cut
    DC::Cubic3D* mLookAt = nullptr;
    CameraAnchor* mAnchor;
    uint32_t mPlacementClock = 0;
    TrackCameraSettings mSettings;
    float mCurveTime = 0.0f;
    bool mDepthOfField;
    float mUprightTime = 0.0f;
    float mLeaveTime = 0.0f;
    int mPlacements = 0;
};
