/*
 * Puts one service object in front of the gameplay singletons: many methods fetch a singleton,
 * test it for null and hand the call on. Install places the object in the seam, InitGameplay makes
 * the manager and its companion services, and CreateRaceDatabase makes the race data. StartManager
 * then enters gameplay, UpdateManager and ServiceFrame carry it on, and StopManager leaves it. The
 * methods keep their state in those singletons and not in this object, so what a call does depends
 * on which of them exist at that moment.
 */
#include "game/gameplay/Gameplay.h"

#include "game/core/UCrc32.h"
#include "game/data/commands/CarFigureCommands.h"
#include "game/data/dal/DALManager.h"
#include "game/data/save/MemcardFlowBoot.h"
#include "game/engine/Seam.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/gameplay/career/GRewards.h"
#include "game/gameplay/public/GHub.h"
#include "game/shell/public/IShell.h"
#include "game/gameplay/hubs/GHubSimHelper.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/instances/GCharacter.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/instances/GHandler.h"
#include "game/gameplay/instances/GMarker.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/instances/GTrigger.h"
#include "game/gameplay/logic/GLogic.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/opponents/GOpponentServices.h"
#include "game/gameplay/progress/GPresentationQueue.h"
#include "game/gameplay/progress/GRaceNow.h"
#include "game/gameplay/progress/GStylePoints.h"
#include "game/engine/sim/SimActivity.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/map/GMap.h"
#include "game/gameplay/missions/GMissionStatus.h"
#include "game/gameplay/observers/GRaceObserverRegistry.h"
#include "game/gameplay/datalink/DataLinkPauseWorld.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/missions/GRunMission.h"
#include "game/gameplay/race/GRunRace.h"
#include "game/gameplay/manager/GManagerGameWorld.h"
#include "game/gameplay/race/GSkipFERace.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/status/GGameStatus.h"
#include "host/DebugOutput.h"

#include <cstdio>

void Gameplay::Install()
{
    // A function-local static is made on the first call and lives until the program ends, so the
    // address given to the seam stays valid while the game runs.
    static Gameplay gameplay;
    Seam<IGameplay>::Install(&gameplay);
    // The game status makes the mission status when the scripts set a mission activity.
    GMissionStatus::InstallFactory();
    // The pause tests read the scene, the HUD's fade and the treatment's screen effects.
    DataLinkPauseWorld::Install();
}

void Gameplay::InitGameplay(const char* file)
{
    GManager::Create(file);
    GManagerGameWorld::Install();
    GRaceObserverRegistry::Create();
    GOpponentManager::Create();
    GIMessageAdapter::CreateAll();
    GStatsListener::Create();
}

void Gameplay::ReportInfraction(uint32_t kind, float value) { InfractionTracker::Get().Report(kind, value); }
// Counts the flags of the first local player alone and drops those of other players. The null test
// is needed as well: without it a null player would match when FirstLocalPlayer() itself gives
// null.
void Gameplay::ReportSpeedMilestoneFlags(IPlayer* player, uint32_t flags)
{
    if (player != nullptr && player == FirstLocalPlayer())
        InfractionTracker::Get().CheckFlags(flags);
}
void Gameplay::ClearInfractions() { InfractionTracker::Get().Clear(); }
uint32_t Gameplay::GetInfractionMask() { return InfractionTracker::Get().GetBits(); }
// On false, `out` is left as it was, so a caller must look at the result before using the
// position. A null `out` asks only whether there has been a report.
bool Gameplay::GetLastInfractionPosition(bVector3* out)
{
    const InfractionTracker& tracker = InfractionTracker::Get();
    if (!tracker.HasReport())
        return false;
    if (out != nullptr)
        *out = tracker.GetLastPosition();
    return true;
}
// Works like GetLastInfractionPosition but has its own test, since an infraction report need not
// be a hit-and-run. Position and time are each optional, and neither is written on false.
bool Gameplay::GetLastHitAndRun(bVector3* position, float* time)
{
    const InfractionTracker& tracker = InfractionTracker::Get();
    if (!tracker.HasHitAndRun())
        return false;
    if (position != nullptr)
        *position = tracker.GetHitAndRunPosition();
    if (time != nullptr)
        *time = tracker.GetHitAndRunTime();
    return true;
}

void Gameplay::FinalizeObserverScores()
{
    if (GRaceObserverRegistry* registry = GRaceObserverRegistry::Get())
        registry->FinalizeScores();
}

