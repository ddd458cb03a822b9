#include "game/gameplay/racestatus/GRaceServices.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/math/bRandom.h"
#include "game/damage/public/IDamageModel.h"
#include "game/data/dal/DALManager.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/racestatus/GRaceRoute.h"
#include "game/world/WRoadNav.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/RaceMissionEvents.h"
#include "game/core/attrib/Database.h"
#include "game/online/public/IOnline.h"

#include <cstring>

namespace {

constexpr int32_t kDataOnlineEventRunning = 3023;
// The style-point record (its default collection) and the byte offset of its overtake points.
constexpr uint32_t kStylePointsClassKey = 0xCBB3880B;
constexpr uint32_t kOvertakePointsOffset = 88;

GRaceServices gDefaultRaceServices;
GRaceServices* gRaceServices = nullptr;

IVehicle* VehicleOf(ISimable* object) { return object != nullptr ? FindSibling<IVehicle>(object) : nullptr; }
IVehicleAI* AIOf(ISimable* object) { return object != nullptr ? FindSibling<IVehicleAI>(object) : nullptr; }

} // namespace

GRaceServices& GRaceServices::Get() { return gRaceServices != nullptr ? *gRaceServices : gDefaultRaceServices; }
void GRaceServices::Install(GRaceServices* services) { gRaceServices = services; }

void GRaceServices::Post(Pellian::Message* message, uint32_t port) { Pellian::PortMessage::Send(message, port, 0); }
void GRaceServices::SendNow(Pellian::Message* message, uint32_t port) { Pellian::PortMessage::SendNow(message, port); }

// A racer's opponent is the opponent manager's opponent of the racer's opponent key.
static GIOpponent* OpponentOf(uint32_t opponentKey)
{
    GOpponentManager* manager = GOpponentManager::Get();
    return manager != nullptr ? manager->FindByKey(int32_t(opponentKey)) : nullptr;
}
bool GRaceServices::HasOpponent(uint32_t key) { return OpponentOf(key) != nullptr; }
bool GRaceServices::IsHumanOpponent(uint32_t key) { return OpponentInterface<GIHumanOpponent>(OpponentOf(key)) != nullptr; }
bool GRaceServices::IsLocalOpponent(uint32_t key) { return OpponentInterface<GILocalOpponent>(OpponentOf(key)) != nullptr; }
bool GRaceServices::IsLocalArtificialOpponent(uint32_t key)
{
    return OpponentInterface<GILocalArtificalOpponent>(OpponentOf(key)) != nullptr;
}
int GRaceServices::GetOpponentTeam(uint32_t key)
{
    GIOpponent* opponent = OpponentOf(key);
    return opponent != nullptr ? opponent->GetTeam() : 0;
}

bool GRaceServices::IsLocalPlayerObject(ISimable* object)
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

ISimable* GRaceServices::Resolve(HSIMABLE handle) { return handle != 0 ? UCOM::FindObjectByHandle(handle) : nullptr; }

bVector3 GRaceServices::GetPosition(ISimable* object)
{
    IRigidBody* body = object != nullptr ? object->GetRigidBody() : nullptr;
    const bVector3* p = body != nullptr ? body->GetPosition() : nullptr;
    return p != nullptr ? *p : bVector3{0.0f, 0.0f, 0.0f};
}

bVector3 GRaceServices::GetLinearVelocity(ISimable* object)
{
    IRigidBody* body = object != nullptr ? object->GetRigidBody() : nullptr;
    const bVector3* v = body != nullptr ? body->GetLinearVelocity() : nullptr;
    return v != nullptr ? *v : bVector3{0.0f, 0.0f, 0.0f};
}

bVector3 GRaceServices::GetForwardVector(ISimable* object)
{
    bVector3 out{0.0f, 0.0f, 0.0f};
    if (IRigidBody* body = object != nullptr ? object->GetRigidBody() : nullptr)
        body->GetForwardVector(&out);
    return out;
}

float GRaceServices::GetRigidBodySpeed(ISimable* object)
{
    IRigidBody* body = object != nullptr ? object->GetRigidBody() : nullptr;
    return body != nullptr ? body->GetSpeed() : 0.0f;
}

