/*
 * Turns the playing take into the camera's matrix, lens and focal distance. Simulation steps go
 * through UpdateSim, which reads the time scale from the take; camera steps go through Update,
 * which smooths the heading, places eye and look in their spaces, builds the matrix, shakes it,
 * lets the world correct it and hands it to the camera. Both share mTimeScale, so Update's
 * smoothing runs at the pace UpdateSim last set. Both return at once while there is no take or the
 * scene freezes the camera. Anchor data comes through AnchorValues, which puts neutral values in
 * place of missing ones.
 */
#include "game/camera/cinematic/ICECameraMover.h"

#include "game/camera/public/ICEScene.h"
#include "game/camera/cinematic/ICEChannelManager.h"
#include "game/camera/cinematic/ICEContext.h"
#include "game/camera/cinematic/ICEInterfaces.h"
#include "game/camera/cinematic/ICEManager.h"
#include "game/camera/cinematic/ICETake.h"
#include "game/camera/spine/Camera.h"
#include "game/core/math/bAngle.h"

#include <cmath>

namespace {

float ICEDot(const bVector3& a, const bVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float ICELength(const bVector3& v)
{
    return std::sqrt(ICEDot(v, v));
}

bVector3 ICERow(const bMatrix4& m, int r)
{
    return bVector3{m.At(r, 0), m.At(r, 1), m.At(r, 2)};
}

// w is 0 for the direction rows and 1 for the position row, so a translation moves points but not
// directions.
void ICESetRow(bMatrix4* m, int r, const bVector3& v, float w)
{
    m->At(r, 0) = v.x;
    m->At(r, 1) = v.y;
    m->At(r, 2) = v.z;
    m->At(r, 3) = w;
}

float ICEClamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Rotation matrix (row vectors) of a unit quaternion.
void ICEQuatMatrix(bMatrix4* m, float x, float y, float z, float w)
{
    // Identity first, because the lines below write just the 3 by 3 part.
    bIdentityMatrix(m);
    m->At(0, 0) = 1 - 2 * (y * y + z * z);
    m->At(0, 1) = 2 * (x * y + z * w);
    m->At(0, 2) = 2 * (x * z - y * w);
    m->At(1, 0) = 2 * (x * y - z * w);
    m->At(1, 1) = 1 - 2 * (x * x + z * z);
    m->At(1, 2) = 2 * (y * z + x * w);
    m->At(2, 0) = 2 * (x * z + y * w);
    m->At(2, 1) = 2 * (y * z - x * w);
    m->At(2, 2) = 1 - 2 * (x * x + y * y);
}

// Rotation about a local axis (1: side y, 2: up z) by a 16-bit angle, applied as m = R m.
void ICERotateLocal(bMatrix4* m, int axis, int angle)
{
    if ((angle & 0xFFFF) == 0)
        return;
    const float c = bCos(angle), s = bSin(angle);
    bMatrix4 r;
    bIdentityMatrix(&r);
    if (axis == 2) { // about up: forward turns towards side
        // A quarter turn, 16384, has c = 0 and s = 1: the new forward row is the old side row, and
        // the new side row is the old forward row negated.
        r.At(0, 0) = c, r.At(0, 1) = s, r.At(1, 0) = -s, r.At(1, 1) = c;
    } else { // about side: forward turns towards up
        r.At(0, 0) = c, r.At(0, 2) = s, r.At(2, 0) = -s, r.At(2, 2) = c;
    }
    bMatrix4 out;
    bMulMatrix4(&r, m, &out);
    *m = out;
}

} // namespace

bVector3 ICENormalise(const bVector3& v)
{
    const float l = ICELength(v);
    // The negated test sends a NaN length to the fallback too.
    if (!(l > 0.0f))
        return bVector3{0.0f, 0.0f, 1.0f};
    return v * (1.0f / l);
}

// The frames here rest on the order of the operands: up x forward gives side, forward x side gives
// up. Up (0, 0, 1) and forward (1, 0, 0) give side (0, 1, 0).
bVector3 ICECross(const bVector3& a, const bVector3& b)
{
    return bVector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

ICECameraMover::ICECameraMover(ICECameraAnchor* anchor, ICETake* take, ICECamera* camera)
    : mAnchor(anchor), mTake(take), mCamera(camera)
{
    // Each slot gets a take object even when no shake data is loaded, so the other methods use the
    // slots without a null check.
    for (ICETake*& s : mShakeTakes)
        s = new ICETake;
    AttachShakeTakes();
    if (mCamera != nullptr)
        mCamera->Begin();
    mLag.SetDuration(1.0f);
    mHeading.SetDuration(1.0f);
    bMatrix4 m;
    bVector3 p, v, a;
    AnchorValues(&m, &p, &v, &a);
    // The bungee state starts on the anchor, so the first pull does not sweep in from the origin.
    mBungeePosition = p;
    mBungeeForward = ICERow(m, 0);
    bIdentityMatrix(&mLastMatrix);
}

ICECameraMover::~ICECameraMover()
{
    // Each shake take lets go of its data before it is deleted. mTake is left alone because the
    // mover does not own it.
    for (ICETake*& s : mShakeTakes) {
        s->Attach(nullptr, false);
        s->Release();
        delete s;
        s = nullptr;
    }
    if (ICEChannelManager* channels = ICEManager::GetChannels())
        channels->ResetAll();
    if (mCamera != nullptr) {
        mCamera->SetTimeScale(1.0f);
        mCamera->Begin();
        delete mCamera;
    }
    delete mAnchor;
    // Another mover may be registered by now, and its registration must survive.
    if (ICEManager::GetMover() == this)
        ICEManager::SetMover(nullptr);
}

void ICECameraMover::AttachShakeTakes()
{
    ICEContext* shake = ICEContextList::FindByNumber(ICE::kContextShake);
    if (shake == nullptr)
        return;
    int slot = 0;
    // The slot is the group's place in the list, and a group without plain takes still uses one
    // up. If the second group is empty, the third still lands in slot 2, where Shake looks for
    // type 2.
    for (ICEGroup* g = shake->head; g != nullptr && slot < kShakeTakeCount; g = g->next, ++slot)
        if (g->plainHead != nullptr)
            mShakeTakes[slot]->Attach(g->plainHead, false);
}

// Matches takes by block pointer. The mover's own take pointer is dropped as well, unless it is
// the manager's current take.
void ICECameraMover::OnTakeDataReleased(const ICETakeData* data)
{
    for (ICETake* s : mShakeTakes)
        if (s->GetData() == data)
            s->Attach(nullptr, false);
    if (mTake != nullptr && mTake != ICEManager::GetTake() && mTake->GetData() == data)
        mTake = nullptr;
}

void ICECameraMover::AnchorValues(bMatrix4* matrix, bVector3* position, bVector3* velocity,
                                  bVector3* acceleration) const
{
    bIdentityMatrix(matrix);
    *position = *velocity = *acceleration = bVector3{0.0f, 0.0f, 0.0f};
    if (mAnchor == nullptr)
        return;
    if (const bMatrix4* m = mAnchor->GetMatrix())
        *matrix = *m;
    if (const bVector3* p = mAnchor->GetPosition())
        *position = *p;
    if (const bVector3* v = mAnchor->GetVelocity())
        *velocity = *v;
    if (const bVector3* a = mAnchor->GetAcceleration())
        *acceleration = *a;
}

void ICECameraMover::Restart()
{
    // No segment has this number, so the next Update sees its segment as newly entered and tests
    // it for a cut.
    mLastMainSegment = -1;
    mTimeScale = 1.0f;
    mLockToRenderObject = false;
    if (ICEChannelManager* channels = ICEManager::GetChannels())
        channels->TakeRestartAll();
}

void ICECameraMover::UpdateSim(float dt)
{
    if (mTake == nullptr)
        return;
    ICEScene* scene = ICEManager::GetCurrentScene();
    if (scene != nullptr && scene->IsCameraFrozen())
        return;
    // The take holds a percentage: 50 gives 0.5. The lower bound keeps time moving, so 0 gives
    // 0.01.
    mTimeScale = ICEClamp(float(mTake->GetInt(ICE::kTimeScale)) * 0.01f, 0.01f, 1.0f);
    if (mCamera != nullptr)
        mCamera->SetTimeScale(mTimeScale);
    if (ICEChannelManager* channels = ICEManager::GetChannels())
        channels->UpdateSimAll(mTake, dt);
}

// Feeds mHeading, which PointInSpace uses as forward for a lagging frame. Update calls this with
// lag off too, so the smoothing is already under way when a take turns lag on.
void ICECameraMover::Heading(float dt)
{
    bMatrix4 m;
    bVector3 p, v, a;
    AnchorValues(&m, &p, &v, &a);
    const bVector3 f = ICERow(m, 0);
    const float speed = ICELength(v);
    const float along = ICEDot(v, f);
    // Backward motion is mirrored to point forward, so that reversing does not swing the camera
    // round. With f = (1, 0, 0), v = (-10, 2, 0) has along = -10 and becomes (10, 2, 0). The
    // length stays the same, so speed still holds.
    if (along < 0.0f)
        v = v - f * (2.0f * along);
    // Up to a speed of 8 the anchor's facing counts alone, from 21 on the direction of travel
    // alone; 14.5 mixes them evenly. At rest w is 0, which cancels the (0, 0, 1) that ICENormalise
    // gives for a zero velocity.
    const float w = ICEClamp((speed - 8.0f) / 13.0f, 0.0f, 1.0f);
    const bVector3 target = f * (1.0f - w) + ICENormalise(v) * w;
    mHeading.SetTarget(target.x, target.y, target.z);
    mHeading.Update(dt * mTimeScale);
}

bVector3 ICECameraMover::LagOffset(float dt)
{
    bMatrix4 m;
    bVector3 p, v, a;
    AnchorValues(&m, &p, &v, &a);
    mLag.SetTarget(a.x, a.y, a.z);
    mLag.Update(dt * mTimeScale);
    const bVector3 l = mLag.Value();
    // x and y reach their limit of 1 at a smoothed acceleration of 20. z is weaker and lopsided:
    // it stops at -0.2 from -10 downwards but can rise to 1 at 50.
    return bVector3{ICEClamp(0.05f * l.x, -1.0f, 1.0f), ICEClamp(0.05f * l.y, -1.0f, 1.0f),
                    ICEClamp(0.02f * l.z, -0.2f, 1.0f)};
}

// Converts a point of the take to world space. Avatars count from 1; with 0, or without a scene
// manager, the anchor is used instead.
bVector3 ICECameraMover::PointInSpace(const bVector3& p, int space, int avatar, bool noRoll, bool lag, bool bungee,
                                      float time)
{
    ICESceneManager* scenes = ICEManager::GetSceneManager();
    bMatrix4 am;
    bVector3 ap, av, aa;
    AnchorValues(&am, &ap, &av, &aa);
    switch (space) {
    case 2: { // hybrid
        // The point is offset but not rotated: it follows a position and keeps the world's axes.
        const bVector3 o = avatar >= 1 && scenes != nullptr ? scenes->GetAvatarPosition(avatar - 1, mLockToRenderObject) : ap;
        return p + o;
    }
    case 3: { // scene
        ICEScene* scene = ICEManager::GetCurrentScene();
        if (scene == nullptr || scene->GetOrientation() == nullptr || scene->GetPosition() == nullptr)
            return p;
        bVector3 r;
        bRotateVector(&p, scene->GetOrientation(), &r);
        const float* o = scene->GetPosition();
        return bVector3{r.x + o[0], r.y + o[1], r.z + o[2]};
    }
    case 0: { // player
        Frame fr;
        if (avatar >= 1 && scenes != nullptr) {
            const bMatrix4 m = scenes->GetAvatarOrientation(avatar - 1, mLockToRenderObject);
            fr = Frame{ICERow(m, 0), ICERow(m, 1), ICERow(m, 2), scenes->GetAvatarPosition(avatar - 1, mLockToRenderObject)};
        } else if (lag) {
            // Forward is the smoothed heading. The two cross products then make side and up
            // perpendicular to it, starting from the anchor's own up.
            fr.f = ICENormalise(mHeading.Value());
            const bVector3 u0 = ICERow(am, 2);
            fr.s = ICECross(u0, fr.f);
            fr.u = ICECross(fr.f, fr.s);
            fr.o = ap;
        } else {
            fr = Frame{ICERow(am, 0), ICERow(am, 1), ICERow(am, 2), ap};
        }
        if (noRoll) {
            // Flattening forward and crossing it with world up keeps side horizontal, which takes
            // out pitch as well as roll.
            fr.f.z = 0.0f;
            fr.f = ICENormalise(fr.f);
            fr.s = ICECross(bVector3{0.0f, 0.0f, 1.0f}, fr.f);
            fr.u = ICECross(fr.f, fr.s);
        }
        if (bungee) {
            // The pull grows with time: a call closes 0.1 of the gap at time 0, 0.55 at 0.5 and
            // the whole gap at 1, where the point sits exactly on the frame.
            const float b = 0.1f + 0.9f * time;
            mBungeePosition = mBungeePosition + (fr.o - mBungeePosition) * b;
            mBungeeForward = ICENormalise(mBungeeForward + (fr.f - mBungeeForward) * b);
            fr.o = mBungeePosition;
            fr.f = mBungeeForward;
            // Side needs the frame's previous up, so it comes before up is replaced.
            fr.s = ICECross(fr.u, fr.f);
            fr.u = ICECross(fr.f, fr.s);
        }
        return fr.o + fr.f * p.x + fr.s * p.y + fr.u * p.z;
    }
    default: // world
        return p;
    }
}

void ICECameraMover::BuildMatrix(bMatrix4* m, const bVector3& eye, const bVector3& look, int dutch, bool sceneUp,
                                 bool lock)
{
    const bVector3 d = look - eye;
    const bVector3 f = ICELength(d) > 0.0f ? ICENormalise(d) : bVector3{0.0f, 0.0f, 1.0f};
    bVector3 up{0.0f, 0.0f, 1.0f};
    // Scene up wins over lock, though Update does not ask for both: lock needs an eye in space 0,
    // scene up an eye in space 3.
    if (sceneUp) {
        ICEScene* scene = ICEManager::GetCurrentScene();
        if (scene != nullptr && scene->UsesSceneUpAxis() && scene->GetOrientation() != nullptr)
            up = ICERow(*scene->GetOrientation(), 2);
    } else if (lock) {
        bMatrix4 am;
        bVector3 ap, av, aa;
        AnchorValues(&am, &ap, &av, &aa);
        up = ICERow(am, 2);
    }
    const bVector3 s = ICENormalise(ICECross(up, f));
    const bVector3 u = ICECross(f, s);
    bIdentityMatrix(m);
    ICESetRow(m, 0, f, 0.0f);
    // Roll about the forward axis: side and up turn together.
    if ((dutch & 0xFFFF) != 0) {
        // At a quarter turn side takes the place of up, and up that of side negated.
        const float c = bCos(dutch), sn = bSin(dutch);
        ICESetRow(m, 1, s * c + u * sn, 0.0f);
        ICESetRow(m, 2, u * c - s * sn, 0.0f);
    } else {
        ICESetRow(m, 1, s, 0.0f);
        ICESetRow(m, 2, u, 0.0f);
    }
    ICESetRow(m, 3, eye, 1.0f);
}

void ICECameraMover::Shake(bMatrix4* m)
{
    ICETake& take = *mTake;
    const int type = take.GetInt(ICE::kShakeType);
    const float amplitude = take.GetFloat(ICE::kShakeAmplitude);
    const float frequency = take.GetFloat(ICE::kShakeFrequency);
    // Position within the sub-take when there is one, otherwise within the whole take, scaled from
    // a fraction to the unit of the length.
    const float tau = take.GetInt(ICE::kContainsSubtake) != 0 ? take.GetSubTime() * take.GetSubLength()
                                                               : take.GetTime() * take.GetLength();
    const uint16_t fov = mCamera != nullptr ? mCamera->GetFov() : uint16_t(14017);
    // k is 1 at a field of view of 10922 and falls as the view narrows, so a long lens does not
    // magnify the shake.
    const float k = bSin(fov / 2) / bSin(5461);
    bMatrix4 shake;
    bIdentityMatrix(&shake);
    // The type is also the index into mShakeTakes, so this test keeps it inside the array.
    if (type >= 1 && type <= 13) {
        const ICETake& s = *mShakeTakes[type];
        const int n = s.Channel(ICE::kChShakeData).segmentCount != 0 ? s.Channel(ICE::kChShakeData).keyCount : 0;
        const float p = tau * 30.0f * frequency;
        const int i = ICE::SaturateToInt(p);
        const float u = p - float(i);
        int i0 = 0, i1 = 0;
        if (n > 0) {
            // The recording loops, and the second modulo lifts a negative remainder back into
            // range. With n = 30, i = 31 gives keys 1 and 2, and i = -1 gives 29 and 0.
            i0 = ((i % n) + n) % n;
            i1 = (((i + 1) % n) + n) % n;
        }
        const float amp = k * amplitude;
        float q[2][4], t[2][3];
        for (int j = 0; j < 2; ++j) {
            const int key = j == 0 ? i0 : i1;
            // The recording's axes are reordered to forward, side, up, with signs changed to suit.
            // amp scales the imaginary part, and w is then worked out again to fit it.
            q[j][0] = amp * s.GetKeyValue(ICE::kShakeQuatZ, key);
            q[j][1] = amp * s.GetKeyValue(ICE::kShakeQuatX, key);
            q[j][2] = -amp * s.GetKeyValue(ICE::kShakeQuatY, key);
            // A term past the unit sphere gives no imaginary w: clamped at 0.
            const float ww = 1.0f - q[j][0] * q[j][0] - q[j][1] * q[j][1] - q[j][2] * q[j][2];
            q[j][3] = std::sqrt(ww > 0.0f ? ww : 0.0f);
            t[j][0] = -amp * s.GetKeyValue(ICE::kShakePosZ, key);
            t[j][1] = -amp * s.GetKeyValue(ICE::kShakePosX, key);
            t[j][2] = amp * s.GetKeyValue(ICE::kShakePosY, key);
        }
        float r[4];
        float len = 0.0f;
        for (int c = 0; c < 4; ++c) {
            r[c] = q[0][c] + (q[1][c] - q[0][c]) * u;
            len += r[c] * r[c];
        }
        // A straight blend of two different unit quaternions is shorter than 1, so it is divided
        // by its length before it becomes a rotation.
        len = std::sqrt(len);
        if (len > 0.0f)
            ICEQuatMatrix(&shake, r[0] / len, r[1] / len, r[2] / len, r[3] / len);
        for (int c = 0; c < 3; ++c)
            shake.At(3, c) = t[0][c] + (t[1][c] - t[0][c]) * u;
    } else if (type == 0) {
        if (amplitude == 0.0f)
            return;
        const float q = tau * frequency;
        const float yaw = 6.0f * amplitude * bFractalNoise1D(1.618f * q);
        const float pitch = 4.0f * amplitude * bFractalNoise1D(1.382f * q);
        const float side = 0.3f * amplitude * bFractalNoise1D(0.618f * q) * k;
        const float up = 0.2f * amplitude * bFractalNoise1D(0.382f * q) * k;
        // 182.04445 is 65536 / 360, which turns degrees into a 16-bit angle: 2 degrees become 364.
        // k scales the sine of that angle, and bASin turns the result back into an angle.
        ICERotateLocal(&shake, 2, bASin(bSin(ICE::SaturateToInt(yaw * 182.04445f)) * k));
        ICERotateLocal(&shake, 1, bASin(bSin(ICE::SaturateToInt(pitch * 182.04445f)) * k));
        shake.At(3, 0) = 0.0f;
        shake.At(3, 1) = side;
        shake.At(3, 2) = up;
    } else {
        return;
    }
    bMatrix4 out;
    // The shake is the left factor, so it acts in the camera's own axes: its offsets run along the
    // camera's side and up whichever way it faces.
    bMulMatrix4(&shake, m, &out);
    *m = out;
}

void ICECameraMover::Update(float dt)
{
    if (mTake == nullptr)
        return;
    ICEScene* scene = ICEManager::GetCurrentScene();
    if (scene != nullptr && scene->IsCameraFrozen())
        return;
    ICETake& take = *mTake;
    bMatrix4 m;
    bIdentityMatrix(&m);
    // Heading.
    Heading(dt);
    // Eye, look and orientation.
    bVector3 eye{take.GetFloat(ICE::kEyeX), take.GetFloat(ICE::kEyeY), take.GetFloat(ICE::kEyeZ)};
    bVector3 look{take.GetFloat(ICE::kLookX), take.GetFloat(ICE::kLookY), take.GetFloat(ICE::kLookZ)};
    const int spaceEye = take.GetInt(ICE::kSpaceEye), spaceLook = take.GetInt(ICE::kSpaceLook);
    const bool noRoll = take.GetInt(ICE::kPlayerSpaceNoRoll) != 0;
    const bool lag = take.GetInt(ICE::kPlayerSpaceLag) != 0;
    const bool bungee = take.GetInt(ICE::kPlayerSpaceBungee) != 0;
    // Set before the PointInSpace calls, which read it for both eye and look.
    mLockToRenderObject = spaceEye == 0 && take.GetInt(ICE::kLockToRenderObject) != 0;
    // Order matters with bungee on: both calls move the same bungee state, and look starts from
    // where eye left it.
    eye = PointInSpace(eye, spaceEye, take.GetInt(ICE::kAvatarEye), noRoll, lag, bungee, take.GetTime());
    look = PointInSpace(look, spaceLook, take.GetInt(ICE::kAvatarLook), noRoll, lag, bungee, take.GetTime());
    if (spaceEye == 3)
        eye.z += ICEManager::GetSceneHeightOffset(eye);
    if (spaceLook == 3)
        look.z += ICEManager::GetSceneHeightOffset(look);
    if (lag) {
        // Both points move by the same offset, so the view direction does not change.
        const bVector3 l = LagOffset(dt);
        eye = eye - l;
        look = look - l;
    }
    // Dutch is in turns: 0.25 becomes 16384, a quarter turn.
    BuildMatrix(&m, eye, look, ICE::SaturateToInt(take.GetFloat(ICE::kDutch) * 65536.0f), spaceEye == 3,
                mLockToRenderObject);
    if (!mPaused && mCamera != nullptr)
        mCamera->SetFocalDistance(ICELength(eye - look));
    // Cut check.
    const int s = take.CurrentSegment(ICE::kChMain);
    // A segment is tested for a cut once, on entry. The cut moves the bungee state to the anchor,
    // so the next update does not pull from a place in the earlier shot.
    if (s != mLastMainSegment) {
        mLastMainSegment = s;
        if (take.IsCut(ICE::kChMain, s, false)) {
            if (ICEWorldManager* world = ICEManager::GetWorldManager())
                world->NotifyCut();
            bMatrix4 am;
            bVector3 ap, av, aa;
            AnchorValues(&am, &ap, &av, &aa);
            mBungeePosition = ap;
            mBungeeForward = ICERow(am, 0);
        }
    }
    // Lens.
    const float f = ICEClamp(take.GetFloat(ICE::kLensLength), 10.0f, 500.0f);
    if (!mPaused && mCamera != nullptr)
        mCamera->SetFov(uint16_t(bFocalLengthToFov(f)));
    // Shake.
    Shake(&m);
    // Avoidance.
    if (ICEWorldManager* world = ICEManager::GetWorldManager()) {
        // Avoidance works on the shaken matrix, so the shake cannot undo its correction.
        bMatrix4 am;
        bVector3 ap, av, aa;
        AnchorValues(&am, &ap, &av, &aa);
        if (take.GetInt(ICE::kAvoidStatic) != 0)
            world->AvoidStatic(&m, ap);
        if (take.GetInt(ICE::kAvoidDynamic) != 0)
            world->AvoidDynamic(&m, ap, av);
    }
    if (ICEChannelManager* channels = ICEManager::GetChannels())
        channels->UpdateCameraAll(mTake, dt);
    mLastMatrix = m;
    // Scaled time from paused updates is kept and handed over with the first matrix after the
    // pause. Three paused steps of 0.02 at scale 0.5 hold 0.03, and the next step passes 0.04.
    const float t = mTimeScale * dt + mHeldTime;
    if (!mPaused) {
        if (mCamera != nullptr)
            mCamera->SetMatrix(m, t);
        mHeldTime = 0.0f;
    } else {
        mHeldTime = t;
    }
}
