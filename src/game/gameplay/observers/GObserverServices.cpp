/*
 * Carries the race observers' requests to the rest of the game and turns the answers into plain
 * values. Callers go through Get, which returns the installed set, and Install can swap that set
 * at run time. Vehicles arrive as handles and triggers as keys; both are looked up again on each
 * call, and no pointer to them is kept between calls. Where a link in such a chain is missing,
 * queries answer false, zero or an empty list and commands do nothing, so observers need not check
 * first.
 */
#include "game/gameplay/observers/GObserverServices.h"

#include "game/ai/public/AITarget.h"
#include "game/camera/public/ICameras.h"
#include "game/ai/public/IAISystem.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/math/bRandom.h"
#include "game/core/string/bStringHash.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/FlasherEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/instances/GTrigger.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/race/GRaceAttributes.h"
#include "game/gameplay/race/GRaceParametersImpl.h"
#include "game/gameplay/public/IEventParameters.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"

#include <cmath>

namespace {
// The pointer starts at the default set, so Get can be used before any Install.
GObserverServices gDefaultObserverServices;
GObserverServices* gObserverServices = &gDefaultObserverServices;

// Hashed at compile time; GetPointKeys picks one of the two as the attribute to read.
constexpr uint32_t kObserverPickUps = UCrc32::Constant("PickUps");
constexpr uint32_t kObserverDropOffs = UCrc32::Constant("DropOffs");

// Handle 0 stands for "no vehicle" and skips the lookup. The result can be null and is meant for
// use within the current call only.
ISimable* ObserverResolve(HSIMABLE handle) { return handle != 0 ? UCOM::FindObjectByHandle(handle) : nullptr; }
// Null covers both an object without the IVehicle interface and a vehicle without an AI, so
// callers need just one test.
IVehicleAI* ObserverAI(HSIMABLE handle)
{
    IVehicle* vehicle = FindSibling<IVehicle>(ObserverResolve(handle));
    return vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
}
// The cast is unchecked: asking Find for the kTrigger kind is what makes it valid, so the kind and
// the cast type must change together.
GTrigger* ObserverTrigger(uint32_t key)
{
    return static_cast<GTrigger*>(GRuntimeInstance::Find(key, GRuntimeInstance::kTrigger));
}
} // namespace

GObserverServices& GObserverServices::Get() { return *gObserverServices; }
void GObserverServices::Install(GObserverServices* services)
{
    // Ownership is not taken: the replaced set is not deleted, and the caller must keep an
    // installed set alive until another one, or null, is installed.
    gObserverServices = services != nullptr ? services : &gDefaultObserverServices;
}

void GObserverServices::Post(Pellian::Message* message, uint32_t port) { Pellian::PortMessage::Send(message, port, 0); }
void GObserverServices::SendNow(Pellian::Message* message, uint32_t port) { Pellian::PortMessage::SendNow(message, port); }
// The product is formed in double and narrowed last. A float holds whole numbers exactly only up
// to 16,777,216, which is about 4194 seconds of ticks. Example: 10,000 ticks give 2.5 seconds.
float GObserverServices::Now() { return float(double(gFrameCounter.worldTimeTicks) * 0.00025); }
int GObserverServices::Random(int range) { return bRandom(range); }

bool GObserverServices::GetBody(HSIMABLE vehicle, GObserverBody* out)
{
    ISimable* object = ObserverResolve(vehicle);
    IRigidBody* body = object != nullptr ? object->GetRigidBody() : nullptr;
    const bVector3* position = body != nullptr ? body->GetPosition() : nullptr;
    // Object, body and position are all tested before the first write, so on false the caller's
    // struct is unchanged.
    if (position == nullptr)
        return false;
    out->position = *position;
    body->GetForwardVector(&out->forward);
    // A body without a linear velocity still counts as success; out->velocity then keeps what the
    // caller had there, which is zero in a fresh GObserverBody.
    if (const bVector3* velocity = body->GetLinearVelocity())
        out->velocity = *velocity;
    out->speed = body->GetSpeed();
    return true;
}

