#pragma once
// What the race observers reach of the rest of the game: the message ports, the game clock, the
// racers' vehicles (rigid body, vehicle AI and its road navigator, pursuit state), the road
// network's segments, route guidance, the race activity's stimuli, the HUD's flashers, localized
// texts and UI sounds, the player camera and visual treatment, the event's pick-up and drop-off
// triggers, the opponents, the gameplay event object and the peers. Vehicles are named by their
// simulation handles. The default set reaches the game; tests install a recording set.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimHandles.h"

#include <cstdint>
#include <vector>

class GEvent;
class IEventParameters;
class OLMSG_UpdatePursuit;
namespace Pellian {
struct Message;
}

// A vehicle's rigid body as the observers read it.
struct GObserverBody {
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 forward{1.0f, 0.0f, 0.0f};
    bVector3 velocity{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
};

// An opponent of the opponent manager as the cops-and-robbers observer needs it.
struct GObserverOpponent {
    uint32_t key = 0;
    int team = 0;
    HSIMABLE vehicle = 0;
};

// A road segment found by a navigator placed at a point: its id and its 16-bit length.
struct GObserverRoadSegment {
    int id = -1;
    uint16_t length = 0;
};

class GObserverServices {
public:
    virtual ~GObserverServices() = default;

    // ---- messages and time ----
    // Queued send (event queue 0) and immediate send of a message to the port with the name key.
    virtual void Post(Pellian::Message* message, uint32_t port);
    virtual void SendNow(Pellian::Message* message, uint32_t port);
    // The game clock in seconds (1/4000-second ticks × 0.00025).
    virtual float Now();
    // bRandom(range) on the global seed.
    virtual int Random(int range);

    // ---- vehicles ----
    // The rigid body of the vehicle; false without object or body.
    virtual bool GetBody(HSIMABLE vehicle, GObserverBody* out);
    // The object has an IVehicle with a vehicle AI.
    virtual bool HasVehicleAI(HSIMABLE vehicle);
    // The object is a player's.
    virtual bool IsPlayerObject(HSIMABLE vehicle);
    virtual void ClearAITarget(HSIMABLE vehicle);
    virtual void SetAITarget(HSIMABLE vehicle, HSIMABLE target);
    virtual void SetAIGoal(HSIMABLE vehicle, uint32_t goalKey);
    // The AI's position and heading; false without an AI.
    virtual bool GetAIPose(HSIMABLE vehicle, bVector3* position, bVector3* heading);
    // The AI road navigator's direction; false without one.
    virtual bool GetNavigatorDirection(HSIMABLE vehicle, bVector3* out);
    // The AI navigator is on a segment with any of the flag bits.
    virtual bool IsNavigatorOnFlaggedSegment(HSIMABLE vehicle, uint32_t flags);
    virtual void SetNavigatorPaired(HSIMABLE vehicle, bool paired);
    // The AI's exemption query.
    virtual bool IsAIExempt(HSIMABLE vehicle);
    // The vehicle's pursuit state bits 0xF000 set or cleared.
    virtual void SetPursuitBits(HSIMABLE vehicle, bool on);

    // ---- the road network ----
    // A navigator in branch mode 2 and navigation mode 4 placed at the point and heading; false
    // when it finds no segment.
    virtual bool FindRoadSegment(const bVector3& position, const bVector3& heading, GObserverRoadSegment* out);
    // The segment's curve at t (0..1): point and tangent; false for an unknown segment.
    virtual bool EvaluateRoadSegment(int segment, float t, bVector3* point, bVector3* tangent);

    // ---- guidance, the race activity, the HUD ----
    virtual void EngageGps(HSIMABLE target);
    virtual void DisengageGps();
    // The stimulus with the name's hash to the race activity's sequence engine (kind 2).
    virtual void SendStimulus(const char* name);
    // The event's winning gap in metres (0 without race parameters).
    virtual float GetWinningGap(IEventParameters* parameters);
    // "hud_flasher_constants" / CloseToWinRatio (0 when absent).
    virtual float ReadCloseToWinRatio();
    // The localized text of a key ("" without).
    virtual const char* Localize(uint32_t key);
    // EFlasherGeneric queued on the first local player's HUD.
    virtual void Flash(const char* text, uint32_t style, uint32_t icon, uint32_t mode, uint32_t list,
                       uint32_t priority);
    // A UI sound by name (the string hash of the name).
    virtual void PlayUISound(const char* name);
    // The camera mode of player 1's camera view.
    virtual void SetPlayerCameraMode(bool on);
    // The first visual treatment's main effect intensity.
    virtual void SetVisualTreatmentIntensity(float intensity);

    // ---- the event's points ----
    // The trigger collection keys of the event's `PickUps` (or `DropOffs`).
    virtual std::vector<uint32_t> GetPointKeys(IEventParameters* parameters, bool dropOffs);
    // The trigger instance exists; its position.
    virtual bool GetTriggerPosition(uint32_t triggerKey, bVector3* position);
    virtual void ToggleTrigger(uint32_t triggerKey, bool markIcon);
    virtual void DeactivateTrigger(uint32_t triggerKey);

    // ---- opponents, the event object, the peers ----
    // Every opponent in key order.
    virtual std::vector<GObserverOpponent> GetOpponents();
    // The first local player's vehicle (0 without).
    virtual HSIMABLE GetLocalPlayerVehicle();
    virtual GEvent* GetEvent();
    // Queues the pursuit data for the peers.
    virtual void SendPursuitUpdate(const OLMSG_UpdatePursuit& message);

    static GObserverServices& Get();
    // Null restores the default set.
    static void Install(GObserverServices* services);
};