void Gameplay::EndObserverRace()
{
    if (GRaceObserverRegistry* registry = GRaceObserverRegistry::Get())
        registry->RaceDone();
}

uint32_t Gameplay::MessageAdapterMode() { return GIMessageAdapter::GetMode(); }

void Gameplay::LoadStreamingVaults()
{
    if (GManager* manager = GManager::Get())
        manager->AllocateLoadingBuffers();
}

// Builds one long line for the log out of short pieces: each piece is printed into the same
// 512-byte buffer, which cuts off what does not fit, and is appended to `line` before the buffer
// is used again. Services that were not made are left out or named as missing, so this can be
// called at any stage of the start-up.
std::string Gameplay::DescribeRun()
{
    GManager* manager = GManager::Get();
    if (manager == nullptr)
        return "gameplay: no gameplay manager was made";
    GVaultPacks& packs = manager->GetPacks();
    // There may be no resident pack, or one without a name; the text below then gets an empty
    // string, because a null pointer for %s is undefined in printf.
    const GVaultPack* resident = packs.GetResidentPack();
    const GInstanceTable& table = manager->GetInstanceTable();
    const GObjectStateStore& store = manager->GetStateStore();
    int timers = 0;
    for (int i = 0; i < GManagerBase::kTimerCount; ++i)
        timers += manager->GetTimer(i).active ? 1 : 0;
    char text[512];
    if (manager->IsDataLoaded()) {
        std::snprintf(text, sizeof(text),
                      "gameplay: manager made from \"%s\" with %u pack(s) (resident \"%s\"), %u runtime instance(s) "
                      "in a table of %u entries; ",
                      manager->GetFileName(), packs.GetPackCount(),
                      resident != nullptr && resident->name != nullptr ? resident->name : "", table.GetCount(),
                      table.GetSize());
    } else {
        std::snprintf(text, sizeof(text), "gameplay: manager made without gameplay data (\"%s\" not loaded); ",
                      manager->GetFileName() != nullptr ? manager->GetFileName() : "");
    }
    std::string line = text;
    std::snprintf(text, sizeof(text),
                  "gameplay entered %u time(s), %u update(s), %u timer expiry(ies), %d of 8 timer(s) running; "
                  "object-state store %u saved and %u temporary span(s) in %u of %u bytes",
                  manager->GetEnterCount(), manager->GetUpdateCount(), manager->GetTimerExpiryCount(), timers,
                  store.Count(true), store.Count(false), store.BytesUsed(), store.Capacity());
    line += text;
    if (const GRaceDatabase* db = GRaceDatabase::Get()) {
        std::snprintf(text, sizeof(text), "; race database: %u race(s), %u mission(s), %d custom race(s)",
                      db->GetRaceCount(), db->GetMissionCount(), db->GetCustomRaceCount());
        line += text;
    }
    // The triggers (how many are in the world, how many objects they hold) and the speed traps.
    uint32_t triggers = 0, inWorld = 0, occupants = 0;
    // One walk over the triggers gathers all three numbers. Occupants are added up per trigger, so
    // an object standing in two triggers counts twice.
    for (GInstanceIterator<GTrigger> it; it.IsValid(); it.Advance()) {
        ++triggers;
        inWorld += it->IsInWorld() ? 1u : 0u;
        occupants += uint32_t(it->GetOccupants().size());
    }
    std::snprintf(text, sizeof(text), "; %u trigger(s), %u in the world holding %u object(s); %u speed trap(s)",
                  triggers, inWorld, occupants, manager->GetSpeedTraps().GetCount());
    line += text;
    // The career logic graph: its triggers and nodes, and whether a save or load pass is pending.
    std::snprintf(text, sizeof(text), "; career logic %zu trigger(s), %zu node(s)%s", GLogic::GetTriggers().size(),
                  GLogic::GetNodeList().size(), GLogic::IsSerializing() ? ", a pass pending" : "");
    line += text;
    // Markers, characters, icons and maps (the zone the career start lies in, on every map).
    uint32_t markers = 0, characters = 0;
    for (GInstanceIterator<GMarker> it; it.IsValid(); it.Advance())
        ++markers;
    for (GInstanceIterator<GCharacter> it; it.IsValid(); it.Advance())
        ++characters;
    const GMapManager* maps = GMapManager::Get();
    std::string zones;
    // Without a "career_start_" marker the point stays at the origin, and the zones listed are
    // then those found at (0, 0).
    bVector3 start{0.0f, 0.0f, 0.0f};
    if (const GRuntimeInstance* marker = GRuntimeInstance::FindMarker(UCrc32::HashString("career_start_")))
        marker->GetPosition(&start);
    // Without a map manager the loop gets an empty vector, `zones` stays empty and the last piece
    // reports 0 maps with no list after it.
    for (GMap* map : maps != nullptr ? maps->GetMaps() : std::vector<GMap*>{}) {
        const GMapZone* zone = map->FindZoneAt(start.x, start.y);
        const char* name = map->GetName();
        // The entries are joined with commas, each a quoted map name followed by the zone's record
        // name or "(no zone)", for example "A" z1, "B" (no zone).
        zones += std::string(zones.empty() ? "" : ", ") + "\"" + (name != nullptr ? name : "") + "\" " +
                 (zone != nullptr ? zone->GetRecord().GetRecordName() : "(no zone)");
    }
    std::snprintf(text, sizeof(text), "; %u marker(s), %u character(s) (%zu spawning or driving); %u icon(s), %u visible",
                  markers, characters, manager->GetCharacters().size(), manager->GetIcons().GetCount(),
                  manager->GetIcons().GetVisibleCount());
    line += text;
    // The game status's mode (-1 before the first SetRoaming, 0 roaming, 1 in an event), the
    // opponents and the message adapters' mode.
    const GGameStatus* status = GGameStatus::Get();
    const GOpponentManager* opponents = GOpponentManager::Get();
    // The null test has to come first, as the two questions after it need an object. What is
    // neither in an event nor roaming is reported as not yet roaming.
    const char* statusText = status == nullptr    ? "not made"
                             : status->IsInEvent() ? "in an event"
                             : status->IsRoaming() ? "roaming"
                                                   : "not yet roaming";
    std::snprintf(text, sizeof(text), "; game status %s (mode %d); %zu opponent(s); message adapter mode %u", statusText,
                  status != nullptr ? status->GetMode() : -1, opponents != nullptr ? opponents->GetCount() : size_t(0),
                  unsigned(GIMessageAdapter::GetMode()));
    line += text;
    // The hubs and the current one's game mode.
    if (GHub::Current() != nullptr)
        std::snprintf(text, sizeof(text), "; %zu hub(s), the current one of game mode %d", GHub::Hubs().size(),
                      int(GHub::GetCurrentGameMode()));
    else
        std::snprintf(text, sizeof(text), "; %zu hub(s), none current", GHub::Hubs().size());
    line += text;
    // Player 0's hub vehicle: the vehicle and the car record it was built from.
    if (const GHubSimHelper* helper = GHubSimHelper::Get()) {
        // Handle 0 means that the helper holds no vehicle for the player, which is told apart from
        // there being no helper at all: then nothing is appended.
        if (helper->GetVehicle(0) != 0)
            std::snprintf(text, sizeof(text), "; player 0's hub vehicle %u (car %d)", unsigned(helper->GetVehicle(0)),
                          int(helper->GetCarRecord(0)));
        else
            std::snprintf(text, sizeof(text), "; no hub vehicle for player 0");
        line += text;
    }
    // The style-point manager, the race-now manager and the career's presentation queue.
    if (const IGameplaySystemMgr* style = IGameplaySystemMgr::Get()) {
        std::snprintf(text, sizeof(text), "; %u style award(s), %.0f style point(s) at zone multiplier %.2f",
                      style->GetAwardCount(), double(style->GetStylePoints()), double(style->GetZoneMultiplier()));
        line += text;
    }
    if (const IRaceNowManager* raceNow = IRaceNowManager::Get()) {
        std::snprintf(text, sizeof(text), "; race-now: %zu event(s) on the map, highlight %08X",
                      raceNow->AvailableEvents().size(), unsigned(raceNow->HighlightedKey()));
        line += text;
    }
    if (const GCareerPresentationQ* queue = GCareerPresentationQ::Get()) {
        line += queue->IsBusy() ? "; presentations waiting" : "; no presentation waiting";
    }
    std::snprintf(text, sizeof(text), "; %zu map(s)%s", maps != nullptr ? maps->GetMaps().size() : size_t(0),
                  zones.empty() ? "" : ", the career start in: ");
    // The zones are appended as a string and not printed through the buffer, so a long list of
    // maps is not cut at 512 bytes.
    return line + text + zones;
}