bool GObserverServices::HasVehicleAI(HSIMABLE vehicle) { return ObserverAI(vehicle) != nullptr; }
bool GObserverServices::IsPlayerObject(HSIMABLE vehicle)
{
    ISimable* object = ObserverResolve(vehicle);
    return object != nullptr && object->IsPlayer();
}
void GObserverServices::ClearAITarget(HSIMABLE vehicle)
{
    // An AI may have no target object, hence the second test; in that case there is nothing to
    // clear.
    if (IVehicleAI* ai = ObserverAI(vehicle))
        if (AITarget* target = ai->GetTarget())
            target->Clear();
}
void GObserverServices::SetAITarget(HSIMABLE vehicle, HSIMABLE targetVehicle)
{
    if (IVehicleAI* ai = ObserverAI(vehicle))
        if (AITarget* target = ai->GetTarget())
            target->SetTarget(ObserverResolve(targetVehicle));
}
void GObserverServices::SetAIGoal(HSIMABLE vehicle, uint32_t goalKey)
{
    if (IVehicleAI* ai = ObserverAI(vehicle))
        ai->SetGoal(goalKey);
}
bool GObserverServices::GetAIPose(HSIMABLE vehicle, bVector3* position, bVector3* heading)
{
    // Both outputs are written together or not at all.
    IVehicleAI* ai = ObserverAI(vehicle);
    if (ai == nullptr)
        return false;
    *position = ai->GetPosition();
    *heading = ai->GetForwardVector();
    return true;
}
bool GObserverServices::GetNavigatorDirection(HSIMABLE vehicle, bVector3* out)
{
    IVehicleAI* ai = ObserverAI(vehicle);
    WRoadNav* nav = ai != nullptr ? ai->GetRoadNav() : nullptr;
    // The navigator must exist and be valid before its segment number is used. On false the output
    // vector is left as it was.
    if (nav == nullptr || !nav->IsValid())
        return false;
    WRoadNetwork::GetSegmentDirection(nav->GetSegment(), out);
    return true;
}
bool GObserverServices::IsNavigatorOnFlaggedSegment(HSIMABLE vehicle, uint32_t flags)
{
    IVehicleAI* ai = ObserverAI(vehicle);
    WRoadNav* nav = ai != nullptr ? ai->GetRoadNav() : nullptr;
    RoadSegment* segment = nav != nullptr && nav->IsValid() ? WRoadNetwork::GetSegment(nav->GetSegment()) : nullptr;
    // One shared bit is enough: flags 0x6 match a segment with 0x2. With flags 0 the answer is
    // false for every segment.
    return segment != nullptr && (segment->flags & flags) != 0;
}
// The navigators' pairing and the AI's exemption belong to the AI, which offers neither yet: no
// navigator is paired and no AI is exempt.
void GObserverServices::SetNavigatorPaired(HSIMABLE vehicle, bool paired) { (void)vehicle, (void)paired; }
bool GObserverServices::IsAIExempt(HSIMABLE vehicle) { (void)vehicle; return false; }
// The vehicles offer no pursuit state bits yet.
void GObserverServices::SetPursuitBits(HSIMABLE vehicle, bool on) { (void)vehicle, (void)on; }

bool GObserverServices::FindRoadSegment(const bVector3& position, const bVector3& heading, GObserverRoadSegment* out)
{
    // Tested before a navigator is built, since there is nothing to place it on without a network.
    if (!WRoadNetwork::IsValid())
        return false;
    WRoadNav nav;
    // Both modes are set ahead of PlaceAtPoint so that they are already in force when it looks for
    // a segment.
    nav.SetBranchMode(2);
    nav.SetNavMode(4);
    nav.PlaceAtPoint(position, heading, false, 1.0f);
    RoadSegment* segment = nav.IsValid() ? WRoadNetwork::GetSegment(nav.GetSegment()) : nullptr;
    // Catches both a navigator that found no place and a segment number without a record; the
    // output then keeps its old id and length.
    if (segment == nullptr)
        return false;
    out->id = nav.GetSegment();
    out->length = segment->length;
    return true;
}
bool GObserverServices::EvaluateRoadSegment(int segment, float t, bVector3* point, bVector3* tangent)
{
    // Used purely as an existence test, so the curve is not evaluated for an unknown number. The
    // value t is passed on unclamped; keeping it within 0 to 1 is up to the caller.
    if (WRoadNetwork::GetSegment(segment) == nullptr)
        return false;
    WRoadNetwork::GetSegmentPointAndTangent(segment, t, point, tangent);
    return true;
}

