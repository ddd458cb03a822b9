/*
 * Carries the hubs' requests to the engine's singletons, seams and event system, and turns the
 * results into plain keys, numbers, handles and small structs. A caller goes through Get(), which
 * picks either an installed replacement or one built-in instance, and then calls a virtual method.
 * Most methods fetch their target again on each call and answer 0, false or null when it is
 * absent, so they hold no pointers between calls. Vehicles travel as handles and are resolved at
 * the time of use. The state kept here is file-wide: the installed services pointer, the
 * quick-race options and their chooser.
 */
#include "game/gameplay/hubs/GHubServices.h"

#include "game/ai/public/AIInterfaces.h"

#include "game/engine/Seam.h"
#include "game/engine/frame/UpdateEvents.h"
#include "game/engine/sim/SimActivity.h"
#include "game/physics/public/IPhysics.h"
#include "game/gameplay/PlayerCarSpawner.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimServices.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/core/attrib/Database.h"
#include "game/data/public/IData.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GCareerTables.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/hubs/GHubSimHelper.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/progress/GRaceNow.h"
#include "game/gameplay/progress/GStylePoints.h"
#include "game/gameplay/opponents/GOpponent.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/core/math/bRandom.h"
#include "game/gameplay/race/GRaceAttributes.h"
#include "game/gameplay/race/GRaceCustom.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/race/GRaceParametersImpl.h"
#include "game/gameplay/racestatus/GRaceBonus.h"
#include "game/online/public/IOnline.h"

#include <cmath>
#include <cstdio>

namespace {
// Non-owning: Install only stores the address, so whoever installs a services object keeps it
// alive until another one, or null, is installed.
GHubServices* gInstalledHubServices = nullptr;

// Asked for again on each use because the gameplay layer may have no game status at the moment;
// the callers below test the result for null.
IGameStatus* HubGameStatus() { return Seam<IGameplay>::Get().GameStatus(); }

constexpr uint32_t kHubPositionKey = UCrc32::Constant("Position");
constexpr uint32_t kHubRotationKey = UCrc32::Constant("Rotation");
// These checks tie the attribute names to the numeric keys declared in GHub. If a key or the hash
// function changes on one side only, the build stops here instead of lookups silently missing at
// run time.
static_assert(UCrc32::Constant("GameMode") == GHub::kGameModeKey);
static_assert(UCrc32::Constant("DebugName") == GHub::kDebugNameKey);
static_assert(UCrc32::Constant("races") == GHub::kRacesKey);
static_assert(UCrc32::Constant("hub") == GHub::kHubParentKey);

// The dynamic cast turns both a null instance and an instance of another kind into null, so
// callers need a single test.
GActivity* HubActivityOf(GRuntimeInstance* instance) { return dynamic_cast<GActivity*>(instance); }

// Shared by the three event lookups. A null event returns false before anything is written, so the
// caller's struct keeps its old contents; on success all six fields are overwritten, and stale
// values from an earlier lookup can't remain.
bool HubFillEventInfo(IEventParameters* event, GHubEventInfo* out)
{
    if (event == nullptr)
        return false;
    out->careerKey = event->GetEventKey();
    out->collectionKey = event->GetCollectionKey();
    out->kind = event->IsMission() ? 1 : 0;
    GRaceParametersImpl* race = GRaceDatabase::AsRace(event);
    // An event without race parameters gets -1 here. A mission of that sort therefore comes out as
    // kind 1 with raceType -1, while an ordinary race has kind 0 and its own type number.
    out->raceType = race != nullptr ? int32_t(race->GetRaceType()) : -1;
    GRaceDatabase* db = GRaceDatabase::Get();
    // Only this one bit is tested and passed on. The result is either 0x10 or 0, and it is 0 as
    // well when there is no race database.
    out->databaseFlags = db != nullptr && db->TestEventState(out->careerKey, 0x10u) ? 0x10u : 0u;
    out->parameters = event;
    return true;
}
} // namespace

GHubServices& GHubServices::Get()
{
    // Built on the first call and kept for the rest of the program, so the reference stays valid
    // even after a replacement has been installed and removed again.
    static GHubServices defaults;
    return gInstalledHubServices != nullptr ? *gInstalledHubServices : defaults;
}