void Gameplay::ServiceFrame()
{
    // One step of a pending career-logic save or load pass, then the warp.
    GLogic::Service();
    // The career-logic pass above does not depend on the manager; only the warp does.
    if (GManager* manager = GManager::Get())
        manager->UpdateWarp();
}

bool Gameplay::BindLocalHumanOpponent(IPlayer* player)
{
    // The opponents are refreshed for the new world: the local human opponent is made afresh with
    // the first player's default name and the manager's next key, and bound to the player.
    if (player == nullptr)
        return false;
    GOpponentManager* manager = GOpponentManager::Create(); // the one made at start-up
    // Everything from the previous world goes before the new opponent is made, so binding again
    // does not pile up local human opponents.
    manager->RemoveAll();
    const char* name = GOpponentServices::Get().GetString(GOpponentManager::kDefaultPlayerNameKey);
    GIOpponent* opponent = manager->CreateLocalHuman(name, GOpponentManager::NextKey());
    auto* human = OpponentInterface<GILocalHumanOpponent>(opponent);
    auto* entity = FindSibling<Sim::IEntity>(player);
    // On this false the old opponents are already gone, and an opponent that was made stays
    // without a player entity. The false for a null player above comes before anything is changed.
    if (human == nullptr || entity == nullptr)
        return false;
    human->SetPlayerEntity(entity);
    return true;
}

