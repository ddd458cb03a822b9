/*
 * Runs a standing roadside camera from its first spot to the end of the shot. Place scores two
 * road spots and two spots beside the car's predicted path, and takes one that has a clear line to
 * the car. Update aims, zooms and shakes the view from that spot, writes it to the camera, and
 * only then decides whether to call Place again or ask the director to end the shot. Both share
 * the placement clock, which gives the shot time, and the leave time, which Place clears.
 */
#include "game/camera/spine/TrackCarCameraMover.h"

#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraDirector.h"
#include "game/camera/spine/CameraServices.h"
#include "game/core/math/Curve.h"
#include "game/core/math/bAngle.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTrackLensB = 0.4f;
constexpr float kTrackSpotLift = 0.5f;
constexpr float kTrackHalfWidth = 5.0f;
constexpr float kTrackLookLead = 3.0f;
constexpr float kTrackLookLift = 1.5f;
constexpr float kTrackGroundClearance = 0.3f;
constexpr float kTrackFocusRange = 10.0f;
// Ground heights are consulted only in this game state; in others the candidates keep their
// computed heights.
constexpr int kTrackRaceWorld = 6;

const TrackCameraSettings kTrackDefaultSettings{};
const TrackCameraSettings* gTrackSettings = nullptr;

float TrackDistance(const bVector3& a, const bVector3& b)
{
    const bVector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

float TrackHorizontal(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// A zero vector stays zero instead of dividing by zero, so a car at rest gets no look-ahead
// direction.
bVector3 TrackUnit(const bVector3& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? v * (1.0f / l) : bVector3{0.0f, 0.0f, 0.0f};
}

bool TrackRaceWorld()
{
    return CameraAI::Services().GameState() == kTrackRaceWorld;
}

// Road candidates sit on the ground (in the race world) plus the clearance.
void TrackGroundSnap(bVector3* point)
{
    if (TrackRaceWorld()) {
        float ground = 0.0f;
        // The ground is probed from 2 m higher, and the point is only ever raised to it, never
        // lowered.
        const bVector3 raised{point->x, point->y, point->z + 2.0f};
        if (CameraAI::Services().GroundHeightNear(raised, &ground) && ground > point->z)
            point->z = ground;
    }
    point->z += kTrackGroundClearance;
}

} // namespace

void SetTrackCameraSettings(const TrackCameraSettings* settings)
{
    // Only the pointer is kept, so the record must outlive its use here. Movers copy it when
    // built, so a later change does not reach a live one.
    gTrackSettings = settings;
}

float TrackCarCameraMover::FarLookAhead(float speed)
{
    // The full 5 s holds up to 30 m/s; at 50 m/s the time drops to 3 s, which is again 150 m.
    return speed > 0.0f && 5.0f * speed > 150.0f ? 150.0f / speed : 5.0f;
}

float TrackCarCameraMover::NearLookAhead(float speed)
{
    return speed > 0.0f && 1.5f * speed > 150.0f ? 150.0f / speed : 1.5f;
}

float TrackCarCameraMover::CandidateWeight(const bVector3& previous, const bVector3& carPoint, const bVector3& candidate)
{
    // The zero-initialised spot means there is no previous one yet, so nothing is penalised.
    if (previous.x == 0.0f || previous.y == 0.0f || previous.z == 0.0f)
        return 1.0f;
    float w = 1.0f;
    const float toCar = TrackDistance(carPoint, candidate);
    // Each of the three penalties falls linearly from 1 to 0.1. A spot 2.5 m from the car gets
    // 0.55.
    if (toCar < 5.0f)
        w = 1.0f - (5.0f - toCar) * 0.9f / 5.0f;
    const float toPrevious = TrackDistance(previous, candidate);
    if (toPrevious < 20.0f)
        w *= 1.0f - (20.0f - toPrevious) * 0.9f / 20.0f;
    // Compares the directions to the car from the old and the new spot. Above 0.7 the new shot
    // would look much like the last, so its weight drops, to 0.1 when they coincide.
    const float m = bDot(TrackUnit(carPoint - previous), TrackUnit(carPoint - candidate));
    if (m > 0.7f)
        w *= 1.0f - (m - 0.7f) * 0.9f / 0.3f;
    return w;
}

int TrackCarCameraMover::ChooseCandidate(const float scores[4])
{
    const float r1 = scores[0], r2 = scores[1], s1 = scores[2], s2 = scores[3];
    if (!(r1 > 0.01f || r2 > 0.01f || s1 > 0.01f || s2 > 0.01f))
        return -1;
    // Compares one side (road 0, side 2) with the other (road 1, side 3), road scores counting
    // double, then takes the better spot of the winning side. Scores 30, 40, 5, 1 give 65 against
    // 81, so index 1 wins. A blocked spot scores 0 and cannot be taken, because the winning side
    // has a score above 0.
    if (2.0f * r1 + s1 > 2.0f * r2 + s2)
        return r1 > s1 ? 0 : 2;
    return r2 > s2 ? 1 : 3;
}

TrackCarCameraMover::TrackCarCameraMover(int view, CameraAnchor* anchor, bool depthOfField)
    : CameraMover(view, kTrackCar), mAnchor(anchor),
      mSettings(gTrackSettings != nullptr ? *gTrackSettings : kTrackDefaultSettings), mDepthOfField(depthOfField)
{
    // Must exist before Place and Update, which both use it.
    mLookAt = new DC::Cubic3D;
    mLookAt->SetDuration(0.25f);
    // Place falls back on this position when no candidate qualifies.
    if (mCamera != nullptr)
        mCameraPosition = mCamera->current.position;
    Place();
    Update(0.0f);
    // The zero-length update set the look target without moving towards it; snapping puts the look
    // point there, so the first timed update does not start with a swing.
    mLookAt->Snap();
}

TrackCarCameraMover::~TrackCarCameraMover()
{
    delete mLookAt;
    mLookAt = nullptr;
    if (mCamera != nullptr) {
        // Undoes what this mover wrote to the shared camera, so the next mover does not inherit
        // its lens, focus or shake.
        mCamera->current.lensB = 1.0f;
        if (!CameraFrozen)
            for (float& value : mCamera->current.depthOfField)
                value = 0.0f;
        mCamera->ClearShake();
        mCamera->ResetHistory();
    }
}

const bVector3* TrackCarCameraMover::GetTargetPosition() const
{
    return mAnchor != nullptr ? &mAnchor->mPosition : CameraMover::GetTargetPosition();
}

void TrackCarCameraMover::Place()
{
    CameraAI::IServices& services = CameraAI::Services();
    // Restarts the shot time and cancels a pending leave, so every placement gets a fresh shot,
    // even one that finds no new spot.
    mPlacementClock = services.GameClock();
    mUprightTime = 0.0f;
    mLeaveTime = 0.0f;
    ++mPlacements;
    if (mAnchor == nullptr)
        return;

    const bVector3 position = mAnchor->mPosition;
    const bVector3 velocity = mAnchor->mVelocity;
    const float v = bLength(velocity);
    const bVector3 forward{mAnchor->mOrientation.At(0, 0), mAnchor->mOrientation.At(0, 1),
                           mAnchor->mOrientation.At(0, 2)};
    const bVector3 side{mAnchor->mOrientation.At(1, 0), mAnchor->mOrientation.At(1, 1),
                        mAnchor->mOrientation.At(1, 2)};
    const float far = FarLookAhead(v);
    const float near = NearLookAhead(v);
    const bVector3 p1 = position + velocity * far;
    const bVector3 p2 = position + velocity * near;
    const bVector3 carPoint{position.x, position.y, position.z - 0.75f};

    bVector3 candidates[4] = {};
    float scores[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // Road candidates: from the navigator's point towards its two edge points.
    bVector3 road[3];
    // A standing car still looks 50 m up the road (10 * 5).
    const float advance = v > 0.0f ? v * far : 10.0f * far;
    if (services.RoadAhead(position, forward, advance, road) && TrackHorizontal(road[0], position) <= 100.0f) {
        for (int i = 0; i < 2; ++i) {
            const bVector3 toward = road[1 + i] - road[0];
            const float L = TrackHorizontal(road[1 + i], road[0]);
            // Goes 90% of the way to the edge point, but no more than 9 m: an edge 8 m away gives
            // 7.2 m, one 20 m away gives 9 m.
            const float f = L > 10.0f ? (10.0f / L) * 0.9f : 0.9f;
            bVector3 c = road[0] + toward * f;
            TrackGroundSnap(&c);
            candidates[i] = c;
            // Blocked spots keep their score of 0. Clear ones gain with distance from the far
            // prediction.
            if (!services.SegmentBlocked(c, carPoint))
                scores[i] = CandidateWeight(mPreviousSpot, carPoint, c) * TrackDistance(p1, c);
        }
    }

    // Side candidates beside the near prediction.
    for (int i = 0; i < 2; ++i) {
        bVector3 c = p2 + side * (i == 0 ? kTrackHalfWidth : -kTrackHalfWidth);
        if (TrackRaceWorld()) {
            float ground = 0.0f;
            const bVector3 raised{c.x, c.y, c.z + 2.0f};
            // Unlike the road spots, these take the ground height even when it is lower, then
            // stand 2 m above it.
            c.z = (services.GroundHeightNear(raised, &ground) ? ground : c.z) + 2.0f;
        }
        candidates[2 + i] = c;
        // The factor 0.1 makes side spots a fallback: about 5 m from the prediction scores only
        // about 0.5 before weighting.
        if (!services.SegmentBlocked(c, carPoint))
            scores[2 + i] = CandidateWeight(mPreviousSpot, carPoint, c) * TrackDistance(p2, c) * 0.1f;
    }

    const int chosen = ChooseCandidate(scores);
    if (chosen >= 0) {
        mCameraPosition = candidates[chosen];
        mCameraPosition.z += kTrackSpotLift;
        mPreviousSpot = mCameraPosition;
        // The camera jumps to the new spot: the update that first puts the camera there tells the
        // renderer the frame is a cut (a new spot found after this frame's camera is written shows
        // only in the next frame).
        mCutDue = true;
    } else {
        // With no usable spot the camera stays put, creeping up 0.1 m if the car can be seen from
        // there. The previous spot is unchanged and no cut is due.
        const bVector3 raised{mCameraPosition.x, mCameraPosition.y, mCameraPosition.z + 0.1f};
        if (!services.SegmentBlocked(raised, position))
            mCameraPosition = raised;
    }

    if (!mDepthOfField && mCamera != nullptr && !CameraFrozen)
        for (float& value : mCamera->current.depthOfField)
            value = 0.0f;

    mLookAt->SetDuration(0.25f);
    mLookAt->SetTarget(position.x, position.y, position.z);
    // Writing the values directly skips the easing, so the look point starts on the car and does
    // not sweep over from the old shot.
    mLookAt->x.value = position.x;
    mLookAt->y.value = position.y;
    mLookAt->z.value = position.z;
}

void TrackCarCameraMover::Update(float dt)
{
    CameraAI::IServices& services = CameraAI::Services();
    if (services.IsGameplayPaused() || mAnchor == nullptr)
        return;
    // Frozen cameras keep their lens, focus and shake values, while the shot logic and the matrix
    // write go on.
    const bool write = mCamera != nullptr && !CameraFrozen;
    const uint32_t clock = services.GameClock();
    // 4000 clock ticks make 1.0 of shot time. The unsigned difference stays right when the clock
    // wraps.
    const float s = float(clock - mPlacementClock) * 0.00025f;
    // Counts unbroken time on the wheels; one airborne or overturned frame starts it again.
    if (mAnchor->mGrounded && mAnchor->mOrientation.At(2, 2) > 0.0f)
        mUprightTime += dt;
    else
        mUprightTime = 0.0f;
    if (write)
        mCamera->current.lensB = kTrackLensB;

    const bVector3 carPosition = mAnchor->mPosition;
    const bVector3 velocity = mAnchor->mVelocity;
    const float v = bLength(velocity);
    const bVector3 toCamera = mCameraPosition - carPosition;
    // The floor of 1 keeps the division by d below finite when the car reaches the camera.
    const float d = std::max(1.0f, bLength(toCamera));
    // Zoom: the half-width of 5 m stays framed (16-bit angle arithmetic).
    uint16_t zoom = uint16_t(2u * bATan2(d, kTrackHalfWidth));
    // At 20 m the angle is about 28 degrees, or 5110 units. At 5 m it would be 90 degrees (16384
    // units) and is held at 14000.
    if (zoom != 0 && write)
        mCamera->current.fieldOfView = uint16_t(std::clamp<int>(zoom, 1000, 14000));

    float h = 0.0f, u = 0.0f;
    if (mSettings.enabled) {
        h = mSettings.heightCurve != nullptr ? mSettings.heightCurve->GetValue(mCurveTime) : 0.0f;
        u = mSettings.sideCurve != nullptr ? mSettings.sideCurve->GetValue(mCurveTime) : 0.0f;
        // Runs on across placements, since Place does not reset it.
        mCurveTime += dt;
    }
    const bVector3 direction = toCamera * (1.0f / d);
    const bVector3 up{0.0f, 0.0f, 1.0f};
    bVector3 side;
    bCross(&side, &direction, &up);
    const bVector3 base{carPosition.x + side.x * u, carPosition.y + side.y * u, carPosition.z + h};

    // The lead grows from nothing at 8 m/s to 3 m at 21 m/s; 14.5 m/s gives 1.5 m.
    const float k = std::clamp((v - 8.0f) / 13.0f, 0.0f, 1.0f);
    const bVector3 n = TrackUnit(velocity);
    mLookAt->SetTarget(base.x + n.x * k * kTrackLookLead, base.y + n.y * k * kTrackLookLead, base.z + kTrackLookLift);
    mLookAt->Update(dt);
    const bVector3 look = mLookAt->Value();

    const bVector3 sight = look - mCameraPosition;
    // Steep views count as closer: a level 8 m sight gives 8, while 8 m straight down gives 4 and
    // falls under the limit of 5 below.
    const float r = bLength(sight) / (std::fabs(TrackUnit(sight).z) + 1.0f);

    bMatrix4 view;
    CameraLookAt(&view, mCameraPosition, look, up);

    if (mSettings.enabled && write) {
        for (int layer = 0; layer < 2; ++layer) {
            const float F = mSettings.frequencyScale[layer];
            float A = mSettings.amplitudeScale[layer];
            // Once a leave is scheduled, the shake dies out over the last 2 s, by the square: with
            // 1 s left it is at a quarter. This takes precedence over the boost for a fast, close
            // pass, which reaches 5.5 times at r = 2.5.
            if (mLeaveTime > 0.0f) {
                const float fade = std::clamp((mLeaveTime - s) * 0.5f, 0.0f, 1.0f);
                A *= fade * fade;
            } else if (r < 5.0f && v > 22.0f) {
                A *= (5.0f - r) * 9.0f / 5.0f + 1.0f;
            }
            CameraShakeLayer& position = mCamera->current.positionShake[layer];
            position.frequency = bVector3{1.8f * F, 2.0f * F, 1.0f};
            position.amplitude = bVector3{0.03f * A, 0.075f * A, 0.0f};
            CameraShakeLayer& rotation = mCamera->current.rotationShake[layer];
            rotation.frequency = bVector3{2.125f * F, 2.0f * F, 1.0f};
            rotation.amplitude = bVector3{0.8f * A, 0.4f * A, 0.0f};
        }
        for (CameraShakeLayer* layer : {&mCamera->current.positionShake[3], &mCamera->current.rotationShake[3]}) {
            layer->frequency = bVector3{0.0f, 0.0f, 1.0f};
            layer->amplitude = bVector3{0.0f, 0.0f, 0.0f};
        }
        // The shake alters the view matrix itself, so it has to come before SetCameraMatrix.
        mCamera->ApplyShake(&view, float(clock) * 0.00025f, 1.0f);
    }

    // Focus follows the car itself, not the eased look point.
    const float focal = TrackDistance(carPosition, mCameraPosition);
    if (write) {
        mCamera->current.focalDistance = focal;
        if (mDepthOfField) {
            mCamera->current.depthOfField[0] = focal;
            mCamera->current.depthOfField[1] = kTrackFocusRange;
            mCamera->current.depthOfField[2] = 1.0f;
            mCamera->current.depthOfField[3] = 3.0f;
        }
    }
    if (mCamera != nullptr)
        mCamera->SetCameraMatrix(view, dt);
    if (mCutDue) {
        mCutDue = false;
        services.RequestCameraCut();
    }

    // A new spot when the view is too close, too far or blocked.
    const bVector3 carPoint{carPosition.x, carPosition.y, carPosition.z - 0.75f};
    // (The leave test below still reads this frame's shot time.)
    if (s > 1.5f && (r < 5.0f || r > 60.0f || services.SegmentBlocked(mCameraPosition, carPoint)))
        Place();

    CameraAI::Director* director = CameraAI::Director::FindByView(mViewIndex);
    // Scheduled once, when the car has stopped or has been upright for over a second. A car
    // upright from the start gets it just past 1.5, so the shot ends just past 3.5 unless a new
    // placement clears it.
    if (mLeaveTime == 0.0f && s > 1.5f && (v < 0.5f || mUprightTime > 1.0f))
        mLeaveTime = s + 2.0f;
    if (mLeaveTime > 0.0f && s > mLeaveTime && director != nullptr)
        director->EndTrackCar();
    // A requested end skips the 2 s wait but still needs the car settled on its wheels.
    if (mUprightTime > 1.0f && services.ShotEndRequested() && director != nullptr)
        director->EndTrackCar();
}