// Guidance follows the target car itself, not the point where it was when guidance began: the
// default off-route distance, no retry, not persistent.
void GObserverServices::EngageGps(HSIMABLE target)
{
    IAISystem& ai = Seam<IAISystem>::Get();
    ISimable* object = ObserverResolve(target);
    // When the target does not resolve, no call is made and guidance that is already running stays
    // as it is.
    if (ai.HasGps() && object != nullptr)
        ai.EngageGpsToObject(object, 0.0f, false, false);
}
void GObserverServices::DisengageGps()
{
    IAISystem& ai = Seam<IAISystem>::Get();
    if (ai.HasGps())
        ai.TurnOffGps();
}
void GObserverServices::SendStimulus(const char* name)
{
    // Without a race status the stimulus is dropped, not kept for later.
    if (GRaceStatus* race = GRaceStatus::Get())
        race->ProcessRaceStimulus(name);
}
float GObserverServices::GetWinningGap(IEventParameters* parameters)
{
    // The cast yields null both for null parameters and for another implementation of the
    // interface, so either case ends in a gap of 0.
    auto* race = dynamic_cast<GRaceParametersImpl*>(parameters);
    return race != nullptr ? race->GetWinningGap() : 0.0f;
}
// The front end's attribute collections are not reached from gameplay yet: no close-to-win ratio.
float GObserverServices::ReadCloseToWinRatio() { return 0.0f; }
const char* GObserverServices::Localize(uint32_t key) { return FELocalize(key); }
void GObserverServices::Flash(const char* text, uint32_t style, uint32_t icon, uint32_t mode, uint32_t list,
                              uint32_t priority)
{
    // The flasher is addressed by player index, so without a local player it is dropped. A null
    // text is sent as an empty one.
    IPlayer* player = FirstLocalPlayer();
    if (player != nullptr)
        EventSys::Post<EFlasherGeneric>(0, player->GetPlayerIndex(), text != nullptr ? text : "", style, icon, mode,
                                        list, priority);
}
void GObserverServices::PlayUISound(const char* name)
{
    if (name != nullptr)
        Seam<IFrontEnd>::Get().PlayUISound(bStringHash(name));
}
// Player one's camera mode is the cameras' cops-and-robbers camera.
void GObserverServices::SetPlayerCameraMode(bool on) { Seam<ICameras>::Get().SetCopsAndRobbersCamera(on); }
// The visual treatment is not offered to gameplay yet.
void GObserverServices::SetVisualTreatmentIntensity(float intensity) { (void)intensity; }

std::vector<uint32_t> GObserverServices::GetPointKeys(IEventParameters* parameters, bool dropOffs)
{
    std::vector<uint32_t> keys;
    // Null parameters and parameters without a record both give an empty list, the same answer as
    // an event without points.
    const Attrib::Gen::gameplay* record = parameters != nullptr ? parameters->GetAttributes() : nullptr;
    if (record == nullptr)
        return keys;
    const uint32_t attribute = dropOffs ? kObserverDropOffs : kObserverPickUps;
    const uint32_t n = record->GetLength(attribute);
    // Keys are added in attribute order without skipping, so position i in the list is entry i of
    // the record. At most 256 are read: a record with 300 entries gives the first 256.
    for (uint32_t i = 0; i < n && i < 256; ++i)
        keys.push_back(GRaceRead::CollectionRef(*record, attribute, i));
    return keys;
}
bool GObserverServices::GetTriggerPosition(uint32_t triggerKey, bVector3* position)
{
    // Doubles as an existence test: false means no trigger instance has this key, and the position
    // is not written.
    GTrigger* trigger = ObserverTrigger(triggerKey);
    if (trigger == nullptr)
        return false;
    trigger->GetPosition(position);
    return true;
}
void GObserverServices::ToggleTrigger(uint32_t triggerKey, bool markIcon)
{
    if (GTrigger* trigger = ObserverTrigger(triggerKey))
        GTrigger::ToggleShown(trigger, markIcon);
}
void GObserverServices::DeactivateTrigger(uint32_t triggerKey)
{
    if (GTrigger* trigger = ObserverTrigger(triggerKey))
        trigger->Deactivate();
}

std::vector<GObserverOpponent> GObserverServices::GetOpponents()
{
    std::vector<GObserverOpponent> out;
    GOpponentManager* manager = GOpponentManager::Get();
    if (manager == nullptr)
        return out;
    // The buffer is as large as the limit handed to GetOpponents, and only the first n slots are
    // read afterwards.
    GIOpponent* all[GOpponentManager::kPoolSize] = {};
    const int n = manager->GetOpponents(all, GOpponentManager::kPoolSize);
    // Key, team and handle are copied, so the list is a snapshot: a later team change does not
    // show in it, and callers hold no opponent pointers.
    for (int i = 0; i < n; ++i)
        out.push_back(GObserverOpponent{uint32_t(all[i]->GetKey()), all[i]->GetTeam(), all[i]->GetSimableHandle()});
    return out;
}
HSIMABLE GObserverServices::GetLocalPlayerVehicle()
{
    IPlayer* player = FirstLocalPlayer();
    ISimable* car = player != nullptr ? player->GetSimable() : nullptr;
    // The 0 returned without a player or car is the same value ObserverResolve treats as no
    // vehicle, so it can be passed straight back into the other calls.
    return car != nullptr ? car->GetHandle() : 0;
}
GEvent* GObserverServices::GetEvent() { return GEvent::Get(); }
// The online layer's outgoing queue is not reached from gameplay yet: the data stays local.
void GObserverServices::SendPursuitUpdate(const OLMSG_UpdatePursuit& message) { (void)message; }