// Tells the hub helper that the car already in the world is the player's hub vehicle. The car is
// passed on as its handle, not as a pointer, together with the record it was built from. Without a
// helper or a car nothing is registered or printed.
void Gameplay::RegisterPlayerCar(int player, ISimable* car, int32_t carId)
{
    if (GHubSimHelper* helper = GHubSimHelper::Get(); helper != nullptr && car != nullptr) {
        helper->AdoptVehicle(player, uint32_t(car->GetHandle()), carId);
        std::printf("hub: registered car %d (vehicle %u) as player %d's hub vehicle\n", int(carId),
                    unsigned(car->GetHandle()), player);
        // Flushed so that the line shows at once even when the output is buffered, as it is when
        // sent to a file.
        std::fflush(stdout);
    }
}

void Gameplay::NotifyOpponentsOfStart(const bVector3& position, const bVector3& direction)
{
    GOpponentManager* manager = GOpponentManager::Get();
    if (manager == nullptr)
        return;
    // The pointers are gathered into a local array first, so the loop does not walk the manager's
    // own list while SpawnVehicle runs. Its size is the pool's, and the same size is passed as the
    // limit.
    GIOpponent* all[GOpponentManager::kPoolSize] = {};
    const int count = manager->GetOpponents(all, GOpponentManager::kPoolSize);
    // Each opponent gets the same position and direction; any spacing between them is not worked
    // out here.
    for (int i = 0; i < count; ++i)
        all[i]->SpawnVehicle(position, direction);
}

GRuntimeInstance* Gameplay::FindRuntimeInstance(uint32_t key)
{
    GManager* manager = GManager::Get();
    return manager != nullptr ? manager->FindInstance(key) : nullptr;
}

// Gives null both for an unknown key and for an instance of another kind, so a caller that gets a
// pointer may rely on its type. The case without a manager is covered by FindRuntimeInstance,
// which gives null for it.
GRuntimeInstance* Gameplay::FindRuntimeInstanceOfKind(uint32_t key, int kind)
{
    GRuntimeInstance* instance = FindRuntimeInstance(key);
    return instance != nullptr && instance->GetType() == kind ? instance : nullptr;
}

GRuntimeInstance* Gameplay::FindMarker(uint32_t key) { return GRuntimeInstance::FindMarker(key); }

// The policy decides the life of the script runtime: a pointer creates it and null destroys it.
// Without a manager the call is dropped and not remembered, so it has to come after InitGameplay.
void Gameplay::SetManagerPolicy(GameCore::IPolicy* policy)
{
    GManager* manager = GManager::Get();
    if (manager == nullptr)
        return;
    if (policy != nullptr)
        manager->CreateScriptRuntime(policy);
    else
        manager->DestroyScriptRuntime();
}

