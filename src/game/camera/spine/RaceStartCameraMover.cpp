#include "game/camera/spine/RaceStartCameraMover.h"

#include "game/camera/spine/CameraServices.h"
#include "game/core/math/bAngle.h"

namespace {

constexpr float kRaceStartUnitsPerDegree = 182.04444f;

// The program carries no race-start settings collection: this rig stands in for it (a camera 8 m
// ahead and 3 m to the side of the start, 1.5 m up, looking back across the grid).
const RaceStartCameraSettings kRaceStartBuiltIn{0.0f, 8.0f, 5.0f, 3.0f, 1.5f, 55.0f, 0.0f};
const RaceStartCameraSettings* gRaceStartSettings = nullptr;

float RaceStartTan(float degrees)
{
    const int angle = int(degrees * kRaceStartUnitsPerDegree);
    const float c = bCos(angle);
    return c != 0.0f ? bSin(angle) / c : 0.0f;
}

} // namespace

void SetRaceStartCameraSettings(const RaceStartCameraSettings* settings)
{
    gRaceStartSettings = settings;
}

const RaceStartCameraSettings& GetRaceStartCameraSettings()
{
    return gRaceStartSettings != nullptr ? *gRaceStartSettings : kRaceStartBuiltIn;
}

RaceStartCameraMover::RaceStartCameraMover(int view, const bVector3& startPosition, uint16_t heading)
    : CameraMover(view, kRaceStart), mSettings(GetRaceStartCameraSettings()), mStartPosition(startPosition),
      mHeading(heading)
{
    float ground = 0.0f;
    if (CameraAI::Services().GroundHeightNear(mStartPosition, &ground))
        mStartPosition.z = ground;
    // The rig stands somewhere else than the camera that had the view.
    CameraAI::Services().RequestCameraCut();
}

RaceStartCameraMover::~RaceStartCameraMover() = default;

void RaceStartCameraMover::Update(float dt)
{
    if (mCamera == nullptr)
        return;
    const RaceStartCameraSettings& s = mSettings;
    const float sh = bSin(mHeading), ch = bCos(mHeading);
    const bVector3& p = mStartPosition;
    const float F = s.forwardOffset, S = s.sideOffset;
    const bVector3 eye{p.x + F * ch - S * sh, p.y + F * sh + S * ch, p.z + s.height};
    const float tP = RaceStartTan(s.pitch);
    const float tA = RaceStartTan(s.aimAngle);
    const float across = S - tA * F;
    const bVector3 look{p.x - across * sh, p.y + across * ch, eye.z - tP * F};
    const bVector3 up{0.0f, s.roll / 45.0f, 1.0f};
    bMatrix4 view;
    CameraLookAt(&view, eye, look, up);
    if (!CameraFrozen)
        mCamera->current.fieldOfView = uint16_t(int(s.fieldOfView * kRaceStartUnitsPerDegree));
    mCamera->SetCameraMatrix(view, dt);
}
