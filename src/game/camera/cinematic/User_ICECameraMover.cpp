/*
 * Connects the cinematic camera system to the game: it supplies the anchor, camera, timer, scene,
 * world and generic-camera objects that the system calls through its interfaces. ICEStartGameSide
 * installs the managers once, while each User_ICECameraMover builds its own anchor and camera
 * wrappers and hands the resulting mover to ICEManager. Matrices pass between two layouts here,
 * the cinematic one with rows forward, side, up and position, and the renderer's view matrix.
 * Avatars and scenes are looked up afresh on each call, so missing objects turn into fallback
 * values. The two file-level name lists are shared by the registration functions and the generic
 * manager.
 */
#include "game/camera/cinematic/User_ICECameraMover.h"

#include "game/camera/public/ICEScene.h"
#include "game/camera/public/NISInterfaces.h"
#include "game/camera/cinematic/ICECameraMover.h"
#include "game/camera/driving/CameraAvoid.h"
#include "game/camera/driving/DriveCamWorld.h"
#include "game/camera/cinematic/ICEContext.h"
#include "game/camera/cinematic/ICEManager.h"
#include "game/camera/cinematic/ICEUserChannels.h"
#include "game/camera/cutscene/CAnimPlayer.h"
#include "game/camera/cutscene/CNISChooser.h"
#include "game/camera/cutscene/NISCatalogue.h"
#include "game/core/attrib/AttribKey.h"
#include "game/camera/spine/Camera.h"
#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraServices.h"
#include "game/core/math/bAngle.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/world/public/IWorld.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

std::vector<std::string> gGenericCameras;
std::vector<std::string> gFrontEndCameras;

// Builds the text whose hash keys a front-end camera: "garage" gives "FEICECAM_GARAGE". The cast
// to uint8_t is needed because toupper is undefined for negative char values.
std::string ICEFrontEndKeyName(const std::string& name)
{
    std::string s = "FEICECAM_";
    for (char c : name)
        s += char(std::toupper(uint8_t(c)));
    return s;
}

// Takes the first three components of row r; in a cinematic camera matrix row 3 is the position.
bVector3 ICEGsRow(const bMatrix4& m, int r)
{
    return bVector3{m.At(r, 0), m.At(r, 1), m.At(r, 2)};
}

// World id 0 means no body. On false *out is left untouched, so the caller has to provide its own
// fallback.
bool ICEBodyMatrix(uint32_t worldId, bMatrix4* out)
{
    CameraAI::BodyState body;
    if (worldId == 0 || !CameraAI::Services().GetBody(worldId, &body))
        return false;
    *out = body.matrix;
    return true;
}

// Runs f(mover) for every view whose first mover is a cinematic one.
template <class F>
bool ICEForCinematicViews(F&& f)
{
    // The result is true when f returned true for at least one view. With no cinematic view f does
    // not run at all and the result is false.
    bool any = false;
    for (int id = 0; id < EVIEW_COUNT; ++id) {
        eView* view = eGetView(id);
        CameraMover* mover = view != nullptr ? dynamic_cast<CameraMover*>(view->GetCameraMover()) : nullptr;
        // f stands on the left of || so that it runs for every cinematic view; with the operands
        // swapped, the first true would skip the remaining views.
        if (mover != nullptr && mover->GetKind() == CameraMover::kUserIce)
            any = f(mover) || any;
    }
    return any;
}

} // namespace

// ---- anchor and camera ----

const bMatrix4* User_ICECameraAnchor::GetMatrix()
{
    return mAnchor != nullptr ? &mAnchor->mOrientation : nullptr;
}

// Like its neighbours, this points straight into the anchor, so the caller sees later changes to
// it and must not keep the pointer beyond the anchor's life.
const bVector3* User_ICECameraAnchor::GetPosition()
{
    return mAnchor != nullptr ? &mAnchor->mPosition : nullptr;
}

const bVector3* User_ICECameraAnchor::GetVelocity()
{
    return mAnchor != nullptr ? &mAnchor->mVelocity : nullptr;
}

