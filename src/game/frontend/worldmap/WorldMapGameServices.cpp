/*
 * Reads the running game's singletons, databases and career queries each time the world map asks,
 * and hands the answers over as plain values. The class keeps no state, so an answer is as fresh
 * as the call that fetched it. Event questions start from a 32-bit event key, which ParametersOf
 * turns into the event's parameters; a key that finds none gives an empty, zero or false answer.
 * Lists of pursuit cars, road blocks, markers, tollbooths and route curves are delegated to
 * WMSources, while racers and shops are gathered here. InstallGameWorldMapServices has to run
 * before the map can reach any of this.
 */
#include "game/frontend/worldmap/WorldMapGameServices.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/data/public/IData.h"
#include "game/data/commands/DALWorldMap.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/worldmap/WorldMapGameSources.h"
#include "game/frontend/FEUISoundTable.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/career/GCareerTables.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/missions/GMissionStatus.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/race/GRaceParametersImpl.h"
#include "game/gameplay/public/IEventParameters.h"
#include "game/gameplay/map/IconMarker.h"
#include "game/input/GameDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace FE {

namespace {

// Folds a missing database, key 0 and an unknown key into one null result, so callers need a
// single check.
IEventParameters* ParametersOf(uint32_t key)
{
    GRaceDatabase* database = GRaceDatabase::Get();
    return database != nullptr && key != 0 ? database->GetEventParameters(key) : nullptr;
}

} // namespace

// Starts from a fresh FEWMEvent, so a reused record keeps nothing of its last event. Only the null
// branch writes present; for a found event it stays at the struct's default, so that default
// matters here.
void FillWorldMapEvent(uint32_t key, IEventParameters* parameters, FEWMEvent& out)
{
    out = FEWMEvent{};
    out.key = key;
    if (parameters == nullptr) {
        out.present = false;
        out.hasMapPoint = false;
        return;
    }
    const char* id = parameters->GetEventID();
    // Cuts an overlong id to the array and still terminates it. A null id becomes empty text
    // because %s must not be given a null pointer.
    std::snprintf(out.id, sizeof out.id, "%s", id != nullptr ? id : "");
    if (parameters->IsMission()) {
        // 10 marks a mission, the same value RunningEvent reports, so the two can be compared.
        out.kind = 10;
    } else {
        // Races are the race database's parameters (their run-time copies derive from them).
        auto* race = dynamic_cast<GRaceParametersImpl*>(parameters);
        // The cast yields null for parameters of another class, and the kind then falls back to 0.
        out.kind = race != nullptr ? int32_t(race->GetRaceType()) : 0;
    }
    out.level = parameters->GetLevel();
    out.districtCode = parameters->GetRegion();
    const bVector3 map = parameters->GetTrackPosition();
    out.mapX = map.x;
    out.mapY = map.y;
    // One non-zero coordinate is enough: (0, 512) is a point, and only exactly (0, 0) counts as
    // none.
    out.hasMapPoint = map.x != 0.0f || map.y != 0.0f;
    out.story = parameters->IsStoryCritical();
    out.master = parameters->IsMasterEvent();
}

// Both arrays are written only on success; on false the caller's values stand. The direction is
// the ground part (x, z) of the forward vector and is not rescaled, so a car pitched on a slope
// gives a shorter vector than one on the flat.
bool GameWorldMapServices::PlayerCar(float position[3], float direction[2])
{
    IRigidBody* body = FirstLocalPlayerBody();
    const bVector3* at = body != nullptr ? body->GetPosition() : nullptr;
    if (at == nullptr)
        return false;
    bVector3 forward{0.0f, 0.0f, 0.0f};
    body->GetForwardVector(&forward);
    position[0] = at->x;
    position[1] = at->y;
    position[2] = at->z;
    direction[0] = forward.x;
    direction[1] = forward.z;
    return true;
}

bool GameWorldMapServices::HasHub()
{
    return GHub::Current() != nullptr;
}

// Adds one record per hub key, in the hub's order, even for keys without parameters. Positions in
// the list therefore match hub->Events(), which StartChosenEvent indexes; dropping the absent ones
// would shift the index.
void GameWorldMapServices::HubEvents(std::vector<FEWMEvent>& out)
{
    out.clear();
    GHub* hub = GHub::Current();
    if (hub == nullptr)
        return;
    out.reserve(hub->Events().size());
    for (uint32_t key : hub->Events()) {
        FEWMEvent e;
        FillWorldMapEvent(key, ParametersOf(key), e);
        out.push_back(e);
    }
}

float GameWorldMapServices::CareerLevel()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    return gameplay.HasCareerGame() ? gameplay.AttribFloat4() : 0.0f;
}