void GHubServices::Install(GHubServices* services) { gInstalledHubServices = services; }

// ---- collections: the hub collections are not listed by the attribute layer yet ----
// ---- collections: the gameplay records of the attribute database ----
std::vector<uint32_t> GHubServices::HubCollections()
{
    std::vector<uint32_t> out;
    Attrib::Database* database = Attrib::Database::Get();
    const Attrib::Class* gameplay = database != nullptr ? database->GetClass(Attrib::Gen::gameplay::kClassKey) : nullptr;
    if (gameplay == nullptr)
        return out;
    // The walk normally ends at key 0. Counting the visits gives it a second bound: with 3
    // collections it stops after 3 steps even if the chain of next keys were to lead back to an
    // earlier one.
    uint32_t visited = 0;
    for (uint32_t key = gameplay->GetFirstCollection(); key != 0 && visited < gameplay->GetNumCollections();
         key = gameplay->GetNextCollection(key), ++visited) {
        const Attrib::Collection* collection = gameplay->GetCollection(key);
        // Only the direct parent is compared, so a collection that inherits from a hub collection
        // rather than from "hub" itself is left out.
        if (collection != nullptr && Attrib::Collection::GetKey(collection->GetParent()) == GHub::kHubParentKey)
            out.push_back(key);
    }
    return out;
}
bool GHubServices::ReadInt(uint32_t collection, uint32_t attribute, int32_t* value)
{
    // The record is a local view of the collection made for this one read. A missing collection
    // and an attribute with no entries both return false with the caller's value untouched, which
    // lets a caller preset its own default.
    const Attrib::Gen::gameplay record(collection);
    if (record.GetCollection() == nullptr || record.GetLength(attribute) == 0)
        return false;
    *value = record.GetInt(attribute);
    return true;
}
uint32_t GHubServices::ReadKey(uint32_t collection, uint32_t attribute)
{
    const Attrib::Gen::gameplay record(collection);
    // A result of 0 can mean that the collection is missing or that the stored key is 0; callers
    // that must tell these apart can ask CollectionExists first.
    return record.GetCollection() != nullptr ? record.GetU32(attribute) : 0;
}
const char* GHubServices::ReadText(uint32_t collection, uint32_t attribute)
{
    const Attrib::Gen::gameplay record(collection);
    // Null means there is no text to read, as opposed to text that is present but empty.
    if (record.GetCollection() == nullptr || record.GetLength(attribute) == 0)
        return nullptr;
    return record.GetText(attribute);
}
std::vector<uint32_t> GHubServices::ReadKeyArray(uint32_t collection, uint32_t attribute)
{
    std::vector<uint32_t> out;
    const Attrib::Gen::gameplay record(collection);
    // The length is read once and then used as the bound for the indexed reads, so entries come
    // out in stored order, with duplicates and zero keys kept.
    const uint32_t count = record.GetLength(attribute);
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(record.GetU32(attribute, i));
    return out;
}
bool GHubServices::CollectionExists(uint32_t collection)
{
    return collection != 0 && Attrib::Gen::gameplay(collection).GetCollection() != nullptr;
}
bool GHubServices::ReadLocation(uint32_t collection, GHubLocation* out)
{
    const Attrib::Gen::gameplay record(collection);
    if (collection == 0 || record.GetCollection() == nullptr)
        return false;
    // The attribute is read into a plain array of three floats and then copied into the vector
    // type. The rotation is passed on in its stored unit; no conversion to a facing vector happens
    // here.
    float position[3];
    record.GetVector3(kHubPositionKey, position);
    out->position = bVector3{position[0], position[1], position[2]};
    out->rotation = record.GetFloat(kHubRotationKey);
    return true;
}

// ---- messages and events ----
void GHubServices::Post(Pellian::Message* message, uint32_t port, bool immediate)
{
    // An immediate message is handled before this call returns, so its effects are visible to the
    // caller's next line. The other branch hands the message to the port's normal sending path.
    if (immediate)
        Pellian::PortMessage::SendNow(message, port);
    else
        Pellian::PortMessage::Send(message, port, 0);
}
void GHubServices::SetAdapterMode(uint32_t mode) { GIMessageAdapter::SetMode(mode); }
uint32_t GHubServices::GetAdapterModeBits() { return GIMessageAdapter::GetMode(); }
void GHubServices::PostAutoSave() { EventSys::Post<EAutoSave>(0); }
void GHubServices::PostCancelAutoSave() { EventSys::Post<ECancelAutoSaveRequest>(0); }
void GHubServices::PostChangeGameMode(int32_t mode) { EventSys::Post<EChangeGameMode>(0, uint32_t(mode)); }
void GHubServices::PostQueueFEFlow(uint32_t flow) { EventSys::Post<EQueueFEFlow>(0, flow); }