const bVector3* User_ICECameraAnchor::GetAcceleration()
{
    return mAnchor != nullptr ? &mAnchor->mAcceleration : nullptr;
}

// The rotation goes into the columns, and the last row holds minus the position projected on each
// view axis. With forward (1,0,0), side (0,1,0), up (0,0,1) and position (10,0,2), the last row
// becomes (0,2,-10), so the world point (15,0,2) lands at view (0,0,5), five units straight ahead.
void User_ICECamera::ToViewMatrix(const bMatrix4& c, bMatrix4* v)
{
    const bVector3 f = ICEGsRow(c, 0), s = ICEGsRow(c, 1), u = ICEGsRow(c, 2), p = ICEGsRow(c, 3);
    const bVector3 r[3] = {s * -1.0f, u * -1.0f, f};
    bIdentityMatrix(v);
    for (int j = 0; j < 3; ++j) {
        v->At(0, j) = r[j].x;
        v->At(1, j) = r[j].y;
        v->At(2, j) = r[j].z;
        v->At(3, j) = -(p.x * r[j].x + p.y * r[j].y + p.z * r[j].z);
    }
}

// Inverts ToViewMatrix by transposing, which holds only while the rotation part is orthonormal; a
// scaled matrix would come back wrong. The last row (0,2,-10) of the example there gives r[1] * -2
// + r[2] * 10 = (10,0,2), the position it started from.
void User_ICECamera::FromViewMatrix(const bMatrix4& v, bMatrix4* c)
{
    bVector3 r[3];
    for (int j = 0; j < 3; ++j)
        r[j] = bVector3{v.At(0, j), v.At(1, j), v.At(2, j)};
    const bVector3 p = (r[0] * -v.At(3, 0)) + (r[1] * -v.At(3, 1)) + (r[2] * -v.At(3, 2));
    const bVector3 rows[4] = {r[2], r[0] * -1.0f, r[1] * -1.0f, p};
    bIdentityMatrix(c);
    for (int i = 0; i < 4; ++i) {
        c->At(i, 0) = rows[i].x;
        c->At(i, 1) = rows[i].y;
        c->At(i, 2) = rows[i].z;
    }
}

// Written even while CameraFrozen is set, unlike the field of view and the focal distance.
void User_ICECamera::SetTimeScale(float scale)
{
    if (mCamera != nullptr)
        mCamera->current.lensB = scale;
}

void User_ICECamera::SetFov(uint16_t fov)
{
    if (mCamera != nullptr && !CameraFrozen)
        mCamera->current.fieldOfView = fov;
}

uint16_t User_ICECamera::GetFov()
{
    return mCamera != nullptr ? mCamera->current.fieldOfView : uint16_t(14017);
}

// The cinematic matrix has to be converted first, since the render camera takes a view matrix; dt
// is handed on with it.
void User_ICECamera::SetMatrix(const bMatrix4& matrix, float dt)
{
    if (mCamera == nullptr)
        return;
    bMatrix4 view;
    ToViewMatrix(matrix, &view);
    mCamera->SetCameraMatrix(view, dt);
}

bVector3 User_ICECamera::GetPosition()
{
    return mCamera != nullptr ? mCamera->current.position : bVector3{0.0f, 0.0f, 0.0f};
}

bVector3 User_ICECamera::GetDirection()
{
    return mCamera != nullptr ? mCamera->current.direction : bVector3{0.0f, 0.0f, 1.0f};
}

void User_ICECamera::SetFocalDistance(float distance)
{
    if (mCamera != nullptr && !CameraFrozen)
        mCamera->current.focalDistance = distance;
}

// ---- the mover of kind 15 ----

User_ICECameraMover::User_ICECameraMover(int view, CameraAnchor* anchor, ICETake* take)
    : CameraMover(view, kUserIce), mAnchor(anchor)
{
    // The cinematic mover always works on the camera of view 1, while the view argument goes only
    // to the base class. ICEManager is then told of the mover, so code that goes through the
    // manager reaches this one.
    mIce = new ICECameraMover(new User_ICECameraAnchor(anchor), take, new User_ICECamera(::GetViewCamera(1)));
    ICEManager::SetMover(mIce);
}

