/*
 * Answers event values by number from the gameplay layer; the only state kept here is one flag.
 * Many ids take an event key in `a`, copy that event into a local info record and fail when it
 * isn't found, with -1 standing for the event being played. The numbered getters and setters first
 * require a race database, while EventTypeCode can be called without that check. Names and
 * descriptions leave GetInt as hashed text keys, and GetString gives the text itself.
 */
#include "game/data/dal/DALEvent.h"

#include "game/data/dal/DALManager.h"
#include "game/data/dal/DALNeighbours.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/online/public/IOnline.h"

namespace {

constexpr int32_t kValueSpeedUnits = 5048;
constexpr int32_t kValueRacerActive = 1038;
constexpr int32_t kValueOnlineOption = 11011;
constexpr int32_t kValueQuickRaceFlag = 5071;
constexpr float kFeetPerMetre = 3.2808f;
// One bit of an event's record flags: get 3028 reports it, and setting 3028 to 0 clears it.
constexpr uint32_t kRecordFlagCleared = 0x20;

// The info's isMission field is consulted only after lookups with raceOnly false; a caller that
// must tell missions from races has to pass false.
bool EventOf(int32_t key, bool raceOnly, DALEventInfo* info)
{
    return Seam<IGameplay>::Get().GetEvent(key, raceOnly, info);
}

// Whether an event or mission is being played.
bool EventBeingPlayed(DALEventInfo* info) { return EventOf(-1, false, info); }

// Missions are decided first, since their code does not depend on a race type. On failure the code
// is left unwritten, so callers set it to 0 beforehand.
bool CodeOfInfo(const DALEventInfo& info, int32_t* code)
{
    if (info.isMission) {
        *code = 13;
        return true;
    }
    const int32_t value = DALEvent::RaceTypeCode(info.raceType);
    if (value == 0)
        return false;
    *code = value;
    return true;
}

} // namespace

DALEvent::DALEvent() : DALInterface(kDALEvent) {}

// Race type 0 is a real type with code 3, whereas a returned 0 means that the type has no code.
// Types 7, 8 and 9 share code 9; get 3011 tells them apart.
int32_t DALEvent::RaceTypeCode(int32_t raceType)
{
    switch (raceType) {
    case 0: return 3;
    case 1: return 1;
    case 2: return 4;
    case 3: return 2;
    case 4: return 11;
    case 5: return 10;
    case 7:
    case 8:
    case 9: return 9;
    default: return 0;
    }
}

// A key is tried as an event first and as a showroom only if no event has it. An event whose race
// type has no code therefore fails without the showroom test. The code is 0 on every failure.
bool DALEvent::EventTypeCode(int32_t key, int32_t* code)
{
    *code = 0;
    DALEventInfo info;
    if (EventOf(key, false, &info))
        return CodeOfInfo(info, code);
    if (Seam<IGameplay>::Get().IsShowroomKey(key)) {
        *code = 14;
        return true;
    }
    return false;
}

bool DALEvent::IsAvailable(int32_t, int32_t, int32_t, int32_t) { return Seam<IGameplay>::Get().HasRaceDatabase(); }

bool DALEvent::GetFloat(int32_t id, float* out, int32_t a, int32_t, int32_t)
{
    if (out == nullptr || !IsAvailable(id, -1, -1, -1))
        return false;
    DALEventInfo info;
    // Unknown ids are turned away before the event lookup.
    if (id != 3000 && id != 3001 && id != 3004)
        return false;
    if (!EventOf(a, true, &info))
        return false;
    switch (id) {
    // The length in the player's units: 1000 metres stay 1000 in metric and become 3280.8 feet
    // otherwise. Feet are also used when the option can't be read. 3001 gives metres regardless of
    // the option.
    case 3000: {
        int32_t metric = 0;
        const bool metres = DALManager::Get().GetInt(kValueSpeedUnits, &metric, -1, -1, -1) && metric == 1;
        *out = metres ? info.totalLength : info.totalLength * kFeetPerMetre;
        return true;
    }
    case 3001:
        *out = info.totalLength;
        return true;
    default: // 3004
        *out = info.float1971712065;
        return true;
    }
}

