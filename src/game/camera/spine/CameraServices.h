#pragma once
// What the camera directors and actions ask of the rest of the game: the local player of a view,
// the followed bodies, the pause tests, the in-game scene and cinematic state, the sound cues and
// messages they send, and the track streamer's camera table. The program installs the game's
// answers (CameraSeam.cpp); tests install a recording double; with nothing installed every answer
// is neutral (no player, nothing paused, nothing playing).
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class IVehicle;

namespace CameraAI {

struct ActionName;

// The local player whose view number is the view's.
struct ViewPlayer {
    bool hasSettings = false;
    uint32_t simable = 0; // the simable's handle; 0 without one
    uint32_t worldId = 0; // the simable's world id; 0 without one
};

// A followed body this frame.
struct BodyState {
    bMatrix4 matrix{};
    bVector3 velocity{0.0f, 0.0f, 0.0f};
    float maximumSpeed = 0.0f;
    bool grounded = false;
};

class IServices {
public:
    virtual ~IServices() = default;
    virtual bool FindPlayerForView(int view, ViewPlayer* out) { (void)view, (void)out; return false; }
    // The body with this world id, or false when it is gone or not resolved yet.
    virtual bool GetBody(uint32_t worldId, BodyState* out) { (void)worldId, (void)out; return false; }
    virtual uint32_t WorldIdOf(IVehicle* vehicle) { (void)vehicle; return 0; }
    virtual bool IsGameplayPaused() { return false; }
    virtual bool IsPausedForSim() { return false; }
    // 3 while in the front end.
    virtual int GameState() { return 0; }
    // The in-game scene: it exists, it is playing, its current scene is active, its blend query.
    virtual bool CutSceneExists() { return false; }
    virtual bool CutScenePlaying() { return false; }
    virtual bool CutSceneActive() { return false; }
    virtual bool CutSceneBlend() { return false; }
    // The cinematic system has a take request pending; starting it (for "CDActionIce").
    virtual bool IceTakePending() { return false; }
    virtual bool StartIceTake(uint32_t target) { (void)target; return false; }
    // An MMiscSound cue to the port "Snd" (at once); a fieldless message to "Gameplay" (queued).
    virtual void SendSound(int number) { (void)number; }
    virtual void PostGameplay(uint32_t messageType) { (void)messageType; }
    // The view's active camera action, for the game audio's listener.
    virtual void RecordActiveAction(int view, const ActionName& name) { (void)view, (void)name; }
    // The automatic speed-camera check of the view (may request a track-car shot).
    virtual void SpeedCameraCheck(int view) { (void)view; }
    // The track streamer's camera table: whether it is fed this frame, clearing it, an entry.
    virtual bool StreamingFeedAllowed() { return false; }
    virtual void ClearStreamingCameras() {}
    virtual void SetStreamingCamera(int entry, const bVector3& position, const bVector3& velocity,
                                    const bVector3& direction, bool driving)
    {
        (void)entry, (void)position, (void)velocity, (void)direction, (void)driving;
    }

    // ---- what the roadside, cop, showcase, race-start and mirror movers ask (render space) ----
    // A ray cast of collision kind 3 between the two points, each raised by 0.5, hits something.
    virtual bool SegmentBlocked(const bVector3& from, const bVector3& to) { (void)from, (void)to; return false; }
    // The ground height near the point (false when no ground is found).
    virtual bool GroundHeightNear(const bVector3& point, float* height) { (void)point, (void)height; return false; }
    // A road navigator (cookie trail on, navigation mode 4) placed on the road nearest `position`
    // with `heading`, advanced by `advance` metres: its point, then its two edge points. False when
    // it cannot be placed.
    virtual bool RoadAhead(const bVector3& position, const bVector3& heading, float advance, bVector3 points[3])
    {
        (void)position, (void)heading, (void)advance, (void)points;
        return false;
    }
    // The 4000 Hz game clock.
    virtual uint32_t GameClock() { return 0; }
    // Every in-game HUD shows no elements (the cop cut).
    virtual void HideHudElements() {}
    virtual void ShowHudElements() {}
    // The data layer's integer 3016 is set, or an event is running: a settled roadside shot ends.
    virtual bool ShotEndRequested() { return false; }
    // The renderer's next frame is a cut of the view: its effects take nothing from the frame
    // before, so those that carry the previous frame's picture (motion blur) start afresh. Every
    // camera that puts the view somewhere else asks for it here (shots, the driving cameras'
    // jumps and look-back, the in-game camera editor's takes).
    virtual void RequestCameraCut() {}
    // The view's camera jiggle applied to a view matrix.
    virtual void ApplyViewJiggle(int view, bMatrix4* matrix) { (void)view, (void)matrix; }
    // The racers of the race status (false when there is none), for the showcase side test.
    struct Racer {
        bMatrix4 matrix{};                   // simulation space
        bVector3 velocity{0.0f, 0.0f, 0.0f}; // simulation space
        bool isPlayer = false;               // the racer's simable reports an owner
        int32_t side = 0;
    };
    virtual int GetRacers(Racer* out, int capacity) { (void)out, (void)capacity; return -1; }
};

IServices& Services();
// Installs `services` (null: the neutral answers) and returns what was installed.
IServices* InstallServices(IServices* services);

// The body with this world id as a traffic centre: its matrix turned back to simulation axes, rows
// side, up, forward, position (the body state's render rows are forward, left, up, position), and
// its velocity in simulation axes. False, writing nothing, while there is no such body.
bool GetBodyTrafficCenter(uint32_t worldId, bMatrix4* matrix, bVector3* velocity);

} // namespace CameraAI