// ---- program state ----
bool GHubServices::IsPaused() { return false; }
bool GHubServices::IsMemoryCardBusy() { return false; }
bool GHubServices::GameplayStarted() { return GManager::GameplayStarted(); }
int GHubServices::CountPlayers() { return int(Sim::CountPlayers()); }
void GHubServices::ClearMissionSelectionShown() {}
bool GHubServices::IsWorldMapUp() { return false; }
// The front end's world map, in the hub's mode (4: the quick-race map over free roam).
void GHubServices::OpenWorldMap(int mode) { Seam<IFrontEnd>::Get().ShowWorldMap(mode); }
bool GHubServices::HasOnlineStatus() { return false; }
int GHubServices::OnlineStatus() { return 0; }

// ---- the game status and the race status ----
bool GHubServices::HasGameStatus() { return HubGameStatus() != nullptr; }
bool GHubServices::GameStatusBusy()
{
    IGameStatus* status = HubGameStatus();
    return status != nullptr && status->IsLoading();
}
bool GHubServices::GameStatusEventPending()
{
    IGameStatus* status = HubGameStatus();
    return status != nullptr && status->IsWaitingForEvent();
}
bool GHubServices::GameStatusInEvent()
{
    IGameStatus* status = HubGameStatus();
    // Mode 1 is the one value counted as being in an event; any other mode, or no game status,
    // gives false.
    return status != nullptr && status->GetMode() == 1;
}
void GHubServices::GameStatusEndEvent()
{
    if (IGameStatus* status = HubGameStatus())
        status->SetRoaming();
}
void GHubServices::GameStatusStartEvent(uint32_t careerKey)
{
    if (IGameStatus* status = HubGameStatus())
        status->Prepare(careerKey);
}
bool GHubServices::HasRaceStatus() { return Seam<IGameplay>::Get().RaceStatus() != nullptr; }
void GHubServices::RaceStatusClearEventParameters()
{
    if (IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus())
        race->ClearEventParameters();
}
void GHubServices::RefreshRaceNow()
{
    if (IRaceNowManager* manager = IRaceNowManager::Get())
        manager->RefreshIcons();
}
void GHubServices::ResetGameplaySystems()
{
    if (IGameplaySystemMgr* manager = IGameplaySystemMgr::Get())
        manager->Reset();
}
void GHubServices::SetStartOverride(uint32_t locationKey)
{
    if (GManager* manager = GManager::Get())
        manager->SetStartOverride(locationKey);
}