// Picks the hub, if one has to be picked, and then enters gameplay. A hub that is already current
// is kept, so a caller that chose one beforehand is not overruled.
void Gameplay::StartManager()
{
    GManager* manager = GManager::Get();
    if (manager == nullptr)
        return;
    // A race asked for on the command line is a quick race: gameplay starts in the quick-race hub
    // rather than at the career's beginning, whose script would hand the game over to the career
    // while the race is being set up. A benchmark run begins in the skip-front-end hub whatever it
    // races, and the race starts from that hub's free roam.
    if (GRunRace::GetOutcome().requested && GHub::Current() == nullptr && !Seam<IShell>::Get().BenchmarkRun())
        GHub::SwitchToGameMode(kGameModeQuickRace);
    manager->EnterGameplay();
}

// The manager goes first, so the race and mission runners work on what it has just updated for
// this step. The runners are updated even when there is no manager.
void Gameplay::UpdateManager(float dt)
{
    if (GManager* manager = GManager::Get())
        manager->Update(dt);
    GRunRace::Update();
    GRunMission::Update();
}

void Gameplay::RequestRace(const std::string& name, bool autopilot) { GRunRace::Request(name, autopilot); }

void Gameplay::RequestMission(const std::string& name) { GRunMission::Request(name); }

std::string Gameplay::DescribeMission() { return GRunMission::DescribeRun(); }

// The failure text doubles as the flag: an empty one means that no failure has been recorded,
// which does not by itself mean that the mission was completed.
bool Gameplay::RequestedMissionFailed() { return !GRunMission::GetOutcome().failure.empty(); }

void Gameplay::SetUpSkipFERace()
{
    // The settings are taken as their type sets them by default; nothing from the caller or from a
    // requested race enters here.
    const GSkipFESettings settings;
    const GSkipFEOutcome outcome = GSetUpSkipFERace(settings);
    char line[256];
    std::snprintf(line, sizeof line,
                  "nightrun: benchmark race: car \"%s\" (record %d) made customisable as car %d, %d player(s); %s\n",
                  settings.carName.c_str(), outcome.carId, outcome.playerCar, settings.playerCount,
                  outcome.frontEndUnloaded ? "the front end unloads, then the track loads" : "the track load started");
    host::DebugOutput(line);
}

std::string Gameplay::DescribeRace() { return GRunRace::DescribeRun(); }

bool Gameplay::RequestedRaceFailed() { return !GRunRace::GetOutcome().failure.empty(); }

// Switching on saves the career at once, while switching off does nothing, since no setting is
// kept. The result of the save is dropped on purpose, so the caller is not told how it went.
void Gameplay::RequestSaveRecord(bool on)
{
    if (on)
        (void)Qv::Memcard::SaveCareerNow();
}

// Hands out the address of the instance's own record and makes no copy, so the pointer must not be
// kept longer than the instance.
const Attrib::Instance* Gameplay::GetAttributes(GRuntimeInstance* instance)
{
    return instance != nullptr ? &instance->GetRecord() : nullptr;
}

GRuntimeInstance* Gameplay::FindConnection(GRuntimeInstance* instance, uint32_t key, uint32_t element)
{
    return instance != nullptr ? instance->GetConnection(key, element) : nullptr;
}

void Gameplay::StopManager()
{
    if (GManager* manager = GManager::Get())
        manager->ExitGameplay();
}

// The manager knows its services by the hash of their type name, so the text must match the
// registered name exactly. A null name is ignored before it reaches the hash.
void Gameplay::DeleteManagerObject(const char* typeId)
{
    if (GManager* manager = GManager::Get(); manager != nullptr && typeId != nullptr)
        manager->RemoveService(UCrc32::HashString(typeId));
}

void Gameplay::SetTimer(const char* name, float seconds)
{
    if (GManager* manager = GManager::Get())
        manager->SetTimer(name, seconds);
}

void Gameplay::CreateCurrentEvent() { GEvent::Create(); }

void Gameplay::DeleteCurrentEvent() { GEvent::Destroy(); }

GEvent* Gameplay::CurrentHubEvent() { return GEvent::Get(); }

