/*
 * Plays a short camera cut that turns the view from its current aim to a police car. The
 * constructor runs SetUp, which decides whether the cop can be shown and fixes the curves for
 * position, look-at point and field of view; Update then advances them and writes the sampled pose
 * to the camera. Two values live outside the object: the shot flag, raised by SetUp and lowered by
 * the destructor, and the focus seed, which carries on from one shot to the next.
 */
#include "game/camera/spine/TrackCopCameraMover.h"

#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraDirector.h"
#include "game/camera/spine/CameraServices.h"
#include "game/core/math/bAngle.h"
#include "game/core/math/bRandom.h"

#include <algorithm>
#include <cmath>

bool TrackCopShotActive = false;

namespace {
uint32_t gFocusSeed = kRandomInitialSeed;
} // namespace

uint32_t TrackCopCameraMover::FocusSeed() { return gFocusSeed; }
void TrackCopCameraMover::SetFocusSeed(uint32_t seed) { gFocusSeed = seed; }

namespace {

// Angles are 16-bit with 65536 units to a full turn: 65536 / 360 is about 182.04444 and 360 /
// 65536 is 0.0054931640625, so the two constants undo each other.
constexpr float kCopUnitsPerDegree = 182.04444f;
constexpr float kCopDegreesPerUnit = 0.0054931640625f;
constexpr float kCopShowRange = 300.0f;

float CopDistance(const bVector3& a, const bVector3& b)
{
    const bVector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The render-space position of the director's cop, when it has one with a body.
bool CopPosition(CameraAI::Director* director, bVector3* out)
{
    if (director == nullptr || director->GetCop() == nullptr)
        return false;
    CameraAI::IServices& services = CameraAI::Services();
    const uint32_t worldId = services.WorldIdOf(director->GetCop());
    CameraAI::BodyState body;
    if (worldId == 0 || !services.GetBody(worldId, &body))
        return false;
    *out = bVector3{body.matrix.At(3, 0), body.matrix.At(3, 1), body.matrix.At(3, 2)};
    return true;
}

} // namespace

CameraBezier::CameraBezier()
    : basis{{1.0f, -3.0f, 3.0f, -1.0f}, {0.0f, 3.0f, -6.0f, 3.0f}, {0.0f, 0.0f, 3.0f, -3.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}
{
}

CameraBezier::CameraBezier(const CameraBezier& other)
{
    *this = other;
}

CameraBezier& CameraBezier::operator=(const CameraBezier& other)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            basis[r][c] = other.basis[r][c];
        points[r] = other.points[r];
    }
    t = other.t;
    // The pointer is aimed at this object's own array; copying the other's pointer would leave the
    // curve reading points that may be gone. An unset source leaves the copy unset.
    controlPoints = other.controlPoints != nullptr ? points : nullptr;
    return *this;
}

void CameraBezier::SetPoints(const bVector3& p0, const bVector3& p1, const bVector3& p2, const bVector3& p3)
{
    points[0] = p0;
    points[1] = p1;
    points[2] = p2;
    points[3] = p3;
    controlPoints = points;
}