// Gives the start position in three axes, unlike the map point of FillWorldMapEvent, which comes
// from GetTrackPosition. The array is left untouched on false.
bool GameWorldMapServices::EventStartPosition(uint32_t key, float position[3])
{
    IEventParameters* parameters = ParametersOf(key);
    if (parameters == nullptr)
        return false;
    const bVector3 start = parameters->GetStartPosition();
    position[0] = start.x;
    position[1] = start.y;
    position[2] = start.z;
    return true;
}

bool GameWorldMapServices::HasMapData()
{
    return DALWorldMap::Get() != nullptr;
}

void GameWorldMapServices::EnterQuickRaceMode()
{
    if (const DALWorldMap* data = DALWorldMap::Get())
        data->SwitchToFrontEndMode();
}

void GameWorldMapServices::StartChosenEvent(int32_t listIndex)
{
    // The hub starts the event only while the quick-race mode the map switched to is on.
    GHub* hub = GHub::Current();
    // Without map data, a hub or quick-race mode the request is dropped silently, so
    // EnterQuickRaceMode has to come first.
    if (DALWorldMap::Get() == nullptr || hub == nullptr || CurrentGameMode() != kGameModeQuickRace)
        return;
    const auto& events = hub->Events();
    // The id serves only the log lines. The sign is tested before the cast to size_t, since -1
    // would turn into a huge index; an index outside the list prints as "?".
    const char* id = listIndex >= 0 && size_t(listIndex) < events.size() ? EventId(events[size_t(listIndex)]) : nullptr;
    if (hub->CanOpenWorldMap()) {
        hub->StartEvent(listIndex);
        std::printf("front end: world map: event %s asked of the quick-race hub\n", id != nullptr ? id : "?");
        return;
    }
    // A hub no script has made ready (it never entered its event selection) would refuse the
    // start message: the hub prepares the event and starts it, as a race named on the command
    // line is started.
    hub->StartEventFromIndex(uint32_t(listIndex));
    // Takes no index, so it depends on the call above having set the event up; the two cannot be
    // swapped.
    hub->StartCurrentEvent();
    std::printf("front end: world map: event %s started by the quick-race hub\n", id != nullptr ? id : "?");
}

void GameWorldMapServices::ReturnToFreeRoamMode()
{
    if (const DALWorldMap* data = DALWorldMap::Get())
        data->SwitchToNoMode();
}

void GameWorldMapServices::DistrictName(int32_t district, char* out, size_t size)
{
    // With no room even for the terminator nothing may be written.
    if (size == 0)
        return;
    const DALWorldMap* data = DALWorldMap::Get();
    // Only districts 0 to 3 are looked up. Any other number, or missing map data, gives an empty
    // string, so the caller still receives terminated text.
    const std::string name = data != nullptr && district >= 0 && district <= 3 ? data->StateText(district) : std::string();
    std::snprintf(out, size, "%s", name.c_str());
}

// Writes the text rows of the sheet. False leaves the buffer untouched, but an event without
// parameters still returns true with a neutral text: "0" for the level, empty for the description.
bool GameWorldMapServices::SheetValue(uint32_t key, int32_t code, char* out, size_t size)
{
    const DALWorldMap* data = DALWorldMap::Get();
    if (data == nullptr || out == nullptr || size == 0)
        return false;
    const int32_t event = int32_t(key);
    switch (code) {
    case 0: { // the length in kilometres with one decimal, or in miles unless the units option is 1
        // Cuts to a tenth of a kilometre instead of rounding: 12345 gives 123.45, then 123, then
        // 12.3. Miles are worked out from the cut figure, so 12.3 becomes about 7.64 and shows as
        // 7.6.
        float distance = std::trunc(data->EventLength(event) / 100.0f) / 10.0f;
        // Starts at 0, so a read that leaves it alone shows miles.
        int32_t units = 0;
        Seam<IData>::Get().GetInt(kUnitsValue, &units);
        uint32_t label = kKilometresKey;
        if (units != 1) {
            distance *= 0.621504f;
            label = kMilesKey;
        }
        FEFormatStringN(out, size, "{0:f.1} {1:s}", distance, FELocalizer::GetString(label));
        return true;
    }
    case 1: FEFormatStringN(out, size, "{0:d}", data->EventLaps(event)); return true;
    case 5: std::snprintf(out, size, "%s", data->Value32Text(event).c_str()); return true;
    case 11: {
        IEventParameters* parameters = ParametersOf(key);
        // Hash 0 stands for no description and skips the localizer.
        const uint32_t description = parameters != nullptr ? parameters->GetDescriptionHash() : 0u;
        std::snprintf(out, size, "%s", description != 0 ? FELocalizer::GetString(description) : "");
        return true;
    }
    case 10: {
        IEventParameters* parameters = ParametersOf(key);
        // Rounds down, so level 3.7 shows as 3.
        const int32_t level = parameters != nullptr ? int32_t(std::floor(parameters->GetLevel())) : 0;
        FEFormatStringN(out, size, "{0:d}", level);
        return true;
    }
    default: return false; // the numeric rows come through SheetNumber
    }
}

