#pragma once
// What the mission status reaches of the rest of the game: the message ports, the simulation
// clock, the route guidance, the first local player and its vehicle, the police manager, the
// encounter manager, the screen effects, the camera, the HUD and the UI timer. The default set
// reaches the game where the game offers the operation and answers neutrally where it does not
// yet; tests install a recording set through GMissionStatus::SetServices.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimHandles.h"

#include <cstdint>

class ISimable;
class GRuntimeInstance;
class IEventParameters;
namespace Pellian {
struct Message;
}

class GMissionStatusServices {
public:
    virtual ~GMissionStatusServices() = default;

    // ---- messages, events, clock ----
    // Queued send of `message` to the port with the name key `port`; immediate send.
    virtual void Post(Pellian::Message* message, uint32_t port);
    virtual void SendNow(Pellian::Message* message, uint32_t port);
    // The simulation time in seconds.
    virtual float GetSimTime();
    // The stimulus goes to the event-sequence engine of the activity, when it has one.
    virtual void ProcessStimulus(GRuntimeInstance* activity, uint32_t stimulus, float time, int kind);
    // The cop camera toggle event (EToggleCopCam) with `value`, performed at once.
    virtual void ToggleCopCam(int value);

    // ---- the race database ----
    // The mission parameters whose collection key equals `key`, or null.
    virtual IEventParameters* FindMissionParameters(uint32_t key);

    // ---- route guidance ----
    virtual bool HasGps();
    // Guidance to an object or to a point, with the arrival radius and the two flags.
    virtual void EngageGpsToObject(ISimable* object, float radius, bool flag1, bool flag2);
    virtual void EngageGpsToPoint(const bVector3& point, float radius, bool flag1, bool flag2);
    virtual void DisengageGps();

    // ---- the first local player and the player vehicle list ----
    // The first local player's simulation object, null without one.
    virtual ISimable* GetPlayerObject();
    // Whether the player object answers false to its render readiness query.
    virtual bool IsPlayerRenderPending();
    // The handle of the first vehicle of the player vehicle list, 0 without one.
    virtual HSIMABLE GetFirstPlayerVehicle();
    // Places the object's vehicle on the ground at the position, facing the direction (snapped).
    virtual void PlaceOnGround(ISimable* object, const bVector3& position, const bVector3& direction);
    // The settings a mission may change go back: the three factors 1.0, the switch off, the
    // perpetrator value 0.
    virtual void ResetPlayerMissionSettings();
    // The damageable interface of the vehicle receives `on` through its switch setter.
    virtual void SetVehicleDamageable(HSIMABLE vehicle, bool on);

    // ---- police, encounters ----
    // Every pursuit ends, the hold on spawning new cops is cleared.
    virtual void EndAllPursuits();
    virtual void SetCopSpawnHold(bool hold);
    // The simulation handle of the encounter vehicle whose name hashes to `nameHash`; false when
    // the encounter manager is absent or knows no such vehicle.
    virtual bool FindEncounterVehicle(uint32_t nameHash, HSIMABLE* handle);

    // ---- screen, camera, HUD, UI ----
    // Effect `effect` of the first visual treatment at `intensity`, with its flag.
    virtual void StartVisualEffect(int effect, float intensity, bool flag);
    // Raises the render event's skip-frame count to at least `frames`.
    virtual void HoldRendering(int frames);
    // The UI runtime manager's timer: Start(a, b) and StartAlternate(seconds, b).
    virtual void StartUiTimer(int a, int b);
    virtual void StartUiTimerAlternate(float seconds, int b);
    // Resets the camera that follows the vehicle.
    virtual void ResetFollowCamera(HSIMABLE vehicle);
    // The first player's HUD (when it exists) resets its mission display record.
    virtual void ResetHudMissionDisplay();
};