GHub* Gameplay::CurrentHub() { return GHub::Current(); }
int Gameplay::HubCount() { return int(GHub::Hubs().size()); }
// An index outside the list gives null: with three hubs, 0 to 2 give a hub, while -1 and 3 do not.
// The list is read afresh on each call, so an index holds only as long as the hubs do not change.
GHub* Gameplay::HubAt(int index)
{
    const auto& hubs = GHub::Hubs();
    return index >= 0 && size_t(index) < hubs.size() ? hubs[size_t(index)] : nullptr;
}
void Gameplay::SetCurrentHub(GHub* hub) { GHub::SetCurrent(hub); }
void Gameplay::SwitchToGameMode(uint32_t mode) { GHub::SwitchToGameMode(int32_t(mode)); }
void Gameplay::AbandonRunningRace()
{
    if (GManager* manager = GManager::Get())
        manager->AbandonEventOnQuit();
}
// A missing manager is reported with the same code as an unknown event, so callers have no extra
// case to handle.
int Gameplay::StartEventFromInGame(uint32_t eventKey)
{
    GManager* manager = GManager::Get();
    return manager != nullptr ? manager->StartEventFromInGame(eventKey) : GManager::kEventNotFound;
}
// Goes from one key to another: missionKey is the event's collection key, and the value handed
// back is its event key, the kind that SetMissionStartValue gives to the manager. Key 0 is not
// looked up and counts as not found. On false, `startValue` is not written; it may be null when
// only the existence matters.
bool Gameplay::FindMissionParameters(uint32_t missionKey, uint32_t* startValue)
{
    GRaceDatabase* db = GRaceDatabase::Get();
    IEventParameters* event = db != nullptr && missionKey != 0 ? db->FindByCollectionKey(missionKey) : nullptr;
    if (event == nullptr)
        return false;
    if (startValue != nullptr)
        *startValue = event->GetEventKey();
    return true;
}
void Gameplay::SetMissionStartValue(uint32_t value)
{
    if (GManager* manager = GManager::Get())
        manager->SetPendingEventKey(value);
}
// A career entered from the front end starts over: the career reset, the game in its career-start
// mode, and the career's own car, a customisable copy of the front end's chosen car, made the
// player's current car.
void Gameplay::EnterCareerFromFrontEnd()
{
    if (GRK3Game* game = GRK3Game::Get())
        game->ResetCareer();
    // The reset comes before the switch, so the career-start mode begins with the career already
    // cleared. The switch is made even when there is no career object to reset.
    GHub::SwitchToGameMode(kGameModeCareerStart);
    DALVehicleCommands::CreateCareerCar car;
    DALManager::Get().ExecuteCommand(&car, -1);
    // The command carries its results in its own fields, so they are read after it has run. A new
    // handle of 0 means that no car was made, and the chosen car is printed in both cases.
    if (car.newHandle != 0)
        std::printf("career: entered from the front end; its car is car %d, a copy of the chosen car %d\n",
                    int(car.newHandle), int(car.chosenHandle));
    else
        std::printf("career: entered from the front end; no career car made (chosen car %d)\n", int(car.chosenHandle));
}
// True says that there is a career object and that its Teleport was called, not that anything was
// moved.
bool Gameplay::ServiceTeleports()
{
    GRK3Game* game = GRK3Game::Get();
    if (game == nullptr)
        return false;
    game->Teleport();
    return true;
}

void Gameplay::UnloadHandlerCode() { GHandler::UnloadAll(); }

void Gameplay::SaveScriptStates(lua_State* L)
{
    (void)L;
    // The Lua state passed in is not used: the call covers the activities' script states as a
    // whole and not just the one that belongs to the caller.
    GActivity::SaveAllScriptStates(true);
}

bool Gameplay::HasManagerState() { return GManager::Get() != nullptr; }

// False stands for two cases, no manager and a manager that could not save into the block;
// HasManagerState tells them apart. RestoreManagerState below follows the same rule.
bool Gameplay::SaveManagerState(uint8_t* block, uint32_t length)
{
    GManager* manager = GManager::Get();
    return manager != nullptr && manager->SaveState(block, length);
}

bool Gameplay::RestoreManagerState(const uint8_t* block, uint32_t length)
{
    GManager* manager = GManager::Get();
    return manager != nullptr && manager->RestoreState(block, length);
}

void Gameplay::KillTimer(const char* name)
{
    if (GManager* manager = GManager::Get())
        manager->KillTimer(name);
}

// This and the two questions after it answer no while there is no manager, so events, menu gates
// and the safehouse stay closed until gameplay has been set up.
bool Gameplay::AllowEngageEvents()
{
    GManager* manager = GManager::Get();
    return manager != nullptr && manager->AllowEngageEvents();
}

