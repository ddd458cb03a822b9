#pragma once
// The race-start shot: a camera on a rig beside a start position, looking across it, placed by a
// settings record (offsets, pitch, roll, aim and field of view). No smoothing of its own.
#include "game/camera/spine/CameraMover.h"

// The race-start camera settings, in degrees and metres.
struct RaceStartCameraSettings {
    float roll = 0.0f;          // used as roll / 45 in the up vector
    float forwardOffset = 0.0f; // F
    float pitch = 0.0f;
    float sideOffset = 0.0f;    // S
    float height = 0.0f;        // H
    float fieldOfView = 0.0f;
    float aimAngle = 0.0f;      // A
};

// The settings the race-start movers read; null puts the built-in rig back.
void SetRaceStartCameraSettings(const RaceStartCameraSettings* settings);
const RaceStartCameraSettings& GetRaceStartCameraSettings();

class RaceStartCameraMover : public CameraMover {
public:
    // The start position's height becomes the ground height found near it, when found.
    RaceStartCameraMover(int view, const bVector3& startPosition, uint16_t heading);
    ~RaceStartCameraMover() override;

    void Update(float dt) override;

    const bVector3& GetStartPosition() const { return mStartPosition; }
    uint16_t GetHeading() const { return mHeading; }

private:
    RaceStartCameraSettings mSettings;
    bVector3 mStartPosition;
    uint16_t mHeading;
};
