/*
 * Answers the data layer's questions by fetching the singleton that owns the answer on each call
 * and returning a neutral value (false, 0 or an untouched output) when that singleton does not
 * exist. Event questions go through FindEvent, which turns a key into an event, and then Describe,
 * which flattens it into a DALEventInfo. Record flags are looked up by scanning the race
 * database's state table, so that asking never adds an entry. The driver skills are the only data
 * stored by the methods defined here.
 */
#include "game/gameplay/datalink/DataLinkGameplay.h"
#include "game/gameplay/datalink/DataLinkCarSource.h"

#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/missions/GMissionStatus.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/racestatus/GRaceBonus.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/status/GGameStatus.h"

#include <cstdio>
#include <cstring>

namespace {

// Float attribute 1971712065 and the flag attributes of an event the event values read.
constexpr uint32_t kEventFloatKey = 1971712065u;
// The order matters: Describe pairs index 0, 1 and 2 with the output fields named after these same
// numbers.
constexpr uint32_t kEventFlagKeys[3] = {1788505947u, 239599203u, 957933705u};

// The messaging mode flags that count as online: online (2) and disconnected online (4).
constexpr uint32_t kAdapterOnline = 2;
// These are bits, not consecutive values, so IsOnlineMode tests them together as mask 6.
constexpr uint32_t kAdapterDisconnectedOnline = 4;

// The game state of an event in progress as the data layer numbers it.
constexpr int32_t kStateInEvent = 3;

void CopyText(char* out, size_t capacity, const char* text)
{
    // Null text becomes an empty string, and text longer than the buffer is cut off but still
    // terminated.
    std::snprintf(out, capacity, "%s", text != nullptr ? text : "");
}

// The record of an event in the race database's state table, without claiming one.
const GEventState* FindEventState(GRaceDatabase& database, uint32_t key)
{
    // A plain linear scan that gives null for key 0, even if an entry in the table carries key 0.
    const GEventState* states = database.GetEventStates();
    const uint32_t count = database.GetEventStateCount();
    for (uint32_t i = 0; i < count; ++i)
        if (states[i].eventKey == key && key != 0)
            return &states[i];
    return nullptr;
}

} // namespace

bool GameplayDataLink::HasRaceDatabase() { return GRaceDatabase::Get() != nullptr; }

// Key -1 is taken as a request for the current event and never reaches the database. The race
// status is asked first, and the mission status only when there is no race status or it has no
// event.
IEventParameters* GameplayDataLink::FindEvent(int32_t key, bool raceOnly)
{
    IEventParameters* event = nullptr;
    if (key == -1) {
        if (GRaceStatus* race = GRaceStatus::Get())
            event = race->GetEventParameters();
        if (event == nullptr)
            if (GMissionStatus* mission = GMissionStatus::Get())
                event = mission->GetEventParameters();
    } else if (GRaceDatabase* database = GRaceDatabase::Get()) {
        const uint32_t eventKey = static_cast<uint32_t>(key);
        event = raceOnly ? database->GetRaceParameters(eventKey) : database->GetEventParameters(eventKey);
    }
    // The -1 path can yield a mission, so the filter has to run here too. A mission held by the
    // race status then gives null; the mission status is not tried afterwards.
    if (event != nullptr && raceOnly && event->IsMission())
        return nullptr;
    return event;
}

// On failure `out` is left as it was. On success it is reset first, so for an event that AsRace
// does not recognise the race fields hold their defaults and not leftovers from an earlier call.
bool GameplayDataLink::Describe(IEventParameters* event, DALEventInfo* out)
{
    if (event == nullptr || out == nullptr)
        return false;
    *out = DALEventInfo{};
    out->isMission = event->IsMission();
    // A key with its top bit set turns negative here; FindEvent's cast back to uint32_t restores
    // it. For example 0x80000001 becomes -2147483647 and returns to 0x80000001.
    out->value8 = static_cast<int32_t>(event->GetEventKey());
    out->value14 = event->GetRegion();
    out->value28 = event->GetNameHash();
    CopyText(out->name, sizeof out->name, event->GetEventID());
    CopyText(out->value28Text, sizeof out->value28Text, event->GetEventID());
    if (GRaceParametersImpl* race = GRaceDatabase::AsRace(event)) {
        out->raceType = static_cast<int32_t>(race->GetRaceType());
        out->eventKind = race->GetEventKind();
        out->numLaps = race->GetNumLaps();
        out->lapped = race->IsLoopingRace();
        out->totalLength = race->GetRaceLength();
        out->float1971712065 = race->GetFloatAttribute(kEventFloatKey);
        // Tells the reader that the float was really read, since its value alone cannot show that.
        out->hasFloat1971712065 = true;
        out->flag1788505947 = race->GetBoolAttribute(kEventFlagKeys[0]);
        out->flag239599203 = race->GetBoolAttribute(kEventFlagKeys[1]);
        out->flag957933705 = race->GetBoolAttribute(kEventFlagKeys[2]);
    }
    return true;
}

bool GameplayDataLink::GetEvent(int32_t key, bool raceOnly, DALEventInfo* out)
{
    return Describe(FindEvent(key, raceOnly), out);
}

