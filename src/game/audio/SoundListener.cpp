// The listener records, their per-frame update from the view cameras and the player cars, the
// nearest-listener distance, and the built-in camera source over the render views.
#include "game/audio/SoundListener.h"

#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/core/UCrc32.h"
#include "game/core/math/bAngle.h"
#include "game/render/device/eView.h"
#include "game/render/device/views/eRenderViews.h"

#include <algorithm>
#include <cmath>

namespace Sound {

namespace {

ListenerCameraSource gBuiltInCameraSource;
// Null selects the built-in source. An installed source is only pointed to, so it must stay alive
// until another replaces it.
ListenerCameraSource* gCameraSource = nullptr;
ListenerState gListeners[kListenerCount];
int gListenersWithCar = 0;
uint32_t gCameraActions[kListenerCount] = {};

bVector2 Horizontal(const bVector3& v) { return bVector2{v.x, v.y}; }

// The camera of player `i`: view 1 for player 0, view 2 for player 1, view 1 for both while only
// one player view is shown.
bool PlayerCamera(int i, ListenerCamera* camera)
{
    ListenerCameraSource& source = GetListenerCameraSource();
    const int view = (i == 0 || source.SinglePlayerView()) ? 1 : 2;
    return source.ViewCamera(view, camera);
}

void FillCamera(ListenerState& r, const ListenerCamera& c)
{
    r.Camera = c.identity;
    r.CameraPosition = c.position;
    r.CameraFacing = c.facing;
    // A camera looking straight down has no horizontal facing; Normalise2 then gives (1, 0), so
    // azimuths stay defined.
    r.CameraFacing2D = Normalise2(c.facing.x, c.facing.y);
    r.CameraPosition2D = Horizontal(c.position);
}

void ClassifyCameraAction(int i, ListenerState& r)
{
    const uint32_t action = gCameraActions[i];
    // The mode is worked out only when the action changes. While the same action repeats, a new
    // driving view leaves `CameraMode` alone; an action with none of the three keys is remembered
    // but keeps the old mode.
    if (action == r.LastCameraAction)
        return;
    r.LastCameraAction = action;
    if (action == ActionDriveKey()) {
        const int view = r.CarState != nullptr ? r.CarState->DrivingCameraView : -1;
        r.CameraMode = view == 0 ? 1 : view == 1 ? 2 : 0;
    } else if (action == ActionTrackCarKey()) {
        // Only the first player asks the source, so the second gets 3 here; a source mode of 2
        // gives the first player 5.
        const int mode = i == 0 ? GetListenerCameraSource().TrackCarMode() : 0;
        r.CameraMode = (mode >= 1 && mode <= 3) ? 5 : 3;
    } else if (action == ActionIceKey()) {
        r.CameraMode = 4;
    }
}

} // namespace

// ---- the camera source over the render views ----

bool ListenerCameraSource::ViewCamera(int view, ListenerCamera* camera)
{
    const eView* v = eGetView(view);
    const eCameraMover* mover = v != nullptr ? v->GetCameraMover() : nullptr;
    const eCamera* c = mover != nullptr ? mover->GetCamera() : nullptr;
    if (c == nullptr)
        return false;
    // The camera matrix maps world to camera (row vectors): rotation rows 0-2, translation row 3.
    // The camera's place is -t R^T; it looks along column 2 of R, as the camera code keeps it.
    const bMatrix4& m = c->matrix;
    const bVector3 t{m.At(3, 0), m.At(3, 1), m.At(3, 2)};
    camera->identity = c;
    // With no rotation, a translation of (0, 0, -5) puts the camera at (0, 0, 5).
    camera->position = bVector3{-(t.x * m.At(0, 0) + t.y * m.At(0, 1) + t.z * m.At(0, 2)),
                                -(t.x * m.At(1, 0) + t.y * m.At(1, 1) + t.z * m.At(1, 2)),
                                -(t.x * m.At(2, 0) + t.y * m.At(2, 1) + t.z * m.At(2, 2))};
    camera->facing = Normalise3(bVector3{m.At(0, 2), m.At(1, 2), m.At(2, 2)});
    camera->velocity = c->velocity;
    return true;
}

bool ListenerCameraSource::SinglePlayerView() { return RenderViews::CurrentMode() < 3; }

bool ListenerCameraSource::FirstViewMover(int* type, int* viewIndex)
{
    const eView* v = eGetView(1);
    const eCameraMover* mover = v != nullptr ? v->GetCameraMover() : nullptr;
    if (mover == nullptr)
        return false;
    *type = mover->GetType();
    *viewIndex = 0; // the driving camera's own view (the movers keep no view index of their own)
    return true;
}

ListenerCameraSource& GetListenerCameraSource()
{
    return gCameraSource != nullptr ? *gCameraSource : gBuiltInCameraSource;
}

ListenerCameraSource* SetListenerCameraSource(ListenerCameraSource* source)
{
    ListenerCameraSource* previous = gCameraSource;
    gCameraSource = source;
    return previous;
}

// ---- records ----

ListenerState* Listeners() { return gListeners; }
// Out-of-range indices are pulled in: 5 gives the second record and -1 the first, so the array is
// never overrun.
ListenerState& Listener(int index) { return gListeners[std::clamp(index, 0, kListenerCount - 1)]; }
int ListenersWithCar() { return gListenersWithCar; }

void ResetListeners()
{
    for (ListenerState& r : gListeners)
        r = ListenerState();
    for (uint32_t& a : gCameraActions)
        a = 0;
    gListenersWithCar = 0;
}

uint32_t ActionDriveKey() { return UCrc32::Constant("CDActionDrive"); }
uint32_t ActionTrackCarKey() { return UCrc32::Constant("CDActionTrackCar"); }
uint32_t ActionIceKey() { return UCrc32::Constant("CDActionIce"); }

void SetCameraAction(uint32_t actionKey, int playerNumber)
{
    if (playerNumber == 1 || playerNumber == 2)
        gCameraActions[playerNumber - 1] = actionKey;
}

uint32_t CurrentCameraAction(int playerNumber)
{
    return (playerNumber == 1 || playerNumber == 2) ? gCameraActions[playerNumber - 1] : 0;
}

void UpdateListeners()
{
    gListenersWithCar = 0;
    for (int i = 0; i < kListenerCount; ++i) {
        QvXCar* state = CarSoundStates::PlayerCarState(i);
        // A skipped player keeps the record of the last successful update, here and when no camera
        // is found below; ResetListeners clears it.
        if (state == nullptr)
            continue;
        ListenerState& r = gListeners[i];
        ListenerCamera camera;
        const QvX_CarState* car = state->Car;
        if (car != nullptr) {
            // Counted before the camera is looked up, so a player with a car but no camera still
            // counts.
            ++gListenersWithCar;
            if (!PlayerCamera(i, &camera))
                continue;
            // `CarState` must be set before ClassifyCameraAction, which reads the driving view
            // through it.
            r.CarState = state;
            FillCamera(r, camera);
            r.CarPosition = car->Position();
            r.CarPosition2D = Horizontal(r.CarPosition);
            r.CameraVelocity = camera.velocity;
            r.CarForward = car->Forward();
            r.CarVelocity = car->Velocity;
            r.CarSpeed = std::sqrt(car->Velocity.x * car->Velocity.x + car->Velocity.y * car->Velocity.y +
                                   car->Velocity.z * car->Velocity.z);
            r.CarFacing2D = Normalise2(r.CarForward.x, r.CarForward.y);
            // Saved before the action is classified, so the two modes differ after a change until
            // the record is next filled.
            r.PreviousCameraMode = r.CameraMode;
            ClassifyCameraAction(i, r);
        } else {
            if (!PlayerCamera(i, &camera))
                continue;
            r.CarState = state;
            FillCamera(r, camera);
            // With no car the listener stands at the camera, at rest and facing +x, so car and
            // camera distances come out equal.
            r.CarPosition = camera.position;
            r.CarPosition2D = Horizontal(camera.position);
            r.CameraVelocity = bVector3{};
            r.CarVelocity = bVector3{};
            r.CarForward = bVector3{1.0f, 0.0f, 0.0f};
            r.CarFacing2D = bVector2{1.0f, 0.0f};
            r.CarSpeed = 0.0f;
            r.PreviousCameraMode = r.CameraMode;
            // `LastCameraAction` is only read here, so an action that arrives without a car is
            // classified once the car is back, if still current.
            if (r.LastCameraAction == ActionIceKey())
                r.CameraMode = 4;
        }
    }
}

// ---- distances ----

float DistanceTo(const ListenerCamera& camera, const bVector3& point)
{
    const bVector3 d = point - camera.position;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

float DistanceToNearestListener(const bVector3& point)
{
    float nearest = 100000.0f;
    for (int view = 1; view <= 2; ++view) {
        ListenerCamera camera;
        if (GetListenerCameraSource().ViewCamera(view, &camera))
            nearest = std::min(nearest, DistanceTo(camera, point));
    }
    return nearest;
}

// ---- geometry ----

bVector2 Normalise2(float x, float y)
{
    const float length = std::sqrt(x * x + y * y);
    // The negated test also catches a NaN length, which a plain comparison with 0 would let
    // through; (3, 4) gives (0.6, 0.8).
    if (!(length > 0.0f))
        return bVector2{1.0f, 0.0f};
    return bVector2{x / length, y / length};
}

bVector3 Normalise3(const bVector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Needed when a sound lies exactly at the listener: its radial speed is then the x part of the
    // relative velocity instead of the result of a division by zero.
    if (!(length > 0.0f))
        return bVector3{1.0f, 0.0f, 0.0f};
    return bVector3{v.x / length, v.y / length, v.z / length};
}

uint32_t Azimuth(const bVector2& s, const bVector2& p, const bVector2& f)
{
    const bVector2 n = Normalise2(s.x - p.x, s.y - p.y);
    // Rounding can push the product of two unit vectors just past 1, outside the arcsine's range.
    const float dot = std::clamp(f.x * n.x + f.y * n.y, -1.0f, 1.0f);
    const uint32_t a = bASin(dot);
    // The arcsine is a quarter turn (0x4000) for a dot of 1, 0 for 0 and minus a quarter turn for
    // -1, so the difference is 0 ahead, 0x4000 at the side and 0x8000 behind; the mask keeps 16
    // bits.
    uint32_t angle = (0x4000u - a) & 0xFFFFu;
    // The cross product tells the two sides apart. Facing (1, 0), a sound toward -y stays at
    // 0x4000, while one toward +y is mirrored to 0xFFFF - 0x4000 = 0xBFFF.
    if (f.y * n.x - f.x * n.y < 0.0f)
        angle = 0xFFFFu - angle;
    return angle;
}

} // namespace Sound

// The sound system's listener neighbours.
void SoundSystemNeighbours::UpdateListeners() { Sound::UpdateListeners(); }
bVector4 SoundSystemNeighbours::FirstListenerPosition()
{
    // Without a car snapshot this is the camera's position, as UpdateListeners fills it.
    const bVector3& p = Sound::Listener(0).CarPosition;
    return bVector4{p.x, p.y, p.z, 1.0f};
}
int SoundSystemNeighbours::FirstListenerCameraMode() { return Sound::Listener(0).CameraMode; }