bool Gameplay::AllowMenuGates()
{
    GManager* manager = GManager::Get();
    return manager != nullptr && manager->AllowMenuGates();
}

bool Gameplay::AllowEngageSafehouse()
{
    GManager* manager = GManager::Get();
    return manager != nullptr && manager->AllowEngageSafehouse();
}

void Gameplay::SetFreeRoamStartMarker(uint32_t markerKey)
{
    if (GManager* manager = GManager::Get())
        manager->SetStartOverride(markerKey);
}

void Gameplay::ResetMilestoneTracking()
{
    if (GManager* manager = GManager::Get())
        manager->GetStatTable().ResetTracking();
}

void Gameplay::ReportStat(const char* name, float value)
{
    if (GManager* manager = GManager::Get())
        manager->ReportStat(name, value);
}

void Gameplay::IncrementStat(const char* name)
{
    if (GManager* manager = GManager::Get())
        manager->IncrementStat(name);
}

// Without a manager the answer is 0, which cannot be told from a statistic whose value is 0.
float Gameplay::GetStat(const char* name)
{
    GManager* manager = GManager::Get();
    return manager != nullptr ? manager->GetStat(name) : 0.0f;
}

// The speed is handed on in metres per second; a caller that has km/h or mph must convert it
// first. 36 km/h, for example, is passed as 10.
void Gameplay::RecordSpeedTrap(uint32_t entryKey, float metresPerSecond)
{
    if (GManager* manager = GManager::Get())
        manager->RecordSpeedTrap(entryKey, metresPerSecond);
}

bool Gameplay::HasActiveSpeedTrap(uint32_t trapKey)
{
    GManager* manager = GManager::Get();
    return manager != nullptr && manager->HasArmedSpeedTrap(trapKey);
}

// ---- the race database ----

void Gameplay::CreateRaceDatabase()
{
    const GRaceDatabase* db = GRaceDatabase::Create();
    char text[160];
    std::snprintf(text, sizeof(text), "race database: %u race(s), %u mission(s), %u track layout(s), %u race bin(s)\n",
                  db->GetRaceCount(), db->GetMissionCount(), db->GetTrackLayoutCount(), db->GetRaceBinCount());
    host::DebugOutput(text);
}

// The answer comes from the race database's current custom race. The event that CreateCurrentEvent
// makes and CurrentHubEvent returns is a separate object and plays no part in it.
bool Gameplay::HasCurrentEvent()
{
    const GRaceDatabase* db = GRaceDatabase::Get();
    return db != nullptr && db->GetCurrentCustomRace() != nullptr;
}

// Looks the event up by its collection key, whereas GetRaceParameters below takes the event key.
// Both are plain 32-bit numbers, so the compiler does not notice when one is passed for the other.
GRaceParameters* Gameplay::FindEventParameters(uint32_t instanceKey)
{
    GRaceDatabase* db = GRaceDatabase::Get();
    return db != nullptr ? GRaceDatabase::AsRace(db->FindByCollectionKey(instanceKey)) : nullptr;
}

GRaceParameters* Gameplay::GetRaceParameters(uint32_t eventKey)
{
    GRaceDatabase* db = GRaceDatabase::Get();
    return db != nullptr ? GRaceDatabase::AsRace(db->GetRaceParameters(eventKey)) : nullptr;
}

// An event without a state entry gives 0, the same as an entry with no bits set.
uint32_t Gameplay::RaceEntryBits(uint32_t eventKey)
{
    GRaceDatabase* db = GRaceDatabase::Get();
    const GEventState* e = db != nullptr ? db->GetEventState(eventKey) : nullptr;
    return e != nullptr ? e->bits : 0;
}

// Bits are only ever added here: an entry holding 0x1 that is given 0x4 ends as 0x5, and adding
// the same bits again changes nothing. For an event without an entry the call is dropped, as no
// entry is made for it.
void Gameplay::AddRaceEntryBits(uint32_t eventKey, uint32_t bits)
{
    GRaceDatabase* db = GRaceDatabase::Get();
    if (GEventState* e = db != nullptr ? db->GetEventState(eventKey) : nullptr)
        e->bits |= bits;
}

IRaceStatus* Gameplay::RaceStatus() { return GRaceStatus::Get(); }
IMissionStatus* Gameplay::MissionStatus() { return GMissionStatus::Get(); }