// Returns false, leaving `flags` unwritten, for an event that has no entry yet.
bool GameplayDataLink::GetEventRecordFlags(int32_t key, uint32_t* flags)
{
    GRaceDatabase* database = GRaceDatabase::Get();
    const GEventState* state = database ? FindEventState(*database, static_cast<uint32_t>(key)) : nullptr;
    if (state == nullptr || flags == nullptr)
        return false;
    *flags = state->bits;
    return true;
}

// Clears only the given bits: stored bits 1011 with flags 0010 become 1001. An event without an
// entry is left without one.
void GameplayDataLink::ClearEventRecordFlags(int32_t key, uint32_t flags)
{
    GRaceDatabase* database = GRaceDatabase::Get();
    if (database == nullptr || FindEventState(*database, static_cast<uint32_t>(key)) == nullptr)
        return;
    // The entry exists, so the look-up below claims nothing new.
    if (GEventState* state = database->GetEventState(static_cast<uint32_t>(key)))
        state->bits &= ~flags;
}

// Without a database the answer is 0, so callers that must tell the two cases apart need
// HasRaceDatabase.
int32_t GameplayDataLink::RaceDatabaseState()
{
    GRaceDatabase* database = GRaceDatabase::Get();
    return database ? database->GetCurrentCustomRaceState() : 0;
}

bool GameplayDataLink::RaceDatabaseHasCurrentEvent()
{
    GRaceDatabase* database = GRaceDatabase::Get();
    return database != nullptr && database->GetCurrentCustomRace() != nullptr;
}

// Tests only that the showroom exists in the career's unlock data, not that it is open;
// IsShowroomUnlocked answers that, and takes a name hash instead of this key.
bool GameplayDataLink::IsShowroomKey(int32_t key)
{
    GRK3Game* career = GRK3Game::Get();
    return career != nullptr && career->Unlocks().FindShowroom(static_cast<uint32_t>(key)).has_value();
}


bool GameplayDataLink::HasMissionStatus() { return GMissionStatus::Get() != nullptr; }

int32_t GameplayDataLink::GameplayStatusState()
{
    GGameStatus* status = GGameStatus::Get();
    if (status == nullptr)
        return 0;
    // Being in an event takes precedence over whatever mode the status holds.
    return status->IsInEvent() ? kStateInEvent : status->GetMode();
}

// Asks with raceOnly set, so a mission counts as 0 laps.
int32_t GameplayDataLink::GameplayStatusLaps()
{
    DALEventInfo info;
    return GetEvent(-1, true, &info) ? info.numLaps : 0;
}

int32_t GameplayDataLink::RacerCount()
{
    GRaceStatus* race = GRaceStatus::Get();
    return race ? race->GetRacerCount() : 0;
}

int GameplayDataLink::GetCurrentGameMode()
{
    return int(GHub::GetCurrentGameMode());
}

float GameplayDataLink::DifficultyCurveValue(bool positiveBias, float skill)
{
    return GAdaptiveBonusServices::Get().CurveValue(positiveBias ? kAIPositiveBiasCurve : kAINegativeBiasCurve, skill);
}

// `bias` is written only when true is returned.
bool GameplayDataLink::RaceDifficulty(float* bias)
{
    GRaceStatus* race = GRaceStatus::Get();
    if (race == nullptr || race->GetRaceBonus() == nullptr || bias == nullptr)
        return false;
    *bias = race->GetDifficultyBias();
    return true;
}

bool GameplayDataLink::HasCurrentActivity()
{
    return GHub::Current() != nullptr;
}

bool GameplayDataLink::IsOnlineMode()
{
    const uint32_t mode = Seam<IGameplay>::Get().MessageAdapterMode();
    // Either bit is enough: mode 4 gives 4 & 6 = 4, online, while mode 1 gives 0, offline.
    return (mode & (kAdapterOnline | kAdapterDisconnectedOnline)) != 0;
}

bool GameplayDataLink::HasCareer() { return GRK3Game::Get() != nullptr; }

bool GameplayDataLink::IsShowroomUnlocked(uint32_t nameHash)
{
    GRK3Game* career = GRK3Game::Get();
    return career != nullptr && career->Unlocks().IsShopUnlocked(nameHash);
}

bool GameplayDataLink::CarShowroomNumber(uint32_t carKey, int32_t* showroom)
{
    // Read into a local so that a failed look-up leaves the caller's value alone.
    int32_t number = 0;
    if (showroom == nullptr || !DataLinkCarData::FrontEndInt(carKey, 0, DataLinkCarData::kFrontEndShowroomOffset, &number))
        return false;
    *showroom = number;
    return true;
}

// An index outside 0 to kDriverSkills - 1 reads as 0, and SetDriverSkill ignores the same indices,
// so neither can step outside the array.
float GameplayDataLink::DriverSkill(int index)
{
    return index >= 0 && index < kDriverSkills ? mDriverSkills[index] : 0.0f;
}

void GameplayDataLink::SetDriverSkill(int index, float value)
{
    if (index >= 0 && index < kDriverSkills)
        mDriverSkills[index] = value;
}