// ---- the race database and the activities ----
bool GHubServices::FindEvent(uint32_t collectionKey, GHubEventInfo* out)
{
    GRaceDatabase* db = GRaceDatabase::Get();
    if (db == nullptr)
        return false;
    // Race parameters are searched first and missions only when that finds nothing, so a race wins
    // if both hold the same collection key. When neither has it, the null event makes the fill
    // step return false.
    IEventParameters* event = db->FindByCollectionKey(collectionKey);
    if (event == nullptr)
        event = db->FindMissionByCollectionKey(collectionKey);
    return HubFillEventInfo(event, out);
}
bool GHubServices::FindEventByCareerKey(uint32_t careerKey, GHubEventInfo* out)
{
    GRaceDatabase* db = GRaceDatabase::Get();
    if (db == nullptr)
        return false;
    // A career key has a different fallback from a collection key: the custom races are tried
    // second, which is how an event made by MakeCustomRace can be found again.
    IEventParameters* event = db->GetEventParameters(careerKey);
    if (event == nullptr)
        event = db->FindCustomRace(careerKey);
    return HubFillEventInfo(event, out);
}
std::vector<GHubEventInfo> GHubServices::AllEvents()
{
    std::vector<GHubEventInfo> out;
    GRaceDatabase* db = GRaceDatabase::Get();
    const int count = db != nullptr ? db->GetNumEvents() : 0;
    for (int i = 0; i < count; ++i) {
        // A fresh struct for each index keeps one event's values from leaking into the next. An
        // index that yields no event is skipped, so positions in the result need not match
        // database indexes.
        GHubEventInfo info;
        if (HubFillEventInfo(db->GetEventByIndex(i), &info))
            out.push_back(info);
    }
    return out;
}
void GHubServices::ReleaseUnheldEventParameters() {}
GRaceCustom* GHubServices::MakeCustomRace(uint32_t eventCollectionKey)
{
    GRaceDatabase* db = GRaceDatabase::Get();
    if (db == nullptr)
        return nullptr;
    // The purge has to come before the creation, otherwise the race just made could be swept away
    // with the old ones. Pointers to earlier temporary custom races should not be used after this
    // call.
    db->PurgeTemporaryCustomRaces();
    // Only the race parameters are searched here, without the mission lookup that FindEvent adds.
    return db->CreateCustomRace(db->FindByCollectionKey(eventCollectionKey));
}
void GHubServices::CommitCustomRace(GRaceCustom* race)
{
    if (race == nullptr)
        return;
    // Committing comes first because the activity that the steps below link and restart is made by
    // it.
    race->Commit();
    // The committed race's activity is connected like every other instance, then started afresh.
    if (GManager* manager = GManager::Get()) {
        manager->LinkConnections();
        manager->RestartEventInstance(race);
        return;
    }
    // Without a gameplay manager the activity is restarted directly: it is stopped first, so that
    // the start at 0.0 begins from a stopped state.
    if (GRuntimeInstance* activity = race->GetActivity()) {
        activity->StopActivity();
        activity->StartActivity(0.0f);
    }
}
bool GHubServices::ReadEventSetup(IEventParameters* parameters, GHubEventSetup* out)
{
    // Parameters that are not those of a race return false before anything is written. On success
    // aiEvent, catchUp, roundCount, parameterValue and parameterFlag are still not touched, so
    // they keep whatever the caller's struct held.
    GRaceParametersImpl* race = GRaceDatabase::AsRace(parameters);
    if (race == nullptr)
        return false;
    out->raceType = int32_t(race->GetRaceType());
    out->trafficLevel = race->GetTrafficLevel();
    out->difficultyLevel = race->GetIntAttribute(GRaceKeys::kDifficultyLevel);
    out->numLaps = race->GetNumLaps();
    out->looping = race->IsLoopingRace();
    out->opponents = race->GetNumOpponents();
    out->timeLimit = race->GetTimeLimit();
    GAISkillSettings skills;
    race->GetAISkillSettings(&skills);
    // The position in this array is the meaning of each entry for readers of skillFractions:
    // handling, acceleration and speed for the minimum (0 to 2), the maximum (3 to 5) and the bias
    // (6 to 8), then the skill range (9 and 10). The maximum speed is thus entry 5. Reordering the
    // list would mix up the values without any build error.
    const float fractions[11] = {skills.handlingMin, skills.accelMin,  skills.speedMin,    skills.handlingMax,
                                 skills.accelMax,    skills.speedMax,  skills.handlingBias, skills.accelBias,
                                 skills.speedBias,   skills.skillMin,  skills.skillMax};
    for (int i = 0; i < 11; ++i)
        out->skillFractions[i] = fractions[i];
    return true;
}
namespace {
// Kept outside the class because its setter is static: a choice can be stored without a services
// instance, and it outlasts any change of the installed services.
GQuickRaceOptions gQuickRaceOptions;
} // namespace
// Returns a copy, so changing the result has no effect until it is handed back through
// SetQuickRaceOptions.
GQuickRaceOptions GHubServices::QuickRaceOptions() { return gQuickRaceOptions; }
void GHubServices::SetQuickRaceOptions(const GQuickRaceOptions& options) { gQuickRaceOptions = options; }
namespace {
// Null means that no chooser has been registered, so a caller has to test the pointer before
// calling through it.
GHubServices::QuickRaceOptionsChooser gQuickRaceOptionsChooser = nullptr;
} // namespace
void GHubServices::SetQuickRaceOptionsChooser(QuickRaceOptionsChooser chooser) { gQuickRaceOptionsChooser = chooser; }
GHubServices::QuickRaceOptionsChooser GHubServices::GetQuickRaceOptionsChooser() { return gQuickRaceOptionsChooser; }
uint32_t GHubServices::SetupHubEvent(uint32_t collectionKey)
{
    // One GEvent is reused from event to event and created only on first need. If it cannot be
    // created the answer is 0, the same as when it reports no root activity.
    GEvent* event = GEvent::Exists() ? GEvent::Get() : GEvent::Create();
    return event != nullptr ? event->SetUp(collectionKey) : 0;
}
void GHubServices::PrepareEvent(const GHubEventInfo& event)
{
    // The cast picks out the events that have race parameters. A null pointer or any other kind of
    // event passes through without preparation.
    if (auto* parameters = dynamic_cast<GRaceParameters*>(event.parameters))
        parameters->PrepareForStart();
}
GRuntimeInstance* GHubServices::FindActivity(uint32_t key)
{
    if (key == 0)
        return nullptr;
    // The search is limited to activities, so an instance of another kind under the same key is
    // not returned. The cast then confirms the type before the pointer is handed out.
    return HubActivityOf(Seam<IGameplay>::Get().FindRuntimeInstanceOfKind(key, GRuntimeInstance::kActivity));
}
bool GHubServices::ActivityRuns(uint32_t key)
{
    // The cast is needed again because FindActivity is virtual and returns the base type; an
    // installed replacement may return something that is not a GActivity, which then counts as not
    // running.
    GActivity* activity = HubActivityOf(FindActivity(key));
    return activity != nullptr && activity->IsActive();
}
void GHubServices::StartActivity(uint32_t key)
{
    // An unknown key is ignored without any report; a caller that needs to know the outcome can
    // ask ActivityRuns afterwards.
    if (GActivity* activity = HubActivityOf(FindActivity(key)))
        activity->Start();
}
void GHubServices::ReleaseActivity(uint32_t key)
{
    if (GActivity* activity = HubActivityOf(FindActivity(key)))
        activity->Release();
}