int GRaceServices::GetVehicleObjects(ISimable** out, int capacity)
{
    int n = 0;
    for (int i = 0; i < VehicleList::Count(VEHICLE_ALL) && n < capacity; ++i) {
        IVehicle* vehicle = VehicleList::At(VEHICLE_ALL, i);
        ISimable* object = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
        if (object != nullptr)
            out[n++] = object;
    }
    return n;
}

void GRaceServices::ForgetRacerRecords(const IRacerInfo* first, int count, size_t stride)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(first);
    const auto* end = begin + size_t(count > 0 ? count : 0) * stride;
    ISimable* objects[64];
    const int n = GetVehicleObjects(objects, 64);
    for (int i = 0; i < n; ++i) {
        IPerpetrator* perpetrator = FindSibling<IPerpetrator>(objects[i]);
        const auto* held = perpetrator ? reinterpret_cast<const unsigned char*>(perpetrator->GetRacerInfo()) : nullptr;
        if (held != nullptr && held >= begin && held < end)
            perpetrator->SetRacerInfo(nullptr);
    }
}

bool GRaceServices::HasVehicle(ISimable* object) { return VehicleOf(object) != nullptr; }
// The racer's launch is the vehicle's launch check: a car held on the line with its engine in
// the rev band gets its perfect launch. The hold is the vehicle's own.
void GRaceServices::Launch(ISimable* object)
{
    if (IVehicle* vehicle = VehicleOf(object))
        vehicle->CheckLaunch();
}
void GRaceServices::SetHold(ISimable* object, bool on)
{
    if (IVehicle* vehicle = VehicleOf(object))
        vehicle->SetHeld(on);
}
void GRaceServices::PlaceOnGround(ISimable* object, const bVector3& position, const bVector3& facing)
{
    if (IVehicle* vehicle = VehicleOf(object))
        vehicle->PlaceOnGround(position, facing, false);
}
void GRaceServices::SetSpeed(ISimable* object, float speed)
{
    if (IVehicle* vehicle = VehicleOf(object))
        vehicle->SetSpeed(speed);
}
float GRaceServices::GetForwardSpeed(ISimable* object)
{
    IVehicle* vehicle = VehicleOf(object);
    return vehicle != nullptr ? vehicle->GetSpeed() : 0.0f;
}
// A forced stop (1) or coast (4) holds the car's input: its driver's controls are cleared and
// the car brakes, fully for a stop, half for a coast, until the force ends.
void GRaceServices::ForceControl(ISimable* object, int control)
{
    if (IVehicle* vehicle = VehicleOf(object); vehicle != nullptr && control > 0)
        vehicle->SetForceStop(uint32_t(control));
}
void GRaceServices::EndForceControl(ISimable* object)
{
    if (IVehicle* vehicle = VehicleOf(object))
        vehicle->ClearForceStop(vehicle->GetForceStop());
}
bool GRaceServices::IsActive(ISimable* object)
{
    IVehicle* vehicle = VehicleOf(object);
    return vehicle != nullptr && vehicle->IsActive();
}
void GRaceServices::SetActive(ISimable* object, bool on)
{
    if (IVehicle* vehicle = VehicleOf(object)) {
        if (on)
            vehicle->Activate();
        else
            vehicle->Deactivate();
    }
}
// A vehicle is animating while a scene moves it: its animating flag is the one the vehicle keeps
// as its simple-physics flag (the AI keeps such a car on full physics).
bool GRaceServices::IsAnimating(ISimable* object)
{
    IVehicle* vehicle = VehicleOf(object);
    return vehicle != nullptr && vehicle->IsSimplePhysics();
}
// The racer's body reset: the car body's reset hook with 0 (a car without a body is left alone).
void GRaceServices::ResetBody(ISimable* object)
{
    if (IRBVehicle* body = object != nullptr ? FindSibling<IRBVehicle>(object) : nullptr)
        body->ResetBody(0);
}
bool GRaceServices::IsRacerReady(ISimable* object) { return VehicleOf(object) != nullptr; }
// A racer goes back to the place (its racer placement: the car on the ground at the speed, its
// driving reset and the heat it had); a car without a racer is only placed.
void GRaceServices::RestartAt(ISimable* object, const bVector3& position, const bVector3& facing, float pursuit,
                              float speed)
{
    if (IRacer* racer = object != nullptr ? FindSibling<IRacer>(object) : nullptr) {
        RacerResetRecord record;
        record.position = position;
        record.direction = facing;
        record.speed = speed;
        record.heat = pursuit;
        racer->PlaceRacer(record);
        return;
    }
    if (IVehicle* vehicle = VehicleOf(object)) {
        vehicle->PlaceOnGround(position, facing, true);
        vehicle->SetSpeed(speed);
    }
}
// The car's damage switch: while it is off, the car's deformable body takes no hit.
void GRaceServices::SetDamageDisabled(ISimable* object, bool disabled)
{
    IDamageable* damage = object != nullptr ? FindSibling<IDamageable>(object) : nullptr;
    if (IAttachmentSystem* system = damage != nullptr ? damage->GetDamageSystem() : nullptr)
        system->SetDamageDisabled(disabled);
}
// The car's damage, its broken lights and windows and its engine's damage are cleared.
void GRaceServices::Repair(ISimable* object)
{
    if (IDamageable* damage = object != nullptr ? FindSibling<IDamageable>(object) : nullptr)
        damage->Repair();
}
// The heat of a car the police may chase, 0 for another.
float GRaceServices::GetHeat(ISimable* object)
{
    IPerpetrator* perpetrator = object != nullptr ? FindSibling<IPerpetrator>(object) : nullptr;
    return perpetrator != nullptr ? perpetrator->GetHeat() : 0.0f;
}
bool GRaceServices::HasVehicleAI(ISimable* object) { return AIOf(object) != nullptr; }
bool GRaceServices::IsAIActive(ISimable*) { return false; }
void GRaceServices::ClearAITarget(ISimable* object)
{
    if (IVehicleAI* ai = AIOf(object))
        if (AITarget* target = ai->GetTarget())
            target->Clear();
}
// The racer's next goal: the AI aims at it (a valid target is what makes the AI a racer that keeps
// to the race route) and drops the path search it had under way.
void GRaceServices::SetAITarget(ISimable* object, const bVector3& position, const bVector3& facing)
{
    IVehicleAI* ai = AIOf(object);
    if (ai == nullptr)
        return;
    if (AITarget* target = ai->GetTarget())
        target->SetTargetPoint(position, facing, false);
    ai->CancelPathSearch();
}
// The AI takes over the player's car (as a racer, not as traffic), or hands it back.
void GRaceServices::EnableHumanAI(ISimable* object, bool on)
{
    if (IHumanAI* human = object != nullptr ? FindSibling<IHumanAI>(object) : nullptr)
        human->SetAIDriving(on, false);
}
bool GRaceServices::GetRoadShortcut(ISimable* object, int16_t* shortcut)
{
    IVehicleAI* ai = AIOf(object);
    WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr;
    if (nav == nullptr || !nav->IsValid())
        return false;
    return GRaceRoute::SegmentShortcutId(nav->GetSegment(), shortcut);
}