void CameraBezier::Evaluate(float x, bVector3* out) const
{
    if (controlPoints == nullptr)
        return;
    const float s = 1.0f - x;
    const float powers[4] = {s * s * s, s * s, s, 1.0f};
    float weights[4];
    // Rows of basis go with powers of s, columns with control points. At x = 0.5 the powers are
    // 0.125, 0.25, 0.5 and 1, and the weights come to 0.125, 0.375, 0.375 and 0.125.
    for (int c = 0; c < 4; ++c) {
        weights[c] = 0.0f;
        for (int r = 0; r < 4; ++r)
            weights[c] += powers[r] * basis[r][c];
    }
    // The weights are the Bernstein polynomials ((1-x)^3, 3 (1-x)^2 x, 3 (1-x) x^2, x^3).
    bVector3 sum{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
        sum = sum + controlPoints[i] * weights[i];
    *out = sum;
}

TrackCopCameraMover::TrackCopCameraMover(int view, CameraAnchor* anchor, CameraAI::Director* director,
                                         bool depthOfField)
    : CameraMover(view, kTrackCop), mAnchor(anchor), mDepthOfField(depthOfField), mDirector(director)
{
    mFocus.SetDuration(0.42f);
    SetUp();
}

TrackCopCameraMover::~TrackCopCameraMover()
{
    TrackCopShotActive = false;
    // The shot hid the HUD's elements when it was set up: they come back with the player's camera.
    CameraAI::Services().ShowHudElements();
    if (mCamera != nullptr) {
        mCamera->current.lensB = 1.0f;
        if (!CameraFrozen) {
            mCamera->current.depthOfField[0] = 0.0f;
            mCamera->current.depthOfField[1] = 0.0f;
        }
        mCamera->ResetHistory();
    }
}

const bVector3* TrackCopCameraMover::GetTargetPosition() const
{
    return mAnchor != nullptr ? &mAnchor->mPosition : CameraMover::GetTargetPosition();
}

void TrackCopCameraMover::SetUp()
{
    TrackCopShotActive = true;
    CameraAI::IServices& services = CameraAI::Services();
    services.HideHudElements();

    const bVector3 cameraPosition = mCamera != nullptr ? mCamera->current.position : bVector3{0.0f, 0.0f, 0.0f};
    const bVector3 cameraTarget = mCamera != nullptr ? mCamera->current.target : bVector3{0.0f, 0.0f, 0.0f};
    // Four equal points make a curve that stands still, since the weights add up to 1; the camera
    // keeps its place unless a swing is chosen below.
    bVector3 p[4] = {cameraPosition, cameraPosition, cameraPosition, cameraPosition};
    bVector3 lookEnd = cameraTarget;

    bVector3 cop;
    mCopShown = CopPosition(mDirector, &cop) && !services.SegmentBlocked(cameraPosition, cop) && mAnchor != nullptr &&
                CopDistance(mAnchor->mPosition, cop) <= kCopShowRange;
    if (mCopShown) {
        const bVector3 v = cameraPosition - cameraTarget;
        bVector3 H = cameraTarget - cop;
        // H points from the cop to the target and is rescaled to 5 units horizontally: (30, 40)
        // has length 50 and becomes (3, 4). The floor of 0.1 prevents a division by zero when the
        // cop is straight above or below.
        const float horizontal = std::max(0.1f, std::sqrt(H.x * H.x + H.y * H.y));
        H.x *= 5.0f / horizontal;
        H.y *= 5.0f / horizontal;
        H.z = std::min(std::max(H.z, v.z), 2.25f) + 0.25f;
        const bVector3 B = cameraTarget + H;
        const float lengths = bLength(v) * bLength(H);
        const float k = lengths > 0.0f ? bDot(v, H) / lengths : 1.0f;
        if (k < 0.0f) {
            // The camera is on the cop's side of the car: swing round it.
            float f = (1.0f - k) * 0.5f;
            // The sign puts both middle points on the same side, the shorter way round from v to
            // H. f runs from just over 0.5 near a right angle to 1 when the two directions are
            // opposite.
            if (H.y * v.x - H.x * v.y < 0.0f)
                f = -f;
            const bVector3 side1{-v.y * f, v.x * f, 0.0f};
            const bVector3 side2{H.y * f, -H.x * f, 0.0f};
            const bVector3 e1 = cameraPosition + side1;
            const bVector3 e2 = B + side2;
            // If either middle point has no clear line to the target, the camera stays where it is
            // while the look-at point still moves to the cop.
            if (!services.SegmentBlocked(e1, cameraTarget) && !services.SegmentBlocked(e2, cameraTarget)) {
                p[1] = e1;
                p[2] = e2;
                p[3] = B;
            }
        }
        lookEnd = cop;
    }
    mPosition.SetPoints(p[0], p[1], p[2], p[3]);
    // With the first three points equal, the curve is start + (end - start) * t^3: at t = 0.5 only
    // an eighth of the turn is done.
    mLookAt.SetPoints(cameraTarget, cameraTarget, cameraTarget, lookEnd);

    // Zoom to frame a width of 6 at the look-at end's distance.
    const float cameraFov = mCamera != nullptr ? float(mCamera->current.fieldOfView) * kCopDegreesPerUnit : 0.0f;
    const float d = std::max(1.0f, CopDistance(p[3], lookEnd));
    // a is half the wanted angle, hence the doubling below. At a distance of 30 the half angle is
    // about 5.7 degrees and the view about 11.4; the clamp keeps it between about 5.5 and 72
    // degrees.
    const unsigned a = bATan2(d, 3.0f);
    float start = cameraFov, end = cameraFov;
    if ((a & 0x7FFFu) != 0) {
        const int z = std::clamp(int(2u * a), 1000, 13100);
        end = float(z) * kCopDegreesPerUnit;
    }
    const bVector3 s3{start, start, start};
    mZoom.SetPoints(s3, s3, s3, bVector3{end, end, end});

    // The focus pull: drawn in this order from the cop cuts' own stream, so a replay repeats it
    // and a cut never shifts the random sequence the simulation draws from (the race is the same
    // whatever the camera shows).
    const int magnitude = 26 + bRandomWithSeed(19, &gFocusSeed);
    const int sign = bRandomWithSeed(2, &gFocusSeed);
    mFocus.value = float(sign != 0 ? -magnitude : magnitude);
    mFocus.velocity = 0.0f;
    mFocus.SetDuration(0.42f);
    mFocus.SetTarget(0.0f);

    if (!mDepthOfField && mCamera != nullptr && !CameraFrozen) {
        mCamera->current.depthOfField[0] = 0.0f;
        mCamera->current.depthOfField[1] = 0.0f;
    }
    if (!mCopShown && mDirector != nullptr)
        mDirector->CancelCopCameraTimers();
}

void TrackCopCameraMover::Update(float dt)
{
    if (CameraAI::Services().IsPausedForSim())
        return;
    // Position finishes after a dt total of about 0.78, look-at and zoom after about 1.31, so the
    // camera has arrived before the view has fully turned. Clamping at 1 holds the end pose.
    mPosition.t = std::min(1.0f, mPosition.t + dt * 1.275f);
    mLookAt.t = std::min(1.0f, mLookAt.t + dt * 0.765f);
    mZoom.t = std::min(1.0f, mZoom.t + dt * 0.765f);
    bVector3 position{0.0f, 0.0f, 0.0f}, look{0.0f, 0.0f, 0.0f}, zoom{0.0f, 0.0f, 0.0f};
    mPosition.Evaluate(mPosition.t, &position);
    mLookAt.Evaluate(mLookAt.t, &look);
    mZoom.Evaluate(mZoom.t, &zoom);
    if (mCamera == nullptr)
        return;
    const bool write = !CameraFrozen;
    if (write)
        mCamera->current.fieldOfView = uint16_t(int(zoom.z * kCopUnitsPerDegree));
    bMatrix4 view;
    CameraLookAt(&view, position, look, bVector3{0.0f, 0.0f, 1.0f});
    const float focal = mAnchor != nullptr ? CopDistance(mAnchor->mPosition, position) : 0.0f;
    if (write)
        mCamera->current.focalDistance = focal;
    mFocus.targetVelocity = mFocus.value * 6.27f;
    mFocus.Update(dt);
    const float f = mFocus.value;
    const float w = std::max(2.0f, f + focal);
    if (mDepthOfField && write) {
        mCamera->current.depthOfField[0] = f + w;
        mCamera->current.depthOfField[1] = 7.5f;
    }
    mCamera->SetCameraMatrix(view, dt);
}
