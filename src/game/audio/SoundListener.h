#pragma once
// The sound listeners: once per frame, for each of the two players, the frame the 3-D sounds are
// heard in, taken from the player's view camera and the player's car (its car sound state's car
// snapshot). The 3-D position controllers compare their sounds' places with these records; two
// functions measure the distance from a point to the nearest listener camera.
//
// The cameras are read through `Sound::ListenerCameraSource`; the built-in source reads the render
// views 1 and 2 and their first camera mover. Tests install their own.
#include "game/core/math/bVector.h"

#include <cstdint>

class QvXCar;

namespace Sound {

// A camera as the listeners see it: world position, unit facing direction, velocity.
struct ListenerCamera {
    const void* identity = nullptr; // the camera object (never dereferenced)
    bVector3 position{};
    bVector3 facing{1.0f, 0.0f, 0.0f};
    bVector3 velocity{};
};

class ListenerCameraSource {
public:
    virtual ~ListenerCameraSource() = default;
    // The camera of the first camera mover of view 1 or 2; false when the view has none.
    virtual bool ViewCamera(int view, ListenerCamera* camera);
    // True while exactly one player view is shown (both players then listen through view 1).
    virtual bool SinglePlayerView();
    // The first camera mover of the first view: its type (1 the driving camera) and its view
    // index; false when there is none.
    virtual bool FirstViewMover(int* type, int* viewIndex);
    // The track-car action's mode number the camera code publishes for the first player.
    virtual int TrackCarMode() { return 0; }
};
// The installed source (the built-in one while none is installed); returns the previous one.
ListenerCameraSource& GetListenerCameraSource();
ListenerCameraSource* SetListenerCameraSource(ListenerCameraSource* source);

struct ListenerState {
    const void* Camera = nullptr;
    int32_t CameraMode = 0;
    int32_t PreviousCameraMode = 0;
    float CarSpeed = 0.0f;
    QvXCar* CarState = nullptr;
    bVector3 CameraPosition{};
    bVector3 CameraFacing{};
    bVector2 CameraFacing2D{1.0f, 0.0f};
    bVector2 CameraPosition2D{};
    bVector2 CarPosition2D{};
    bVector3 CarPosition{};
    bVector2 CarFacing2D{1.0f, 0.0f};
    bVector3 CarVelocity{};
    bVector3 CarForward{1.0f, 0.0f, 0.0f};
    bVector3 CameraVelocity{};
    uint32_t LastCameraAction = 0;
};

constexpr int kListenerCount = 2;
// The two records (0 the first player, 1 the second).
ListenerState* Listeners();
ListenerState& Listener(int index);
// The number of players whose car snapshot was available in the last update.
int ListenersWithCar();
// Puts both records and the camera actions back to their start values (a new game, tests).
void ResetListeners();

// The listener update (once per frame by the sound system).
void UpdateListeners();
// The camera director's camera action of player 1 or 2 (other numbers do nothing).
void SetCameraAction(uint32_t actionKey, int playerNumber);
uint32_t CurrentCameraAction(int playerNumber);

// Distance from the camera of a camera to a point (3-D).
float DistanceTo(const ListenerCamera& camera, const bVector3& point);
// The smallest of 100000 and the distances from the point to the cameras of views 1 and 2.
float DistanceToNearestListener(const bVector3& point);

// Horizontal helpers shared with the position controllers: the normalised 2-D vector ((1, 0) for
// length 0), the 3-D one ((1, 0, 0) for length 0), and the 16-bit azimuth of a sound at `s` seen
// from position `p` with unit facing `f` (0 ahead, 0x4000 at the side, 0x8000 behind).
bVector2 Normalise2(float x, float y);
bVector3 Normalise3(const bVector3& v);
uint32_t Azimuth(const bVector2& s, const bVector2& p, const bVector2& f);

// Name keys of the camera actions the listener classifies.
uint32_t ActionDriveKey();
uint32_t ActionTrackCarKey();
uint32_t ActionIceKey();

} // namespace Sound