User_ICECameraMover::~User_ICECameraMover()
{
    delete mIce;
    mIce = nullptr;
}

void User_ICECameraMover::Update(float dt)
{
    if (mIce != nullptr)
        mIce->Update(dt);
}

// ---- timer, scenes, world, generic cameras ----

float User_ICETimer::GetClamp()
{
    // The clamp is the step itself, so limiting a step by it changes nothing.
    return mStep;
}

int User_ICESceneManager::GetAvatarCount()
{
    INIS* nis = INIS::Published();
    return nis != nullptr ? nis->GetActorCount() : 0;
}

const char* User_ICESceneManager::GetAvatarName(int n)
{
    INIS* nis = INIS::Published();
    return nis != nullptr ? nis->GetActorName(n) : "";
}

// Avatar 5 is the scene's car 2, as cars start at 3. Avatar 0 is the player of view 1, with or
// without a cut-scene. Numbers 1 and 2, a missing car, and numbers from 3 on without a published
// INIS give 0, which the callers treat as no body.
uint32_t User_ICESceneManager::AvatarWorldId(int n)
{
    if (INIS* nis = INIS::Published(); nis != nullptr && n >= 3) {
        ISimable* car = nis->GetCar(n - 3);
        return car != nullptr ? car->GetWorldID() : 0;
    }
    CameraAI::ViewPlayer player;
    if (n == 0 && CameraAI::Services().FindPlayerForView(1, &player))
        return player.worldId;
    return 0;
}

bMatrix4 User_ICESceneManager::GetAvatarOrientation(int n, bool lock)
{
    (void)lock;
    bMatrix4 m;
    if (!ICEBodyMatrix(AvatarWorldId(n), &m))
        bIdentityMatrix(&m);
    // Clears the translation so that the result is a pure rotation; the place comes from
    // GetAvatarPosition. An avatar without a body yields the identity.
    m.At(3, 0) = m.At(3, 1) = m.At(3, 2) = 0.0f;
    return m;
}

// An avatar without a body reads as standing at the world origin, which the caller cannot tell
// from a real position there.
bVector3 User_ICESceneManager::GetAvatarPosition(int n, bool lock)
{
    (void)lock;
    bMatrix4 m;
    return ICEBodyMatrix(AvatarWorldId(n), &m) ? ICEGsRow(m, 3) : bVector3{0.0f, 0.0f, 0.0f};
}

bVector3 User_ICESceneManager::GetAvatarVelocity(int n)
{
    CameraAI::BodyState body;
    const uint32_t id = AvatarWorldId(n);
    return id != 0 && CameraAI::Services().GetBody(id, &body) ? body.velocity : bVector3{0.0f, 0.0f, 0.0f};
}

// The text lives in mName and is overwritten by the next call. Key 0x1a2b gives "0x00001a2b", ten
// characters, which fits the buffer with its terminator.
const char* User_ICESceneManager::GetSceneName(uint32_t key)
{
    std::snprintf(mName, sizeof mName, "0x%08x", key);
    return mName;
}

int User_ICESceneManager::GetContextNumber(uint32_t key)
{
    // The scene key is the string hash of the scene's name; its record names the context.
    const char* name = NISCatalogue::Name(key);
    NISAttributes attributes;
    // The key must go back to a name first, because attribute records are found by a different
    // hash, that of the lower-cased name. The null test comes first so that a missing name is
    // never hashed.
    if (name == nullptr || !CNISChooser::Get().Services().ReadAttributes(Attrib::StringToLowerCaseKey(name), &attributes))
        return 0;
    return attributes.context;
}

ICEScene* User_ICESceneManager::GetCurrentScene()
{
    INIS* nis = INIS::Published();
    if (nis == nullptr || !nis->IsPlaying())
        return nullptr;
    // The scene the activity plays itself (without animation), else the animated scene it plays.
    if (ICEScene* own = nis->GetCurrentScene())
        return own;
    // This can still be null while the INIS is playing, when no activity scene is set or its id no
    // longer finds a scene.
    return CAnimPlayer::Get().ActivityScene();
}