// ---- the career tables ----
bool GHubServices::IsCareerEventUnlocked(uint32_t careerKey) { return GCareerUnlocks().IsCareerEventUnlocked(careerKey); }
bool GHubServices::IsCareerEventCompleted(uint32_t careerKey) { return GCareerEvents().IsCompleted(careerKey); }
void GHubServices::GetAvailableCareerEvents(std::list<uint32_t>& out) { GCareerUnlocks().GetAvailableCareerEvents(out); }
void GHubServices::GetAvailableQuickRaces(std::list<uint32_t>& out) { GCareerUnlocks().GetAvailableQuickRaces(out); }

// ---- the front end's data layer: the data seam answers the values of the first player ----
int32_t GHubServices::DataInt(uint32_t id, int index)
{
    // Preset to 0, which is what the caller gets for any index other than 0 and whenever the data
    // layer leaves the value alone.
    int32_t value = 0;
    if (index == 0)
        Seam<IData>::Get().GetInt(int32_t(id), &value);
    return value;
}
int32_t GHubServices::DataIntFor(uint32_t id, int32_t argument)
{
    int32_t value = 0;
    // The layer's success flag decides, not the variable: whatever a failed read may have left in
    // it is dropped and 0 is returned.
    return Seam<IData>::Get().GetIntAt(int32_t(id), argument, &value) ? value : 0;
}
void GHubServices::SetDataInt(uint32_t id, int index, int32_t value)
{
    // Writes for any other index are dropped, matching DataInt, which reads 0 for them.
    if (index == 0)
        Seam<IData>::Get().SetInt(int32_t(id), value);
}
bool GHubServices::DataReal(uint32_t id, int index, float* value)
{
    // Read into a local first so that the caller's value changes only when the whole test passes.
    // Unlike DataInt, the index is handed on to the data layer, which decides whether it has a
    // value there.
    float read = 0.0f;
    // A value the layer holds as NaN or infinity (a damaged save) is no value.
    if (value == nullptr || !Seam<IData>::Get().GetFloat(int32_t(id), index, &read) || !std::isfinite(read))
        return false;
    *value = read;
    return true;
}
// The first vehicle of the player vehicle list: its handle (0 without one), its damage taken away
// (false without a vehicle that takes damage).
uint32_t GHubServices::CurrentPlayerVehicle()
{
    IVehicle* vehicle = PlayerVehicle();
    ISimable* object = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    return object != nullptr ? uint32_t(object->GetHandle()) : 0u;
}
bool GHubServices::ResetFirstVehicleDamage()
{
    IVehicle* vehicle = PlayerVehicle();
    ISimable* object = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    // The damage interface belongs to the same simulation object as the vehicle, so it is reached
    // through that object. Each step of the chain may yield null, and each null falls through to
    // the single test below.
    IDamageable* damage = object != nullptr ? FindSibling<IDamageable>(object) : nullptr;
    if (damage == nullptr)
        return false;
    damage->Repair();
    return true;
}
float GHubServices::CareerCatchUp(float adaptiveValue)
{
    return GAdaptiveBonusServices::Get().CurveValue(kCareerCatchUpCurve, adaptiveValue);
}

