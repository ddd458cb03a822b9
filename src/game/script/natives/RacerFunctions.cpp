// Script functions that translate between racer indexes (from 1) and simulation objects, read racer
// records, drive cars (their AI, force-stop flags, the player's controls, damage) and measure
// simulation objects. An index outside 1 ... racer count (0 ... count - 1 for the Racer table), a
// missing race status, object or interface answers 0, false or null and changes nothing.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/core/UCrc32.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/script/ScriptNatives.h"

namespace GameCore::Lua::Natives {

namespace {

// Fetched again on each call, so no function here keeps a race status from an earlier call. Null
// means there is no race status, and the callers test for it before use.
IRaceStatus* Race() { return Seam<IGameplay>::Get().RaceStatus(); }

// The record of script racer index `n` (from 1), or null.
IRacerInfo* RacerAt(int n)
{
    IRaceStatus* race = Race();
    if (race == nullptr || n < 1 || n > race->GetRacerCount())
        return nullptr;
    // Scripts count from 1 and the race status from 0. With 4 racers, n = 4 reads record 3, while
    // n = 0 and n = 5 have already been answered with null.
    return race->GetRacer(n - 1);
}

// Goes from an object to its record by asking the race status, so callers that hold an object need
// no index. A null object is accepted, which lets callers pass on GetSimable() untested.
IRacerInfo* RacerOf(ISimable* object)
{
    IRaceStatus* race = Race();
    return race != nullptr && object != nullptr ? race->GetRacerInfo(object) : nullptr;
}

// The object's position: its rigid body's, the origin without one.
bVector3 PositionOf(ISimable* object)
{
    IRigidBody* body = object->GetRigidBody();
    // The body and its position pointer are tested separately, and either one missing gives the
    // origin. The object itself is not tested: callers must rule out null first.
    const bVector3* p = body != nullptr ? body->GetPosition() : nullptr;
    return p != nullptr ? *p : bVector3{0.0f, 0.0f, 0.0f};
}

// The first local player (which = 0) or the last one (any other value), or null.
IPlayer* LocalPlayerAt(int which)
{
    const int count = PlayerList::Count(PLAYER_LOCAL);
    if (count <= 0)
        return nullptr;
    // With 3 local players, which = 0 gives entry 0, and which = 1 or 7 gives entry 2. With a
    // single player both choices give the same one.
    return PlayerList::At(PLAYER_LOCAL, which == 0 ? 0 : count - 1);
}

// Interface I on the simulation object of a racer record, or null.
template <typename I>
I* OnRacer(IRacerInfo* racer)
{
    // A null record is accepted so that a lookup can be passed straight in, as in
    // OnRacer<IVehicle>(RacerAt(n)). The caller then tests only the final pointer.
    ISimable* object = racer != nullptr ? racer->GetSimable() : nullptr;
    return object != nullptr ? FindSibling<I>(object) : nullptr;
}

// The record at `index` (from 0, as the Racer table counts), or null.
IRacerInfo* RecordAt(int index)
{
    IRaceStatus* race = Race();
    // Valid indexes lie one lower than in RacerAt: with 4 racers they are 0 to 3, so index 2 here
    // is the racer that scripts call 3 elsewhere.
    if (race == nullptr || index < 0 || index >= race->GetRacerCount())
        return nullptr;
    return race->GetRacer(index);
}

// The vehicle AI of an object's vehicle, or null.
IVehicleAI* VehicleAIOf(ISimable* object)
{
    // The AI is reached through the vehicle interface, so an object that is no vehicle and a
    // vehicle without an AI both end in null.
    IVehicle* vehicle = object != nullptr ? FindSibling<IVehicle>(object) : nullptr;
    return vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
}

// The driving controls of the human player's vehicle, or null.
IVehicleInput* PlayerInput()
{
    IVehicle* vehicle = PlayerVehicle();
    return vehicle != nullptr ? FindSibling<IVehicleInput>(vehicle) : nullptr;
}

// Does the work of ForceAIControl and ClearAIControl on the object of the player that
// LocalPlayerAt picks.
void SetAIControl(int which, bool on)
{
    IPlayer* player = LocalPlayerAt(which);
    ISimable* object = player != nullptr ? player->GetSimable() : nullptr;
    IHumanAI* human = object != nullptr ? FindSibling<IHumanAI>(object) : nullptr;
    // The switch is made only when the state differs, so a script may repeat its request without
    // switching the driver again.
    if (human != nullptr && human->IsAIDriving() != on)
        human->SetAIDriving(on, false);
}

} // namespace

// The inverse of GetRacerElement, done by a search through the records. Not found is -1, and
// passing that back as an index is harmless, because RacerAt refuses anything below 1.
int GetRacerIndex(ISimable* object)
{
    IRaceStatus* race = Race();
    if (race == nullptr || object == nullptr)
        return -1;
    for (int i = 0; i < race->GetRacerCount(); ++i) {
        IRacerInfo* racer = race->GetRacer(i);
        // The first match wins: a hit on record 2 answers 3, the index RacerAt turns back into
        // record 2.
        if (racer != nullptr && racer->GetSimable() == object)
            return i + 1;
    }
    return -1;
}

ISimable* GetRacerElement(int n)
{
    IRacerInfo* racer = RacerAt(n);
    return racer != nullptr ? racer->GetSimable() : nullptr;
}

ISimable* GetPlayerElement(int which)
{
    IPlayer* player = LocalPlayerAt(which);
    return player != nullptr ? player->GetSimable() : nullptr;
}

// Compares the object with that of each local player, so in split screen either player's car
// answers true.
bool PlayerIsLocal(ISimable* object)
{
    // Null must be refused before the loop: a local player who has no object at the moment would
    // otherwise match it.
    if (object == nullptr)
        return false;
    for (int i = 0; i < PlayerList::Count(PLAYER_LOCAL); ++i) {
        IPlayer* player = PlayerList::At(PLAYER_LOCAL, i);
        if (player != nullptr && player->GetSimable() == object)
            return true;
    }
    return false;
}

// Also the highest index RacerAt accepts, so a script can loop from 1 to this number. Without a
// race the loop has nothing to do.
int GetNumRacers()
{
    IRaceStatus* race = Race();
    return race != nullptr ? race->GetRacerCount() : 0;
}

GRuntimeInstance* GetRacerCharacter(int n)
{
    IRacerInfo* racer = RacerAt(n);
    return racer != nullptr ? racer->GetCharacter() : nullptr;
}

// An unknown racer gives 0, which a script cannot tell from a racer whose record holds 0.
float GetRacerPctComplete(int n)
{
    IRacerInfo* racer = RacerAt(n);
    return racer != nullptr ? racer->GetPctComplete() : 0.0f;
}

float GetLeadingDistance(ISimable* object, ISimable* other)
{
    (void)other;
    IRacerInfo* racer = RacerOf(object);
    return racer != nullptr ? racer->GetLeadingDistance() : 0.0f;
}

float TimePlayerFacingWrongWay()
{
    // The chain runs from player to object to record. RacerOf takes a null object, so a player
    // without a car gives 0 as well.
    IPlayer* player = FirstLocalPlayer();
    IRacerInfo* racer = player != nullptr ? RacerOf(player->GetSimable()) : nullptr;
    return racer != nullptr ? racer->GetWrongWayTime() : 0.0f;
}

void DetachCameraFromRacer(ISimable* object)
{
    if (IRacerInfo* racer = RacerOf(object))
        racer->SetCameraDetached(true);
}

void SetRacerLapsLeft(int n, int laps)
{
    // The record is looked up and left as it is: no laps-left state is kept per racer.
    (void)RacerAt(n);
    (void)laps;
}

// Driver class 0 is what counts as human. A racer without a vehicle answers false, just like one
// with another driver class.
bool RacerIsHuman(int n)
{
    IVehicle* vehicle = OnRacer<IVehicle>(RacerAt(n));
    return vehicle != nullptr && vehicle->GetDriverClass() == 0;
}

// Has two separate effects: it moves the target of the racer's AI to the trigger, and, when the
// racer is the first local player, makes the trigger the race's next checkpoint position.
void SetRacerGoal(int n, GRuntimeInstance* trigger)
{
    IRaceStatus* race = Race();
    IRacerInfo* racer = RacerAt(n);
    ISimable* object = racer != nullptr ? racer->GetSimable() : nullptr;
    if (race == nullptr || trigger == nullptr || object == nullptr)
        return;
    if (IVehicleAI* ai = FindSibling<IVehicleAI>(object)) {
        bVector3 position{0.0f, 0.0f, 0.0f};
        bVector3 direction{0.0f, 0.0f, 0.0f};
        trigger->GetPosition(&position);
        trigger->GetDirection(&direction);
        if (AITarget* target = ai->GetTarget())
            target->SetTargetPoint(position, direction, false);
        // Cancelled after the target has moved, so that no search begun for the previous goal goes
        // on. This happens even when the AI has no target object.
        ai->CancelPathSearch();
    }
    IPlayer* player = object->GetPlayer();
    // The null test is needed: for an object without a player, in a game without a local player,
    // the comparison alone would be null against null and succeed.
    if (player != nullptr && player == FirstLocalPlayer())
        race->SetNextCheckpointPos(trigger);
}

// Takes the Racer table's index, which starts at 0: index 0 stops the racer for whom GetRacerIndex
// answers 1.
void RacerForceCoast(int index)
{
    if (IVehicle* vehicle = OnRacer<IVehicle>(RecordAt(index)))
        vehicle->SetForceStop(4);
}

// Hands the vehicle's whole current force-stop value back for clearing, so flags set elsewhere go
// too, not only the one from RacerForceCoast.
void RacerEndForceStop(int index)
{
    if (IVehicle* vehicle = OnRacer<IVehicle>(RecordAt(index)))
        vehicle->ClearForceStop(vehicle->GetForceStop());
}

void ForceAIControl(int which) { SetAIControl(which, true); }

void ClearAIControl(int which) { SetAIControl(which, false); }

// Like gas, brake and handbrake below, the script's number is passed on without clamping.
void PlayerSteer(float value)
{
    if (IVehicleInput* input = PlayerInput())
        input->SetControlSteering(value);
}

void PlayerGas(float value)
{
    if (IVehicleInput* input = PlayerInput())
        input->SetControlGas(value);
}

void PlayerBrake(float value)
{
    if (IVehicleInput* input = PlayerInput())
        input->SetControlBrake(value);
}

void PlayerHandBrake(float value)
{
    if (IVehicleInput* input = PlayerInput())
        input->SetControlHandBrake(value);
}

// The control is a switch, not an amount: 0 turns it off, and any other value, 0.01 as well as 1,
// turns it on.
void PlayerNOS(float value)
{
    if (IVehicleInput* input = PlayerInput())
        input->SetControlNOS(value != 0.0f);
}

// Gives the vehicle's own speed value without the conversion that GetSimableSpeedKmh applies to a
// body's speed.
float PlayerGetSpeed()
{
    IVehicle* vehicle = PlayerVehicle();
    return vehicle != nullptr ? vehicle->GetSpeed() : 0.0f;
}

void BlowEngine(ISimable* object)
{
    if (IEngineDamage* engine = object != nullptr ? FindSibling<IEngineDamage>(object) : nullptr)
        engine->Blow();
}

void ResetRacerDamage()
{
    IRaceStatus* race = Race();
    if (race == nullptr)
        return;
    for (int i = 0; i < race->GetRacerCount(); ++i) {
        IRacerInfo* racer = race->GetRacer(i);
        ISimable* object = racer != nullptr ? racer->GetSimable() : nullptr;
        // A racer without an object or a damage interface is passed over, and the loop goes on
        // with the next one.
        if (IDamageable* damage = object != nullptr ? FindSibling<IDamageable>(object) : nullptr)
            damage->Repair();
    }
}

void SetVehicleOnGround(ISimable* object, float x, float y, float z, float dx, float dy, float dz)
{
    if (IVehicle* vehicle = object != nullptr ? FindSibling<IVehicle>(object) : nullptr)
        vehicle->PlaceOnGround(bVector3{x, y, z}, bVector3{dx, dy, dz}, true);
}

void SetAIGoal(ISimable* object, const char* goal)
{
    // The AI receives the hash of the goal's name, not the text, so spelling and case must match
    // the name the AI knows. A null name is stopped before it is hashed.
    IVehicleAI* ai = VehicleAIOf(object);
    if (ai != nullptr && goal != nullptr)
        ai->SetGoal(UCrc32::HashString(goal));
}

bool IsOnHighway(ISimable* object)
{
    IVehicleAI* ai = VehicleAIOf(object);
    return ai != nullptr && ai->IsInZone();
}

float GetSimableSpeedKmh(ISimable* object)
{
    IRigidBody* body = object != nullptr ? object->GetRigidBody() : nullptr;
    // The factor turns metres per second into kilometres per hour: 10 becomes 10 * 3600 / 1000 =
    // 36.
    return body != nullptr ? body->GetSpeed() * 3600.0f / 1000.0f : 0.0f;
}

// A missing object or instance gives 0, so a script testing for nearness should make sure that
// both exist. An object without a body is measured from the origin.
float SimableDistance(ISimable* object, GRuntimeInstance* instance)
{
    if (object == nullptr || instance == nullptr)
        return 0.0f;
    const bVector3 a = PositionOf(object);
    bVector3 b{0.0f, 0.0f, 0.0f};
    instance->GetPosition(&b);
    return bPointDistance(&a, &b);
}

float SimableDistance2(ISimable* a, ISimable* b)
{
    if (a == nullptr || b == nullptr)
        return 0.0f;
    const bVector3 pa = PositionOf(a);
    const bVector3 pb = PositionOf(b);
    return bPointDistance(&pa, &pb);
}

// The result is the dot product of the two directions, not an angle. For vectors of length 1 it is
// 1 when they point the same way, 0 at right angles and -1 when opposed.
float SimableAngle(ISimable* object, GRuntimeInstance* instance)
{
    IRigidBody* body = object != nullptr ? object->GetRigidBody() : nullptr;
    if (body == nullptr || instance == nullptr)
        return 0.0f;
    bVector3 forward{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
    body->GetForwardVector(&forward);
    instance->GetDirection(&direction);
    return forward.x * direction.x + forward.y * direction.y + forward.z * direction.z;
}

} // namespace GameCore::Lua::Natives