// Gives the rows that are plain numbers. The value is zeroed before any check, so it is defined
// even on false. Both the map data and the event's parameters must exist, though each row reads
// just one of them.
bool GameWorldMapServices::SheetNumber(uint32_t key, int32_t code, float& value)
{
    value = 0.0f;
    const DALWorldMap* data = DALWorldMap::Get();
    IEventParameters* parameters = ParametersOf(key);
    if (data == nullptr || parameters == nullptr)
        return false;
    // Null for anything that is not a race from the database; rows 6 to 9 then report 0 and still
    // return true.
    auto* race = dynamic_cast<GRaceParametersImpl*>(parameters);
    switch (code) {
    case 2: value = data->EventTime(int32_t(key)); return true;
    case 3: value = parameters->GetDominationTime(); return true;
    case 4: value = parameters->GetCashValue(); return true;
    case 6:
    case 8:
    case 9: value = race != nullptr ? race->GetChallengeGoal() : 0.0f; return true;
    case 7: value = race != nullptr ? race->GetTimeLimit() : 0.0f; return true;
    default: return false;
    }
}

float GameWorldMapServices::RepeatCashFactor()
{
    const Attrib::Gen::gameplay defaults(UCrc32::Constant("default"));
    // Both the collection and the attribute may be absent. The fallback of 1.0 leaves an amount
    // multiplied by it unchanged.
    const void* p = defaults.GetCollection() != nullptr ? defaults.Get(kRepeatFactorKey).GetElementPointer(0) : nullptr;
    return p != nullptr ? *static_cast<const float*>(p) : 1.0f;
}

bool GameWorldMapServices::PlayerInPursuit()
{
    return WMSources::PlayerPursuit() != nullptr;
}

// A mission with event parameters wins over a race. A mission status without them does not end the
// search, so a race can still be reported. On false the type is -1.
bool GameWorldMapServices::RunningEvent(int32_t& raceType)
{
    raceType = -1;
    if (GMissionStatus* mission = GMissionStatus::Get(); mission != nullptr && mission->GetEventParameters() != nullptr) {
        raceType = 10;
        return true;
    }
    GRaceStatus* race = GRaceStatus::Get();
    if (race == nullptr || race->GetRaceParameters() == nullptr || race->GetRaceType() < 0)
        return false;
    raceType = race->GetRaceType();
    return true;
}

// Looks at the mission before the race, in the same order as RunningEvent. It does not test the
// race type, so it can return a key where RunningEvent, on a negative type, returns false. 0 means
// no event, which ParametersOf also takes as none.
uint32_t GameWorldMapServices::RunningEventKey()
{
    IEventParameters* parameters = nullptr;
    if (GMissionStatus* mission = GMissionStatus::Get(); mission != nullptr)
        parameters = mission->GetEventParameters();
    if (parameters == nullptr)
        if (GRaceStatus* race = GRaceStatus::Get(); race != nullptr)
            parameters = race->GetRaceParameters();
    return parameters != nullptr ? parameters->GetEventKey() : 0u;
}

void GameWorldMapServices::NewEvents(bool careerMode, std::vector<uint32_t>& out)
{
    out.clear();
    GCareerUnlocks unlocks;
    GCareerKeyList keys;
    if (careerMode)
        unlocks.GetRecentlyUnlockedCareerEvents(keys);
    else
        unlocks.GetRecentlyUnlockedQuickRaces(keys);
    out.assign(keys.begin(), keys.end());
}

void GameWorldMapServices::AttemptedEvents(std::vector<std::pair<uint32_t, int32_t>>& out)
{
    out.clear();
    // Every attempted career event: {Key, Rank, Flags}.
    constexpr int kAttemptedEventsQuery = 34;
    constexpr size_t kMaxRows = 100000; // a bound on the walk over the table
    GAttemptedCareerEventsQuery query(kAttemptedEventsQuery, {});
    // The size is tested before Step, so no further row is fetched once the bound is reached.
    // Column 0 is the key and column 2 the flags; the rank in column 1 is passed over.
    while (out.size() < kMaxRows && query.Step() == GCareerQuery::kRow)
        out.emplace_back(query.GetKey(0), query.GetInt(2));
}

// Position is written only when there is a mission, it has a target and the target can tell its
// place.
bool GameWorldMapServices::MissionObjective(float position[3])
{
    GMissionStatus* mission = GMissionStatus::Get();
    GRuntimeInstance* target = mission != nullptr ? mission->GetMinimapTarget() : nullptr;
    if (target == nullptr)
        return false;
    bVector3 at{0.0f, 0.0f, 0.0f};
    if (!target->QueryPosition(&at))
        return false;
    position[0] = at.x;
    position[1] = at.y;
    position[2] = at.z;
    return true;
}