// ---- vehicles: simulation objects found through the handle table ----
namespace {
// Handle 0 stands for no vehicle and skips the table lookup. Each method resolves its handle anew,
// so a vehicle removed since the last call shows up as null rather than as a stale pointer.
ISimable* HubVehicleObject(uint32_t handle) { return handle != 0 ? UCOM::FindObjectByHandle(handle) : nullptr; }
IVehicle* HubVehicle(uint32_t handle)
{
    ISimable* object = HubVehicleObject(handle);
    return object != nullptr ? FindSibling<IVehicle>(object) : nullptr;
}
} // namespace
void GHubServices::SetPlayerCarHeat(uint32_t vehicle, float heat)
{
    ISimable* object = HubVehicleObject(vehicle);
    IPerpetrator* perpetrator = nullptr;
    // Both the answer of the query and the pointer it fills are tested, so a vehicle without this
    // interface is left alone.
    if (object != nullptr && UCOM::QueryInterface(object, &perpetrator) && perpetrator != nullptr)
        perpetrator->SetHeat(heat);
}
bool GHubServices::VehicleExists(uint32_t handle) { return HubVehicleObject(handle) != nullptr; }
bool GHubServices::CarRecordExists(int32_t carRecord)
{
    // Filled only because the lookup needs somewhere to write; the return value is all that
    // matters here. CreateVehicle runs the same lookup, so the two agree on which records hold a
    // car.
    PlayerCarSpawner::CarChoice choice;
    return PlayerCarSpawner::GetRecordCar(carRecord, &choice);
}
bool GHubServices::VehiclePose(uint32_t handle, bVector3* position, bVector3* forward)
{
    // The object, its body and the body's position are all checked before the first write. On
    // false neither output has changed, and on true both have been passed on for filling.
    ISimable* object = HubVehicleObject(handle);
    IRigidBody* body = object != nullptr ? object->GetRigidBody() : nullptr;
    const bVector3* at = body != nullptr ? body->GetPosition() : nullptr;
    if (at == nullptr)
        return false;
    *position = *at;
    body->GetForwardVector(forward);
    return true;
}
// The car of the front end's car database record, owned by the gameplay manager's vehicle cache.
uint32_t GHubServices::CreateVehicle(int32_t carRecord, const bVector3& position, const bVector3& facing,
                                     uint32_t flags)
{
    // The lookup fills this choice, and the factory call below builds the car from it, so no
    // factory call is made for a record that holds no car.
    PlayerCarSpawner::CarChoice choice;
    if (!PlayerCarSpawner::GetRecordCar(carRecord, &choice)) {
        std::printf("hub: the car database holds no car %d; no vehicle is made\n", int(carRecord));
        std::fflush(stdout);
        return 0;
    }
    GManager* manager = GManager::Get();
    // The manager is passed as its vehicle cache base, which makes it the owner of the new car.
    // Without a manager the owner is null.
    IVehicleCache* owner = manager != nullptr ? static_cast<IVehicleCache*>(manager) : nullptr;
    ISimable* car = PlayerCarSpawner::CreateCar(&choice, owner, flags, position, facing);
    if (car == nullptr) {
        std::printf("hub: car %d: the vehicle factory made no vehicle\n", int(carRecord));
        return 0;
    }
    std::printf("hub: car %d made as vehicle %u at (%.2f, %.2f, %.2f)\n", int(carRecord), unsigned(car->GetHandle()),
                double(position.x), double(position.y), double(position.z));
    std::fflush(stdout);
    // Callers get the handle rather than the object, because the car may be removed between two
    // calls and only a handle can be checked again with VehicleExists.
    return uint32_t(car->GetHandle());
}
void GHubServices::KillVehicle(uint32_t handle)
{
    ISimable* object = HubVehicleObject(handle);
    if (object == nullptr)
        return;
    // The driving entity lets go of the car first, so no player is left holding a dying car.
    if (UCOM::Object* owner = object->GetEntity())
        if (Sim::IEntity* entity = FindOn<Sim::IEntity>(owner))
            entity->ClearSimable();
    // The driver class is changed before deactivation, while the vehicle is still in play. An
    // object with no vehicle interface skips both steps and is still killed.
    if (IVehicle* vehicle = FindSibling<IVehicle>(object)) {
        vehicle->SetDriverClass(IVehicle::kDriverNone);
        vehicle->Deactivate();
    }
    // Killing comes last because the steps above reach the driving entity and the vehicle
    // interface through this object.
    object->Kill();
    std::printf("hub: vehicle %u removed\n", unsigned(handle));
    std::fflush(stdout);
}
void GHubServices::FlushDeadObjects() { Seam<IPhysics>::Get().FlushPhysicsObjects(); }
// The n-th player of the player list drives the vehicle.
void GHubServices::GiveVehicleToPlayer(int player, uint32_t handle)
{
    // The handle and the player index are checked before the list is read. With 2 players the
    // valid indexes are 0 and 1; -1 or 2 makes the call do nothing.
    ISimable* object = HubVehicleObject(handle);
    if (object == nullptr || player < 0 || player >= PlayerList::Count(PLAYER_ALL))
        return;
    if (Sim::IEntity* entity = FindSibling<Sim::IEntity>(PlayerList::At(PLAYER_ALL, player))) {
        entity->SetSimable(object);
        std::printf("hub: player %d drives vehicle %u\n", player, unsigned(handle));
        std::fflush(stdout);
    }
}
void GHubServices::PostWaitForVehicleLoad(uint32_t handle, uint32_t screenType)
{
    // The event carries the vehicle as a typed handle, so the plain number is wrapped here without
    // checking that the vehicle exists.
    EventSys::Post<EWaitForVehicleLoad>(0, HSIMABLE(handle), screenType);
}
// The vehicle stands on the ground at the position facing the forward direction, moving at the
// speed along it.
void GHubServices::WarpVehicle(uint32_t handle, const bVector3& position, const bVector3& forward, float speed)
{
    IVehicle* vehicle = HubVehicle(handle);
    if (vehicle == nullptr)
        return;
    // Placement comes before the speed, since the speed acts along the facing set here. A speed of
    // exactly 0 makes no SetSpeed call, so the motion is then whatever the placement leaves.
    vehicle->PlaceOnGround(position, forward, false);
    if (speed != 0.0f)
        vehicle->SetSpeed(speed);
}
bool GHubServices::StartPosition(bVector3* position, bVector3* facing)
{
    // The career's saved position first (its rotation in degrees), else the manager's start
    // location; without either both stay as they are.
    if (GRK3Game* game = GRK3Game::Get()) {
        const bVector3& saved = game->GetCareerPosition();
        // A saved position of exactly (0, 0, 0) means that nothing is saved; one non-zero
        // coordinate is enough to accept it. The division turns degrees into a fraction of a full
        // turn, so a saved rotation of 90 reaches GHubFacing as 0.25.
        if (saved.x != 0.0f || saved.y != 0.0f || saved.z != 0.0f) {
            *position = saved;
            *facing = GHubFacing(game->GetCareerRotation() / 360.0f);
            return true;
        }
    }
    GManager* manager = GManager::Get();
    return manager != nullptr && GHubSimHelper::GetLocation(manager->GetStartLocationKey(), position, facing);
}
float GHubServices::TakeCareerStartSpeed()
{
    GRK3Game* game = GRK3Game::Get();
    // Taking the speed also consumes it, so this should be called once per start and the result
    // kept; a second call does not return the same pending speed.
    return game != nullptr ? game->TakeTeleportSpeed() : 0.0f;
}
// The online game room keeps no place-car request: there is nothing to clear.
void GHubServices::ClearRoomPlaceCarRequest() {}

