#pragma once
// What the race status and its racer records reach of the rest of the game: the message ports,
// the opponent manager's answers about a racer's opponent, the racer's vehicle, the data layer's
// event flag, the online session and the global random seed. Tests install a recording set; the
// default set reaches the game where the game offers the operation and answers neutrally where it
// does not yet.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimHandles.h"

#include <cstddef>
#include <cstdint>

class IRacerInfo;
class ISimable;
class GRuntimeInstance;
namespace Pellian {
struct Message;
}

class GRaceServices {
public:
    virtual ~GRaceServices() = default;

    // ---- messages ----
    // Queued send of `message` to the port with the name key `port`.
    virtual void Post(Pellian::Message* message, uint32_t port);
    // `message` delivered to the port's handlers at once, before the call returns.
    virtual void SendNow(Pellian::Message* message, uint32_t port);

    // ---- the opponent of a racer (looked up by its key in the opponent manager) ----
    virtual bool HasOpponent(uint32_t opponentKey);
    virtual bool IsHumanOpponent(uint32_t opponentKey);
    virtual bool IsLocalOpponent(uint32_t opponentKey);
    // A computer opponent driven on this machine.
    virtual bool IsLocalArtificialOpponent(uint32_t opponentKey);
    // 1 or 2 in a cops-and-robbers event, else 0; 0 without opponent.
    virtual int GetOpponentTeam(uint32_t opponentKey);
    // Whether the object is the simulation object of one of the local players.
    virtual bool IsLocalPlayerObject(ISimable* object);

    // ---- simulation objects ----
    virtual ISimable* Resolve(HSIMABLE handle);
    virtual bVector3 GetPosition(ISimable* object);
    virtual bVector3 GetLinearVelocity(ISimable* object);
    virtual bVector3 GetForwardVector(ISimable* object);
    virtual float GetRigidBodySpeed(ISimable* object);
    // Every vehicle's simulation object (the vehicle list), at most `capacity` into `out`.
    virtual int GetVehicleObjects(ISimable** out, int capacity);
    // Every vehicle whose perpetrator counts into one of the `count` racer records from `first`
    // forgets it (the records are about to go while the cars, the player's above all, drive on).
    virtual void ForgetRacerRecords(const IRacerInfo* first, int count, size_t stride);

    // ---- the racer's vehicle (nothing without one) ----
    virtual bool HasVehicle(ISimable* object);
    virtual void Launch(ISimable* object);
    virtual void SetHold(ISimable* object, bool on);
    virtual void PlaceOnGround(ISimable* object, const bVector3& position, const bVector3& facing);
    virtual void SetSpeed(ISimable* object, float speed);
    virtual float GetForwardSpeed(ISimable* object);
    virtual void ForceControl(ISimable* object, int control);
    virtual void EndForceControl(ISimable* object);
    virtual bool IsActive(ISimable* object);
    virtual void SetActive(ISimable* object, bool on);
    virtual bool IsAnimating(ISimable* object);
    virtual void ResetBody(ISimable* object);
    virtual bool IsRacerReady(ISimable* object);
    virtual void RestartAt(ISimable* object, const bVector3& position, const bVector3& facing, float pursuit,
                           float speed);
    virtual void SetDamageDisabled(ISimable* object, bool disabled);
    virtual void Repair(ISimable* object);
    virtual float GetHeat(ISimable* object);
    // The vehicle AI: whether there is one, its activity answer, clearing and filling its target
    // record (the navigator's pending path search is cancelled with the fill), and the human AI.
    virtual bool HasVehicleAI(ISimable* object);
    virtual bool IsAIActive(ISimable* object);
    virtual void ClearAITarget(ISimable* object);
    virtual void SetAITarget(ISimable* object, const bVector3& position, const bVector3& facing);
    virtual void EnableHumanAI(ISimable* object, bool on);
    // The shortcut id of the road segment the vehicle AI is on (-1 on ordinary roads); false
    // without a vehicle AI on a segment.
    virtual bool GetRoadShortcut(ISimable* object, int16_t* shortcut);
    // A passing move's style points for the player's car that passed into `place` (1-based):
    // the style-point record's overtake points, queued as an award of type 31 + place, count 1.
    virtual void AwardPassingStylePoints(ISimable* player, int place);

    // ---- the game around the race ----
    // The data layer's "event in progress" value (3023).
    virtual bool IsEventActive();
    // An online game session is active.
    virtual bool IsOnlineActive();
    // A float in [0, 1) on the global random seed.
    virtual float RandomFloat();
    // The player's name for a racer record: empty when none is known.
    virtual const char* GetPlayerName();

    // The installed services (the default ones when none is installed); null restores them.
    static GRaceServices& Get();
    static void Install(GRaceServices* services);
};