// Both arguments are ignored, but the call is not without effect: the current scene is released
// before false is returned.
bool User_ICESceneManager::StartScene(uint32_t key, bool flag)
{
    (void)key, (void)flag;
    ReleaseScene();
    return false; // no scene list names a scene to start by key
}

void User_ICESceneManager::ReleaseScene()
{
    if (INIS* nis = INIS::Published())
        nis->Release();
}

// Leaves *out unchanged when view 1 has no player or the player has no body, so the caller must
// fill it beforehand.
void User_ICESceneManager::GetPlayerMatrix(bMatrix4* out)
{
    CameraAI::ViewPlayer player;
    if (CameraAI::Services().FindPlayerForView(1, &player))
        ICEBodyMatrix(player.worldId, out);
}

// Writes nothing without a published INIS; the caller's matrix then stays as it was.
void User_ICESceneManager::GetSceneMatrix(bMatrix4* out)
{
    if (INIS* nis = INIS::Published())
        nis->GetSceneMatrix(out);
}

void User_ICEWorldManager::NotifyCut()
{
    ++mCuts;
    CameraAI::Services().RequestCameraCut();
}

// Only the yes or no of the segment cast is passed on; the hit details are dropped.
bool User_ICEWorldManager::IsBlocked(const bVector3& a, const bVector3& b)
{
    SegmentHit hit{};
    return Seam<IWorld>::Get().CastSegment(3, a, b, &hit);
}

// KeepTargetVisible works on a view matrix, so the camera matrix is converted, adjusted and
// converted back. It is written back even when nothing blocked the view, and with several
// cinematic views each starts from the previous one's result.
bool User_ICEWorldManager::AvoidStatic(bMatrix4* matrix, const bVector3& anchorPosition)
{
    return ICEForCinematicViews([&](CameraMover* mover) {
        bMatrix4 view;
        User_ICECamera::ToViewMatrix(*matrix, &view);
        const bool blocked = mover->KeepTargetVisible(&view, anchorPosition, true, false);
        User_ICECamera::FromViewMatrix(view, matrix);
        return blocked;
    });
}

bool User_ICEWorldManager::AvoidDynamic(bMatrix4* matrix, const bVector3& anchorPosition, const bVector3& anchorVelocity)
{
    (void)anchorVelocity;
    return ICEForCinematicViews([&](CameraMover*) {
        // Lift the camera out of the car it is in, at most 16 steps.
        bVector3 p = ICEGsRow(*matrix, 3);
        float total = 0.0f;
        // Each step measures again at the raised point, since one lift may not clear the obstacle.
        // The negated comparison also ends the loop on a NaN.
        for (int i = 0; i < 16; ++i) {
            const float lift = CameraAvoidObstacleDepth(p, 0.0f);
            if (!(lift > 0.0f))
                break;
            p.z += lift;
            total += lift;
        }
        if (!(total > 0.0f))
            return false;
        // Only the height changes; the camera keeps its x and y.
        matrix->At(3, 2) = p.z;
        // Pitch down about the side axis so that the camera keeps looking at the car.
        const bVector3 d = p - anchorPosition;
        const int angle = bATan2(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), total);
        const float c = bCos(angle), sn = bSin(angle);
        const bVector3 f = ICEGsRow(*matrix, 0), u = ICEGsRow(*matrix, 2);
        // Forward and up turn by the same angle while the side row stays, so the three axes remain
        // perpendicular. With forward (1,0,0), up (0,0,1) and an angle of 30 degrees, forward
        // becomes (0.87,0,-0.5) and up (0.5,0,0.87).
        const bVector3 nf = f * c - u * sn, nu = f * sn + u * c;
        for (int k = 0; k < 3; ++k) {
            matrix->At(0, k) = (&nf.x)[k];
            matrix->At(2, k) = (&nu.x)[k];
        }
        return true;
    });
}