void GRaceServices::AwardPassingStylePoints(ISimable* player, int place)
{
    if (player == nullptr || place < 1)
        return;
    const Attrib::Instance record(Attrib::FindCollection(kStylePointsClassKey, Attrib::kDefaultCollectionKey),
                                  nullptr);
    float points = 0.0f;
    const Attrib::Collection* c = record.GetCollection();
    const Attrib::Class* cls = c != nullptr ? c->GetClass() : nullptr;
    const auto* layout = static_cast<const uint8_t*>(record.GetLayout());
    if (layout != nullptr && cls != nullptr && kOvertakePointsOffset + 4 <= cls->GetLayoutSize())
        std::memcpy(&points, layout + kOvertakePointsOffset, 4);
    EventSys::Post<EAwardStylePoints>(0, uint32_t(player->GetHandle()), points, uint32_t(31 + place), 1u);
}

// An online race runs while the messaging is in an online mode with a game status (the data
// layer's value 3023); an online game session is active while the online layer holds a live game.
bool GRaceServices::IsEventActive()
{
    int32_t running = 0;
    return DALManager::Get().GetInt(kDataOnlineEventRunning, &running) && running != 0;
}
bool GRaceServices::IsOnlineActive() { return Seam<IOnline>::Get().IsGameActive(); }
float GRaceServices::RandomFloat() { return bRandomFloat(1.0f); }
const char* GRaceServices::GetPlayerName() { return ""; }