// The same database turns the event key into parameters and records the result, together with the
// race status current at the time of the call. It must therefore run while that status still
// describes the race.
void Gameplay::RecordRaceResults(uint32_t eventKey, IRacerInfo* racer)
{
    // The script function sets the completion bits itself.
    if (GRaceDatabase* db = GRaceDatabase::Get())
        db->RecordEventResult(RaceStatus(), db->GetEventParameters(eventKey), racer, false);
}

void Gameplay::RefreshWorldIcons()
{
    if (GManager* manager = GManager::Get())
        manager->RefreshIcons();
}

// The mask goes to the iterator, which picks the triggers to visit; the walk in DescribeRun passes
// none.
void Gameplay::RefreshWorldModels(uint32_t mask)
{
    for (GInstanceIterator<GTrigger> it(mask); it.IsValid(); it.Advance())
        it->RefreshPosts();
}

// ---- the gameplay system manager and the career's presentation queue ----

Sim::Collision::IListener* Gameplay::GetSystemManagerCollisionListener() { return IGameplaySystemMgr::Get(); }
void Gameplay::AwardStylePoints(float points, uint32_t category, uint32_t tag)
{
    if (IGameplaySystemMgr* manager = IGameplaySystemMgr::Get())
        manager->AwardStylePoints(points, int(category), int(tag));
}
void Gameplay::ProcessResults(uint32_t result, uint32_t missionKey)
{
    IGameplaySystemMgr* manager = IGameplaySystemMgr::Get();
    if (manager == nullptr)
        return;
    // The mission's results name it by its event key; the reward flow finds events by their
    // collection key (the key the race's post-race flow reports for the same event).
    uint32_t collectionKey = missionKey;
    // The key is exchanged only when neither an event nor a mission has it as its collection key,
    // so a caller that already passes a collection key gets it through unchanged. A key that is
    // not known as an event key either is also handed on as it came.
    GRaceDatabase* db = GRaceDatabase::Get();
    if (db != nullptr && db->FindByCollectionKey(missionKey) == nullptr &&
        db->FindMissionByCollectionKey(missionKey) == nullptr) {
        if (IEventParameters* event = db->GetEventParameters(missionKey))
            collectionKey = event->GetCollectionKey();
    }
    manager->OnEventFinished(result, collectionKey);
}
// Ends in the same call as ProcessResults but without the exchange of keys, so the caller must
// pass the collection key and not the event key.
void Gameplay::RequestOutro(int kind, uint32_t collectionKey)
{
    if (IGameplaySystemMgr* manager = IGameplaySystemMgr::Get())
        manager->OnEventFinished(uint32_t(kind), collectionKey);
}
void Gameplay::OnEventStart()
{
    if (IGameplaySystemMgr* manager = IGameplaySystemMgr::Get())
        manager->Begin();
}
// Goes straight to the rewards and so does not need the system manager, unlike
// SettleFreeRoamPursuit below, which does nothing without one.
void Gameplay::CommitPursuitStats(bool evaded) { GRewards::SettlePursuitChallenges(evaded); }
void Gameplay::SettleFreeRoamPursuit()
{
    if (IGameplaySystemMgr* manager = IGameplaySystemMgr::Get())
        manager->OnPursuitEnded();
}
// More than a question: a refusal can leave an autosave pending in the queue, so it should be
// asked only when a save is really wanted. Without a career the answer is no and nothing is left
// pending. Without a queue there is nowhere to wait, and CanSaveNow alone decides.
bool Gameplay::CareerSaveAllowed()
{
    GRK3Game* game = GRK3Game::Get();
    if (game == nullptr)
        return false;
    GCareerPresentationQ* queue = GCareerPresentationQ::Get();
    // While a presentation waits, or the career still announces what the last event gave (its
    // flashers, level-up, the reward's announcement time), the autosave waits in the queue, which
    // takes it once the career is quiet again: refused outright it would be lost, and the career
    // a won event just paid would not reach the save.
    if (queue != nullptr && (queue->IsBusy() || game->IsAnnouncing())) {
        queue->SetAutoSavePending();
        return false;
    }
    return game->CanSaveNow();
}
void Gameplay::QueueCareerMovie(const char* name, int value, int kind)
{
    (void)value;
    // Only the name and the kind reach the queue; `value` is accepted but has no effect. Without a
    // queue the movie is dropped and not kept for later.
    if (GCareerPresentationQ* queue = GCareerPresentationQ::Get())
        queue->QueueEntry(name, kind);
}
