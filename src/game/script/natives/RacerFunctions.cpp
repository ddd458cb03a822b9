// Script functions that translate between racer indexes (from 1) and simulation objects, read racer
// records and measure simulation objects. An index outside 1 ... racer count, a missing race status
// or a missing object answers 0, false or null and changes nothing.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "game/gameplay/IGameplay.h"
#include "game/script/ScriptNatives.h"

namespace GameCore::Lua::Natives {

namespace {

IRaceStatus* Race() { return Seam<IGameplay>::Get().RaceStatus(); }

// The record of script racer index `n` (from 1), or null.
GRacerInfo* RacerAt(int n)
{
    IRaceStatus* race = Race();
    if (race == nullptr || n < 1 || n > race->GetRacerCount())
        return nullptr;
    return race->GetRacer(n - 1);
}

GRacerInfo* RacerOf(ISimable* object)
{
    IRaceStatus* race = Race();
    return race != nullptr && object != nullptr ? race->GetRacerInfo(object) : nullptr;
}

// The object's position: its rigid body's, the origin without one.
bVector3 PositionOf(ISimable* object)
{
    IRigidBody* body = object->GetRigidBody();
    const bVector3* p = body != nullptr ? body->GetPosition() : nullptr;
    return p != nullptr ? *p : bVector3{0.0f, 0.0f, 0.0f};
}

} // namespace

int GetRacerIndex(ISimable* object)
{
    IRaceStatus* race = Race();
    if (race == nullptr || object == nullptr)
        return -1;
    for (int i = 0; i < race->GetRacerCount(); ++i) {
        GRacerInfo* racer = race->GetRacer(i);
        if (racer != nullptr && racer->GetSimable() == object)
            return i + 1;
    }
    return -1;
}

ISimable* GetRacerElement(int n)
{
    GRacerInfo* racer = RacerAt(n);
    return racer != nullptr ? racer->GetSimable() : nullptr;
}

ISimable* GetPlayerElement(int which)
{
    const int count = PlayerList::Count(PLAYER_LOCAL);
    if (count <= 0)
        return nullptr;
    IPlayer* player = PlayerList::At(PLAYER_LOCAL, which == 0 ? 0 : count - 1);
    return player != nullptr ? player->GetSimable() : nullptr;
}

bool PlayerIsLocal(ISimable* object)
{
    if (object == nullptr)
        return false;
    for (int i = 0; i < PlayerList::Count(PLAYER_LOCAL); ++i) {
        IPlayer* player = PlayerList::At(PLAYER_LOCAL, i);
        if (player != nullptr && player->GetSimable() == object)
            return true;
    }
    return false;
}

int GetNumRacers()
{
    IRaceStatus* race = Race();
    return race != nullptr ? race->GetRacerCount() : 0;
}

GRuntimeInstance* GetRacerCharacter(int n)
{
    GRacerInfo* racer = RacerAt(n);
    return racer != nullptr ? racer->GetCharacter() : nullptr;
}

float GetRacerPctComplete(int n)
{
    GRacerInfo* racer = RacerAt(n);
    return racer != nullptr ? racer->GetPctComplete() : 0.0f;
}

float GetLeadingDistance(ISimable* object, ISimable* other)
{
    (void)other;
    GRacerInfo* racer = RacerOf(object);
    return racer != nullptr ? racer->GetLeadingDistance() : 0.0f;
}

float TimePlayerFacingWrongWay()
{
    IPlayer* player = FirstLocalPlayer();
    GRacerInfo* racer = player != nullptr ? RacerOf(player->GetSimable()) : nullptr;
    return racer != nullptr ? racer->GetWrongWayTime() : 0.0f;
}

void DetachCameraFromRacer(ISimable* object)
{
    if (GRacerInfo* racer = RacerOf(object))
        racer->SetCameraDetached(true);
}

void SetRacerLapsLeft(int n, int laps)
{
    // The record is looked up and left as it is: no laps-left state is kept per racer.
    (void)RacerAt(n);
    (void)laps;
}

float GetSimableSpeedKmh(ISimable* object)
{
    IRigidBody* body = object != nullptr ? object->GetRigidBody() : nullptr;
    return body != nullptr ? body->GetSpeed() * 3600.0f / 1000.0f : 0.0f;
}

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