bool DALEvent::GetInt(int32_t id, int32_t* out, int32_t a, int32_t, int32_t)
{
    if (out == nullptr || !IsAvailable(id, -1, -1, -1))
        return false;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    DALEventInfo info;
    switch (id) {
    // In status mode 2 the running game supplies the lap count and `a` is ignored; otherwise the
    // event's own count is used. Without a game status the call fails even for a known event.
    case 3006:
        if (gameplay.HasGameStatus() && gameplay.GameplayStatusMode() == 2) {
            *out = gameplay.GameplayStatusLaps();
            return true;
        }
        if (!gameplay.HasGameStatus() || !EventOf(a, true, &info))
            return false;
        *out = info.numLaps;
        return true;
    case 3007:
        *out = 5;
        return true;
    case 3008:
        if (!gameplay.HasGameStatus())
            return false;
        *out = gameplay.RacerCount();
        return true;
    // Counts the racers whose value 1038 is not 0. That value is asked for with the racer's index
    // plus 2, so three racers are asked for as 2, 3 and 4. At most 64 are checked, and one whose
    // value can't be read is not counted.
    case 3009: {
        if (!gameplay.HasGameStatus())
            return false;
        const int32_t count = gameplay.RacerCount();
        int32_t active = 0;
        for (int32_t i = 0; i < count && i < 64; ++i) {
            int32_t value = 0;
            if (DALManager::Get().GetInt(kValueRacerActive, &value, i + 2, -1, -1) && value != 0)
                ++active;
        }
        *out = active;
        return true;
    }
    // The output is written even on failure, as 0.
    case 3010: {
        int32_t code = 0;
        const bool found = EventTypeCode(a, &code);
        *out = code;
        return found;
    }
    // Separates the three race types that share code 9: type 7 gives 1, 8 gives 3 and 9 gives 2.
    // For the others 0 is written and the call fails.
    case 3011: {
        if (!EventOf(a, true, &info))
            return false;
        int32_t value = 0;
        if (info.raceType == 7)
            value = 1;
        else if (info.raceType == 8)
            value = 3;
        else if (info.raceType == 9)
            value = 2;
        *out = value;
        return value != 0;
    }
    // These numbers are not the codes of 3010: a mission is 10 here and 13 there, a showroom 11
    // here and 14 there, and a race gives its unconverted type.
    case 3012: {
        DALOfferedEvent offered;
        gameplay.OfferedEvent(&offered);
        switch (offered.kind) {
        case DALOfferedEvent::kMission: *out = 10; return true;
        case DALOfferedEvent::kRace: *out = offered.raceType; return true;
        case DALOfferedEvent::kShowroom: *out = 11; return true;
        default: *out = -1; return false;
        }
    }
    // Missions and races bring their own value, but for a showroom the key is hashed from its
    // name, so the "HUD_" prefix must match the text it should find.
    case 3013: {
        DALOfferedEvent offered;
        gameplay.OfferedEvent(&offered);
        switch (offered.kind) {
        case DALOfferedEvent::kMission:
        case DALOfferedEvent::kRace:
            *out = static_cast<int32_t>(offered.value28);
            return true;
        case DALOfferedEvent::kShowroom:
            *out = static_cast<int32_t>(DALHashPrintf("HUD_%s", offered.showroomName));
            return true;
        default:
            *out = 0;
            return false;
        }
    }
    // The game status decides whenever there is one; the race database's state is only the
    // fallback.
    case 3014:
        if (gameplay.HasGameStatus())
            *out = gameplay.GameplayStatusState() == 3 ? 1 : 0;
        else
            *out = gameplay.RaceDatabaseState() == 3 ? 1 : 0;
        return true;
    case 3015: {
        const int mode = gameplay.GetCurrentGameMode();
        *out = (mode == 3 || mode == 2 || mode == 6) ? 1 : 0;
        return true;
    }
    case 3016:
        *out = mFlag;
        return true;
    // Writes 1 or nothing: when the event is of another kind the call succeeds with the output
    // untouched, so the caller's starting value serves as the "no" answer.
    case 3017:
        if (!gameplay.HasGameStatus())
            return false;
        if (EventOf(-1, true, &info) && info.eventKind == 2)
            *out = 1;
        return true;
    // Whether the event's float from 3004 is above 0; unlike 3004, this lookup does not ask for
    // races only.
    case 3018:
        if (!EventOf(a, false, &info))
            return false;
        *out = info.float1971712065 > 0.0f ? 1 : 0;
        return true;
    case 3020:
        if (!EventOf(a, false, &info))
            return false;
        *out = info.flag1788505947 ? 1 : 0;
        return true;
    // Answered only in game mode 6. There, a flag that can't be read counts as 0 and the call
    // still succeeds.
    case 3021:
        if (DALGameMode() != 6)
            return false;
        {
            int32_t flag = 0;
            *out = gameplay.PauseStateFlag(&flag) ? (flag != 0 ? 1 : 0) : 0;
        }
        return true;
    case 3022:
        if (!EventOf(a, false, &info))
            return false;
        *out = info.value8;
        return true;
    case 3023:
        *out = (gameplay.IsOnlineMode() && gameplay.HasGameStatus()) ? 1 : 0;
        return true;
    case 3024:
        *out = (a == 1 || a == 3 || a == 4 || a == 10 || a == 11) ? 1 : 0;
        return true;
    // The sources are tried in order: the online option during an active online game, the quick
    // race flag in mode 3, then 1 in current game mode 0. An option that can't be read falls
    // through to the next source. When none applies the output is 0 and the call fails.
    case 3025: {
        int32_t value = 0;
        if (Seam<IOnline>::Get().HasActiveGame() &&
            DALManager::Get().GetInt(kValueOnlineOption, &value, -1, -1, -1)) {
            *out = value;
            return true;
        }
        if (DALGameMode() == 3 && DALManager::Get().GetInt(kValueQuickRaceFlag, &value, -1, -1, -1)) {
            *out = value;
            return true;
        }
        if (gameplay.GetCurrentGameMode() == 0) {
            *out = 1;
            return true;
        }
        *out = 0;
        return false;
    }
    case 3027:
        *out = 0;
        return true;
    case 3028: {
        uint32_t flags = 0;
        if (!gameplay.GetEventRecordFlags(a, &flags))
            return false;
        *out = (flags & kRecordFlagCleared) != 0 ? 1 : 0;
        return true;
    }
    case 3029:
        if (!EventOf(a, true, &info))
            return false;
        *out = static_cast<int32_t>(info.value28);
        return true;
    case 3031: {
        if (!EventBeingPlayed(&info)) {
            *out = 1;
            return true;
        }
        int32_t code = 0;
        if (!CodeOfInfo(info, &code))
            return false;
        *out = (code == 6 || code == 7) ? 0 : 1;
        return true;
    }
    // 0 only in an active online game that has a room, which is tested before any event. Otherwise
    // 1, except that a played event without a type code fails and leaves the output alone.
    case 3032: {
        if (Seam<IOnline>::Get().HasActiveGame() && Seam<IOnline>::Get().HasGameRoom()) {
            *out = 0;
            return true;
        }
        if (!EventBeingPlayed(&info)) {
            *out = 1;
            return true;
        }
        int32_t code = 0;
        if (!CodeOfInfo(info, &code))
            return false;
        *out = 1;
        return true;
    }
    case 3033:
        *out = 1;
        return true;
    case 3034:
        if (!EventOf(a, false, &info))
            return false;
        *out = info.flag239599203 ? 1 : (info.flag957933705 ? 1 : 0);
        return true;
    case 3035:
        *out = (!gameplay.HasGameStatus() && !gameplay.HasMissionStatus()) ? 1 : 0;
        return true;
    // The hashed key of the event's title: a race named abc uses "Event_Name_abc", a mission of
    // that name "Mission_Location_abc".
    case 3037:
        if (!EventOf(a, false, &info))
            return false;
        *out = static_cast<int32_t>(
            DALHashPrintf(info.isMission ? "Mission_Location_%s" : "Event_Name_%s", info.name));
        return true;
    case 3038:
        if (!EventOf(a, true, &info))
            return false;
        *out = static_cast<int32_t>(DALHashPrintf("Event_Name_%s_LC", info.value28Text));
        return true;
    case 3039:
        if (!EventOf(a, false, &info))
            return false;
        *out = static_cast<int32_t>(DALHashPrintf(info.isMission ? "Mission_Time_%s" : "EVENT_DESC_%s", info.name));
        return true;
    // Only 0 to 3 are passed on, so a caller may use the result as an index into four entries once
    // the call has succeeded.
    case 3040:
        if (!EventOf(a, false, &info) || info.value14 < 0 || info.value14 > 3)
            return false;
        *out = info.value14;
        return true;
    default:
        return false;
    }
}