// ---- the showroom scene and the online game layer: not reachable from gameplay yet ----
bool GHubServices::HasShowroom() { return false; }
void GHubServices::SetShowroomPosition(const bVector3& position) { (void)position; }
void GHubServices::PlaceOnGround(uint32_t vehicle, const bVector3& position, const bVector3& forward)
{
    (void)vehicle, (void)position, (void)forward;
}
// The online game room's race settings are the online layer's.
bool GHubServices::HasGameRoom() { return Seam<IOnline>::Get().HasGameRoom(); }
bool GHubServices::RoomLapMode() { return Seam<IOnline>::Get().RoomLapMode(); }
int32_t GHubServices::RoomValue() { return Seam<IOnline>::Get().RoomValue(); }
bool GHubServices::RoomRanked() { return Seam<IOnline>::Get().RoomRanked(); }
void GHubServices::RoomUpdateSettings() {}
void GHubServices::RoomResetRaceChoice() {}
void GHubServices::SetOnlinePhase(int phase) { (void)phase; }
int GHubServices::OnlineGameRoomCount() { return 0; }
void GHubServices::QueueReadyForGameRoomInit(int index) { (void)index; }
// The room's opponent of the key enters the hub; when it is this machine's player it races
// under the player's online name, the name the other players know it by (going back offline
// gives it the default player name again).
void GHubServices::SetupOnlineOpponent(int opponentKey)
{
    GOpponentManager* manager = GOpponentManager::Get();
    GIOpponent* opponent = manager != nullptr ? manager->FindByKey(opponentKey) : nullptr;
    // An unknown key, or no opponent manager, ends the call here. The state change below applies
    // to any opponent found, while renaming is limited to the local player's.
    if (opponent == nullptr)
        return;
    opponent->SetStateInHub();
    // The online layer may have no user name to give. Null and empty names are both rejected
    // below, so the opponent keeps the name it has.
    const char* name = Seam<IOnline>::Get().LocalUserName();
    if (auto* local = OpponentInterface<GILocalHumanOpponent>(opponent); local != nullptr && name != nullptr && name[0] != '\0')
        local->SetName(name);
}
// The local player's opponent drives that car in the online events.
void GHubServices::SetLocalOpponentCar(int32_t car)
{
    GOpponentManager* manager = GOpponentManager::Get();
    if (manager == nullptr)
        return;
    // Sized to the whole pool so that the manager can list every opponent in one call. The loop
    // stops at the first local human, so at most one opponent gets the car.
    GIOpponent* all[GOpponentManager::kPoolSize] = {};
    const int count = manager->GetOpponents(all, GOpponentManager::kPoolSize);
    for (int i = 0; i < count; ++i)
        if (auto* local = OpponentInterface<GILocalHumanOpponent>(all[i])) {
            local->SetVehicleOverride(uint32_t(car));
            return;
        }
}
void GHubServices::ReleaseOnlineOpponents()
{
    GOpponentManager* manager = GOpponentManager::Get();
    if (manager == nullptr)
        return;
    GIOpponent* opponents[24] = {};
    const int count = manager->GetOpponents(opponents, 24);
    for (int i = 0; i < count; ++i) {
        GIOpponent* opponent = opponents[i];
        if (opponent == nullptr)
            continue;
        // Remote players are only marked here, while the local one is reset and stays in the pool.
        // Opponents of other kinds match neither branch but still have their vehicle released.
        if (dynamic_cast<GRemoteHumanOpponent*>(opponent) != nullptr)
            opponent->SetStateGone();
        else if (auto* local = dynamic_cast<GLocalHumanOpponent*>(opponent))
            local->ResetToOffline();
        opponent->ReleaseVehicle();
    }
    // Removal waits until the loop has finished, because the array still points at the marked
    // opponents and each of them has to release its vehicle first.
    manager->RemoveGone();
}
void GHubServices::ResetSceneryGroups() {}
int GHubServices::DrawRandom(int range) { return bRandom(range); }