// Averages the ground over a small patch, which evens out a bump under a single probe. Probes that
// find nothing are left out of the mean: heights 1.0, 1.2 and 1.1 with one miss give 3.3 / 3 =
// 1.1. Without any hit, or outside game state 6, defaultZ is returned.
float User_ICEWorldManager::GetGroundHeight(float defaultZ, const bVector3& point)
{
    CameraAI::IServices& s = CameraAI::Services();
    if (s.GameState() != 6)
        return defaultZ;
    // The point itself and the corners of an equilateral triangle around it, with sides of 1 and
    // each corner about 0.577 from the centre.
    static const float kProbes[4][2] = {{0.0f, 0.0f}, {-0.5f, -0.289f}, {0.5f, -0.289f}, {0.0f, 0.577f}};
    float sum = 0.0f;
    int found = 0;
    for (const auto& o : kProbes) {
        float h = 0.0f;
        if (s.GroundHeightNear(bVector3{point.x + o[0], point.y + o[1], point.z + 2.0f}, &h)) {
            sum += h;
            ++found;
        }
    }
    return found > 0 ? sum / float(found) : defaultZ;
}

// Makes the groups for cameras registered before the generic context existed; later registrations
// make their own.
void User_ICEGenericManager::CreateGroups()
{
    if (ICEContext* generic = ICEContextList::FindByNumber(ICE::kContextGeneric))
        for (const std::string& name : gGenericCameras)
            generic->FindOrAddGroup(bStringHash(name.c_str()));
}

// Generic names are matched by the hash of the name as given, front-end names by the hash of their
// prefixed upper-case form, though the plain name is returned. Generic cameras win if both match.
// The result sits in mName, so it is cut at 19 characters and lasts until the next call.
const char* User_ICEGenericManager::GetCameraName(uint32_t key)
{
    const char* found = "Unknown";
    for (const std::string& name : gGenericCameras)
        if (bStringHash(name.c_str()) == key) {
            found = name.c_str();
            break;
        }
    if (std::strcmp(found, "Unknown") == 0)
        for (const std::string& name : gFrontEndCameras)
            if (bStringHash(ICEFrontEndKeyName(name).c_str()) == key) {
                found = name.c_str();
                break;
            }
    std::snprintf(mName, sizeof mName, "%s", found);
    return mName;
}

// A repeated name is not listed twice, but its group is still requested, so registering again once
// the context exists creates it. name must not be null.
void ICERegisterGenericCamera(const char* name)
{
    if (std::find(gGenericCameras.begin(), gGenericCameras.end(), name) == gGenericCameras.end())
        gGenericCameras.emplace_back(name);
    if (ICEContext* generic = ICEContextList::FindByNumber(ICE::kContextGeneric))
        generic->FindOrAddGroup(bStringHash(name));
}

// The list compares names with their case while the group key ignores it: "Garage" and "GARAGE"
// are two entries sharing one group. The FE context has to exist at this call for the group to be
// made, as CreateGroups covers only the generic list.
void ICERegisterFrontEndCamera(const char* name)
{
    if (std::find(gFrontEndCameras.begin(), gFrontEndCameras.end(), name) == gFrontEndCameras.end())
        gFrontEndCameras.emplace_back(name);
    if (ICEContext* fe = ICEContextList::FindByNumber(ICE::kContextFE))
        fe->FindOrAddGroup(bStringHash(ICEFrontEndKeyName(name).c_str()));
}

// Returns the live list, not a copy; a later registration can invalidate iterators into it.
const std::vector<std::string>& ICEGenericCameraNames()
{
    return gGenericCameras;
}

const std::vector<std::string>& ICEFrontEndCameraNames()
{
    return gFrontEndCameras;
}

void ICEStartGameSide()
{
    ICEManager::Init();
    // The timer doubles as the mark of a finished start, so repeated calls install nothing twice.
    if (ICEManager::GetTimer() != nullptr)
        return; // started already
    ICEManager::InstallTimer(new User_ICETimer);
    ICEManager::InstallSceneManager(new User_ICESceneManager);
    ICEManager::InstallGenericManager(new User_ICEGenericManager);
    // Has to follow the installation of the generic manager, which it fetches back from
    // ICEManager.
    ICEManager::GetGenericManager()->CreateGroups();
    ICEManager::InstallWorldManager(new User_ICEWorldManager);
    ICEAddUserChannels(ICEManager::GetChannels());
}