bool DALEvent::SetInt(int32_t id, int32_t value, int32_t a, int32_t, int32_t)
{
    if (!IsAvailable(id, -1, -1, -1))
        return false;
    if (id == 3016) {
        // Negative values clear the flag just as 0 does.
        mFlag = value > 0 ? 1 : 0;
        return true;
    }
    // The record bit can only be cleared here; any other value for 3028 falls through and fails.
    if (id == 3028 && value == 0) {
        Seam<IGameplay>::Get().ClearEventRecordFlags(a, kRecordFlagCleared);
        return true;
    }
    return false;
}

// 3041 and 3045 both return the event's internal name, while 3044 hashes a key from it and returns
// the localized text.
bool DALEvent::GetString(int32_t id, char* out, int32_t capacity, int32_t a, int32_t, int32_t)
{
    if (!IsAvailable(id, -1, -1, -1))
        return false;
    if (id != 3041 && id != 3044 && id != 3045)
        return false;
    DALEventInfo info;
    if (!EventOf(a, false, &info))
        return false;
    if (id == 3044) {
        const uint32_t key = DALHashPrintf("Event_Name_%s", info.name);
        return DALCopyString(out, capacity, FELocalize(key));
    }
    // A name that fills its whole field loses its last character to the terminator, so the copy
    // below has a definite end.
    info.name[DALEventInfo::kNameCapacity - 1] = '\0';
    return DALCopyString(out, capacity, info.name);
}