// The list is cleared first, so every early return leaves it empty, not stale. Only kRacer breaks
// out of the switch to the loop below; the other kinds finish inside it.
void GameWorldMapServices::MapObjects(MapObjectKind kind, std::vector<MapObject>& out)
{
    out.clear();
    switch (kind) {
    case MapObjectKind::kRacer: break;
    case MapObjectKind::kPursuitCop: WMSources::PursuitCops(WMSources::PlayerPursuit(), out); return;
    case MapObjectKind::kRoadBlock: WMSources::RoadBlocks(out); return;
    case MapObjectKind::kHidingSpot:
    case MapObjectKind::kPursuitBreaker:
        if (GManager* manager = GManager::Get())
            WMSources::Markers(manager->GetIcons(), kind == MapObjectKind::kHidingSpot ? IconMarker::kHidingSpot
                                                                                       : IconMarker::kPursuitBreaker,
                               out);
        return;
    case MapObjectKind::kTollbooth: WMSources::Tollbooths(out); return;
    default: return; // mission roles have no source in the game
    }
    GRaceStatus* race = GRaceStatus::Get();
    if (race == nullptr)
        return;
    const ISimable* own = FirstLocalPlayerCar();
    const int count = std::min(race->GetRacerCount(), 64);
    for (int i = 0; i < count; ++i) {
        GRacerInfo* info = race->GetRacerInfoByIndex(i);
        ISimable* car = info != nullptr ? info->GetSimable() : nullptr;
        // The player's own car is left out by comparing pointers. Racers with no car or body at
        // the moment are skipped, so the list can be shorter than the racer count.
        IRigidBody* body = car != nullptr && car != own ? car->GetRigidBody() : nullptr;
        const bVector3* at = body != nullptr ? body->GetPosition() : nullptr;
        if (at == nullptr)
            continue;
        bVector3 forward{0.0f, 0.0f, 0.0f};
        body->GetForwardVector(&forward);
        MapObject o;
        o.position[0] = at->x;
        o.position[1] = at->y;
        o.position[2] = at->z;
        o.direction[0] = forward.x;
        o.direction[1] = forward.z;
        out.push_back(o);
    }
}

void GameWorldMapServices::Shops(std::vector<MapShop>& out)
{
    out.clear();
    GCareerUnlocks unlocks;
    GCareerKeyList keys;
    unlocks.GetUnlockedShops(keys);
    constexpr size_t kMaxShops = 64; // a bound on the walk over the table
    for (uint32_t shopKey : keys) {
        if (out.size() >= kMaxShops)
            break;
        // Shops without a showroom are skipped and do not count towards the bound of 64.
        const std::optional<std::string> name = unlocks.FindShowroom(shopKey);
        if (!name)
            continue;
        bVector3 at{0.0f, 0.0f, 0.0f};
        unlocks.GetShowroomPosition(name->c_str(), &at);
        MapShop shop;
        // The key handed out is made from the showroom's name; it is not the shopKey being walked.
        shop.key = Attrib::StringToKey(name->c_str());
        shop.mapX = at.x;
        shop.mapY = at.y;
        out.push_back(shop);
    }
}

// Without a pursuit the null goes straight to IsCoolingDown, which answers false.
bool GameWorldMapServices::PursuitCoolingDown()
{
    return WMSources::IsCoolingDown(WMSources::PlayerPursuit());
}

void GameWorldMapServices::ActiveRoute(std::vector<RouteCurve>& out)
{
    WMSources::NavigationRoute(out);
}

bool GameWorldMapServices::MouseIsPointer()
{
    return GameDevice::HasMouse();
}

void GameWorldMapServices::MouseMovement(int32_t& dx, int32_t& dy)
{
    dx = GameDevice::MouseMotion(0);
    dy = GameDevice::MouseMotion(1);
}

void GameWorldMapServices::PlaySound(const char* name)
{
    if (name != nullptr)
        FEUISoundTable::PlayGlobalSound(bStringHash(name));
}

// Passes on the parameters' own pointer without copying the text; null when the key finds no
// event.
const char* GameWorldMapServices::EventId(uint32_t key)
{
    IEventParameters* parameters = ParametersOf(key);
    return parameters != nullptr ? parameters->GetEventID() : nullptr;
}

void InstallGameWorldMapServices()
{
    // A function-local static lives until the program ends, so the installed pointer stays valid,
    // and a repeated call installs the same object.
    static GameWorldMapServices services;
    SetWorldMapServices(&services);
}

} // namespace FE
